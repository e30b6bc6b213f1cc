#include "ProbeArguments.h"

#include "FerriteVersion.h"
#include "FilterNameEscape.h"

#include <string_view>

const char* const ProbeUsage =
    "usage: ffprobe -show_format -show_streams FILE\n"
    "       ffprobe -f lavfi \"movie=FILE,values=stat=tout|vrep|rang|head\" -show_frames -of "
    "csv\n"
    "In the second form, each \\ ' \" : , ; [ ] = of FILE is preceded by a back slash;\n"
    "With the item extra among them, each record is followed by its line of further measures.\n"
    "Ferrite's measuring probe, version " FERRITE_VERSION ".\n";

namespace {

// "values", optionally with "=stat=" and a "|"-separated choice of the optional
// measurements. Every one of the 24 values is always measured; their items are accepted for
// compatibility. "extra" sets Extra: the measures beyond them are measured and written too.
// "audio" is accepted; the sound's lines are written where the sound is measured.
bool IsValuesFilter(std::string_view Text, bool& Extra)
{
    if (Text == "values")
        return true;
    constexpr std::string_view Prefix = "values=stat=";
    if (Text.substr(0, Prefix.size()) != Prefix)
        return false;
    Text.remove_prefix(Prefix.size());
    while (true) {
        const size_t Bar = Text.find('|');
        const std::string_view Item = Text.substr(0, Bar);
        if (Item == "extra")
            Extra = true;
        else if (Item != "tout" && Item != "vrep" && Item != "rang" && Item != "head" &&
                 Item != "audio")
            return false;
        if (Bar == std::string_view::npos)
            return true;
        Text.remove_prefix(Bar + 1);
    }
}

std::optional<std::string> ParseGraph(std::string_view Graph, bool& Extra)
{
    constexpr std::string_view Movie = "movie=";
    if (Graph.substr(0, Movie.size()) != Movie)
        return std::nullopt;
    Graph.remove_prefix(Movie.size());
    size_t Consumed = 0;
    std::optional<std::string> Name = UnescapeFilterName(Graph, Consumed);
    if (!Name || Consumed >= Graph.size())  // the measuring filter must follow
        return std::nullopt;
    if (!IsValuesFilter(Graph.substr(Consumed + 1), Extra))
        return std::nullopt;
    return Name;
}

}  // namespace

std::optional<ProbeRequest> ParseProbeArguments(const std::vector<std::string>& Arguments)
{
    ProbeRequest Request;
    if (Arguments.size() == 3) {
        const bool Flags = (Arguments[0] == "-show_format" && Arguments[1] == "-show_streams") ||
                           (Arguments[0] == "-show_streams" && Arguments[1] == "-show_format");
        if (!Flags || Arguments[2].empty())
            return std::nullopt;
        Request.What = ProbeRequest::BasicInfo;
        Request.FileName = Arguments[2];
        return Request;
    }
    if (Arguments.size() == 6 && Arguments[0] == "-f" && Arguments[1] == "lavfi" &&
        Arguments[3] == "-show_frames" && Arguments[4] == "-of" && Arguments[5] == "csv") {
        std::optional<std::string> Name = ParseGraph(Arguments[2], Request.Extra);
        if (!Name)
            return std::nullopt;
        Request.What = ProbeRequest::Frames;
        Request.FileName = *Name;
        return Request;
    }
    return std::nullopt;
}
