// Runs a program for a test and collects what it printed.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
    int ExitCode = -1;  // -1 when the program could not be started or was killed
    std::string Out;
    std::string Err;
};

// Runs Program with Arguments (argv[1]...) in WorkingDirectory (empty: the current one).
ProcessResult RunProcess(const std::string& Program, const std::vector<std::string>& Arguments,
                         const std::string& WorkingDirectory = {});

// A fresh empty folder under the system's temporary folder, removed when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return Folder; }
    std::string operator/(const std::string& Name) const { return Folder + "/" + Name; }

private:
    std::string Folder;
};

// Runs Debian's ffmpeg with Arguments (after "-nostdin -v error -y") in Folder; true when it
// succeeded. Fixtures are made this way from lavfi sources.
bool MakeWithFfmpeg(const std::string& Folder, const std::vector<std::string>& Arguments);

// Splits Text at every Separator.
std::vector<std::string> SplitText(const std::string& Text, char Separator);

// RunProcess with the child's address space limited to Bytes (RLIMIT_AS, as `ulimit -v` and
// the schedulers that impose it set it), set in the child before the program starts.
ProcessResult RunProcessWithAddressLimit(const std::string& Program,
                                         const std::vector<std::string>& Arguments,
                                         const std::string& WorkingDirectory, long long Bytes);
