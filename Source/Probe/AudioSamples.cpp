/*
 * Turns decoded FFmpeg frames, planar or interleaved, into one float vector per channel.
 * AppendPlanarFloat checks the frame, grows the vectors and calls ConvertChannel, which picks the
 * type and stepping of the loop for one channel. SampleBits and FullScaleOf derive the highest
 * level that integer samples of a given width reach on that scale.
 */
#include "AudioSamples.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Converts Count samples of one channel, Step samples apart, from Source.
template <typename T>
void Convert(const uint8_t* Source, size_t Count, size_t Step, double Offset, double Scale,
             float* Out)
{
    const T* In = reinterpret_cast<const T*>(Source);
    for (size_t I = 0; I < Count; ++I)
        Out[I] = float((double(In[I * Step]) - Offset) * Scale);
}

template <typename T>
void ConvertFloat(const uint8_t* Source, size_t Count, size_t Step, float* Out)
{
    const T* In = reinterpret_cast<const T*>(Source);
    for (size_t I = 0; I < Count; ++I)
        Out[I] = float(In[I * Step]);
}

// One channel of Frame, sample format Packed (the packed counterpart of the frame's).
void ConvertChannel(const AVFrame* Frame, AVSampleFormat Packed, int Channel, float* Out)
{
    const bool Planar = av_sample_fmt_is_planar(AVSampleFormat(Frame->format));
    const int Bytes = av_get_bytes_per_sample(Packed);
    // Interleaved samples of one channel lie a whole channel count apart: for channel 1 of stereo
    // 16-bit audio, Source starts 2 bytes in and Step is 2.
    const size_t Step = Planar ? 1 : size_t(Frame->ch_layout.nb_channels);
    const uint8_t* Source = Planar ? Frame->extended_data[Channel]
                                   : Frame->extended_data[0] + size_t(Channel) * size_t(Bytes);
    const size_t Count = size_t(Frame->nb_samples);
    switch (Packed) {
    case AV_SAMPLE_FMT_U8:
        // Unsigned samples are centred on 128: 0 becomes -1, 128 becomes 0 and 255 becomes
        // 127/128.
        return Convert<uint8_t>(Source, Count, Step, 128, 1.0 / 128, Out);
    case AV_SAMPLE_FMT_S16:
        return Convert<int16_t>(Source, Count, Step, 0, 1.0 / 32768, Out);
    case AV_SAMPLE_FMT_S32:
        return Convert<int32_t>(Source, Count, Step, 0, 1.0 / 2147483648.0, Out);
    case AV_SAMPLE_FMT_S64:
        return Convert<int64_t>(Source, Count, Step, 0, 1.0 / 9223372036854775808.0, Out);
    case AV_SAMPLE_FMT_FLT:
        return ConvertFloat<float>(Source, Count, Step, Out);
    case AV_SAMPLE_FMT_DBL:
        return ConvertFloat<double>(Source, Count, Step, Out);
    default:
        return;
    }
}

}  // namespace

int SampleBits(AVSampleFormat Format, int RawBits)
{
    const AVSampleFormat Packed = av_get_packed_sample_fmt(Format);
    if (Packed == AV_SAMPLE_FMT_FLT || Packed == AV_SAMPLE_FMT_DBL)
        return 0;
    const int Bits = av_get_bytes_per_sample(Packed) * 8;
    // With a 32-bit format, RawBits 24 gives 24, while 0 or 32 gives 32; a 16-bit format gives 16
    // whatever RawBits is.
    return Packed == AV_SAMPLE_FMT_S32 && RawBits > 8 && RawBits < 32 ? RawBits : Bits;
}

float FullScaleOf(int Bits)
{
    if (Bits <= 0)
        return 1;
    // The largest positive integer over the divisor: 16 bits give 32767/32768, about 0.99997. For
    // 32 bits this rounds to 1 as a float, as the largest sample does.
    const double Top = std::ldexp(1.0, Bits - 1);
    return float((Top - 1) / Top);
}

bool AppendPlanarFloat(const AVFrame* Frame, std::vector<std::vector<float>>& Planes)
{
    const AVSampleFormat Packed = av_get_packed_sample_fmt(AVSampleFormat(Frame->format));
    const bool Known = Packed == AV_SAMPLE_FMT_U8 || Packed == AV_SAMPLE_FMT_S16 ||
                       Packed == AV_SAMPLE_FMT_S32 || Packed == AV_SAMPLE_FMT_S64 ||
                       Packed == AV_SAMPLE_FMT_FLT || Packed == AV_SAMPLE_FMT_DBL;
    // Tested before any vector grows, so that a refused frame leaves Planes as it was.
    if (!Known || Frame->nb_samples < 0 || int(Planes.size()) > Frame->ch_layout.nb_channels)
        return false;
    for (size_t C = 0; C < Planes.size(); ++C) {
        std::vector<float>& Plane = Planes[C];
        const size_t Before = Plane.size();
        Plane.resize(Before + size_t(Frame->nb_samples));
        ConvertChannel(Frame, Packed, int(C), Plane.data() + Before);
    }
    return true;
}
