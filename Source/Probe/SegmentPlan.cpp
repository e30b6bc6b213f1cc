#include "SegmentPlan.h"

#include "StreamTiming.h"

#include "CpuAllowance.h"
#include "MediaInput.h"
#include "MemoryAllowance.h"
#include "PacketSource.h"
#include "SegmentCutter.h"

#include <algorithm>
#include <deque>

namespace {

// Fewer cores decode sequentially.
constexpr int MinCores = 2;
// The automatic choice reads ahead this far looking for two cuts.
constexpr size_t LookAheadPackets = 1500;
constexpr size_t LookAheadBytes = size_t(256) << 20;
// Shortest segment when the caller does not choose: keeps streams whose starting points come
// close together from being cut too often, each cut costing a drained decoder.
constexpr size_t DefaultMinPackets = 30;
// For intra-only streams, where a cut costs nothing but a frame measured once its segment's
// turn comes: short segments spread the frames over many decoders of one thread.
constexpr size_t IntraMinPackets = 4;
// Segments per decoder of one thread a stream is cut into at least.
constexpr int64_t RoundsPerDecoder = 16;
// The look-ahead judges a stream intra-only on this many packets, or on fewer large ones
// (down to IntraSampleLeast), since it is read before any decoding starts. A misjudged
// stream only gets another plan: it is still cut at its starting points alone.
constexpr size_t IntraSample = 60;
constexpr size_t IntraSampleBytes = size_t(24) << 20;
constexpr size_t IntraSampleLeast = 8;
constexpr int MaxPerCoreDecoders = 16;  // decoders of one thread
// Pictures from this size up are large: each decoder side by side holds a few of them.
constexpr int64_t LargePicture = int64_t(3) << 20;
// Segments read and not yet written, per decoder.
constexpr int SegmentsPerWorker = 3;

// Counts the segments a cutter makes and drops the packets.
class SegmentCounter : public SegmentSink {
public:
    void Begin(long long) override { ++Count; }
    void Append(PacketPtr) override {}
    long long Count = 0;
};

// What the stream's start shows.
struct StreamStart {
    bool Worth = false;        // two cuts (or one in a short stream)
    bool EveryPacket = false;  // every packet read is a starting point: intra-only pictures
    size_t MinPackets = 0;     // the shortest segment chosen
    size_t PacketBytes = 0;    // the average packet read
};

// Reads the stream's start, enough to judge both, and gives the packets read back. Two
// cutters count the segments the two shortest lengths would make.
StreamStart LookAhead(const AVStream* Stream, PacketSource& Packets, int MinSegmentPackets)
{
    const size_t Given = size_t(std::max(MinSegmentPackets, 0));
    SegmentCounter IntraCount, OtherCount;
    SegmentCutter Intra(Stream->codecpar, IntraCount, Given ? Given : IntraMinPackets);
    SegmentCutter Other(Stream->codecpar, OtherCount, Given ? Given : DefaultMinPackets);
    BoundaryFinder Finder(Stream->codecpar);
    std::deque<PacketPtr> Read;
    size_t Bytes = 0, Starts = 0;
    bool AtEnd = false;
    const auto Counted = [&] {
        return (Starts == Read.size() ? IntraCount : OtherCount).Count >= 3 &&
               (Read.size() >= IntraSample ||
                (Read.size() >= IntraSampleLeast && Bytes >= IntraSampleBytes));
    };
    while (!Counted() && Read.size() < LookAheadPackets && Bytes < LookAheadBytes) {
        PacketPtr Packet = Packets.Next();
        if (!Packet) {
            AtEnd = true;
            break;
        }
        PacketPtr A(av_packet_clone(Packet.get())), B(av_packet_clone(Packet.get()));
        if (!A || !B)
            break;
        Starts += Finder.IsStart(Packet.get()) && Packet->pts != AV_NOPTS_VALUE;
        Bytes += size_t(Packet->size);
        Intra.Add(std::move(A), (long long)Read.size());
        Other.Add(std::move(B), (long long)Read.size());
        Read.push_back(std::move(Packet));
    }
    if (AtEnd) {
        Intra.Finish();
        Other.Finish();
    }
    StreamStart Start;
    Start.EveryPacket = !Read.empty() && Starts == Read.size();
    const long long Count = (Start.EveryPacket ? IntraCount : OtherCount).Count;
    Start.MinPackets = Given ? Given : Start.EveryPacket ? IntraMinPackets : DefaultMinPackets;
    Start.PacketBytes = Read.empty() ? 0 : Bytes / Read.size();
    Packets.GiveBack(std::move(Read));
    Start.Worth = Count >= 3 || (AtEnd && Count >= 2);
    return Start;
}

// The shortest segment for a stream decoded by Workers decoders of one thread: Most, or fewer
// when the frames the stream declares would make under RoundsPerDecoder segments per decoder.
// The frames are those the stream declares (StreamTiming.h).
size_t PerCoreSegmentPackets(const AVFormatContext* Format, const AVStream* Stream, int Workers,
                             size_t Most)
{
    const int64_t Frames = DeclaredFrames(*Format, *Stream);
    if (Frames <= 0)
        return Most;
    const int64_t PerSegment = Frames / (int64_t(std::max(Workers, 1)) * RoundsPerDecoder);
    return size_t(std::clamp<int64_t>(PerSegment, 1, int64_t(Most)));
}

// True when every picture of the stream is cut in slices that the decoder threads, and the
// pictures are large.
bool LargeSlicedPictures(const AVCodecParameters* Parameters)
{
    const AVCodecID Id = Parameters->codec_id;
    return (Id == AV_CODEC_ID_PRORES || Id == AV_CODEC_ID_DNXHD) &&
           PictureBytes(Parameters) >= LargePicture;
}

// The decoders and their threads: a decoder of one thread per core (PerCore), else a decoder
// per four cores with the cores shared out among them; few threads per decoder waste less on
// frame threading, and fewer segments in flight need less memory. The caller's choices win.
void ChooseThreads(const StatsRunOptions& Options, bool PerCore, SegmentPlan& Plan)
{
    const int Cores = Plan.Cores;
    const int Automatic =
        PerCore ? std::clamp(Cores, 2, MaxPerCoreDecoders) : std::clamp((Cores + 3) / 4, 2, 8);
    Plan.Workers = Options.Workers > 0 ? Options.Workers : Automatic;
    const int Shared = PerCore && Options.Workers <= 0
                           ? 1
                           : std::max(2, (Cores + Plan.Workers - 1) / Plan.Workers);
    Plan.DecoderThreads = Options.DecoderThreads > 0 ? Options.DecoderThreads : Shared;
    // Measuring threads wait while the decoders are the bound: as many as the cores, so that
    // cheap decoding (raw, DV) leaves every core to the measuring.
    Plan.Measurers = Options.Threads > 0 ? Options.Threads : Cores;
}

}  // namespace

