/*
 * Builds the whole description by appending text to one caller-owned string. WriteBasicInfo writes
 * the main video stream, then the remaining streams in container order, then the format section.
 * WriteStream and WriteBasicInfo turn numbers into text with the small formatters and hand each
 * pair to Line, while Tags adds the metadata last in each section. Values that are not known
 * become "N/A" or "unknown", except a frame count, whose line is left out.
 */
#include "BasicInfo.h"

#include "FrameCount.h"
#include "MediaInput.h"
#include "SafeText.h"
#include "StreamTiming.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <cinttypes>
#include <clocale>
#include <cstdio>

namespace {

// Only Value goes through SafeText; Key is written as it stands, so callers pass fixed names.
void Line(std::string& Out, const char* Key, const std::string& Value)
{
    Out += Key;
    Out += '=';
    Out += SafeText(Value);
    Out += '\n';
}

std::string Integer(int64_t Value)
{
    return std::to_string(Value);
}

// Prints both terms without dividing, so a rate of 0/0 comes out as "0/0" and does no harm.
std::string Rational(AVRational R, char Separator = '/')
{
    return std::to_string(R.num) + Separator + std::to_string(R.den);
}

std::string Timestamp(int64_t Ts)
{
    return Ts == AV_NOPTS_VALUE ? "N/A" : Integer(Ts);
}

// The unset mark is tested before scaling, since it is an ordinary int64_t that would otherwise
// print as a huge time. With a time base of 1/90000, 3003 ticks give "0.033367".
std::string TimestampSeconds(int64_t Ts, AVRational TimeBase)
{
    return Ts == AV_NOPTS_VALUE ? "N/A" : SecondsText(Ts * av_q2d(TimeBase));
}

void Tags(std::string& Out, const AVDictionary* Metadata)
{
    const AVDictionaryEntry* Tag = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
    // back moves on to the next; a null dictionary ends the loop at once.
    while ((Tag = av_dict_get(Metadata, "", Tag, AV_DICT_IGNORE_SUFFIX))) {
        // "=" in a key would make the line read as another key.
        std::string Key = SafeText(Tag->key);
        for (char& C : Key)
            if (C == '=')
                C = '_';
        Out += "TAG:" + Key + "=" + SafeText(Tag->value) + "\n";
    }
}

// FrameCount and Duration (seconds) are the video stream's; -1 for the other streams.
void WriteStream(std::string& Out, const AVStream* Stream, int64_t FrameCount, double Duration)
{
    const AVCodecParameters* Par = Stream->codecpar;
    const AVCodecDescriptor* Codec = avcodec_descriptor_get(Par->codec_id);
    const char* Type = av_get_media_type_string(Par->codec_type);
    Out += "[STREAM]\n";
    Line(Out, "index", Integer(Stream->index));
    Line(Out, "codec_name", Codec ? Codec->name : "unknown");
    Line(Out, "codec_type", Type ? Type : "unknown");
    if (Par->codec_type == AVMEDIA_TYPE_VIDEO) {
        // Frame count and duration come first: readers take the first occurrence of a key.
        if (FrameCount >= 0)
            Line(Out, "nb_frames", Integer(FrameCount));
        Line(Out, "duration", Duration >= 0 ? SecondsText(Duration) : "N/A");
        Line(Out, "width", Integer(Par->width));
        Line(Out, "height", Integer(Par->height));
        const char* Pix = av_get_pix_fmt_name(AVPixelFormat(Par->format));
        Line(Out, "pix_fmt", Pix ? Pix : "unknown");
        // A numerator of 0 means the ratio is not known, so "0:1" is never printed.
        Line(Out, "sample_aspect_ratio",
             Par->sample_aspect_ratio.num ? Rational(Par->sample_aspect_ratio, ':') : "N/A");
        // Indexed by AVFieldOrder, so the texts must stay in the order of that enum, from
        // AV_FIELD_UNKNOWN (0) to AV_FIELD_BT (5); a later value falls back to "unknown".
        static const char* const FieldOrders[] = {"unknown", "progressive", "tt", "bb", "tb", "bt"};
        Line(Out, "field_order",
             Par->field_order <= AV_FIELD_BT ? FieldOrders[Par->field_order] : "unknown");
        Line(Out, "r_frame_rate", Rational(Stream->r_frame_rate));
        Line(Out, "avg_frame_rate", Rational(Stream->avg_frame_rate));
        // The frame duration every reader of the records goes by (StreamTiming.h).
        Line(Out, "frame_duration", SecondsText(StreamFrameSeconds(*Stream)));
    } else {
        // Here the count is the container's own, where 0 stands for not known.
        if (Stream->nb_frames > 0)
            Line(Out, "nb_frames", Integer(Stream->nb_frames));
        Line(Out, "duration", TimestampSeconds(Stream->duration, Stream->time_base));
        if (Par->codec_type == AVMEDIA_TYPE_AUDIO) {
            Line(Out, "sample_rate", Integer(Par->sample_rate));
            Line(Out, "channels", Integer(Par->ch_layout.nb_channels));
        }
    }
    Line(Out, "time_base", Rational(Stream->time_base));
    Line(Out, "start_pts", Timestamp(Stream->start_time));
    Line(Out, "start_time", TimestampSeconds(Stream->start_time, Stream->time_base));
    Line(Out, "duration_ts", Timestamp(Stream->duration));
    Line(Out, "bit_rate", Par->bit_rate > 0 ? Integer(Par->bit_rate) : "N/A");
    Tags(Out, Stream->metadata);
    Out += "[/STREAM]\n";
}

}  // namespace

