/*
 * Turns chosen audio channels of a media file into a continuous run of 16-bit samples, pulled by
 * the caller. Open numbers the channels and lists the choices; Start then sets up one decoder per
 * stream needed and seeks, and must succeed before Read. Read repeats three steps: Ready decodes
 * until every feed has samples or has ended, Mix averages them into the output, and Advance drops
 * what was used. Decoded frames reach the queues through Take, which places them by timestamp.
 * Position and each feed's At count samples on one time line, and At never falls behind Position.
 */
#include "ffmpeg_AudioPlayer.h"

#include "MediaInput.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Timestamps this close to where the samples before end are taken as continuing them: the
// rounding of a container's time base moves a frame by a sample or two.
int64_t Tolerance(int Rate)
{
    // At 48000 Hz this gives 96 samples; the floor of 1 matters only for rates below 1000.
    return std::max(1, Rate / 500);  // 2 ms
}

// The longest gap filled with silence between two frames already decoded, in seconds: a
// damaged timestamp hours ahead must not fill the memory with zeros.
constexpr int64_t LongestGap = 10;

// The seek goes this far before the time asked, seconds, so that the sound's packets stored
// before the pictures' are read too; the samples before the time are dropped.
constexpr double SeekMargin = 1.0;

// Sample I of channel C of Frame, full scale 1.0.
float SampleOf(const AVFrame* Frame, int C, int I)
{
    const auto Format = AVSampleFormat(Frame->format);
    // Planar formats keep a plane per channel, packed ones interleave all channels in plane 0: in
    // packed stereo, sample 10 of channel 1 is at index 10 * 2 + 1 = 21.
    const bool Planar = av_sample_fmt_is_planar(Format);
    const uint8_t* Base = Frame->extended_data[Planar ? C : 0];
    const int At = Planar ? I : I * Frame->ch_layout.nb_channels + C;
    switch (av_get_packed_sample_fmt(Format)) {
    case AV_SAMPLE_FMT_U8:
        return (float(Base[At]) - 128) / 128;
    case AV_SAMPLE_FMT_S16:
        return float(reinterpret_cast<const int16_t*>(Base)[At]) / 32768;
    case AV_SAMPLE_FMT_S32:
        return float(reinterpret_cast<const int32_t*>(Base)[At] / 2147483648.0);
    case AV_SAMPLE_FMT_S64:
        return float(double(reinterpret_cast<const int64_t*>(Base)[At]) / 9223372036854775808.0);
    case AV_SAMPLE_FMT_FLT:
        return reinterpret_cast<const float*>(Base)[At];
    case AV_SAMPLE_FMT_DBL:
        return float(reinterpret_cast<const double*>(Base)[At]);
    default:
        return 0;
    }
}

// A sample as 16-bit PCM; NaN is silence, infinities and overloads full scale.
int16_t Pcm(float Sample)
{
    // NaN has to be caught first: clamp would let it through, and lrint has no defined result for
    // it.
    if (std::isnan(Sample))
        return 0;
    // The scale is symmetric: 1.0 gives 32767 and -1.0 gives -32767, so -32768 is never produced.
    return int16_t(std::lrint(std::clamp(Sample, -1.0f, 1.0f) * 32767));
}

std::string ChannelName(int C)
{
    return "A" + std::to_string(C);
}

}  // namespace

ffmpeg_AudioPlayer::ffmpeg_AudioPlayer() : Packet(av_packet_alloc()), Decoded(av_frame_alloc()) {}

// Defined here, where MediaInput is a complete type: the header only declares it, and the
// unique_ptr needs the full type to delete it.
ffmpeg_AudioPlayer::~ffmpeg_AudioPlayer() = default;

bool ffmpeg_AudioPlayer::Open(const std::string& Name)
{
    // The lists are emptied before anything can fail, so after a failed Open there is no choice
    // and Start refuses every index.
    Input = std::make_unique<MediaInput>();
    Streams.clear();
    Listed.clear();
    Feeds.clear();
    if (!Packet || !Decoded) {
        ErrorText = "out of memory";
        return false;
    }
    if (!Input->Open(Name)) {
        ErrorText = Input->Error();
        return false;
    }
    AVStream* Video = Input->VideoStream();
    TimeZero =
        Video->start_time == AV_NOPTS_VALUE ? 0 : Video->start_time * av_q2d(Video->time_base);
    // Numbers run on from stream to stream: a stereo stream followed by a mono one get first
    // channels 1 and 3. Streams skipped below use up no number.
    int Next = 1;
    AVFormatContext* Format = Input->Format();
    for (unsigned Index = 0; Index < Format->nb_streams; ++Index) {
        const AVCodecParameters* P = Format->streams[Index]->codecpar;
        if (P->codec_type != AVMEDIA_TYPE_AUDIO || P->ch_layout.nb_channels <= 0)
            continue;
        Streams.push_back({int(Index), P->sample_rate, P->ch_layout.nb_channels, Next});
        Next += P->ch_layout.nb_channels;
    }
    ListChoices();
    return true;
}

