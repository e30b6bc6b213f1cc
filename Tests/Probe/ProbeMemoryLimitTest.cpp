// The probe under an address space limit (RLIMIT_AS, as SGE and some Slurm set-ups impose):
// large pictures are measured whole with fewer threads where they fit, and a limit too small
// for them is said as "out of memory" with exit status 1, never as a shorter run that
// succeeded.
#include "ProbeOutput.h"

#include <gtest/gtest.h>

namespace {

constexpr long long MB = 1 << 20;

struct LargeClip {
    const char* Name;
    std::vector<std::string> Codec;
    const char* Size;
    size_t Frames;
};

// 8K pictures of 50 MB, and 1080p ProRes 4:2:2 10-bit, whose frames and segment decoders
// took more than 1 GB with a thread per core.
const std::vector<LargeClip>& Clips()
{
    static const std::vector<LargeClip> List = {
        {"8k.mkv", {"-c:v", "ffv1", "-pix_fmt", "yuv420p"}, "7680x4320", 3},
        {"8k-h264.mkv", {"-c:v", "libx264", "-preset", "ultrafast"}, "7680x4320", 3},
        {"prores.mov", {"-c:v", "prores_ks", "-profile:v", "3"}, "1920x1080", 10},
    };
    return List;
}

class ProbeMemoryLimit : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Folder = new TempFolder;
        for (const LargeClip& C : Clips()) {
            std::vector<std::string> Arguments = {
                "-f",        "lavfi",
                "-i",        std::string("testsrc2=size=") + C.Size + ":rate=25",
                "-frames:v", std::to_string(C.Frames)};
            Arguments.insert(Arguments.end(), C.Codec.begin(), C.Codec.end());
            Arguments.push_back(C.Name);
            ASSERT_TRUE(MakeWithFfmpeg(Folder->Path(), Arguments)) << C.Name;
        }
    }
    static void TearDownTestSuite() { delete Folder; }

    void SetUp() override
    {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
#endif
    }

    static TempFolder* Folder;
};

TempFolder* ProbeMemoryLimit::Folder = nullptr;

TEST_F(ProbeMemoryLimit, LargePicturesFitWithFewerThreads)
{
    for (const LargeClip& C : Clips()) {
        const ProcessResult Run = RunProcessWithAddressLimit(ProbePath, FramesArguments(C.Name),
                                                             Folder->Path(), 1000 * MB);
        EXPECT_EQ(Run.ExitCode, 0) << C.Name << ": " << Run.Err;
        EXPECT_EQ(ParseRecords(Run.Out).size(), C.Frames) << C.Name;
    }
}

TEST_F(ProbeMemoryLimit, TooLittleMemoryIsSaidAndFails)
{
    for (const LargeClip& C : Clips()) {
        if (std::string(C.Size) != "7680x4320")
            continue;
        const ProcessResult Run = RunProcessWithAddressLimit(ProbePath, FramesArguments(C.Name),
                                                             Folder->Path(), 256 * MB);
        EXPECT_EQ(Run.ExitCode, 1) << C.Name << ": " << Run.Err;
        EXPECT_NE(Run.Err.find("ffprobe: " + std::string(C.Name) + ": out of memory"),
                  std::string::npos)
            << C.Name << ": " << Run.Err;
        EXPECT_LT(ParseRecords(Run.Out).size(), C.Frames) << C.Name;  // whole records only
        const ProcessResult Info = RunProcessWithAddressLimit(
            ProbePath, {"-show_format", "-show_streams", C.Name}, Folder->Path(), 256 * MB);
        EXPECT_EQ(Info.ExitCode, 0) << C.Name << ": " << Info.Err;
    }
}

}  // namespace
