/*
 * Recognises two forms of command line, told apart by their number of arguments, and turns them
 * into a ProbeRequest. For the frame form, ParseGraph takes the filter graph apart from the left:
 * the movie prefix, the escaped file name, one separating character, and then the measuring
 * filter, which IsValuesFilter checks item by item. A part that does not match makes the whole
 * result nullopt, so a half-filled request never reaches the caller.
 */
#include "ProbeArguments.h"

#include "FerriteVersion.h"
#include "FilterNameEscape.h"

#include <string_view>

// The pieces join into one constant at compile time, which requires FERRITE_VERSION to be a macro
// for a string literal.
const char* const ProbeUsage =
    "usage: ffprobe -show_format -show_streams FILE\n"
    "       ffprobe -f lavfi \"movie=FILE,values=stat=tout|vrep|rang|head\" -show_frames -of "
    "csv\n"
    "In the second form, each \\ ' \" : , ; [ ] = of FILE is preceded by a back slash;\n"
    "With the item extra among them, each record is followed by its line of further measures.\n"
    "With the item audio, every audio stream is decoded too: the audio-stream lines come\n"
    "before the first record, each record (and its extra line) is followed by its audio line,\n"
    "the sound's measures over the frame's interval (an empty field: not measured), and the\n"
    "audio-summary lines come after the last record.\n"
    "Ferrite's measuring probe, version " FERRITE_VERSION ".\n";

namespace {

// "values", optionally with "=stat=" and a "|"-separated choice of the optional
// measurements. Every one of the 24 values is always measured; their items are accepted for
// compatibility. "extra" sets Extra: the measures beyond them are measured and written too;
// "audio" sets Audio: the sound is measured and written too.
bool IsValuesFilter(std::string_view Text, bool& Extra, bool& Audio)
{
    // The bare filter name is complete in itself and leaves both flags as they were.
    if (Text == "values")
        return true;
    constexpr std::string_view Prefix = "values=stat=";
    if (Text.substr(0, Prefix.size()) != Prefix)
        return false;
    Text.remove_prefix(Prefix.size());
    // Takes one item a pass. For "tout|extra" the bar is at 4, "tout" is accepted and 5 characters
    // are removed; the next pass finds no bar, so Item is all that remains, "extra", and the loop
    // ends. An empty item, as after a trailing bar, matches no name and refuses the filter.
    while (true) {
        const size_t Bar = Text.find('|');
        const std::string_view Item = Text.substr(0, Bar);
        if (Item == "extra")
            Extra = true;
        else if (Item == "audio")
            Audio = true;
        else if (Item != "tout" && Item != "vrep" && Item != "rang" && Item != "head")
            return false;
        if (Bar == std::string_view::npos)
            return true;
        Text.remove_prefix(Bar + 1);
    }
}

std::optional<std::string> ParseGraph(std::string_view Graph, bool& Extra, bool& Audio)
{
    constexpr std::string_view Movie = "movie=";
    // substr stops at the end of a shorter string, so a graph shorter than the prefix simply
    // compares unequal.
    if (Graph.substr(0, Movie.size()) != Movie)
        return std::nullopt;
    Graph.remove_prefix(Movie.size());
    size_t Consumed = 0;
    std::optional<std::string> Name = UnescapeFilterName(Graph, Consumed);
    if (!Name || Consumed >= Graph.size())  // the measuring filter must follow
        return std::nullopt;
    // Consumed is the index of the character that ended the name, and the + 1 steps over it. For
    // "a.mkv,values" it is 5, which leaves "values".
    if (!IsValuesFilter(Graph.substr(Consumed + 1), Extra, Audio))
        return std::nullopt;
    return Name;
}

}  // namespace

std::optional<ProbeRequest> ParseProbeArguments(const std::vector<std::string>& Arguments)
{
    ProbeRequest Request;
    if (Arguments.size() == 3) {
        // The two options may come in either order, but the file name must be last.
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
        // The flags may already be set when a later item is refused; that does no harm, as Request
        // is then dropped.
        std::optional<std::string> Name = ParseGraph(Arguments[2], Request.Extra, Request.Audio);
        if (!Name)
            return std::nullopt;
        Request.What = ProbeRequest::Frames;
        Request.FileName = *Name;
        return Request;
    }
    return std::nullopt;
}
