/*
 * Converts between frame numbers and seconds, taking recorded times first and falling back on
 * AverageRate where none is usable. The free functions keep no state. Find carries its ordering
 * check from call to call, then picks a binary search or a full scan by the result.
 */
#include "FrameTime.h"

#include "FileRecord.h"
#include "ffmpeg_BasicInfo.h"
#include "ffmpeg_Stats.h"

#include <algorithm>
#include <cmath>

double AverageRate(const FileRecord* Record)
{
    const ffmpeg_BasicInfo* Info = Record ? Record->BasicInfo : nullptr;
    if (!Info || !(Info->Duration > 0) || Info->FrameCount == 0)
        return 0;
    return Info->FrameCount / Info->Duration;
}

double FrameTime(const FileRecord* Record, int Frame)
{
    const ffmpeg_Stats* Stats = Record ? Record->Stats : nullptr;
    if (Stats && Stats->x[0] && Frame >= 0 && uint32_t(Frame) < Stats->ParsedCount &&
        std::isfinite(Stats->x[0][Frame]))
        return Stats->x[0][Frame];
    const double Rate = AverageRate(Record);
    return Rate > 0 && Frame > 0 ? Frame / Rate : 0;
}

QString FrameTimecode(const FileRecord* Record, int Frame)
{
    if (!Record || Record->Timecode.Text.empty() || Frame < 0)
        return QString();
    double Seconds = -1;
    // On failure Seconds goes back to -1, whatever the call left in it, so FrameOnTape never gets
    // a half-made time.
    if (!Record->FrameSeconds(uint32_t(Frame), Seconds))
        Seconds = -1;
    const long long OnTape = FrameOnTape(Record->Timecode, Seconds, Frame);
    return QString::fromStdString(TimecodeOfFrame(Record->Timecode, OnTape));
}

int64_t FrameAtTime::Find(const FileRecord* Record, double Seconds)
{
    const ffmpeg_Stats* Stats = Record ? Record->Stats : nullptr;
    const uint32_t FrameCount = Record && Record->BasicInfo ? Record->BasicInfo->FrameCount : 0;
    if (FrameCount == 0 || std::isnan(Seconds))
        return -1;
    const double Rate = AverageRate(Record);
    const double* X = Stats ? Stats->x[0] : nullptr;
    const uint32_t Parsed = X ? std::min(Stats->ParsedCount, Stats->FrameCount) : 0;
    if (Parsed == 0) {
        if (!(Rate > 0))
            return -1;
        // Times before 0 count as 0, and the 9e18 cap keeps the conversion to int64_t in range.
        return int64_t(std::min(std::trunc(std::max(Seconds, 0.0) * Rate), 9e18));
    }

    // A series started again (another file, or parsed anew) is checked from its start.
    if (X != Series || Parsed < Checked) {
        Series = X;
        Checked = 0;
        Increasing = true;
    }
    // Checked persists, so each record is tested once per series; one bad time keeps Increasing
    // false until the series restarts.
    for (; Checked < Parsed; ++Checked)
        if (!std::isfinite(X[Checked]) || (Checked > 0 && X[Checked] < X[Checked - 1]))
            Increasing = false;

    int64_t Best = -1;
    if (Increasing) {
        const double* Past = std::lower_bound(X, X + Parsed, Seconds);
        Best = Past - X;
        // Steps back when the earlier neighbour is as near or nearer, or when Seconds lies past
        // the end: with times 0, 1, 2, a Seconds of 0.5 gives frame 0.
        if (Best == Parsed || (Best > 0 && Seconds - X[Best - 1] <= X[Best] - Seconds))
            --Best;
    } else {
        double Distance = INFINITY;
        for (uint32_t I = 0; I < Parsed; ++I) {
            const double D = std::abs(X[I] - Seconds);
            // A NaN or infinite distance fails this test, so records without a finite time are
            // never chosen; the strict comparison keeps the first of equals.
            if (D < Distance) {
                Distance = D;
                Best = I;
            }
        }
        if (Best < 0)  // no finite time: the average rate alone
            return Rate > 0 ? int64_t(std::min(std::trunc(std::max(Seconds, 0.0) * Rate), 9e18))
                            : -1;
    }
    // Beyond the last record parsed so far, the frames not parsed yet follow at the average
    // rate: half a frame past it is already the next one.
    const double Last = X[Parsed - 1];
    // With frame 9 last at 0.36 s and 25 frames per second, 0.40 s gives floor(1.5) = 1, hence
    // frame 10.
    if (Increasing && Parsed < FrameCount && Rate > 0 && Seconds > Last)
        Best = Parsed - 1 + int64_t(std::min(std::floor((Seconds - Last) * Rate + 0.5), 9e18));
    return Best;
}
