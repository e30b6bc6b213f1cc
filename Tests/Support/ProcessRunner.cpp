/*
 * Starts child processes with posix_spawn and gathers their output and exit code, with helpers for
 * temporary folders, ffmpeg fixtures and text splitting. The ffmpeg and address-limit helpers only
 * build an argument list and leave the rest to RunProcess. That call blocks until the child has
 * closed both output pipes and ended.
 */
#include "ProcessRunner.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

ProcessResult RunProcess(const std::string& Program, const std::vector<std::string>& Arguments,
                         const std::string& WorkingDirectory)
{
    ProcessResult Result;
    int OutPipe[2], ErrPipe[2];
    if (pipe(OutPipe) != 0 || pipe(ErrPipe) != 0)
        return Result;
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&Actions, OutPipe[1], 1);
    posix_spawn_file_actions_adddup2(&Actions, ErrPipe[1], 2);
    posix_spawn_file_actions_addclose(&Actions, OutPipe[0]);
    posix_spawn_file_actions_addclose(&Actions, ErrPipe[0]);
    if (!WorkingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&Actions, WorkingDirectory.c_str());

    // The pointers borrow from Program and Arguments, which outlive the spawn. The list must end
    // in a null pointer.
    std::vector<char*> Argv;
    Argv.push_back(const_cast<char*>(Program.c_str()));
    for (const std::string& A : Arguments)
        Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    pid_t Pid = 0;
    const int Spawned = posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    // The parent must give up its write ends, or the pipes would never report their end and the
    // loop below would wait forever.
    close(OutPipe[1]);
    close(ErrPipe[1]);

    // Both pipes are drained together: a child that fills one while the parent waits on the other
    // would block, and neither would go on.
    pollfd Fds[2] = {{OutPipe[0], POLLIN, 0}, {ErrPipe[0], POLLIN, 0}};
    std::string* Sinks[2] = {&Result.Out, &Result.Err};
    int Open = 2;
    while (Open > 0) {
        if (poll(Fds, 2, -1) < 0)
            break;
        for (int I = 0; I < 2; ++I) {
            if (Fds[I].fd < 0 || !(Fds[I].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char Buffer[65536];
            const ssize_t Got = read(Fds[I].fd, Buffer, sizeof Buffer);
            if (Got > 0) {
                Sinks[I]->append(Buffer, size_t(Got));
            } else {
                close(Fds[I].fd);
                // poll skips entries with a negative descriptor, so the finished pipe stays in the
                // array without waking it again.
                Fds[I].fd = -1;
                --Open;
            }
        }
    }
    // After a failed spawn there is no child to wait for, and ExitCode keeps its -1.
    if (Spawned != 0)
        return Result;
    int Status = 0;
    waitpid(Pid, &Status, 0);
    Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    return Result;
}

TempFolder::TempFolder()
{
    std::string Pattern = (std::filesystem::temp_directory_path() / "ferrite-test-XXXXXX").string();
    // If no folder could be made, Folder stays empty and the destructor removes nothing.
    if (mkdtemp(Pattern.data()))
        Folder = Pattern;
}

TempFolder::~TempFolder()
{
    // The overload with an error code reports failure without throwing, as a destructor must not
    // throw.
    std::error_code Ignored;
    if (!Folder.empty())
        std::filesystem::remove_all(Folder, Ignored);
}

bool MakeWithFfmpeg(const std::string& Folder, const std::vector<std::string>& Arguments)
{
    std::vector<std::string> All = {"-nostdin", "-v", "error", "-y"};
    All.insert(All.end(), Arguments.begin(), Arguments.end());
    const ProcessResult R = RunProcess("/usr/bin/ffmpeg", All, Folder);
    if (R.ExitCode != 0)
        std::fprintf(stderr, "ffmpeg failed: %s\n", R.Err.c_str());
    return R.ExitCode == 0;
}

std::vector<std::string> SplitText(const std::string& Text, char Separator)
{
    std::vector<std::string> Parts;
    size_t Start = 0;
    while (true) {
        const size_t End = Text.find(Separator, Start);
        // At the last part End is npos and the huge count is cut to the rest of the text. "a,,b"
        // gives "a", "" and "b", and an empty Text gives one empty part.
        Parts.push_back(Text.substr(Start, End - Start));
        if (End == std::string::npos)
            return Parts;
        Start = End + 1;
    }
}

// ulimit -v counts in KiB, so 1073741824 bytes become 1048576. After the script, sh takes Program
// as $0 and Arguments as $@, so quoting stays intact. Because of exec, the exit code is the
// program's own, and && keeps it from running without the limit.
ProcessResult RunProcessWithAddressLimit(const std::string& Program,
                                         const std::vector<std::string>& Arguments,
                                         const std::string& WorkingDirectory, long long Bytes)
{
    // The shell sets the limit on itself and becomes the program.
    std::vector<std::string> Words = {
        "-c", "ulimit -v " + std::to_string(Bytes / 1024) + " && exec \"$0\" \"$@\"", Program};
    Words.insert(Words.end(), Arguments.begin(), Arguments.end());
    return RunProcess("/bin/sh", Words, WorkingDirectory);
}
