// What tells a video file from another transfer kept at the same name: its size, its
// modification time to the nanosecond, and a hash of its first and last MiB. A copy that
// keeps the time stamp (cp -p, rsync -a, mv) of another transfer still differs in size or in
// the bytes at its ends; reading 2 MiB costs milliseconds even on a network share.
#pragma once

#include <cstdint>
#include <string>

// The bytes hashed at each end of the file.
constexpr long long IdentityEndBytes = 1 << 20;

struct SourceIdentity {
    long long Size = -1;
    long long ModifiedNs = 0;  // st_mtim in ns since the epoch
    uint64_t EndsHash = 0;     // ContentHash of the first IdentityEndBytes, then the last ones
                               // (the whole file once when it holds no more than both)

    bool operator==(const SourceIdentity& Other) const
    {
        return Size == Other.Size && ModifiedNs == Other.ModifiedNs && EndsHash == Other.EndsHash;
    }
    bool operator!=(const SourceIdentity& Other) const { return !(*this == Other); }
};

// Reads the identity of the regular file at Path (a FIFO or a device is never opened for
// waiting); false when it is missing, not a regular file or cannot be read.
bool ReadSourceIdentity(const std::string& Path, SourceIdentity& Identity);
