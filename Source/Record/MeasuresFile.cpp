/*
 * Writes and reads the table of per-frame measures: a row number, the picture's measures, then the
 * sound's columns. The probe's "extra" lines share the same value writer. Reading maps the
 * header's names to measures first, then takes each row through that map, so columns may come in a
 * different order or be unknown. A row that does not fit is skipped, and only a bad header fails
 * the whole text.
 */
#include "MeasuresFile.h"

#include "CsvFields.h"
#include "FrameRecord.h"
#include "RegularFile.h"

#include <algorithm>
#include <cmath>
#include <limits>

const char* const MeasuresFileSuffix = ".ferrite.measures.csv";

namespace {

constexpr std::string_view ExtraPrefix = "extra,";

void AppendValues(std::string& Out, const ExtraStats& Frame)
{
    for (int I = 0; I < ExtraCount; ++I) {
        // The comma comes before each value, so the caller must already have written a first
        // field: the row number or the "extra" tag.
        Out += ',';
        AppendNumber(Out, Frame.Values[I]);
    }
}

}  // namespace

std::string MeasuresPath(const std::string& StatsPath)
{
    const std::string_view Suffix = StatsFileSuffix;
    // A path without the statistics suffix has no measures file and gives an empty path. Otherwise
    // the suffix is swapped: "a.mp4.ferrite.csv" becomes "a.mp4.ferrite.measures.csv".
    if (StatsPath.size() < Suffix.size() ||
        StatsPath.compare(StatsPath.size() - Suffix.size(), Suffix.size(), Suffix) != 0)
        return {};
    return StatsPath.substr(0, StatsPath.size() - Suffix.size()) + MeasuresFileSuffix;
}

bool ReadMeasuresFile(const std::string& Path, std::string& Text)
{
    Text.clear();
    return ReadRegularFile(Path, -1, [&](std::string_view Bytes) { Text += Bytes; });
}

std::string ExtraLine(const ExtraStats& Frame)
{
    // The prefix's own comma is left off because AppendValues starts with one.
    std::string Line(ExtraPrefix.substr(0, ExtraPrefix.size() - 1));
    AppendValues(Line, Frame);
    return Line;
}

bool ReadExtraLine(std::string_view Line, ExtraStats& Frame)
{
    if (Line.substr(0, ExtraPrefix.size()) != ExtraPrefix)
        return false;
    Line.remove_prefix(ExtraPrefix.size());
    // Values are gathered aside, so Frame is unchanged when a later field fails.
    ExtraStats Read;
    for (int I = 0; I < ExtraCount; ++I) {
        const bool Last = I == ExtraCount - 1;
        const size_t Comma = Line.find(',');
        // A comma must follow every field but the last, and none may follow that one, so both
        // missing and surplus fields are refused.
        if (Last != (Comma == std::string_view::npos))
            return false;
        if (!ReadNumber(NextField(Line), Read.Values[I]))
            return false;
    }
    Frame.Values = Read.Values;
    return true;
}

const std::string& MeasuresHeader()
{
    static const std::string Header = [] {
        std::string Text = "n";
        for (const char* Name : ExtraNames)
            Text += std::string(",") + Name;
        return Text;
    }();
    return Header;
}

std::string MeasuresHeader(const AudioLayout& Audio)
{
    std::string Text = MeasuresHeader();
    for (const std::string& Name : Audio.ColumnNames())
        Text += ',' + Name;
    return Text;
}

std::string MeasuresRow(long long N, const ExtraStats& Frame)
{
    std::string Row = std::to_string(N);
    AppendValues(Row, Frame);
    return Row;
}

std::string MeasuresRow(long long N, const ExtraStats& Frame, const std::vector<double>& Audio)
{
    std::string Row = MeasuresRow(N, Frame);
    for (double V : Audio) {
        Row += ',';
        // A value not measured becomes an empty field, but its comma is still written, keeping the
        // later columns in place.
        AppendOptionalNumber(Row, V);
    }
    return Row;
}