void ffmpeg_AudioPlayer::ListChoices()
{
    for (const Stream& S : Streams)
        for (int C = 0; C < S.Channels; ++C)
            Listed.push_back({ChannelName(S.FirstChannel + C), {S.FirstChannel + C}});
    // Takes the lower channel number of the pair; its neighbour is always the next number, also
    // when that belongs to the next stream.
    auto Pair = [this](int A) {
        Listed.push_back({ChannelName(A) + "+" + ChannelName(A + 1), {A, A + 1}});
    };
    // The pairs of a stream of two channels or more, and mono streams side by side, two by two.
    for (size_t S = 0; S < Streams.size(); ++S) {
        const Stream& This = Streams[S];
        // The last channel of an odd count stays out of the pairs: five channels give 1+2 and 3+4.
        for (int C = 0; C + 1 < This.Channels; C += 2)
            Pair(This.FirstChannel + C);
        if (This.Channels == 1 && S + 1 < Streams.size() && Streams[S + 1].Channels == 1 &&
            Streams[S + 1].Rate == This.Rate) {
            Pair(This.FirstChannel);
            // The second mono stream is used up, so four mono streams give 1+2 and 3+4, not 2+3.
            ++S;
        }
    }
    SoundChoice All{"All", {}};
    for (const Stream& S : Streams)
        if (S.Rate == Streams[0].Rate)
            for (int C = 0; C < S.Channels; ++C)
                All.Channels.push_back(S.FirstChannel + C);
    // With one or two channels the set would only repeat a choice already listed.
    if (All.Channels.size() > 2)
        Listed.push_back(All);
}

size_t ffmpeg_AudioPlayer::DefaultChoice() const
{
    // Only pairs have exactly two channels, since "All" is listed from three on. Without sound the
    // result is 0, an index that Start rejects.
    for (size_t C = 0; C < Listed.size(); ++C)
        if (Listed[C].Channels.size() == 2)
            return C;
    return 0;
}

bool ffmpeg_AudioPlayer::Start(size_t Choice, double Seconds)
{
    if (!Input || Choice >= Listed.size()) {
        ErrorText = "no such sound";
        return false;
    }
    if (!OpenFeeds(Listed[Choice]))
        return false;
    // The result is ignored on purpose: after a failed seek, reading goes on from the current
    // place and Take drops whatever is too early.
    Seek(Seconds);
    return true;
}

bool ffmpeg_AudioPlayer::OpenFeeds(const SoundChoice& Choice)
{
    // Builds one feed per distinct stream, however many of its channels are chosen, and links each
    // output side to its queues. A stream whose decoder cannot be opened keeps its feed, without a
    // decoder, and stays silent; the choice fails only when no feed has a decoder. ErrorText may
    // therefore be set even when the result is true.
    Feeds.clear();
    OutChannels = Choice.Channels.size() == 1 ? 1 : 2;
    Sides.assign(size_t(OutChannels), {});
    OutRate = 0;
    AVFormatContext* Format = Input->Format();
    for (size_t I = 0; I < Choice.Channels.size(); ++I) {
        const int C = Choice.Channels[I];
        const auto S = std::find_if(Streams.begin(), Streams.end(), [C](const Stream& S) {
            return C >= S.FirstChannel && C < S.FirstChannel + S.Channels;
        });
        if (S == Streams.end())
            continue;
        if (OutRate == 0)
            OutRate = S->Rate;
        auto F = std::find_if(Feeds.begin(), Feeds.end(),
                              [S](const Feed& F) { return F.Index == S->Index; });
        if (F == Feeds.end()) {
            Feeds.emplace_back();
            F = Feeds.end() - 1;
            F->Index = S->Index;
        }
        F->Wanted.push_back(C - S->FirstChannel);
        // Channels alternate between left and right: for six channels, 1, 3 and 5 go left and 2, 4
        // and 6 right. The feed is stored as an index because Feeds may still grow and move its
        // elements.
        Sides[OutChannels == 1 ? 0 : I % 2].push_back(
            {size_t(F - Feeds.begin()), F->Wanted.size() - 1});
    }
    bool Any = false;
    for (Feed& F : Feeds) {
        F.Waiting.assign(F.Wanted.size(), {});
        const AVStream* Stream = Format->streams[F.Index];
        const AVCodec* Codec = avcodec_find_decoder(Stream->codecpar->codec_id);
        F.Decoder.reset(Codec ? avcodec_alloc_context3(Codec) : nullptr);
        int Result = F.Decoder ? avcodec_parameters_to_context(F.Decoder.get(), Stream->codecpar)
                               : AVERROR_DECODER_NOT_FOUND;
        if (Result >= 0) {
            F.Decoder->pkt_timebase = Stream->time_base;
            F.Decoder->thread_count = 1;
            Result = avcodec_open2(F.Decoder.get(), Codec, nullptr);
        }
        if (Result < 0) {
            ErrorText = "cannot decode the sound of stream " + std::to_string(F.Index) + ": " +
                        ErrorString(Result);
            F.Decoder.reset();
        }
        Any = Any || F.Decoder;
    }
    // Only the sound is read: the picture and the streams not heard are discarded.
    std::vector<int> Heard;
    for (const Feed& F : Feeds)
        Heard.push_back(F.Index);
    Input->ReadOnly(false, Heard);
    return Any;
}

