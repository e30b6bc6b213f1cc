// The fields of the record format's comma-separated lines: numbers written as the shortest
// text that reads back to the same double, in the C locale whatever the process's, and read
// back whole.
#pragma once

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

// Appends V's shortest exact text.
inline void AppendNumber(std::string& Out, double V)
{
    char Text[32];
    const auto Result = std::to_chars(Text, Text + sizeof Text, V);
    Out.append(Text, Result.ptr);
}

// Appends V's text, or nothing for NaN (a value not measured).
inline void AppendOptionalNumber(std::string& Out, double V)
{
    if (!std::isnan(V))
        AppendNumber(Out, V);
}

// The next comma-separated field of Text, taken off it.
inline std::string_view NextField(std::string_view& Text)
{
    const size_t Comma = Text.find(',');
    std::string_view Field = Text.substr(0, Comma);
    Text.remove_prefix(Comma == std::string_view::npos ? Text.size() : Comma + 1);
    return Field;
}

// A whole field as a finite number; a CR at the very end is not part of it.
inline bool ReadNumber(std::string_view Field, double& V)
{
    if (!Field.empty() && Field.back() == '\r')
        Field.remove_suffix(1);
    if (Field.empty())
        return false;
    const auto Result = std::from_chars(Field.data(), Field.data() + Field.size(), V);
    return Result.ec == std::errc() && Result.ptr == Field.data() + Field.size() &&
           std::isfinite(V);
}

// As ReadNumber, an empty field reading as NaN.
inline bool ReadOptionalNumber(std::string_view Field, double& V)
{
    if (!Field.empty() && Field.back() == '\r')
        Field.remove_suffix(1);
    if (Field.empty()) {
        V = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    return ReadNumber(Field, V);
}
