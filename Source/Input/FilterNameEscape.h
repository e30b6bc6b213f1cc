// Escaping of a file name for the probe's filter-graph argument ("movie=NAME,...").
// Shared by the application, which escapes, and the probe, which undoes the escaping.
// Plain C++ on UTF-8 bytes so that the probe needs neither Qt nor the core library.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// True for the bytes that mean something in a filter description and so are preceded by
// one back slash when they are part of a name.
inline bool IsFilterSpecial(char C)
{
    switch (C) {
    case '\\':
    case '\'':
    case '"':
    case ':':
    case ',':
    case ';':
    case '[':
    case ']':
    case '=':
        return true;
    default:
        return false;
    }
}

inline std::string EscapeFilterName(std::string_view Name)
{
    std::string Escaped;
    Escaped.reserve(Name.size() + 8);
    for (char C : Name) {
        if (IsFilterSpecial(C))
            Escaped += '\\';
        Escaped += C;
    }
    return Escaped;
}

// Reads an escaped name from the start of Text up to the first unescaped comma (or the end).
// On success returns the name and sets Consumed to the bytes read (the comma excluded).
// The exact inverse of EscapeFilterName: fails on a special byte that is not escaped, on a
// back slash before an ordinary byte or at the very end, and on an empty name, so that no
// text of a name can reach the filter-graph syntax.
inline std::optional<std::string> UnescapeFilterName(std::string_view Text, size_t& Consumed)
{
    std::string Name;
    size_t Pos = 0;
    while (Pos < Text.size() && Text[Pos] != ',') {
        char C = Text[Pos];
        if (C == '\\') {
            if (Pos + 1 >= Text.size() || !IsFilterSpecial(Text[Pos + 1]))
                return std::nullopt;
            Name += Text[Pos + 1];
            Pos += 2;
            continue;
        }
        if (IsFilterSpecial(C))
            return std::nullopt;
        Name += C;
        ++Pos;
    }
    if (Name.empty())
        return std::nullopt;
    Consumed = Pos;
    return Name;
}
