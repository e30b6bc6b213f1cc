/*
 * Turns raw name bytes into text that a report or a terminal can take. ValidUtf8 steps through the
 * bytes by the lengths Utf8Length gives, while PercentEscaped and TerminalText judge each byte
 * alone and write the refused ones through Hex.
 */
#include "ReportText.h"

#include <cstdio>

namespace {

// The length of the UTF-8 sequence at Text[At], 0 when none starts there (overlong forms,
// surrogates and code points above U+10FFFF are not UTF-8).
size_t Utf8Length(const std::string& Text, size_t At)
{
    const auto Byte = [&](size_t I) { return static_cast<unsigned char>(Text[I]); };
    const unsigned char Lead = Byte(At);
    if (Lead < 0x80)
        return 1;
    size_t Length;
    unsigned char Low = 0x80, High = 0xBF;  // allowed range of the second byte
    if (Lead >= 0xC2 && Lead <= 0xDF) {
        Length = 2;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3;
        // 0xE0 0x80 would begin an overlong form and 0xED 0xA0 a surrogate, so these two leads
        // narrow the second byte.
        Low = Lead == 0xE0 ? 0xA0 : 0x80;
        High = Lead == 0xED ? 0x9F : 0xBF;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4;
        Low = Lead == 0xF0 ? 0x90 : 0x80;
        High = Lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length test comes first, so a sequence cut off by the end of Text is refused before its
    // missing bytes are read.
    if (At + Length > Text.size() || Byte(At + 1) < Low || Byte(At + 1) > High)
        return 0;
    for (size_t I = 2; I < Length; ++I)
        if (Byte(At + I) < 0x80 || Byte(At + I) > 0xBF)
            return 0;
    return Length;
}

std::string Hex(const char* Format, unsigned char C)
{
    char Text[8];
    std::snprintf(Text, sizeof Text, Format, C);
    return Text;
}

}  // namespace

std::string ValidUtf8(const std::string& Text)
{
    std::string Out;
    for (size_t I = 0; I < Text.size();) {
        const size_t Length = Utf8Length(Text, I);
        if (Length == 0) {
            Out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so what follows a bad lead is judged afresh: 0xE9 then "a"
            // gives U+FFFD and "a".
            ++I;
        } else {
            Out.append(Text, I, Length);
            I += Length;
        }
    }
    return Out;
}

std::string PercentEscaped(const std::string& Text)
{
    std::string Out;
    for (unsigned char C : Text)
        Out += C < 0x20 || C >= 0x7F || C == '%' ? Hex("%%%02X", C) : std::string(1, char(C));
    return Out;
}

std::string TerminalText(const std::string& Text)
{
    std::string Out;
    for (unsigned char C : Text)
        Out += C < 0x20 || C == 0x7F ? Hex("\\x%02x", C) : std::string(1, char(C));
    return Out;
}
