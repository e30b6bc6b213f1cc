#include "StatsRun.h"

#include "FrameRecord.h"
#include "MediaInput.h"
#include "PictureConverter.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Job {
    long long Index = 0;
    FramePtr Current;
    FramePtr Previous;  // null for the first frame or after a change of picture geometry
    FrameDescription Description;
    std::string Record;
    bool Done = false;
};

// Frames move from the decoding thread to the measuring threads through Pending; finished
// records wait in Window until every earlier one is written. All members are guarded by Lock.
class Pipeline {
public:
    Pipeline(std::FILE* Out, int Workers) : Output(Out), Capacity(size_t(Workers) * 4)
    {
        for (int I = 0; I < Workers; ++I)
            Threads.emplace_back([this] { Work(); });
    }

    ~Pipeline() { Finish(); }

    // Blocks while too many frames are in flight, so memory stays bounded.
    void Submit(std::unique_ptr<Job> J)
    {
        std::unique_lock<std::mutex> Guard(Lock);
        Room.wait(Guard, [this] { return Window.size() < Capacity; });
        Window.push_back(J.get());
        Pending.push_back(std::move(J));
        Ready.notify_one();
    }

    void Finish()
    {
        {
            std::lock_guard<std::mutex> Guard(Lock);
            if (Closing)
                return;
            Closing = true;
        }
        Ready.notify_all();
        for (std::thread& T : Threads)
            T.join();
        std::fflush(Output);
    }

    long long Written() const { return WrittenCount; }

private:
    void Work()
    {
        PictureConverter CurrentConverter, PreviousConverter;
        MeasureContext Context;
        while (true) {
            std::unique_ptr<Job> J;
            {
                std::unique_lock<std::mutex> Guard(Lock);
                Ready.wait(Guard, [this] { return Closing || !Pending.empty(); });
                if (Pending.empty())
                    return;
                J = std::move(Pending.front());
                Pending.pop_front();
            }
            Measure(*J, CurrentConverter, PreviousConverter, Context);
            Job* Raw = J.release();  // owned by Window from here
            std::lock_guard<std::mutex> Guard(Lock);
            Raw->Done = true;
            WriteFinished();
        }
    }

    static void Measure(Job& J, PictureConverter& CurrentConverter,
                        PictureConverter& PreviousConverter, MeasureContext& Context)
    {
        PlanarPicture Current, Previous;
        FrameStats Stats;
        if (CurrentConverter.Convert(J.Current.get(), Current)) {
            const bool HasPrevious =
                J.Previous && PreviousConverter.Convert(J.Previous.get(), Previous);
            Stats = Context.Measure(Current, HasPrevious ? &Previous : nullptr);
        }
        J.Current.reset();
        J.Previous.reset();
        AppendFrameRecord(J.Description, Stats, J.Record);
    }

    // Writes the finished records at the head of Window, in order. Called under Lock.
    void WriteFinished()
    {
        int Unflushed = 0;
        bool Wrote = false;
        while (!Window.empty() && Window.front()->Done) {
            std::unique_ptr<Job> J(Window.front());
            Window.pop_front();
            std::fwrite(J->Record.data(), 1, J->Record.size(), Output);
            ++WrittenCount;
            Wrote = true;
            if (++Unflushed == 10) {
                std::fflush(Output);
                Unflushed = 0;
            }
        }
        if (Wrote) {
            if (Unflushed)
                std::fflush(Output);
            Room.notify_all();
        }
    }

    std::FILE* Output;
    const size_t Capacity;
    std::mutex Lock;
    std::condition_variable Ready, Room;
    std::deque<std::unique_ptr<Job>> Pending;
    std::deque<Job*> Window;  // submitted jobs in frame order, not yet written
    bool Closing = false;
    long long WrittenCount = 0;
    std::vector<std::thread> Threads;
};

bool SameGeometry(const AVFrame* A, const AVFrame* B)
{
    return A->width == B->width && A->height == B->height && A->format == B->format;
}

