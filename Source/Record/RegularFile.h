// Reading a small file of ours whole, without ever waiting on it: only a regular file is read
// (opened without blocking, so that a FIFO put in its place never waits for a writer).
#pragma once

#include <cerrno>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Calls Use for each piece of the regular file at Path, up to Limit bytes (no limit when
// negative); false when it is missing, not a regular file, larger or cannot be read.
template <typename UseBytes>
inline bool ReadRegularFile(const std::string& Path, long long Limit, UseBytes&& Use)
{
    const int Descriptor = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (Descriptor < 0)
        return false;
    struct stat Info;
    bool Read = ::fstat(Descriptor, &Info) == 0 && S_ISREG(Info.st_mode) &&
                (Limit < 0 || Info.st_size <= Limit);
    char Buffer[1 << 16];
    long long Total = 0;
    while (Read) {
        const ssize_t Got = ::read(Descriptor, Buffer, sizeof Buffer);
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got <= 0) {
            Read = Got == 0;
            break;
        }
        Total += Got;
        Read = Limit < 0 || Total <= Limit;
        if (Read)
            Use(std::string_view(Buffer, size_t(Got)));
    }
    ::close(Descriptor);
    return Read;
}
