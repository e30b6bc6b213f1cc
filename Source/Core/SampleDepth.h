// The 8-bit counterpart of a picture format deeper than 8 bits, in which the frame viewer's
// views work: their graph texts are laid out for 8-bit samples.
#pragma once

#include <string>

// Name of the 8-bit planar format with the layout of Format (an AVPixelFormat): the same
// components in the same colour family, the same chroma subsampling, each component in a
// plane of its own ("yuv422p" for yuv422p10le, which v210, FFV1 and ProRes decode to; "gray"
// for gray10 and grayf32; "gbrp" for gbrp12le and rgb48le). Empty when no component of
// Format is deeper than 8 bits, when the format is unknown or no picture of samples
// (hardware, palette), and when it has no such counterpart (Bayer mosaics).
std::string EightBitFormatName(int Format);
