#include "SuspectReport.h"

#include "FrameRecord.h"
#include "StatsFile.h"
#include "ReportText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

constexpr int MedianRadius = 150;  // the neighbourhood of a spike: 301 frames, 10 s at 30 fps

double Median(std::vector<double> Values)
{
    if (Values.empty())
        return 0;
    std::nth_element(Values.begin(), Values.begin() + Values.size() / 2, Values.end());
    return Values[Values.size() / 2];
}

// Each frame's usual level of a measurement: the median over the frames around it, or over
// the whole file when that is lower, so that a fault lasting longer than half the
// neighbourhood does not become its own usual level.
std::vector<double> LocalMedians(const std::vector<FrameValues>& Frames,
                                 double FrameValues::*Member)
{
    const long long N = (long long)Frames.size();
    std::vector<double> Out(Frames.size());
    std::vector<double> Window;
    for (const FrameValues& F : Frames)
        Window.push_back(F.*Member);
    const double FileMedian = Median(Window);
    for (long long I = 0; I < N; ++I) {
        Window.clear();
        for (long long J = std::max(0LL, I - MedianRadius);
             J <= std::min(N - 1, I + MedianRadius); ++J)
            Window.push_back(Frames[J].*Member);
        std::nth_element(Window.begin(), Window.begin() + Window.size() / 2, Window.end());
        Out[I] = std::min(Window[Window.size() / 2], FileMedian);
    }
    return Out;
}

// Appends the runs of consecutive frames for which Suspect holds; Value gives the peak.
void AddRuns(const std::vector<FrameValues>& Frames, const char* Kind, long long MinLength,
             const std::function<bool(size_t)>& Suspect,
             const std::function<double(size_t)>& Value, std::vector<SuspectRun>& Out)
{
    for (size_t I = 0; I < Frames.size();) {
        if (!Suspect(I)) {
            ++I;
            continue;
        }
        size_t End = I;
        double Peak = Value(I);
        size_t PeakFrame = I;
        while (End + 1 < Frames.size() && Suspect(End + 1)) {
            const double V = Value(++End);
            if (V > Peak) {
                Peak = V;
                PeakFrame = End;
            }
        }
        if ((long long)(End - I + 1) >= MinLength) {
            SuspectRun Run;
            Run.Kind = Kind;
            Run.First = (long long)I;
            Run.Last = (long long)End;
            Run.FirstTime = Frames[I].Time;
            Run.LastTime = Frames[End].Time;
            Run.Peak = Peak;
            Run.PeakFrame = (long long)PeakFrame;
            Out.push_back(Run);
        }
        I = End + 1;
    }
}

void AddSpikes(const std::vector<FrameValues>& Frames, const char* Kind,
               double FrameValues::*Member, double Minimum, double Factor, long long MinLength,
               std::vector<SuspectRun>& Out)
{
    const std::vector<double> Usual = LocalMedians(Frames, Member);
    AddRuns(
        Frames, Kind, MinLength,
        [&](size_t I) {
            const double V = Frames[I].*Member;
            return V > Minimum && V > Factor * Usual[I];
        },
        [&](size_t I) { return Frames[I].*Member; }, Out);
}

std::string NumberText(double V)
{
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.6g", V);
    return Text;
}

std::string CsvField(const std::string& Text)
{
    if (Text.find_first_of(",\"\r\n") == std::string::npos)
        return Text;
    std::string Out = "\"";
    for (char C : Text)
        Out += C == '"' ? std::string("\"\"") : std::string(1, C);
    return Out + "\"";
}

std::string JsonString(const std::string& Text)
{
    std::string Out = "\"";
    for (unsigned char C : Text) {
        if (C == '"' || C == '\\') {
            Out += '\\';
            Out += char(C);
        } else if (C < 0x20) {
            char Escape[8];
            std::snprintf(Escape, sizeof Escape, "\\u%04x", C);
            Out += Escape;
        } else {
            Out += char(C);
        }
    }
    return Out + "\"";
}

}  // namespace

FrameValues FrameValuesOf(double Time, const double* Stats)
{
    FrameValues V;
    V.Time = Time;
    V.Yavg = Stats[Stat_YAVG];
    V.Yhigh = Stats[Stat_YHIGH];
    V.Ydif = Stats[Stat_YDIF];
    V.Ydif1 = Stats[Stat_YDIF1];
    V.Ydif2 = Stats[Stat_YDIF2];
    V.Tout = Stats[Stat_TOUT];
    V.Vrep = Stats[Stat_VREP];
    V.Brng = Stats[Stat_BRNG];
    V.Head = Stats[Stat_HEAD];
    return V;
}

