/*
 * Opens a video file and reduces it to its size, its modification time and one hash over its two
 * ends, so that files can be compared without reading them whole. HashRange feeds both ends, head
 * first, into the same hash.
 */
#include "SourceIdentity.h"

#include "ContentHash.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Adds the bytes [Begin, End) of the open file to Hash; false on a read error or a file that
// ends before End.
bool HashRange(int Descriptor, long long Begin, long long End, ContentHash& Hash)
{
    std::vector<char> Buffer(size_t(std::min<long long>(End - Begin, 1 << 16)) + 1);
    while (Begin < End) {
        const size_t Want = size_t(std::min<long long>(End - Begin, (long long)Buffer.size()));
        const ssize_t Got = ::pread(Descriptor, Buffer.data(), Want, off_t(Begin));
        if (Got < 0 && errno == EINTR)
            continue;
        // Zero bytes before End means the file has shrunk since its size was taken, which fails
        // the read.
        if (Got <= 0)
            return false;
        Hash.Add(Buffer.data(), size_t(Got));
        Begin += Got;
    }
    return true;
}

}  // namespace

bool ReadSourceIdentity(const std::string& Path, SourceIdentity& Identity)
{
    const int Descriptor = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (Descriptor < 0)
        return false;
    struct stat Info;
    bool Read = ::fstat(Descriptor, &Info) == 0 && S_ISREG(Info.st_mode);
    if (Read) {
        const long long Size = Info.st_size;
        const long long Head = std::min(Size, IdentityEndBytes);
        // Starting no earlier than Head keeps overlapping ends from being hashed twice: at 1.5
        // MiB, Head is 1 MiB and Tail is max(1, 0.5) = 1 MiB, so the whole file goes in once.
        const long long Tail = std::max(Head, Size - IdentityEndBytes);
        ContentHash Hash;
        Read = HashRange(Descriptor, 0, Head, Hash) && HashRange(Descriptor, Tail, Size, Hash);
        Identity.Size = Size;
        Identity.ModifiedNs = (long long)Info.st_mtim.tv_sec * 1000000000LL + Info.st_mtim.tv_nsec;
        Identity.EndsHash = Hash.Value();
    }
    ::close(Descriptor);
    return Read;
}
