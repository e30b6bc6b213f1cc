/*
 * Parses statistics CSV text arriving in pieces of any size and hands out each well-formed record.
 * Feed cuts the bytes at LFs, keeping an unfinished line in Pending, and passes whole lines to
 * Line, which judges the first as the header and reads later ones through ReadStatsRecord. Finish
 * has to follow the last Feed, since a header without its LF is settled only there. ReadStatsFile
 * drives the reader over a file and turns the outcome into a status and an error text.
 */
#include "StatsFile.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Longer than any record the probe writes (45 fields of at most a few dozen bytes).
constexpr size_t MaxRecordLine = 4096;

std::string_view WithoutCr(std::string_view Line)
{
    if (!Line.empty() && Line.back() == '\r')
        Line.remove_suffix(1);
    return Line;
}

// A whole field in decimal notation: an optional sign, digits with an optional point, an
// optional exponent; finite.
bool ReadDecimal(std::string_view Field, double& Value)
{
    const char* P = Field.data();
    const char* End = P + Field.size();
    const bool Negative = P < End && *P == '-';
    if (P < End && (*P == '-' || *P == '+'))
        ++P;
    // from_chars takes no leading plus, so the sign is skipped above and a minus applied below;
    // this check then keeps out a second sign and words such as inf and nan. "+-5" is refused
    // here, "1.5x" further down because R.ptr stops at the x.
    if (P == End || !((*P >= '0' && *P <= '9') || *P == '.'))
        return false;
    const std::from_chars_result R = std::from_chars(P, End, Value, std::chars_format::general);
    if (R.ec != std::errc() || R.ptr != End || !std::isfinite(Value))
        return false;
    if (Negative)
        Value = -Value;
    return true;
}

}  // namespace

bool IsStatsHeaderLine(std::string_view Line)
{
    return WithoutCr(Line) == StatsHeader();
}

bool ReadStatsRecord(std::string_view Line, StatsRecord& Record)
{
    Line = WithoutCr(Line);
    if (Line.size() > MaxRecordLine || Line.compare(0, 12, "frame,video,") != 0)
        return false;
    int Fields = 0;
    bool Good = true;
    ForEachRecordField(
        Line.data(), Line.data() + Line.size(), [&](int Index, const char* Begin, const char* End) {
            Fields = Index + 1;
            const std::string_view Field(Begin, size_t(End - Begin));
            if (Index == RecordTimeField) {
                Record.TimeKnown = !IsNotAvailable(Field);
                Record.Time = 0;
                Good = Good && (!Record.TimeKnown || ReadDecimal(Field, Record.Time));
            } else if (Index == RecordInterlacedField || Index == RecordTopFirstField) {
                // Text other than 1 or 0 is stored as -1 and does not spoil the record, unlike a
                // bad number.
                const int Flag = Field == "1" ? 1 : Field == "0" ? 0 : -1;
                (Index == RecordInterlacedField ? Record.Interlaced : Record.TopFieldFirst) = Flag;
            } else if (Index >= RecordFirstStatField) {
                Good = Good && ReadDecimal(Field, Record.Stats[Index - RecordFirstStatField]);
            }
        });
    // ForEachRecordField stops after the last field: a comma left over means more fields.
    if (!Good || Fields != RecordFieldCount)
        return false;
    size_t Commas = 0;
    for (char C : Line)
        Commas += C == ',';
    // With 45 fields there are 44 commas, so a line of 46 fields is refused here although its
    // first 45 were read.
    return Commas == size_t(RecordFieldCount - 1);
}

StatsFileReader::StatsFileReader(std::function<void(const StatsRecord&)> OnRecord_)
    : OnRecord(std::move(OnRecord_))
{
}

void StatsFileReader::Line(std::string_view Text)
{
    if (First) {
        First = false;
        Seen = IsStatsHeaderLine(Text) ? Shape::Statistics : Shape::NotStatistics;
        return;
    }
    if (Seen != Shape::Statistics)
        return;
    StatsRecord Record;
    // A malformed record is skipped without an error and not counted, so Count can be lower than
    // the number of lines after the header.
    if (!ReadStatsRecord(Text, Record))
        return;
    ++Count;
    if (OnRecord)
        OnRecord(Record);
}

void StatsFileReader::Feed(std::string_view Bytes)
{
    while (!Bytes.empty()) {
        if (Seen == Shape::NotStatistics)
            return;
        const size_t End = Bytes.find('\n');
        const std::string_view Part = Bytes.substr(0, End);
        if (!Overlong) {
            // A record's line may end with a CR after its longest text.
            if (Pending.size() + Part.size() > MaxRecordLine + 1) {
                // The rest of this line is passed over up to its LF, even across several calls, so
                // Pending never holds more than 4097 bytes.
                Overlong = true;
                Pending.clear();
            } else if (End != std::string_view::npos && Pending.empty()) {
                Line(Part);  // the whole line is in this piece: no copy
            } else {
                // A line cut between calls is joined here: "frame,vi" waits in Pending until
                // "deo," and the rest up to the LF arrive.
                Pending.append(Part);
                if (End != std::string_view::npos)
                    Line(Pending);
            }
        }
        if (End == std::string_view::npos)
            return;
        if (Overlong && First) {
            First = false;  // a first line too long for the header line
            Seen = Shape::NotStatistics;
        }
        Pending.clear();
        Overlong = false;
        Bytes.remove_prefix(End + 1);
    }
}

void StatsFileReader::Finish()
{
    // Only a first line decides anything without its LF: the header line of a file that
    // holds nothing else. A last record without its LF is cut off.
    if (First)
        Seen = !Overlong && IsStatsHeaderLine(Pending) ? Shape::Statistics : Shape::NotStatistics;
    First = false;
    Pending.clear();
}

// Records reach OnRecord while the file is still being read, so a read error can follow records
// already handed out; they make up the whole file only when the status is Read. Otherwise Records
// stays 0.
StatsFileStatus ReadStatsFile(const std::string& Path,
                              const std::function<void(const StatsRecord&)>& OnRecord,
                              long long& Records, std::string& Error)
{
    Records = 0;
    const int Descriptor = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (Descriptor < 0) {
        Error = Path + ": " + std::strerror(errno);
        return errno == ENOENT ? StatsFileStatus::Missing : StatsFileStatus::Unreadable;
    }
    struct stat Info;
    if (::fstat(Descriptor, &Info) != 0 || !S_ISREG(Info.st_mode)) {
        ::close(Descriptor);
        Error = Path + ": not a regular file, passed over";
        return StatsFileStatus::NotRegular;
    }
    StatsFileReader Reader(OnRecord);
    char Buffer[1 << 16];
    // A file whose first line is not the header is given up without reading the rest.
    while (Reader.Kind() != StatsFileReader::Shape::NotStatistics) {
        const ssize_t N = ::read(Descriptor, Buffer, sizeof Buffer);
        if (N < 0 && errno == EINTR)
            continue;
        if (N < 0) {
            Error = Path + ": " + std::strerror(errno);
            ::close(Descriptor);
            return StatsFileStatus::Unreadable;
        }
        if (N == 0)
            break;
        Reader.Feed(std::string_view(Buffer, size_t(N)));
    }
    ::close(Descriptor);
    Reader.Finish();
    if (Reader.Kind() != StatsFileReader::Shape::Statistics) {
        Error = Path + ": not a statistics file";
        return StatsFileStatus::NotStatistics;
    }
    Records = Reader.Records();
    return StatsFileStatus::Read;
}