bool ffmpeg_AudioPlayer::Seek(double Seconds)
{
    // Position is set first, since every feed restarts at it. The decoders are flushed so that no
    // sound from before the seek comes out after it.
    Position = std::llround(Seconds * OutRate);
    for (Feed& F : Feeds) {
        for (std::deque<float>& W : F.Waiting)
            W.clear();
        F.At = Position;
        F.Next = INT64_MIN;
        // A feed without a decoder counts as ended from the start; this is what keeps DecodePacket
        // from using its null decoder.
        F.Ended = !F.Decoder;
        if (F.Decoder)
            avcodec_flush_buffers(F.Decoder.get());
    }
    const double Target = std::max(0.0, Seconds - SeekMargin) + TimeZero;
    AVFormatContext* Format = Input->Format();
    const int64_t Earliest = Format->start_time == AV_NOPTS_VALUE ? 0 : Format->start_time;
    // With stream index -1 the seek takes AV_TIME_BASE units on the container's clock, hence
    // TimeZero in Target. Asking for 5 s with TimeZero 1.4 aims at 5.4 s, or at the container's
    // start if that is later.
    const int64_t Time = std::max<int64_t>(Earliest, std::llround(Target * AV_TIME_BASE));
    // A file that cannot be sought is read on from where it is: the samples before the time
    // are dropped, those missed are silence.
    return av_seek_frame(Format, -1, Time, AVSEEK_FLAG_BACKWARD) >= 0 ||
           avformat_seek_file(Format, -1, INT64_MIN, Time, INT64_MAX, 0) >= 0;
}

void ffmpeg_AudioPlayer::Read(int16_t* Out, size_t Frames)
{
    while (Frames > 0) {
        // Ready gives 0 only when nothing is left: a feed with samples has At at or after Position
        // and so contributes at least 1.
        const size_t N = std::min(Frames, Ready());
        if (N == 0) {  // the sound has ended
            std::fill(Out, Out + Frames * size_t(OutChannels), int16_t(0));
            // Position moves on through the silence too, so time keeps running past the end.
            Advance(Frames);
            return;
        }
        Mix(Out, N);
        Advance(N);
        Out += N * size_t(OutChannels);
        Frames -= N;
    }
}

size_t ffmpeg_AudioPlayer::Ready()
{
    // The feed that reaches least far sets the limit, as nothing is known yet beyond its queue.
    // With Position 1000, a feed at 1000 holding 1024 samples reaches 1024 and one at 1200 holding
    // 512 reaches 712, so 712 can be mixed. Ended feeds with empty queues do not limit it.
    size_t Least = std::numeric_limits<size_t>::max();
    bool Any = false;
    for (Feed& F : Feeds) {
        if (F.Waiting[0].empty())
            FillFeed(F);
        if (F.Waiting[0].empty())  // ended
            continue;
        Any = true;
        Least = std::min(Least, size_t(F.At - Position) + F.Waiting[0].size());
    }
    return Any ? Least : 0;
}

void ffmpeg_AudioPlayer::Mix(int16_t* Out, size_t Frames)
{
    // Each side is divided by its number of sources, whether or not they have sound at this
    // moment, so the level of the others does not jump when one falls silent and the mean cannot
    // exceed full scale.
    for (size_t I = 0; I < Frames; ++I) {
        const int64_t Here = Position + int64_t(I);
        for (const std::vector<Source>& Side : Sides) {
            float Sum = 0;
            for (const Source& From : Side) {
                const Feed& F = Feeds[From.Feed];
                const std::deque<float>& W = F.Waiting[From.Slot];
                if (Here >= F.At && Here - F.At < int64_t(W.size()))
                    Sum += W[size_t(Here - F.At)];
            }
            *Out++ = Pcm(Side.empty() ? 0 : Sum / float(Side.size()));
        }
    }
}

