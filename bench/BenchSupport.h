// What the benchmarks share: Debian's ffmpeg for making clips, the SD clip of
// bench/probe-speed, and a synthetic statistics file of any length.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// Runs /usr/bin/ffmpeg with Arguments after "-nostdin -v error -y"; true when it succeeded.
bool RunFfmpeg(const QStringList& Arguments);

// The SD clip of bench/probe-speed (720x486, 4:2:2, noisy moving pattern, 29.97 fps, H.264),
// Seconds long: the one that script made when it exists, else made the same way into
// bench-clips beside this program. Empty when it cannot be made.
QString FindOrMakeSdClip(int Seconds);

// Writes a statistics file of Frames records with varying values to Path.
bool WriteSyntheticStats(const QString& Path, uint32_t Frames);

// Peak and current resident memory of this process, in bytes (VmHWM and VmRSS).
uint64_t PeakResidentBytes();
uint64_t ResidentBytes();
