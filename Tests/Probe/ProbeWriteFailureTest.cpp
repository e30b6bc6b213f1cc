// The probe's standard output failing under it: a full disk, a reader that goes away, a file
// size limit. Both invocations must say so on standard error and exit non-zero.
#include "ProbeOutput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::vector<std::string> BasicArguments(const std::string& Name)
{
    return {"-show_format", "-show_streams", Name};
}

// Runs the probe in Folder with its standard output into a pipe of which this side reads
// ReadBytes and then closes (0: closed before the probe starts); standard error is collected.
ProcessResult RunIntoPipe(const std::string& Folder, const std::vector<std::string>& Arguments,
                          size_t ReadBytes)
{
    ProcessResult Result;
    int Ends[2];
    if (::pipe2(Ends, O_CLOEXEC) != 0)
        return Result;
    const std::string ErrPath = Folder + "/stderr.txt";
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Ends[1], 1);
    posix_spawn_file_actions_addopen(&Actions, 2, ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    std::vector<std::string> Words = {ProbePath};
    Words.insert(Words.end(), Arguments.begin(), Arguments.end());
    std::vector<char*> Argv;
    for (std::string& W : Words)
        Argv.push_back(W.data());
    Argv.push_back(nullptr);
    if (ReadBytes == 0)
        ::close(Ends[0]);
    const std::string Here = std::filesystem::current_path();
    std::filesystem::current_path(Folder);
    pid_t Child = -1;
    const int Spawned =
        posix_spawn(&Child, ProbePath.c_str(), &Actions, nullptr, Argv.data(), environ);
    std::filesystem::current_path(Here);
    posix_spawn_file_actions_destroy(&Actions);
    ::close(Ends[1]);
    if (ReadBytes > 0) {
        std::string Buffer(ReadBytes, '\0');
        size_t Got = 0;
        while (Got < ReadBytes) {
            const ssize_t N = ::read(Ends[0], Buffer.data() + Got, ReadBytes - Got);
            if (N <= 0)
                break;
            Got += size_t(N);
        }
        Result.Out = Buffer.substr(0, Got);
        ::close(Ends[0]);
    }
    if (Spawned != 0)
        return Result;
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    std::ifstream In(ErrPath);
    Result.Err.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    return Result;
}

// Runs the probe through the shell: Setup, then the probe with standard output redirected
// as Redirect says ("> /dev/full").
ProcessResult RunThroughShell(const std::string& Folder, const std::string& Setup,
                              const std::vector<std::string>& Arguments,
                              const std::string& Redirect)
{
    std::vector<std::string> Words = {"-c", Setup + " exec \"$0\" \"$@\" " + Redirect, ProbePath};
    Words.insert(Words.end(), Arguments.begin(), Arguments.end());
    return RunProcess("/bin/sh", Words, Folder);
}

}  // namespace

TEST(ProbeWriteFailure, BothInvocationsReportAnOutputThatFails)
{
    TempFolder Folder;
    // 1000 small frames: records of several hundred kilobytes, more than a pipe holds.
    ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(),
                               {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=40",
                                "-c:v", "ffv1", "clip.mkv"}));
    const ProcessResult Basic = ProbeBasicInfo(Folder.Path(), "clip.mkv");
    ASSERT_EQ(Basic.ExitCode, 0) << Basic.Err;
    ASSERT_GT(Basic.Out.size(), 512u);  // past the 512-byte limit below

    struct Way {
        const char* Name;
        std::function<ProcessResult(const std::vector<std::string>&, bool Frames)> Run;
        const char* Reason;
    };
    const std::string& Here = Folder.Path();
    const Way Ways[] = {
        {"full disk",
         [&](const std::vector<std::string>& A, bool) {
             return RunThroughShell(Here, "", A, "> /dev/full");
         },
         "No space left on device"},
        {"file size limit",
         [&](const std::vector<std::string>& A, bool Frames) {
             // ulimit -f counts 512-byte blocks: 4 KB of records, 512 bytes of basic info.
             return RunThroughShell(Here, Frames ? "ulimit -f 8;" : "ulimit -f 1;", A,
                                    "> limited.txt");
         },
         "File too large"},
        {"reader gone before the start",
         [&](const std::vector<std::string>& A, bool) { return RunIntoPipe(Here, A, 0); },
         "Broken pipe"},
        {"reader gone after some records",
         [&](const std::vector<std::string>& A, bool Frames) {
             return Frames ? RunIntoPipe(Here, A, 3000) : RunIntoPipe(Here, A, 0);
         },
         "Broken pipe"},
    };
    for (const Way& W : Ways)
        for (bool Frames : {false, true}) {
            SCOPED_TRACE(std::string(W.Name) + (Frames ? ", frames" : ", basic info"));
            const ProcessResult R =
                W.Run(Frames ? FramesArguments("clip.mkv") : BasicArguments("clip.mkv"), Frames);
            EXPECT_GT(R.ExitCode, 0);  // exited with a status, not killed by a signal
            EXPECT_NE(R.Err.find(std::string("ffprobe: cannot write the output: ") + W.Reason),
                      std::string::npos)
                << R.Err;
        }
    // What the size limit let through is the start of the output.
    const ProcessResult Whole = ProbeFrames(Folder.Path(), "clip.mkv");
    std::ifstream In(Folder / "limited.txt", std::ios::binary);
    const std::string Limited((std::istreambuf_iterator<char>(In)),
                              std::istreambuf_iterator<char>());
    EXPECT_EQ(Limited.size(), 4096u);
    EXPECT_EQ(Whole.Out.compare(0, Limited.size(), Limited), 0);
}
