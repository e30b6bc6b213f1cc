// The sound's suspect runs: read from the per-frame audio measures of a file (AudioMeasures.h)
// against each channel's, pair's and stream's own level, beside the picture's runs
// (SuspectReport.h).
//
// - SILENCE: a channel's RMS below the silence level for at least SilenceSeconds inside
//   programme (between the first and the last frame where its stream has sound), in a channel
//   whose own level (the 90th percentile of its RMS over programme) lies at least 20 dB above
//   the silence level: an audio dropout. The silence before the programme starts and after it
//   ends is none, nor the silences of a channel that is quiet throughout (CHANNEL's).
// - CLIPPING: frames with clipped samples (runs of samples at full scale), joined across up to
//   half a second without; the peak is the clipped samples of the run.
// - CHANNEL: a channel silent, or more than ChannelLevel dB quieter than its pair, over at least
//   ChannelSeconds where the other has sound (the frames where neither has sound neither count
//   nor end the stretch); the peak is the median of the dB it lies below the other.
// - PHASE: a pair whose phase correlation stays below the level for at least PhaseSeconds over
//   the frames with sound in both channels: one channel inverted; the peak is the lowest.
// - AUDIO-END: a stream whose sound starts or ends more than AudioEndSeconds away from the
//   picture (the first frame's time and the last frame's end), from the streams' summaries;
//   the run covers the picture without sound (or the first or last frame, for sound beyond
//   the picture), the peak is the seconds.
// A value not measured (NaN: no decoded sample in the frame's interval) is never judged: it ends
// a stretch and is never silence.
#pragma once

#include "AudioMeasures.h"
#include "SuspectReport.h"

#include <string>
#include <vector>

// The sound's runs of a file whose frames are Frames and whose sound is Audio (the same
// frames, or fewer while the file is measured), each kind when on in Thresholds, sorted by
// first frame. FrameDuration: the stream's frame duration in seconds (0 when unknown: the
// records' usual step).
std::vector<SuspectRun> FindAudioSuspects(const std::vector<FrameValues>& Frames,
                                          double FrameDuration, const AudioSeries& Audio,
                                          const SuspectThresholds& Thresholds);

// What a report's detail says of the sound that was not measured: "audio stream 2 not decoded:
// REASON", the packets that could not be decoded and the samples that were not finite, joined
// by "; ". Empty when every stream was decoded whole.
std::string AudioNotDecodedText(const AudioSeries& Audio);

// The words of a report's detail for a file with sound whose measures hold none (measured
// before the sound was, or the sound's measures could not be kept).
extern const char* const AudioNotJudgedText;

// The channels First to First + Count - 1 as a run names them: "A3", "A1/A2", "A1-A8".
std::string ChannelsText(int First, int Count);
