// A fast 64-bit hash of bytes, fed in pieces: FNV-1a (offset basis 14695981039346656037,
// prime 1099511628211), byte by byte, so that any split of the same bytes gives the same
// value. Not cryptographic: it tells a file from another transfer or another statistics file,
// not from one made to collide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class ContentHash {
public:
    void Add(const char* Data, size_t Size);
    void Add(std::string_view Bytes) { Add(Bytes.data(), Bytes.size()); }

    uint64_t Value() const { return State; }
    // "fnv1a64:" and the value in 16 lower-case hex digits, as companions write it.
    std::string Text() const;

private:
    uint64_t State = 14695981039346656037ull;
};

// The text of a hash value as ContentHash::Text writes it.
std::string ContentHashText(uint64_t Value);