FrameValues FrameValuesOf(const StatsRecord& Record)
{
    return FrameValuesOf(Record.TimeKnown ? Record.Time : -1, Record.Stats);
}

std::vector<FrameValues> ReadFrameValues(const std::string& Text)
{
    std::vector<FrameValues> Frames;
    StatsFileReader Reader(
        [&](const StatsRecord& Record) { Frames.push_back(FrameValuesOf(Record)); });
    Reader.Feed(Text);
    Reader.Finish();
    return Frames;
}

std::vector<SuspectRun> FindSuspects(const std::vector<FrameValues>& Frames,
                                     const SuspectThresholds& T)
{
    std::vector<SuspectRun> Runs;
    // A black picture: most of it near the black level. Noise around black reaches below 16
    // and a flat black picture does not move, so black frames count neither as out of range
    // nor as frozen; they are reported as BLACK.
    auto Black = [&](size_t I) { return Frames[I].Yavg < T.Black && Frames[I].Yhigh < T.Black; };
    AddRuns(
        Frames, "BLACK", T.BlackFrames, Black, [&](size_t I) { return -Frames[I].Yavg; }, Runs);
    // BRNG against the file's own usual level: a lossy codec's ringing puts a steady fraction
    // of samples outside the range on every frame (a few hundredths at most), which is not a
    // fault of the transfer. Above BrngHigh the levels are off whatever the usual level, so
    // that a transfer out of range from start to end is listed too.
    const std::vector<double> UsualBrng = LocalMedians(Frames, &FrameValues::Brng);
    AddRuns(
        Frames, "BRNG", T.BrngFrames,
        [&](size_t I) {
            const double V = Frames[I].Brng;
            return !Black(I) && V > T.Brng &&
                   (V > T.SpikeFactor * UsualBrng[I] || V > T.BrngHigh);
        },
        [&](size_t I) { return Frames[I].Brng; }, Runs);
    AddSpikes(Frames, "TOUT", &FrameValues::Tout, T.Tout, T.SpikeFactor, 1, Runs);
    // A frozen picture: the frame repeats the one before it where the file usually moves.
    // A file that is a still picture throughout has a median YDIF near 0 and no freeze.
    std::vector<double> Ydifs;
    for (const FrameValues& F : Frames)
        Ydifs.push_back(F.Ydif);
    const double Still = std::min(T.Freeze, Median(Ydifs) / 10);
    AddRuns(
        Frames, "FREEZE", T.FreezeFrames,
        [&](size_t I) { return I > 0 && !Black(I) && Frames[I].Ydif < Still; },
        [&](size_t I) { return -Frames[I].Ydif; }, Runs);
    // A cut raises YDIF on one frame, the first of the new scene; a frame that differs from
    // both of its neighbours raises it on itself and on the frame after it.
    std::vector<SuspectRun> Differences;
    AddSpikes(Frames, "YDIF", &FrameValues::Ydif, T.Ydif, T.SpikeFactor, 2, Differences);
    AddRuns(
        Frames, "YDIF1/YDIF2", 1,
        [&](size_t I) {
            const double A = Frames[I].Ydif1, B = Frames[I].Ydif2;
            return std::fabs(A - B) > T.FieldDiff && std::max(A, B) > 2 * std::min(A, B);
        },
        [&](size_t I) { return std::fabs(Frames[I].Ydif1 - Frames[I].Ydif2); }, Differences);
    for (SuspectRun& Run : Differences) {
        // A difference to the previous frame also lifts the first good frame after the
        // damaged ones: the run ends a frame earlier, unless it reaches the end of the file.
        if (Run.Last > Run.First && Run.Last + 1 < (long long)Frames.size()) {
            Run.Last -= 1;
            Run.LastTime = Frames[size_t(Run.Last)].Time;
            Run.PeakFrame = std::min(Run.PeakFrame, Run.Last);
        }
        Runs.push_back(Run);
    }
    AddRuns(
        Frames, "VREP", 1, [&](size_t I) { return Frames[I].Vrep > T.Vrep; },
        [&](size_t I) { return Frames[I].Vrep; }, Runs);
    AddSpikes(Frames, "HEAD", &FrameValues::Head, T.Head, T.SpikeFactor, 1, Runs);
    // The lowest value is the peak of FREEZE and BLACK; AddRuns keeps the largest, of the
    // negated values.
    for (SuspectRun& Run : Runs)
        if (Run.Kind == "FREEZE" || Run.Kind == "BLACK")
            Run.Peak = -Run.Peak;
    std::stable_sort(Runs.begin(), Runs.end(), [](const SuspectRun& A, const SuspectRun& B) {
        return A.First < B.First;
    });
    return Runs;
}