bool IsAudioColumn(std::string_view Name)
{
    const auto Digits = [](std::string_view T) {
        return !T.empty() && T.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (Name.substr(0, 6) == "APHASE")
        return Digits(Name.substr(6));
    if (Name.substr(0, 5) == "ALOUD")
        return Name.size() == 5 || Digits(Name.substr(5));
    if (Name.size() < 2 || Name[0] != 'A')
        return false;
    // For "A12PEAK" the digits end at index 3 and "PEAK" is left to compare. An end of 1 means no
    // digits, and npos means nothing follows them.
    const size_t End = Name.find_first_not_of("0123456789", 1);
    if (End == 1 || End == std::string_view::npos)
        return false;
    const std::string_view Measure = Name.substr(End);
    return Measure == "PEAK" || Measure == "RMS" || Measure == "CLIP" || Measure == "DC";
}

bool ReadMeasuresText(std::string_view Text,
                      const std::function<void(const MeasuresRowValues&)>& OnRow,
                      std::string& Error, std::vector<std::string>* AudioColumns)
{
    const size_t HeaderEnd = Text.find('\n');
    std::string_view Header = Text.substr(0, HeaderEnd);
    if (!Header.empty() && Header.back() == '\r')
        Header.remove_suffix(1);
    // NextField has already taken "n" off, so Header now holds just the measure columns. A header
    // without its LF is refused too.
    if (NextField(Header) != "n" || HeaderEnd == std::string_view::npos) {
        Error = "not a measures file: its first line does not name its columns";
        return false;
    }
    // Each column's measure, AudioColumn - (its place among the sound's columns), or -1 for a
    // column this version does not know.
    constexpr int AudioColumn = -2;
    std::vector<int> Columns;
    std::vector<std::string> Audio;
    while (!Header.empty()) {
        const std::string_view Name = NextField(Header);
        int Index = -1;
        for (int I = 0; I < ExtraCount; ++I)
            if (Name == ExtraNames[I])
                Index = I;
        if (Index < 0 && IsAudioColumn(Name)) {
            // The sound's places count downwards from -2, clear of the -1 for unknown: the first
            // column is -2, the second -3, and a row gets the place back as -2 - (-3) = 1.
            Index = AudioColumn - int(Audio.size());
            Audio.emplace_back(Name);
        }
        Columns.push_back(Index);
    }
    if (AudioColumns)
        *AudioColumns = Audio;
    Text.remove_prefix(HeaderEnd + 1);
    while (!Text.empty()) {
        const size_t End = Text.find('\n');
        if (End == std::string_view::npos)
            break;  // a last line without its LF is not a row
        std::string_view Line = Text.substr(0, End);
        Text.remove_prefix(End + 1);
        // The row number is not in Columns, so a whole row has exactly as many commas as there are
        // columns.
        if (size_t(std::count(Line.begin(), Line.end(), ',')) != Columns.size())
            continue;  // fields missing or added: not a row
        MeasuresRowValues Row;
        // Picture measures the header does not name stay NaN, with Known unset.
        Row.Frame.Values.fill(std::numeric_limits<double>::quiet_NaN());
        Row.Audio.assign(Audio.size(), std::numeric_limits<double>::quiet_NaN());
        double N = 0;
        bool Good = ReadNumber(NextField(Line), N) && N >= 0 && N == std::floor(N);
        for (size_t C = 0; Good && C < Columns.size(); ++C) {
            double V = 0;
            if (Columns[C] <= AudioColumn) {
                // Only the sound's fields may be empty. An empty picture field fails ReadNumber
                // and drops the whole row.
                Good = ReadOptionalNumber(NextField(Line), V);
                Row.Audio[size_t(AudioColumn - Columns[C])] = V;
                continue;
            }
            // A field of an unknown column must still be a finite number, though its value is then
            // discarded.
            Good = ReadNumber(NextField(Line), V);
            if (Good && Columns[C] >= 0) {
                Row.Frame.Values[size_t(Columns[C])] = V;
                Row.Known[size_t(Columns[C])] = true;
            }
        }
        if (!Good)
            continue;  // a field that is not a number: not a row
        Row.N = (long long)N;
        OnRow(Row);
    }
    return true;
}
