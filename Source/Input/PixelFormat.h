// What the pictures of a pixel format hold, read once from FFmpeg's description of it, for
// every part that reads samples: the probe's converter (what the kernel measures as it lies,
// what swscale converts first, what is refused), the frame viewer's 8-bit counterpart of a
// deep format, and its readout of one pixel's samples.
#pragma once

extern "C" {
#include <libavutil/pixdesc.h>
}

class PixelFormat {
public:
    // What a picture's samples are.
    enum class Kind {
        None,     // unknown, a hardware surface, or pixels packed into bits (monob, rgb4)
        Palette,  // indices into a palette
        Mosaic,   // a Bayer mosaic: one colour per pixel
        Xyz,      // CIE XYZ
        Rgb,      // R, G, B (and alpha)
        Yuv,      // Y, U, V (and alpha)
        Grey,     // Y alone (and alpha)
    };

    explicit PixelFormat(int Format);

    // Null when FFmpeg does not know the format.
    const AVPixFmtDescriptor* Descriptor() const { return Desc; }
    Kind Samples() const { return SampleKind; }

    // A picture of samples, whatever their colour: neither Kind::None nor Kind::Palette.
    bool HoldsSamples() const;
    // Plain samples: integer codes of R, G, B, of Y, U, V or of grey, one of each component
    // for each pixel (or chroma block), stored as they are read.
    bool PlainSamples() const;
    bool FloatSamples() const;
    bool Alpha() const;
    // Words of 16 bits in big-endian byte order.
    bool BigEndian() const;
    int MaxDepth() const;  // bits of the deepest component; 0 when unknown
    // 8 bits in every component, each component alone in its plane.
    bool EightBitPlanar() const;

private:
    const AVPixFmtDescriptor* Desc;
    Kind SampleKind;
};
