// Frames missing from a file: jumps in the records' own times, where a damaged stretch of the
// file gave no picture at all and the decoder went on with the frames after it.
#pragma once

#include "AudioMeasures.h"
#include "SuspectReport.h"

#include <vector>

// The GAP runs of Frames: each a jump between the times of two neighbouring records of more
// than a frame and a half. A frame is the longer of FrameSeconds (the stream's frame
// duration, StreamTiming.h; 0 when unknown) and the usual step of the records around the
// jump (the upper quartile of the 24 steps beside it), so that streams whose frames are
// legitimately irregular (a variable frame rate, a cadence of unequal steps, a change of
// rate) do not read as gaps while a few frames lost among regular ones do. Each run's frames
// and times are those of the records before and after the jump; its peak is the seconds
// missing (the jump less one frame). Records without a time are passed over.
std::vector<SuspectRun> FindGaps(const std::vector<FrameValues>& Frames, double FrameSeconds);

// Adds Gaps (or other runs: the sound's) to Runs, sorted by first frame as FindSuspects gives
// them.
void AddGaps(std::vector<SuspectRun>& Runs, const std::vector<SuspectRun>& Gaps);

// What the gaps say for a report's detail: "0.480 s missing in 1 gap, from 4.720 s".
std::string GapsText(const std::vector<SuspectRun>& Gaps);

// The runs of Values as ferrite-measure and the window find them: the suspect runs by Thresholds
// and the gaps in the records' times against FrameDuration (seconds, 0 when unknown; listed when
// GAP is on), sorted by first frame; the gaps alone also into Gaps when it is not null. With
// Audio (the sound's measures of the same frames), the sound's runs too (AudioSuspects.h).
std::vector<SuspectRun> FindSuspectRuns(const std::vector<FrameValues>& Values,
                                        double FrameDuration, const SuspectThresholds& Thresholds,
                                        std::vector<SuspectRun>* Gaps,
                                        const AudioSeries* Audio = nullptr);
