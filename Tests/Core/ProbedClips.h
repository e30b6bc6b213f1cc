// Clips whose frames are not evenly spaced in time (dropped frames, a gap in the timestamps,
// a damaged stretch), made with ffmpeg, and the records our probe writes of them: what the
// frame engine and the thumbnails must number their pictures by.
#pragma once

#include "ProcessRunner.h"

#include <QFile>
#include <QImage>
#include <QString>
#include <QtTest>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace ProbedClips {

// 60 frames of 64 x 48 at 25 fps; luma 16 + 3 N plus a fine texture of 0 to 4 levels.
inline const std::string Source = "color=black:s=64x48:r=25:d=2.4,format=yuv420p,"
                                  "geq=lum=16+3*N+mod(X*7+Y*13\\,5):cb=128+mod(X\\,3):cr=128";
constexpr int SourceFrames = 60;

struct Clip {
    const char* Name;
    const char* Story;
    std::vector<std::string> Encode;  // ffmpeg's arguments after the source
    double DamageAt;                  // fraction of the file where bytes are overwritten
    int DamageBytes;                  // 0: none
};

inline const std::vector<Clip>& Clips()
{
    static const std::vector<Clip> List = {
        {"dropped.mp4",
         "mp4 h.264, frames 20 to 24 dropped",
         {"-vf", "select='not(between(n\\,20\\,24))'", "-fps_mode", "passthrough", "-c:v",
          "libx264", "-g", "10", "-bf", "2"},
         0,
         0},
        {"gap-damaged.mkv",
         "mkv ffv1, 2 s gap after frame 29, a damaged frame after it",
         {"-vf", "setpts='PTS+if(gte(N\\,30)\\,50\\,0)'", "-fps_mode", "passthrough", "-c:v",
          "ffv1", "-level", "3", "-g", "10"},
         0.6,
         100},
        {"damaged.mkv",
         "mkv h.264, a damaged stretch",
         {"-c:v", "libx264", "-g", "10", "-bf", "2"},
         0.3,
         200},
        {"damaged.ts",
         "mpeg-ts mpeg-2, a damaged stretch",
         {"-c:v", "mpeg2video", "-g", "10", "-bf", "2", "-q:v", "2"},
         0.4,
         1200},
    };
    return List;
}

// The rows of a QtTest data function over the clips: a column "Case", the clip's index.
inline void AddRows()
{
    QTest::addColumn<int>("Case");
    for (size_t I = 0; I < Clips().size(); ++I)
        QTest::newRow(Clips()[I].Story) << int(I);
}

// Makes the clip in Folder; its damage is the same bytes on every run.
inline bool Make(const std::string& Folder, const Clip& C)
{
    std::vector<std::string> Arguments = {"-f", "lavfi", "-i", Source};
    Arguments.insert(Arguments.end(), C.Encode.begin(), C.Encode.end());
    Arguments.push_back(C.Name);
    if (!MakeWithFfmpeg(Folder, Arguments))
        return false;
    if (C.DamageBytes == 0)
        return true;
    QFile File(QString::fromStdString(Folder + "/" + C.Name));
    if (!File.open(QIODevice::ReadWrite))
        return false;
    QByteArray Bytes = File.readAll();
    const int At = int(Bytes.size() * C.DamageAt);
    if (At + C.DamageBytes > Bytes.size())
        return false;
    std::mt19937 Noise(7);
    for (int I = At; I < At + C.DamageBytes; ++I)
        Bytes[I] = char(Noise() & 0xFF);
    return File.seek(0) && File.write(Bytes) == Bytes.size();
}

struct Record {
    double Seconds = 0;     // field 6: presentation time from the stream's start
    double YAverage = 0;    // YAVG
    bool Key = false;       // field 3
    int64_t Position = -1;  // field 11: byte position of the frame's packet
    int64_t Size = 0;       // field 12: its bytes
    // The damage reaches the picture: its pixels are whatever the decoder makes of broken
    // data, which differs between decoders and even between runs of one decoder.
    bool Damaged = false;
};

// What the probe prints of Name in Folder, run as the window's statistics run it.
inline std::string ProbeOutput(const std::string& Folder, const std::string& Name)
{
    return RunProcess(FERRITE_PROBE,
                      {"-f", "lavfi", "movie=" + Name + ",values=stat=tout|vrep|rang|head",
                       "-show_frames", "-of", "csv"},
                      Folder)
        .Out;
}

// Marks the records of C's file (FileBytes long) that its damage reaches: from the first
// packet that ends past the first damaged byte, in file order, up to the next key frame.
inline void MarkDamaged(std::vector<Record>& Records, const Clip& C, int64_t FileBytes)
{
    if (C.DamageBytes == 0)
        return;
    const int64_t Begin = int64_t(double(FileBytes) * C.DamageAt);
    int64_t First = INT64_MAX, NextKey = INT64_MAX;
    for (const Record& R : Records)
        if (R.Position >= 0 && R.Position + R.Size > Begin)
            First = std::min(First, R.Position);
    for (const Record& R : Records)
        if (R.Key && R.Position > First)
            NextKey = std::min(NextKey, R.Position);
    for (Record& R : Records)
        R.Damaged = R.Position >= First && R.Position < NextKey;
}

// The probe's records of C's file in Folder; empty when it could not run.
inline std::vector<Record> Probe(const std::string& Folder, const Clip& C)
{
    std::vector<Record> Records;
    for (const std::string& Line : SplitText(ProbeOutput(Folder, C.Name), '\n')) {
        const std::vector<std::string> Fields = SplitText(Line, ',');
        if (Fields.size() != 45 || Fields[0] != "frame")
            continue;
        Record R;
        R.Seconds = std::stod(Fields[6]);
        R.YAverage = std::stod(Fields[23]);
        R.Key = Fields[3] == "1";
        R.Position = Fields[11] == "N/A" ? -1 : std::stoll(Fields[11]);
        R.Size = Fields[12] == "N/A" ? 0 : std::stoll(Fields[12]);
        Records.push_back(R);
    }
    MarkDamaged(Records, C, QFile(QString::fromStdString(Folder + "/" + C.Name)).size());
    return Records;
}

// The first record after a jump in time of more than one and a half frames at 25 fps; 0 when
// there is none.
inline size_t FirstAfterJump(const std::vector<Record>& Records)
{
    for (size_t I = 1; I < Records.size(); ++I)
        if (Records[I].Seconds - Records[I - 1].Seconds > 1.5 / 25)
            return I;
    return 0;
}

// The mean luma of a full-range RGB picture of the clip, back in limited-range BT.601 levels,
// to compare with YAVG.
inline double LumaOf(const QImage& Image)
{
    double Sum = 0;
    for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X) {
            const QRgb P = Image.pixel(X, Y);
            Sum += 65.481 * qRed(P) + 128.553 * qGreen(P) + 24.966 * qBlue(P);
        }
    return 16 + Sum / 255 / (Image.width() * Image.height());
}

}  // namespace ProbedClips
