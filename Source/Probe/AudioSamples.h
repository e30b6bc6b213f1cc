// Decoded audio frames as the meter takes them: planar float, full scale at 1.0. There is no
// resampling library in the stack, so every sample format FFmpeg's decoders give is converted
// here by hand.
#pragma once

#include "FFmpegPtr.h"

#include <vector>

// The bits of the integer samples of Format as a decoder gives them: RawBits (the decoder's
// bits_per_raw_sample) when it says fewer for 32-bit samples (24-bit audio, left-justified in
// 32 bits), else the format's own; 0 for float samples.
int SampleBits(AVSampleFormat Format, int RawBits);

// The level from which a sample counts as at full scale, for samples of Bits bits (0: float).
float FullScaleOf(int Bits);

// Appends the Count samples of Frame's first Planes.size() channels to Planes, each channel
// in its own vector; integer samples are divided by 2^(bits of the format - 1), so that
// left-justified 24-bit samples are at their own scale too. False for a format it does not
// know.
bool AppendPlanarFloat(const AVFrame* Frame, std::vector<std::vector<float>>& Planes);
