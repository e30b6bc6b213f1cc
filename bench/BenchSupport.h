// What the benchmarks share: Debian's ffmpeg for making clips, the SD clip of
// bench/probe-speed, and a synthetic statistics file of any length.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// Runs /usr/bin/ffmpeg with Arguments after "-nostdin -v error -y"; true when it succeeded.
bool RunFfmpeg(const QStringList& Arguments);

// The SD clip of bench/probe-speed (720x486, 4:2:2, noisy moving pattern, 29.97 fps, H.264),
// Seconds long: the one that script made when it exists, else made the same way into
// bench-clips beside this program. Empty when it cannot be made.
QString FindOrMakeSdClip(int Seconds);

// Clip Name from the shared bench-clips folder of bench/probe-speed when it is there, else
// from bench-clips beside this program, made there first by Make(Path) when missing (Make
// writes Path whole or returns false). Empty when it cannot be made.
QString FindOrMakeClip(const QString& Name, const std::function<bool(const QString&)>& Make);

// The 10-bit FFV1 SD master of bench/probe-speed (720x486, 4:2:2, noisy moving pattern,
// 29.97 fps, 24 slices), Seconds long.
QString FindOrMakeFfv1Master(int Seconds);

// A tiny clip of many frames: ten seconds of 64x48 H.264 at 25 fps, looped without
// re-encoding to Hours hours in Matroska.
QString FindOrMakeTinyClip(int Hours);

// Writes a statistics file of Frames records with varying values to Path.
bool WriteSyntheticStats(const QString& Path, uint32_t Frames);

// Peak and current resident memory of this process, in bytes (VmHWM and VmRSS).
uint64_t PeakResidentBytes();
uint64_t ResidentBytes();
