#include "AudioTrack.h"

#include "AudioSamples.h"
#include "MediaInput.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The index of the first sample at or after Seconds, at Rate samples a second; the tolerance
// absorbs the rounding of a time that falls on a sample.
int64_t SampleAt(double Seconds, int Rate)
{
    return int64_t(std::ceil(Seconds * Rate - 1e-4));
}

// The channel's weight in the stream's loudness: 0 for the LFE, 1.41 for the surround
// channels, 1 for the others (and for channels of no known position).
double LoudnessWeight(const AVChannelLayout& Layout, int Index)
{
    switch (av_channel_layout_channel_from_index(&Layout, unsigned(Index))) {
    case AV_CHAN_LOW_FREQUENCY:
    case AV_CHAN_LOW_FREQUENCY_2:
        return 0;
    case AV_CHAN_SIDE_LEFT:
    case AV_CHAN_SIDE_RIGHT:
    case AV_CHAN_BACK_LEFT:
    case AV_CHAN_BACK_RIGHT:
        return 1.41;
    default:
        return 1;
    }
}

std::string LayoutName(const AVChannelLayout& Layout)
{
    if (Layout.order == AV_CHANNEL_ORDER_UNSPEC)
        return "";
    char Name[128] = "";
    if (av_channel_layout_describe(&Layout, Name, sizeof Name) < 0)
        return "";
    return Name;
}

}  // namespace

AudioTrack::AudioTrack(const AVStream* Stream) : TimeBase(Stream->time_base)
{
    const AVCodecParameters* Parameters = Stream->codecpar;
    Description.FileIndex = Stream->index;
    Description.SampleRate = Parameters->sample_rate;
    Description.Channels = Parameters->ch_layout.nb_channels;
    Description.Layout = LayoutName(Parameters->ch_layout);
    for (int C = 0; C < Description.Channels; ++C)
        Weights.push_back(LoudnessWeight(Parameters->ch_layout, C));
    const AVCodec* Codec = avcodec_find_decoder(Parameters->codec_id);
    Description.Codec = Codec ? Codec->name : avcodec_get_name(Parameters->codec_id);
    if (!Codec) {
        Error = "no decoder for audio codec " + Description.Codec;
        return;
    }
    Decoder.reset(avcodec_alloc_context3(Codec));
    int Result =
        Decoder ? avcodec_parameters_to_context(Decoder.get(), Parameters) : AVERROR(ENOMEM);
    if (Result >= 0) {
        Decoder->pkt_timebase = Stream->time_base;
        Decoder->thread_count = 1;
        Result = avcodec_open2(Decoder.get(), Codec, nullptr);
    }
    if (Result < 0) {
        Error = "cannot open the audio decoder " + Description.Codec + ": " + ErrorString(Result);
        Decoder.reset();
    }
}

void AudioTrack::Decode(const AVPacket* Packet)
{
    if (!Decoder)
        return;
    int Result = avcodec_send_packet(Decoder.get(), Packet);
    if (Result == AVERROR(EAGAIN)) {  // the decoder wants its frames taken first
        Receive();
        Result = avcodec_send_packet(Decoder.get(), Packet);
    }
    if (Result < 0 && Result != AVERROR_EOF)
        ++Undecoded;
    Receive();
}

void AudioTrack::End()
{
    if (!Ended)
        Decode(nullptr);
    Ended = true;
}

void AudioTrack::Receive()
{
    FramePtr Frame(av_frame_alloc());
    if (!Frame)
        throw std::bad_alloc();
    // Errors in a row beyond this are taken as the decoder's end.
    for (int Errors = 0; Errors < 64;) {
        const int Result = avcodec_receive_frame(Decoder.get(), Frame.get());
        if (Result == AVERROR(EAGAIN) || Result == AVERROR_EOF)
            return;
        if (Result < 0) {
            ++Undecoded;
            ++Errors;
            continue;
        }
        if (Frame->flags & AV_FRAME_FLAG_CORRUPT || Frame->decode_error_flags)
            ++Undecoded;
        else
            Place(Frame.get());
        av_frame_unref(Frame.get());
    }
}

