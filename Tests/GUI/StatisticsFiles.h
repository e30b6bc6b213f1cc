// Statistics files made up for the window's tests: the header line, then one record per
// frame in the probe's layout, the time in field 6 and the 24 statistics after field 20.
#pragma once

#include "StatsText.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <functional>

// Writes Name in Dir: Count records, frame I at Time(I) seconds (one frame every 0.04 s
// unless given) with statistic S at Value(I, S); its text goes to Text when given. Returns
// the file's path.
inline QString WriteStatistics(
    const QTemporaryDir& Dir, const QString& Name, int Count,
    const std::function<double(int, int)>& Value,
    const std::function<double(int)>& Time = [](int I) { return I * 0.04; },
    QByteArray* Text = nullptr)
{
    QByteArray All = StatsFileHeader() + "\r\n";
    for (int I = 0; I < Count; ++I) {
        All += "frame,video,0,1,0,0," + QByteArray::number(Time(I), 'f', 6);
        for (int F = 7; F < 21; ++F)
            All += ",N/A";
        for (int S = 0; S < StatCount; ++S)
            All += ',' + QByteArray::number(Value(I, S), 'g', 10);
        All += '\n';
    }
    const QString Path = Dir.filePath(Name);
    QFile File(Path);
    if (File.open(QIODevice::WriteOnly))
        File.write(All);
    if (Text)
        *Text = All;
    return Path;
}
