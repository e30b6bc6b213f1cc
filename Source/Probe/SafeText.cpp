/*
 * Copies text from left to right, one UTF-8 sequence at a time, and replaces what may not be
 * printed as it stands. SequenceLength judges the bytes at a position, and SafeText copies,
 * escapes or substitutes accordingly.
 */
#include "SafeText.h"

#include <cstdint>
#include <cstdio>

namespace {

// Length of the well-formed UTF-8 sequence at Bytes[Pos], or 0 when it is malformed
// (overlong forms, surrogates and code points above U+10FFFF are malformed).
size_t SequenceLength(std::string_view Bytes, size_t Pos)
{
    auto At = [&](size_t I) { return static_cast<uint8_t>(Bytes[I]); };
    const uint8_t Lead = At(Pos);
    if (Lead < 0x80)
        return 1;
    size_t Length;
    uint8_t Low = 0x80, High = 0xBF;  // allowed range of the second byte
    // C0 and C1 could only start overlong forms, and leads from F5 upwards lie beyond U+10FFFF, so
    // neither is accepted.
    if (Lead >= 0xC2 && Lead <= 0xDF) {
        Length = 2;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3;
        // The second byte decides the special cases: E0 A0 80 is U+0800, the first code point that
        // needs three bytes, and ED 9F BF is U+D7FF, the last before the surrogates.
        if (Lead == 0xE0)
            Low = 0xA0;
        if (Lead == 0xED)
            High = 0x9F;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4;
        // Likewise F0 90 80 80 is U+10000 and F4 8F BF BF is U+10FFFF.
        if (Lead == 0xF0)
            Low = 0x90;
        if (Lead == 0xF4)
            High = 0x8F;
    } else {
        return 0;
    }
    // Must precede the reads below, which would otherwise run past the end of a sequence that is
    // cut off.
    if (Pos + Length > Bytes.size())
        return 0;
    if (At(Pos + 1) < Low || At(Pos + 1) > High)
        return 0;
    for (size_t I = 2; I < Length; ++I)
        if ((At(Pos + I) & 0xC0) != 0x80)
            return 0;
    return Length;
}

}  // namespace

std::string SafeText(std::string_view Bytes)
{
    std::string Out;
    Out.reserve(Bytes.size());
    for (size_t Pos = 0; Pos < Bytes.size();) {
        const uint8_t C = static_cast<uint8_t>(Bytes[Pos]);
        if (C < 0x20 || C == 0x7F) {
            switch (C) {
            case '\n':
                Out += "\\n";
                break;
            case '\r':
                Out += "\\r";
                break;
            case '\t':
                Out += "\\t";
                break;
            default: {
                // An escape such as \x1B takes four characters and the terminator.
                char Escape[8];
                std::snprintf(Escape, sizeof Escape, "\\x%02X", C);
                Out += Escape;
            }
            }
            ++Pos;
            continue;
        }
        const size_t Length = SequenceLength(Bytes, Pos);
        if (Length == 0) {
            // Writes U+FFFD and moves on by a single byte, so that valid text right after the
            // damage is kept: E2 82 41 becomes two replacement characters and "A".
            Out += "\xEF\xBF\xBD";
            ++Pos;
            continue;
        }
        Out.append(Bytes.substr(Pos, Length));
        Pos += Length;
    }
    return Out;
}
