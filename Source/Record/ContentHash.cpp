/*
 * Folds bytes into a running state with one xor and one multiply each, and formats it as prefixed
 * hex.
 */
#include "ContentHash.h"

#include <cstdio>

void ContentHash::Add(const char* Data, size_t Size)
{
    uint64_t H = State;
    for (size_t I = 0; I < Size; ++I) {
        // Without the cast, bytes from 0x80 up could sign-extend into the upper bits.
        H ^= static_cast<unsigned char>(Data[I]);
        H *= 1099511628211ull;
    }
    State = H;
}

std::string ContentHash::Text() const
{
    return ContentHashText(State);
}

std::string ContentHashText(uint64_t Value)
{
    char Digits[17];
    std::snprintf(Digits, sizeof Digits, "%016llx", static_cast<unsigned long long>(Value));
    return std::string("fnv1a64:") + Digits;
}
