// Command lines the probe accepts and refuses, and the name escaping both sides share.
#include "ProbeArguments.h"
#include "FilterNameEscape.h"
#include "SafeText.h"

#include <gtest/gtest.h>

namespace {

// Runs ParseProbeArguments over argument lists it must accept or refuse, and checks the two text
// helpers that names and output go through. Accepted lists come in two shapes: one with the file
// name as a plain last argument, one with the name escaped inside a movie= graph. The escaping
// tests check that a name survives the trip into a graph and back, and the SafeText test that odd
// bytes come out as printable text. Values is the usual tail of a graph, put after the escaped
// name.
const std::string Values = ",values=stat=tout|vrep|rang|head";

// Only the graph varies here; refused cases that change another argument spell out their whole
// list instead.
std::vector<std::string> FramesLine(const std::string& Graph)
{
    return {"-f", "lavfi", Graph, "-show_frames", "-of", "csv"};
}

}  // namespace

TEST(ProbeArguments, AcceptsTheTwoInvocationsWithAnyName)
{
    const std::string Names[] = {"clip.mkv",
                                 "-starts with a dash.mov",
                                 "a,b;c[d]=e'f\"g\\h:i.avi",
                                 "caf\xC3\xA9 t\xC3\xA4pe.mxf",
                                 "--",
                                 "-show_frames"};
    // Each name goes in raw for the first shape and escaped for the second, and both must give
    // back the same bytes. Names that look like options, such as "--" or "-show_frames", must be
    // taken as the file name because of their position.
    for (const std::string& Name : Names) {
        auto Basic = ParseProbeArguments({"-show_format", "-show_streams", Name});
        ASSERT_TRUE(Basic) << Name;
        EXPECT_EQ(Basic->What, ProbeRequest::BasicInfo);
        EXPECT_EQ(Basic->FileName, Name);

        auto Frames = ParseProbeArguments(FramesLine("movie=" + EscapeFilterName(Name) + Values));
        ASSERT_TRUE(Frames) << Name;
        EXPECT_EQ(Frames->What, ProbeRequest::Frames);
        EXPECT_EQ(Frames->FileName, Name);
    }
}

TEST(ProbeArguments, ExtraAndAudioAmongTheItemsInAnyOrderAskForTheMeasures)
{
    const struct {
        const char* Filter;
        bool Extra;
        // The default lets rows with two values mean no audio.
        bool Audio = false;
    } Cases[] = {
        {",values", false},
        {",values=stat=tout|vrep|rang|head", false},
        {",values=stat=head|rang|vrep|tout", false},
        {",values=stat=tout|vrep|rang|head|extra", true},
        {",values=stat=extra|tout|vrep|rang|head", true},
        {",values=stat=tout|extra|head", true},
        {",values=stat=extra", true},
        {",values=stat=tout|vrep|rang|head|extra|audio", true, true},
        {",values=stat=audio|tout", false, true},
        {",values=stat=audio", false, true},
    };
    // Extra and Audio are separate flags: "audio|tout" sets only Audio, "tout|extra|head" only
    // Extra, and neither needs the other items present.
    for (const auto& C : Cases) {
        const auto Request =
            ParseProbeArguments(FramesLine(std::string("movie=clip.mkv") + C.Filter));
        ASSERT_TRUE(Request) << C.Filter;
        EXPECT_EQ(Request->Extra, C.Extra) << C.Filter;
        EXPECT_EQ(Request->Audio, C.Audio) << C.Filter;
        EXPECT_EQ(Request->FileName, "clip.mkv");
    }
}