void AudioTrack::Place(const AVFrame* Frame)
{
    const int Rate = Frame->sample_rate;
    if (Rate <= 0 || Frame->ch_layout.nb_channels != Description.Channels ||
        Frame->nb_samples <= 0) {
        ++Undecoded;
        return;
    }
    const int64_t Expected =
        Placed ? av_rescale_q(NextIndex, AVRational{1, LastRate}, AVRational{1, Rate}) : 0;
    const int64_t Time =
        Frame->best_effort_timestamp != AV_NOPTS_VALUE ? Frame->best_effort_timestamp : Frame->pts;
    int64_t Start =
        Time != AV_NOPTS_VALUE ? av_rescale_q(Time, TimeBase, AVRational{1, Rate}) : Expected;
    if (Placed && std::llabs(Start - Expected) <= std::max(1, Rate / 500))
        Start = Expected;
    const int64_t FloorIndex = Floor > -1e299 ? SampleAt(Floor, Rate) : INT64_MIN;
    const int64_t Behind = std::max<int64_t>(Placed ? Expected : Start, FloorIndex);
    const int64_t Dropped = std::max<int64_t>(0, Behind - Start);
    if (FloorIndex > Start && FloorIndex > (Placed ? Expected : Start))
        ++Undecoded;  // came after the stage took its time as holding no sound
    if (Dropped >= Frame->nb_samples)
        return;
    Chunk C;
    C.First = Start;
    C.Rate = Rate;
    C.FullScale =
        FullScaleOf(SampleBits(AVSampleFormat(Frame->format), Decoder->bits_per_raw_sample));
    C.Planes.resize(size_t(Description.Channels));
    if (!AppendPlanarFloat(Frame, C.Planes)) {
        ++Undecoded;
        return;
    }
    C.Used = size_t(Dropped);
    if (!Placed)
        FirstSeconds = double(Start + Dropped) / Rate;
    Placed = true;
    NextIndex = Start + Frame->nb_samples;
    LastRate = Rate;
    Samples += Frame->nb_samples - Dropped;
    Chunks.push_back(std::move(C));
}

void AudioTrack::Passed(double Seconds)
{
    Floor = std::max(Floor, Seconds);
}

bool AudioTrack::Covers(double Seconds) const
{
    return Ended || !Decoder || Seconds <= Floor ||
           (Placed && NextIndex >= SampleAt(Seconds, LastRate));
}

// The first samples make the meter; a change of rate restarts its loudness filters and keeps
// its totals, so that the summary covers the whole stream. The full scale stays the first
// samples' (a rate change seldom comes with another sample format).
void AudioTrack::MeterAt(const Chunk& C)
{
    if (!Meter)
        Meter = std::make_unique<AudioMeter>(Description.Channels, C.Rate, Weights, C.FullScale);
    else
        Meter->ChangeRate(C.Rate);
    MeterRate = C.Rate;
}

void AudioTrack::AddToMeter(Chunk& C, size_t Count)
{
    std::vector<const float*> Planes;
    for (const std::vector<float>& Plane : C.Planes)
        Planes.push_back(Plane.data() + C.Used);
    Meter->Add(Planes.data(), Count);
    C.Used += Count;
}

AudioMeter* AudioTrack::Feed(double Begin, double End)
{
    while (!Chunks.empty()) {
        Chunk& C = Chunks.front();
        const int64_t From = SampleAt(Begin, C.Rate), To = SampleAt(End, C.Rate);
        const int64_t At = C.First + int64_t(C.Used), Left = int64_t(C.Size() - C.Used);
        if (At < From)  // before the interval: in no frame's interval
            C.Used += size_t(std::min(From - At, Left));
        const int64_t Now = C.First + int64_t(C.Used);
        const int64_t Count = std::min(To - Now, int64_t(C.Size() - C.Used));
        if (Count > 0) {
            // A chunk at another rate changes the meter's only once its samples are measured,
            // however far the stream is decoded beyond.
            if (!Meter || C.Rate != MeterRate)
                MeterAt(C);
            AddToMeter(C, size_t(Count));
        }
        if (C.Used < C.Size())
            break;
        Chunks.pop_front();
    }
    return Meter.get();
}

AudioStreamSummary AudioTrack::Summary(double TimeZero) const
{
    AudioStreamSummary S;
    S.Error = Error;
    S.Samples = Samples;
    S.Undecoded = Undecoded;
    if (Placed) {
        S.Start = FirstSeconds - TimeZero;
        S.End = double(NextIndex) / LastRate - TimeZero;
    }
    S.ChannelPeak.assign(size_t(Description.Channels), NaN);
    S.ChannelIntegrated.assign(size_t(Description.Channels), NaN);
    if (!Meter)
        return S;
    const AudioMeter::Totals T = Meter->Summary();
    S.NonFinite = T.NonFinite;
    if (T.Samples > 0) {
        S.Integrated = T.Integrated;
        for (size_t C = 0; C < S.ChannelPeak.size() && C < T.ChannelPeak.size(); ++C) {
            S.ChannelPeak[C] = T.ChannelPeak[C];
            S.ChannelIntegrated[C] = T.ChannelIntegrated[C];
        }
    }
    return S;
}
