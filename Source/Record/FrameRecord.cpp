/*
 * Writes a frame's description and statistics as one comma-separated line, and supplies the
 * matching header and the helpers that take such a line apart again. The small writers each append
 * a value with its trailing comma, so the calls in AppendFrameRecord, in their order, are the
 * record's layout. Numbers go through to_chars and from_chars, which ignore the process's locale.
 */
#include "FrameRecord.h"

#include <charconv>
#include <cmath>
#include <cstdio>

const char* const StatsFileSuffix = ".ferrite.csv";

namespace {

void Field(std::string& Out, int64_t Value)
{
    char Text[24];
    auto [End, Error] = std::to_chars(Text, Text + sizeof Text, Value);
    (void)Error;
    Out.append(Text, End);
    Out += ',';
}

void FieldOrNA(std::string& Out, int64_t Value, bool Known)
{
    if (Known)
        Field(Out, Value);
    else
        Out += "N/A,";
}

void Seconds(std::string& Out, double Value, bool Known)
{
    if (!Known) {
        Out += "N/A,";
        return;
    }
    char Text[40];
    // Six fixed decimals, so 1.5 is written as "1.500000"; unlike the statistics, times are not
    // written as the shortest exact text.
    auto [End, Error] = std::to_chars(Text, Text + sizeof Text, Value, std::chars_format::fixed, 6);
    (void)Error;
    Out.append(Text, End);
    Out += ',';
}

}  // namespace

void AppendShortest(double Value, std::string& Out)
{
    char Text[32];
    auto [End, Error] = std::to_chars(Text, Text + sizeof Text, Value);
    (void)Error;
    Out.append(Text, End);
}

void AppendFrameRecord(const FrameDescription& F, const FrameStats& Stats, std::string& Out)
{
    // The order of the appends below must match the field indexes in the header (RecordTimeField,
    // RecordInterlacedField and the others), since readers find fields by position alone.
    Out += "frame,video,";
    Field(Out, F.StreamIndex);
    Field(Out, F.KeyFrame);
    FieldOrNA(Out, F.Pts, F.Pts != INT64_MIN);
    FieldOrNA(Out, F.PktDts, F.PktDts != INT64_MIN);
    Seconds(Out, F.PtsTime, F.PtsTimeKnown);
    Seconds(Out, F.DtsTime, F.DtsTimeKnown);
    FieldOrNA(Out, F.BestEffort, F.BestEffort != INT64_MIN);
    FieldOrNA(Out, F.Duration, F.Duration > 0);
    // Known under the same condition as the ticks above, so both duration fields are "N/A"
    // together.
    Seconds(Out, F.DurationTime, F.Duration > 0);
    FieldOrNA(Out, F.PktPos, F.PktPos >= 0);
    FieldOrNA(Out, F.PktSize, F.PktSize >= 0);
    Field(Out, F.Width);
    Field(Out, F.Height);
    Out += F.PixelFormat ? F.PixelFormat : "N/A";
    Out += ',';
    if (F.SarNum > 0 && F.SarDen > 0) {
        Out += std::to_string(F.SarNum) + ':' + std::to_string(F.SarDen);
        Out += ',';
    } else {
        Out += "N/A,";
    }
    Out += F.PictType;
    Out += ',';
    Field(Out, F.Interlaced);
    Field(Out, F.TopFieldFirst);
    Field(Out, F.RepeatPict);
    for (int S = 0; S < StatCount; ++S) {
        AppendShortest(Stats.Values[S], Out);
        // The last statistic ends the record with LF instead of a comma, so a trailing empty field
        // never appears.
        Out += S + 1 < StatCount ? ',' : '\n';
    }
}

const std::string& StatsHeader()
{
    static const std::string Header = [] {
        // One comma for each field before the statistics, which puts the first name at index 21,
        // in line with the records' columns.
        std::string Text(RecordFirstStatField, ',');
        for (int S = 0; S < StatCount; ++S) {
            Text += StatNames[S];
            if (S + 1 < StatCount)
                Text += ',';
        }
        return Text;
    }();
    return Header;
}

bool IsFrameRecord(std::string_view Line)
{
    return Line.compare(0, 6, "frame,") == 0;
}

std::vector<std::string_view> SplitRecord(std::string_view Line)
{
    std::vector<std::string_view> Fields;
    size_t Start = 0;
    while (true) {
        const size_t Comma = Line.find(',', Start);
        // Reached on every path: a line ending in a comma gives a final empty field, and an empty
        // line gives one empty field.
        if (Comma == std::string_view::npos) {
            Fields.push_back(Line.substr(Start));
            return Fields;
        }
        Fields.push_back(Line.substr(Start, Comma - Start));
        Start = Comma + 1;
    }
}

double ReadNumber(const char* Begin, const char* End)
{
    const char* P = Begin;
    while (P < End && (*P == ' ' || (*P >= '\t' && *P <= '\r')))
        ++P;
    // The sign is taken here because from_chars does not accept a leading '+'. The digit-or-point
    // test that follows also rejects a second sign, as in "+-5".
    bool Negative = false;
    if (P < End && (*P == '+' || *P == '-')) {
        Negative = *P == '-';
        ++P;
    }
    // Only decimal notation: "inf", "nan" and hexadecimal forms read as no number.
    if (P == End || !((*P >= '0' && *P <= '9') || *P == '.'))
        return 0.0;
    double Value = 0.0;
    const std::from_chars_result R = std::from_chars(P, End, Value, std::chars_format::general);
    // An out-of-range number such as "1e400" sets ec and gives 0.0; text left after the number, as
    // in "12abc", is not an error and gives 12.
    if (R.ec != std::errc() || !std::isfinite(Value))
        return 0.0;
    return Negative ? -Value : Value;
}