TEST(ProbeArguments, RefusesEverythingElse)
{
    const std::vector<std::vector<std::string>> Refused = {
        {},
        {"clip.mkv"},
        {"-show_format", "clip.mkv"},
        {"-show_format", "-show_streams", ""},
        {"-show_format", "-show_streams", "a.mkv", "b.mkv"},
        {"-show_format", "-show_entries", "clip.mkv"},
        FramesLine("movie=clip.mkv"),         // no measuring filter
        FramesLine("movie=clip.mkv,negate"),  // another filter
        FramesLine("movie=clip.mkv,values=stat=tout,negate"),
        FramesLine("movie=clip.mkv,values" + Values),    // two filters
        FramesLine("movie=a.mkv:b.mkv" + Values),        // unescaped option separator
        FramesLine("movie=a.mkv;movie=b.mkv" + Values),  // a second graph
        FramesLine("movie=a[x]" + Values),               // pad labels
        FramesLine("movie=a\\b.mkv" + Values),           // escape of an ordinary byte
        FramesLine("movie=a\\"),                         // escape at the end
        FramesLine("movie=" + Values),                   // empty name
        FramesLine("amovie=clip.mkv" + Values),
        FramesLine("movie=clip.mkv,values=stat=tout|colour"),
        FramesLine("movie=clip.mkv,values=stat=tout|extras"),
        FramesLine("movie=clip.mkv,values=stat=tout||extra"),
        FramesLine("movie=clip.mkv,values=extra"),
        FramesLine("movie=clip.mkv,values=stat=tout|audios"),
        {"-f", "lavfi", "movie=clip.mkv" + Values, "-show_frames", "-of", "json"},
        {"-f", "matroska", "movie=clip.mkv" + Values, "-show_frames", "-of", "csv"},
    };
    for (const auto& Arguments : Refused) {
        std::string Line;
        // Brackets make an empty argument show as "[]" in the failure message, and show where an
        // argument with spaces ends.
        for (const auto& A : Arguments)
            Line += "[" + A + "] ";
        EXPECT_FALSE(ParseProbeArguments(Arguments)) << Line;
    }
}

TEST(FilterNameEscape, EscapesExactlyTheSpecialBytes)
{
    EXPECT_EQ(EscapeFilterName("plain name-1.mkv"), "plain name-1.mkv");
    // The nine special bytes each gain one backslash, so 9 bytes become 18.
    EXPECT_EQ(EscapeFilterName("\\'\":,;[]="), "\\\\\\'\\\"\\:\\,\\;\\[\\]\\=");
    // A name that would add a filter or open a second file when left unescaped.
    const std::string Hostile = "x.mkv,negate;movie=other.mkv";
    size_t Consumed = 0;
    const std::string Escaped = EscapeFilterName(Hostile);
    // Values follows the name so that unescaping has to stop at the first bare comma. Consumed
    // counts escaped bytes: the 28-byte name has three specials (comma, semicolon, equals sign),
    // so it must be 31.
    auto Back = UnescapeFilterName(Escaped + Values, Consumed);
    ASSERT_TRUE(Back);
    EXPECT_EQ(*Back, Hostile);
    EXPECT_EQ(Consumed, Escaped.size());
}

TEST(SafeText, KeepsValidUtf8AndMendsTheRest)
{
    EXPECT_EQ(SafeText("caf\xC3\xA9 \xF0\x9F\x8E\x9E"), "caf\xC3\xA9 \xF0\x9F\x8E\x9E");
    // Line breaks become a backslash and a letter, so text inside a value cannot start a line of
    // its own that reads as a key.
    EXPECT_EQ(SafeText("a\nnb_frames=9\r"), "a\\nnb_frames=9\\r");
    // The length of 3 is needed because a string built from the bare literal would end at the zero
    // byte.
    EXPECT_EQ(SafeText(std::string("a\0b", 3)), "a\\x00b");
    // In order: a byte that UTF-8 never uses, a lead byte without its continuation, an overlong
    // form, a surrogate, a code point above U+10FFFF and a sequence cut short.
    const std::string Bad[] = {"\xFF",    "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                               "\xE2\x82"};
    const std::string Replacement = "\xEF\xBF\xBD";
    for (const std::string& B : Bad) {
        std::string Mended = SafeText("x" + B + "y");
        // Guards the calls below: front and back need a byte, and size minus 2 would wrap round
        // for a shorter string.
        ASSERT_GE(Mended.size(), 2u);
        EXPECT_EQ(Mended.front(), 'x');
        EXPECT_EQ(Mended.back(), 'y');
        std::string Middle = Mended.substr(1, Mended.size() - 2);
        EXPECT_FALSE(Middle.empty());
        // The replacement character takes three bytes, hence the step. One or several per bad
        // sequence pass, but a leftover of one or two bytes fails the comparison.
        for (size_t I = 0; I < Middle.size(); I += 3)  // nothing but replacement characters
            EXPECT_EQ(Middle.substr(I, 3), Replacement) << B.size();
    }
}