std::string TimeText(double Seconds)
{
    if (Seconds < 0)
        return "N/A";
    const long long Milliseconds = std::llround(Seconds * 1000);
    char Text[48];
    std::snprintf(Text, sizeof Text, "%02lld:%02lld:%02lld.%03lld", Milliseconds / 3600000,
                  Milliseconds / 60000 % 60, Milliseconds / 1000 % 60, Milliseconds % 1000);
    return Text;
}

std::string ReportTable(const std::vector<FileReport>& Reports)
{
    std::string Out;
    char Line[256];
    for (const FileReport& Report : Reports) {
        Out += TerminalText(Report.Video) + ": " + Report.Status;
        if (!Report.Detail.empty())
            Out += " (" + TerminalText(Report.Detail) + ")";
        if (Report.Status == "failed" || Report.Status == "ignored") {
            Out += "\n";
            continue;
        }
        if (Report.Runs.empty()) {
            Out += ", no suspect frames\n";
            continue;
        }
        Out += ", " + std::to_string(Report.Runs.size()) + " suspect runs\n";
        std::snprintf(Line, sizeof Line, "  %-12s %9s %9s  %-12s  %-12s  %s\n", "kind",
                      "first", "last", "from", "to", "peak");
        Out += Line;
        for (const SuspectRun& Run : Report.Runs) {
            std::snprintf(Line, sizeof Line, "  %-12s %9lld %9lld  %-12s  %-12s  %s\n",
                          Run.Kind.c_str(), Run.First, Run.Last, TimeText(Run.FirstTime).c_str(),
                          TimeText(Run.LastTime).c_str(), NumberText(Run.Peak).c_str());
            Out += Line;
            if (!Run.FirstTimecode.empty()) {
                Out.pop_back();
                Out += "  timecode " + Run.FirstTimecode + " - " + Run.LastTimecode + "\n";
            }
        }
    }
    return Out;
}

std::string ReportCsv(const std::vector<FileReport>& Reports)
{
    std::string Out =
        "file,kind,first_frame,last_frame,first_time,last_time,peak,first_timecode,"
        "last_timecode,status,detail,file_bytes\n";
    for (const FileReport& Report : Reports) {
        const std::string File = CsvField(ValidUtf8(Report.Video));
        const std::string State = "," + Report.Status + "," + CsvField(ValidUtf8(Report.Detail)) +
                                  "," + CsvField(PercentEscaped(Report.Video)) + "\n";
        if (Report.Runs.empty())
            Out += File + ",,,,,,,,," + State.substr(1);
        for (const SuspectRun& Run : Report.Runs)
            Out += File + "," + Run.Kind + "," + std::to_string(Run.First) + "," +
                   std::to_string(Run.Last) + "," + TimeText(Run.FirstTime) + "," +
                   TimeText(Run.LastTime) + "," + NumberText(Run.Peak) + "," +
                   Run.FirstTimecode + "," + Run.LastTimecode + State;
    }
    return Out;
}

std::string ReportJson(const std::vector<FileReport>& Reports)
{
    std::string Out = "[";
    for (size_t F = 0; F < Reports.size(); ++F) {
        const FileReport& Report = Reports[F];
        Out += F ? ",\n " : "\n ";
        Out += "{\"file\": " + JsonString(ValidUtf8(Report.Video)) +
               ", \"file_bytes\": " + JsonString(PercentEscaped(Report.Video)) +
               ", \"status\": " + JsonString(Report.Status) +
               ", \"detail\": " + JsonString(ValidUtf8(Report.Detail)) + ", \"frames\": " +
               (Report.Frames < 0 ? std::string("null") : std::to_string(Report.Frames)) +
               ", \"suspects\": [";
        const std::vector<SuspectRun>& Runs = Report.Runs;
        for (size_t R = 0; R < Runs.size(); ++R) {
            const SuspectRun& Run = Runs[R];
            Out += R ? ",\n  " : "\n  ";
            Out += "{\"kind\": " + JsonString(Run.Kind) +
                   ", \"first_frame\": " + std::to_string(Run.First) +
                   ", \"last_frame\": " + std::to_string(Run.Last) +
                   ", \"first_time\": " + JsonString(TimeText(Run.FirstTime)) +
                   ", \"last_time\": " + JsonString(TimeText(Run.LastTime)) +
                   ", \"peak\": " +
                   (std::isfinite(Run.Peak) ? NumberText(Run.Peak) : std::string("null")) +
                   ", \"first_timecode\": " + JsonString(Run.FirstTimecode) +
                   ", \"last_timecode\": " + JsonString(Run.LastTimecode) + "}";
        }
        Out += Runs.empty() ? "]}" : "\n ]}";
    }
    return Out + (Reports.empty() ? "]\n" : "\n]\n");
}
