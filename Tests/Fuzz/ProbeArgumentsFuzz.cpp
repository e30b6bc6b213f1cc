// The probe's command line and the graph-name escaping on arbitrary bytes. The input, split
// on NUL bytes, is the probe's argument list; the whole input is also read as an escaped
// graph argument and as a file name. Checked:
// - escaping then unescaping any non-empty name gives the name back, consuming exactly the
//   escaped text and stopping at the comma that follows it;
// - text that unescapes is exactly the escaping of the name it gives (there is one spelling
//   per name), and it ends at the end of the text or at an unescaped comma;
// - an accepted command line names a non-empty file and is one of the two invocations, built
//   back from that name; both invocations built from any name are accepted with that name.
#include "FilterNameEscape.h"
#include "ProbeArguments.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::string Values = "values=stat=tout|vrep|rang|head";

void Check(bool Condition)
{
    if (!Condition)
        std::abort();
}

void CheckUnescape(std::string_view Text)
{
    size_t Consumed = 0;
    const std::optional<std::string> Name = UnescapeFilterName(Text, Consumed);
    if (!Name)
        return;
    Check(!Name->empty());
    Check(Consumed <= Text.size());
    Check(Consumed == Text.size() || Text[Consumed] == ',');
    Check(EscapeFilterName(*Name) == Text.substr(0, Consumed));
}

void CheckRoundTrip(const std::string& Name)
{
    const std::string Escaped = EscapeFilterName(Name);
    for (const std::string& Text : {Escaped, Escaped + "," + Values}) {
        size_t Consumed = 0;
        const std::optional<std::string> Back = UnescapeFilterName(Text, Consumed);
        Check(Name.empty() ? !Back : (Back && *Back == Name && Consumed == Escaped.size()));
    }
    // Both invocations built from the name give it back.
    const std::optional<ProbeRequest> Basic =
        ParseProbeArguments({"-show_format", "-show_streams", Name});
    Check(Name.empty()
              ? !Basic
              : (Basic && Basic->What == ProbeRequest::BasicInfo && Basic->FileName == Name));
    const std::optional<ProbeRequest> Frames = ParseProbeArguments(
        {"-f", "lavfi", "movie=" + Escaped + "," + Values, "-show_frames", "-of", "csv"});
    Check(Name.empty()
              ? !Frames
              : (Frames && Frames->What == ProbeRequest::Frames && Frames->FileName == Name));
}

void CheckArguments(const std::vector<std::string>& Arguments)
{
    const std::optional<ProbeRequest> Request = ParseProbeArguments(Arguments);
    if (!Request)
        return;
    Check(!Request->FileName.empty());
    if (Request->What == ProbeRequest::BasicInfo) {
        Check(Arguments.size() == 3 && Arguments[2] == Request->FileName);
        return;
    }
    Check(Arguments.size() == 6);
    // The graph is the escaped name and the measuring filter, nothing else.
    const std::string Prefix = "movie=" + EscapeFilterName(Request->FileName) + ",";
    const std::string& Graph = Arguments[2];
    Check(Graph.compare(0, Prefix.size(), Prefix) == 0);
    const std::string Filter = Graph.substr(Prefix.size());
    Check(Filter.compare(0, 6, "values") == 0);
    Check(Filter.find_first_of(",;[]:'\"\\") == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Bytes, size_t Size)
{
    const std::string Input(reinterpret_cast<const char*>(Bytes), Size);
    std::vector<std::string> Arguments;
    size_t Start = 0;
    while (Start <= Input.size()) {
        size_t End = Input.find('\0', Start);
        if (End == std::string::npos)
            End = Input.size();
        Arguments.push_back(Input.substr(Start, End - Start));
        Start = End + 1;
    }
    if (Input.empty())
        Arguments.clear();
    CheckArguments(Arguments);

    CheckUnescape(Input);
    for (const std::string& A : Arguments)
        if (A.compare(0, 6, "movie=") == 0)
            CheckUnescape(std::string_view(A).substr(6));
    CheckRoundTrip(Input);
    return 0;
}
