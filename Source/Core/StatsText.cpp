/*
 * Builds the column header of a statistics file and reads single numbers from its text, without
 * depending on the locale.
 */
#include "StatsText.h"

#include "FrameStats.h"

#include <charconv>
#include <cmath>

const char* const StatsFileSuffix = ".ferrite.csv";

QByteArray StatsFileHeader()
{
    // Starts with one comma per column ahead of the first statistic, which leaves those columns
    // unnamed.
    QByteArray Header(RecordFirstStatField, ',');
    for (int S = 0; S < StatCount; ++S) {
        Header += StatNames[S];
        if (S + 1 < StatCount)
            Header += ',';
    }
    return Header;
}

double ReadNumber(const char* Begin, const char* End)
{
    const char* P = Begin;
    while (P < End && (*P == ' ' || (*P >= '\t' && *P <= '\r')))
        ++P;
    bool Negative = false;
    if (P < End && (*P == '+' || *P == '-')) {
        Negative = *P == '-';
        ++P;
    }
    // Only decimal notation: "inf", "nan" and hexadecimal forms read as no number.
    if (P == End || !((*P >= '0' && *P <= '9') || *P == '.'))
        return 0.0;
    double Value = 0.0;
    // from_chars accepts no leading "+", hence the sign handling above. Text after the number is
    // ignored, and an overflow such as 1e999 gives 0.
    const std::from_chars_result R = std::from_chars(P, End, Value, std::chars_format::general);
    if (R.ec != std::errc() || !std::isfinite(Value))
        return 0.0;
    return Negative ? -Value : Value;
}