// Fills what the record says of the frame. Start is the timestamp that counts as time 0.
FrameDescription Describe(const AVFrame* F, const AVStream* Stream, int64_t Start)
{
    FrameDescription D;
    const double TimeBase = av_q2d(Stream->time_base);
    D.StreamIndex = Stream->index;
    D.KeyFrame = F->key_frame;
    if (F->pts != AV_NOPTS_VALUE)
        D.Pts = F->pts;
    if (F->pkt_dts != AV_NOPTS_VALUE) {
        D.PktDts = F->pkt_dts;
        D.DtsTime = (F->pkt_dts - Start) * TimeBase;
        D.DtsTimeKnown = true;
    }
    if (F->best_effort_timestamp != AV_NOPTS_VALUE) {
        D.BestEffort = F->best_effort_timestamp;
        D.PtsTime = (F->best_effort_timestamp - Start) * TimeBase;
        D.PtsTimeKnown = true;
    }
    D.Duration = F->pkt_duration;
    D.DurationTime = F->pkt_duration * TimeBase;
    D.PktPos = F->pkt_pos;
    D.PktSize = F->pkt_size;
    D.Width = F->width;
    D.Height = F->height;
    D.PixelFormat = av_get_pix_fmt_name(AVPixelFormat(F->format));
    D.SarNum = F->sample_aspect_ratio.num;
    D.SarDen = F->sample_aspect_ratio.den;
    D.PictType = av_get_picture_type_char(F->pict_type);
    D.Interlaced = F->interlaced_frame;
    D.TopFieldFirst = F->top_field_first;
    D.RepeatPict = F->repeat_pict;
    return D;
}

int WorkerCount(int Requested)
{
    if (Requested > 0)
        return Requested;
    const int Cores = int(std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp(Cores / 2, 1, 8);
}

// Hands each decoded frame to the pipeline with the frame before it.
class FrameFeeder {
public:
    FrameFeeder(Pipeline& P, const AVStream* S) : Sink(P), Stream(S) {}

    void Feed(FramePtr Frame)
    {
        if (Start == AV_NOPTS_VALUE)
            Start = Stream->start_time != AV_NOPTS_VALUE ? Stream->start_time
                                                         : Frame->best_effort_timestamp;
        if (Start == AV_NOPTS_VALUE)
            Start = 0;
        auto J = std::make_unique<Job>();
        J->Index = Count++;
        J->Description = Describe(Frame.get(), Stream, Start);
        if (!J->Description.PtsTimeKnown && Stream->avg_frame_rate.num > 0) {
            // No timestamp: the frame's place at the stream's average rate.
            J->Description.PtsTime = J->Index / av_q2d(Stream->avg_frame_rate);
            J->Description.PtsTimeKnown = true;
        }
        if (Last && SameGeometry(Last.get(), Frame.get()))
            J->Previous.reset(av_frame_clone(Last.get()));
        Last.reset(av_frame_clone(Frame.get()));
        J->Current = std::move(Frame);
        Sink.Submit(std::move(J));
    }

private:
    Pipeline& Sink;
    const AVStream* Stream;
    FramePtr Last;
    int64_t Start = AV_NOPTS_VALUE;
    long long Count = 0;
};

// Receives every picture the decoder has ready; returns how many.
int ReceiveAll(AVCodecContext* Decoder, FrameFeeder& Feeder)
{
    int Received = 0;
    while (true) {
        FramePtr Frame(av_frame_alloc());
        if (!Frame)
            return Received;
        if (avcodec_receive_frame(Decoder, Frame.get()) < 0)
            return Received;  // EAGAIN, EOF, or a decoding error of this picture
        Feeder.Feed(std::move(Frame));
        ++Received;
    }
}

}  // namespace

StatsRunResult RunStats(MediaInput& Input, std::FILE* Out, int Threads)
{
    StatsRunResult Result;
    AVFormatContext* Format = Input.Format();
    AVCodecContext* Decoder = Input.Decoder();
    for (unsigned I = 0; I < Format->nb_streams; ++I)
        if (int(I) != Input.VideoIndex())
            Format->streams[I]->discard = AVDISCARD_ALL;

    Pipeline Measuring(Out, WorkerCount(Threads));
    FrameFeeder Feeder(Measuring, Input.VideoStream());
    PacketPtr Packet(av_packet_alloc());
    if (!Packet)
        return Result;
    while (true) {
        const int Read = av_read_frame(Format, Packet.get());
        if (Read == AVERROR(EAGAIN))
            continue;
        if (Read < 0) {
            Result.ReadError = Read != AVERROR_EOF;
            break;
        }
        if (Packet->stream_index == Input.VideoIndex()) {
            // A damaged packet is skipped; decoding goes on with the next one.
            while (avcodec_send_packet(Decoder, Packet.get()) == AVERROR(EAGAIN))
                if (ReceiveAll(Decoder, Feeder) == 0)
                    break;
            ReceiveAll(Decoder, Feeder);
        }
        av_packet_unref(Packet.get());
    }
    avcodec_send_packet(Decoder, nullptr);  // drain the pictures the decoder still holds
    ReceiveAll(Decoder, Feeder);
    Measuring.Finish();
    Result.FramesWritten = Measuring.Written();
    return Result;
}