// Segments side by side hold more than the threads of one decoder: the packets read ahead and
// waiting (up to 512 MB), and per core a decoder with its references and a few pictures
// queued for its measuring thread.
bool SegmentsFit(const MediaInput& Input, int Cores, int Shares)
{
    const int64_t Budget = AddressSpaceBudget(Shares);
    const int64_t Picture = PictureBytes(Input.VideoStream()->codecpar);
    const int64_t PerCore = 16 * Picture + 2 * ThreadStackBytes();
    return Budget == 0 || Budget >= (int64_t(512) << 20) + Cores * PerCore;
}

bool PlanSegments(MediaInput& Input, PacketSource& Packets, const StatsRunOptions& Options,
                  SegmentPlan& Plan)
{
    const AVStream* Stream = Input.VideoStream();
    Plan.Cores = Options.Cores > 0 ? Options.Cores : UsableCores();
    const bool Automatic = Options.How == StatsRunOptions::Way::Automatic;
    if (Automatic && (Plan.Cores < MinCores || !BoundaryFinder(Stream->codecpar).Cuttable()))
        return false;
    const StreamStart Start = LookAhead(Stream, Packets, Options.MinSegmentPackets);
    if (Automatic && !Start.Worth)
        return false;

    const AVCodec* Codec = avcodec_find_decoder(Stream->codecpar->codec_id);
    const bool FrameThreads = Codec && (Codec->capabilities & AV_CODEC_CAP_FRAME_THREADS);
    Plan.SlicesOnly = Start.EveryPacket && LargeSlicedPictures(Stream->codecpar);
    const bool PerCore = (Start.EveryPacket || !FrameThreads) && !Plan.SlicesOnly;
    ChooseThreads(Options, PerCore, Plan);
    Plan.MinPackets =
        PerCore && Options.MinSegmentPackets <= 0 && Plan.DecoderThreads == 1
            ? PerCoreSegmentPackets(Input.Format(), Stream, Plan.Workers, Start.MinPackets)
            : Start.MinPackets;
    Plan.PacketBytes = Start.PacketBytes;
    return true;
}

size_t SegmentsInFlight(const SegmentPlan& Plan)
{
    return size_t(Plan.Workers) * SegmentsPerWorker;
}

size_t WaitingBytes(const SegmentPlan& Plan)
{
    const size_t Least = size_t(64) << 20, Most = size_t(256) << 20;
    const double Wanted =
        2.0 * std::max(Plan.Workers, 1) * double(Plan.MinPackets) * double(Plan.PacketBytes);
    return Wanted >= double(Most) ? Most : std::max(Least, size_t(Wanted));
}

std::string DescribePlan(const SegmentPlan& Plan)
{
    return "cores " + std::to_string(Plan.Cores) + ", segmented, " + std::to_string(Plan.Workers) +
           " decoders of " + std::to_string(Plan.DecoderThreads) +
           (Plan.SlicesOnly ? " slice threads, " : " threads, ") + std::to_string(Plan.Measurers) +
           " measuring threads, segments of " + std::to_string(Plan.MinPackets) +
           " packets or more";
}