void ffmpeg_AudioPlayer::Advance(size_t Frames)
{
    Position += int64_t(Frames);
    for (Feed& F : Feeds) {
        // A feed that starts later loses nothing: with At 1200 and Position now 1100, Gone is 0
        // and At stays. An emptied queue instead moves At up to Position.
        const int64_t Gone = std::clamp<int64_t>(Position - F.At, 0, int64_t(F.Waiting[0].size()));
        for (std::deque<float>& W : F.Waiting)
            W.erase(W.begin(), W.begin() + Gone);
        F.At = F.Waiting[0].empty() ? std::max(F.At, Position) : F.At + Gone;
    }
}

void ffmpeg_AudioPlayer::FillFeed(Feed& F)
{
    // Packets of the other feeds met on the way are decoded into their own queues, so these may
    // grow while F is still waiting. A read error is treated like the end of the file and ends all
    // feeds.
    while (F.Waiting[0].empty() && !F.Ended) {
        const int Result = av_read_frame(Input->Format(), Packet.get());
        if (Result < 0) {
            EndFeeds();
            return;
        }
        DecodePacket(Packet.get());
        av_packet_unref(Packet.get());
    }
}

void ffmpeg_AudioPlayer::EndFeeds()
{
    for (Feed& F : Feeds) {
        // The null packet makes the decoder give up the frames it still holds. They must be
        // received before Ended is set; they can still be read afterwards, as Ended only says that
        // no more will follow.
        if (F.Decoder && !F.Ended && avcodec_send_packet(F.Decoder.get(), nullptr) >= 0)
            Receive(F);
        F.Ended = true;
    }
}

void ffmpeg_AudioPlayer::DecodePacket(const AVPacket* P)
{
    for (Feed& F : Feeds) {
        if (F.Index != P->stream_index || F.Ended)
            continue;
        // A damaged packet is passed over: its time stays silent.
        if (avcodec_send_packet(F.Decoder.get(), P) >= 0)
            Receive(F);
    }
}

void ffmpeg_AudioPlayer::Receive(Feed& F)
{
    while (avcodec_receive_frame(F.Decoder.get(), Decoded.get()) >= 0) {
        Take(F, Decoded.get());
        av_frame_unref(Decoded.get());
    }
}

void ffmpeg_AudioPlayer::Take(Feed& F, const AVFrame* Frame)
{
    // End is the place just after the last waiting sample. A frame without a timestamp follows the
    // previous frame, or goes there when it is the first since the seek.
    const int64_t End = F.At + int64_t(F.Waiting[0].size());
    int64_t Start = F.Next != INT64_MIN ? F.Next : End;
    if (Frame->best_effort_timestamp != AV_NOPTS_VALUE) {
        // Containers round the times (Matroska to the millisecond): within the tolerance the
        // samples run on from the last frame's, exactly.
        const AVRational Base = Input->Format()->streams[F.Index]->time_base;
        const int64_t Stamped = std::llround(
            (double(Frame->best_effort_timestamp) * av_q2d(Base) - TimeZero) * OutRate);
        // At 48000 Hz with Next at 48000, a stamp of 1.001 s is 48048, within 96, so the frame
        // starts at 48000; a stamp of 1.010 s is 48480 and is believed.
        if (F.Next == INT64_MIN || std::abs(Stamped - F.Next) > Tolerance(OutRate))
            Start = Stamped;
    }
    // Counts the whole frame even if all of it is skipped below, so the next frame is still
    // compared with the right place.
    F.Next = Start + Frame->nb_samples;
    int64_t Skip = 0;
    if (F.Waiting[0].empty()) {
        // Nothing waits: the frame is placed at its time, what comes before the next sample
        // read dropped.
        Skip = std::max<int64_t>(0, Position - Start);
        // No zeros are queued for a frame that starts after Position: Mix gives silence until At.
        F.At = std::max(Start, Position);
    } else if (Start > End) {
        const int64_t Gap = std::min(Start - End, LongestGap * OutRate);
        for (std::deque<float>& W : F.Waiting)
            W.insert(W.end(), size_t(Gap), 0.0f);
    } else {
        Skip = End - Start;  // overlaps what waits
    }
    const int Channels = Frame->ch_layout.nb_channels;
    for (size_t K = 0; K < F.Wanted.size(); ++K) {
        std::deque<float>& W = F.Waiting[K];
        // A Skip beyond the frame's length adds nothing. A channel the frame lacks is filled with
        // zeros, since all queues of a feed must keep the same length: the other methods measure
        // only the first.
        for (int64_t I = Skip; I < Frame->nb_samples; ++I)
            W.push_back(F.Wanted[K] < Channels ? SampleOf(Frame, F.Wanted[K], int(I)) : 0.0f);
    }
}