// The buffer bounds the text: a number too long for it is cut short but still terminated.
std::string SecondsText(double Seconds)
{
    char Text[64];
    std::snprintf(Text, sizeof Text, "%.6f", Seconds);
    // snprintf follows LC_NUMERIC; the probe never sets a locale, but keep a point anyway.
    for (char* C = Text; *C; ++C)
        if (*C == ',')
            *C = '.';
    return Text;
}

void WriteBasicInfo(MediaInput& Input, const std::string& Name, const VideoFrameCount& Count,
                    std::string& Out)
{
    const AVFormatContext* Format = Input.Format();
    // A count of 0 is passed as -1, which drops the nb_frames line instead of reporting zero
    // frames.
    WriteStream(Out, Input.VideoStream(), Count.Frames > 0 ? Count.Frames : -1,
                VideoDuration(Input, Count));
    // Skips the video stream already written above. Sections may therefore be out of index order,
    // and the "index" line is what identifies a stream.
    for (unsigned I = 0; I < Format->nb_streams; ++I)
        if (int(I) != Input.VideoIndex())
            WriteStream(Out, Format->streams[I], -1, -1);

    Out += "[FORMAT]\n";
    Line(Out, "filename", Name);
    Line(Out, "nb_streams", Integer(Format->nb_streams));
    Line(Out, "format_name", Format->iformat->name);
    // Container times are in AV_TIME_BASE units (microseconds), not in a stream's time base:
    // 1500000 gives "1.500000".
    Line(Out, "start_time",
         Format->start_time == AV_NOPTS_VALUE
             ? "N/A"
             : SecondsText(Format->start_time / double(AV_TIME_BASE)));
    Line(Out, "duration",
         Format->duration == AV_NOPTS_VALUE ? "N/A"
                                            : SecondsText(Format->duration / double(AV_TIME_BASE)));
    // The I/O context can be null for formats that do their own input, and avio_size returns a
    // negative error when the size cannot be told; both end as "N/A".
    const int64_t Size = Format->pb ? avio_size(Format->pb) : -1;
    Line(Out, "size", Size >= 0 ? Integer(Size) : "N/A");
    Line(Out, "bit_rate", Format->bit_rate > 0 ? Integer(Format->bit_rate) : "N/A");
    Tags(Out, Format->metadata);
    Out += "[/FORMAT]\n";
}
