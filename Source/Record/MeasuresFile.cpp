#include "MeasuresFile.h"

#include "FrameRecord.h"
#include "RegularFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

const char* const MeasuresFileSuffix = ".ferrite.measures.csv";

namespace {

constexpr std::string_view ExtraPrefix = "extra,";

// The shortest text that reads back to V, in the C locale whatever the process's.
void AppendNumber(std::string& Out, double V)
{
    char Text[32];
    const auto Result = std::to_chars(Text, Text + sizeof Text, V);
    Out.append(Text, Result.ptr);
}

void AppendValues(std::string& Out, const ExtraStats& Frame)
{
    for (int I = 0; I < ExtraCount; ++I) {
        Out += ',';
        AppendNumber(Out, Frame.Values[I]);
    }
}

// The next comma-separated field of Text, taken off it; a CR at the very end is not part of
// the last field.
std::string_view NextField(std::string_view& Text)
{
    const size_t Comma = Text.find(',');
    std::string_view Field = Text.substr(0, Comma);
    Text.remove_prefix(Comma == std::string_view::npos ? Text.size() : Comma + 1);
    return Field;
}

bool ReadNumber(std::string_view Field, double& V)
{
    if (!Field.empty() && Field.back() == '\r')
        Field.remove_suffix(1);
    if (Field.empty())
        return false;
    const auto Result = std::from_chars(Field.data(), Field.data() + Field.size(), V);
    return Result.ec == std::errc() && Result.ptr == Field.data() + Field.size() &&
           std::isfinite(V);
}

}  // namespace

std::string MeasuresPath(const std::string& StatsPath)
{
    const std::string_view Suffix = StatsFileSuffix;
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
    std::string Line(ExtraPrefix.substr(0, ExtraPrefix.size() - 1));
    AppendValues(Line, Frame);
    return Line;
}

bool ReadExtraLine(std::string_view Line, ExtraStats& Frame)
{
    if (Line.substr(0, ExtraPrefix.size()) != ExtraPrefix)
        return false;
    Line.remove_prefix(ExtraPrefix.size());
    ExtraStats Read;
    for (int I = 0; I < ExtraCount; ++I) {
        const bool Last = I == ExtraCount - 1;
        const size_t Comma = Line.find(',');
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

std::string MeasuresRow(long long N, const ExtraStats& Frame)
{
    std::string Row = std::to_string(N);
    AppendValues(Row, Frame);
    return Row;
}

bool ReadMeasuresText(std::string_view Text,
                      const std::function<void(const MeasuresRowValues&)>& OnRow,
                      std::string& Error)
{
    const size_t HeaderEnd = Text.find('\n');
    std::string_view Header = Text.substr(0, HeaderEnd);
    if (!Header.empty() && Header.back() == '\r')
        Header.remove_suffix(1);
    if (NextField(Header) != "n" || HeaderEnd == std::string_view::npos) {
        Error = "not a measures file: its first line does not name its columns";
        return false;
    }
    // Each column's measure, or -1 for a column this version does not know.
    std::vector<int> Columns;
    while (!Header.empty()) {
        const std::string_view Name = NextField(Header);
        int Index = -1;
        for (int I = 0; I < ExtraCount; ++I)
            if (Name == ExtraNames[I])
                Index = I;
        Columns.push_back(Index);
    }
    Text.remove_prefix(HeaderEnd + 1);
    while (!Text.empty()) {
        const size_t End = Text.find('\n');
        if (End == std::string_view::npos)
            break;  // a last line without its LF is not a row
        std::string_view Line = Text.substr(0, End);
        Text.remove_prefix(End + 1);
        if (size_t(std::count(Line.begin(), Line.end(), ',')) != Columns.size())
            continue;  // fields missing or added: not a row
        MeasuresRowValues Row;
        Row.Frame.Values.fill(std::numeric_limits<double>::quiet_NaN());
        double N = 0;
        bool Good = ReadNumber(NextField(Line), N) && N >= 0 && N == std::floor(N);
        for (size_t C = 0; Good && C < Columns.size(); ++C) {
            double V = 0;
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
