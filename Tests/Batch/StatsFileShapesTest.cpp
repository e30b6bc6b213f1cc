// Statistics files of every shape beside a video, as the built ferrite-measure takes them:
// one by the rule that every reader follows is skipped and reported as complete, whatever its
// line ends; anything else is measured again and never makes an intact video short.
#include "FileBytes.h"
#include "FrameRecord.h"
#include "ProcessRunner.h"
#include "StatsCompanion.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

namespace {

// The statistics file of the clip at Path as its first run writes it.
std::string FirstRun(const std::string& Video, const std::string& Report)
{
    const ProcessResult Run = RunProcess(FERRITE_MEASURE, {"--report", Report, Video});
    EXPECT_EQ(Run.ExitCode, 0) << Run.Err;
    return ReadFileBytes(Video + StatsFileSuffix);
}

std::string Replaced(std::string Text, const std::string& From, const std::string& To)
{
    for (size_t At = Text.find(From); At != std::string::npos; At = Text.find(From, At + To.size()))
        Text.replace(At, From.size(), To);
    return Text;
}

// Each record cut to its first ten fields.
std::string TenFields(const std::string& Good)
{
    std::string Out;
    for (const std::string& Line : SplitText(Good, '\n')) {
        if (Line.empty())
            continue;
        size_t At = 0;
        for (int Comma = 0; Comma < 10 && At != std::string::npos; ++Comma)
            At = Line.find(',', At + 1);
        Out += (Line.rfind("frame,", 0) == 0 ? Line.substr(0, At) : Line) + "\n";
    }
    return Out;
}

}  // namespace

TEST(StatsFileShapes, CompleteFilesAreSkippedAndOthersMeasuredAgain)
{
    TempFolder Folder;
    const std::string Video = Folder / "clip.mkv";
    ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(),
                               {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1",
                                "-c:v", "ffv1", "clip.mkv"}));
    const std::string Report = Folder / "report.json";
    const std::string Good = FirstRun(Video, Report);
    ASSERT_EQ(Good.rfind(StatsHeader() + "\r\n", 0), 0u);
    const std::string Header = StatsHeader() + "\r\n";
    const std::string Records = Good.substr(Header.size());
    const size_t Middle = Records.find('\n', Records.size() / 2) + 1;
    std::string Utf16;
    for (char C : Good)
        Utf16 += std::string(1, C) + '\0';
    const struct {
        const char* Name;
        std::string Text;
        const char* Status;  // of the next run
    } Cases[] = {
        {"as written", Good, "skipped"},
        {"header ended by LF alone", StatsHeader() + "\n" + Records, "skipped"},
        {"records ended by LF alone", Header + Replaced(Records, "\r\n", "\n"), "skipped"},
        {"a stray blank line", Header + Records.substr(0, Middle) + "\r\n" + Records.substr(Middle),
         "skipped"},
        {"a header and 75 blank lines", Header + std::string(75, '\n'), "measured"},
        {"records of ten fields", TenFields(Good), "measured"},
        {"columns shifted", Header + Replaced(Records, "frame,video,", "frame,video,0,"),
         "measured"},
        {"no header", Records, "measured"},
        {"UTF-16", Utf16, "measured"},
        {"text", "YMIN,YMAX\n16,235\n", "measured"},
    };
    for (const auto& C : Cases) {
        // Without its companion, a statistics file is judged by the record rule alone (and by
        // being newer than the video, which it is).
        std::remove(CompanionPath(Video + StatsFileSuffix).c_str());
        WriteFileBytes(Video + StatsFileSuffix, C.Text);
        const ProcessResult Run = RunProcess(FERRITE_MEASURE, {"--report", Report, Video});
        EXPECT_EQ(Run.ExitCode, 0) << C.Name << ": " << Run.Err;
        const nlohmann::json Files = nlohmann::json::parse(ReadFileBytes(Report));
        ASSERT_EQ(Files.size(), 1u) << C.Name;
        EXPECT_EQ(Files[0]["status"], C.Status) << C.Name << ": " << Files[0].dump();
        EXPECT_EQ(Files[0]["frames"], 25) << C.Name;
        const bool NotStatistics = C.Text.rfind(StatsHeader(), 0) != 0;
        EXPECT_EQ(Files[0]["detail"] == "Statistics file passed over: not a statistics file",
                  NotStatistics)
            << C.Name << ": " << Files[0].dump();
        const std::string After = ReadFileBytes(Video + StatsFileSuffix);
        EXPECT_EQ(After, std::string(C.Status) == "skipped" ? C.Text : Good) << C.Name;
    }
}
