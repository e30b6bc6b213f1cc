// The statistics text: the probe's frame records and the statistics file that keeps them.
#pragma once

#include <QByteArray>

// The statistics file of a video is its path followed by this.
extern const char* const StatsFileSuffix;  // ".ferrite.csv"

// The 145-byte header line of a statistics file, without its line end.
QByteArray StatsFileHeader();

// Converts the number at the start of [Begin, End) like the C library's atof in the C locale,
// limited to decimal notation: white space, an optional sign, digits with an optional point
// and exponent; conversion stops at the first byte that does not fit. No number (or one too
// large to represent) gives 0.0.
double ReadNumber(const char* Begin, const char* End);

// Index of the time-stamp field and of the first statistic in a frame record.
constexpr int RecordTimeField = 6;
constexpr int RecordFirstStatField = 21;
constexpr int RecordFieldCount = 45;
