// What the fuzz targets that hand their input to the libraries as a file share: a check that
// stops the run, and one private file for the input, in memory where /dev/shm allows.
#pragma once

#include <cstdlib>
#include <string>

#include <unistd.h>

// Aborts when Condition does not hold: libFuzzer keeps the input that did it.
inline void Check(bool Condition)
{
    if (!Condition)
        std::abort();
}

// The path of the input's file in a private folder made at the first call (named after
// Target) and removed with the file when the process ends.
inline const std::string& FuzzInputPath(const char* Target)
{
    static std::string Folder, Path;
    if (Path.empty()) {
        const char* Base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
        std::string Template = std::string(Base ? Base : "/tmp") + "/" + Target + "-XXXXXX";
        Check(::mkdtemp(Template.data()) != nullptr);
        Folder = Template;
        Path = Folder + "/input";
        std::atexit([] {
            ::unlink(Path.c_str());
            ::rmdir(Folder.c_str());
        });
    }
    return Path;
}
