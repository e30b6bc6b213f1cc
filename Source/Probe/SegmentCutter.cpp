#include "SegmentCutter.h"

#include <algorithm>

namespace {

// Packets and bytes held after a starting point before it is given up (joined to the
// segment): bound memory where starting points are far apart.
constexpr size_t MaxHeld = 2000;
constexpr size_t MaxHeldBytes = size_t(128) << 20;

}  // namespace

void SegmentCutter::Span::Take(const AVPacket* Packet)
{
    ++Packets;
    if (Packet->pts == AV_NOPTS_VALUE) {
        AllPts = false;
        return;
    }
    MinPts = std::min(MinPts, Packet->pts);
    MaxPts = std::max(MaxPts, Packet->pts);
}

void SegmentCutter::Span::Join(const Span& Other)
{
    Packets += Other.Packets;
    AllPts = AllPts && Other.AllPts;
    MinPts = std::min(MinPts, Other.MinPts);
    MaxPts = std::max(MaxPts, Other.MaxPts);
}

SegmentCutter::SegmentCutter(const AVCodecParameters* Parameters, SegmentSink& Sink, size_t Min)
    : Finder(Parameters), Output(Sink), MinPackets(std::max<size_t>(Min, 1))
{
}

void SegmentCutter::Add(PacketPtr Packet, long long Number)
{
    const bool Start = Finder.IsStart(Packet.get()) && Packet->pts != AV_NOPTS_VALUE;
    if (!Started) {
        Started = true;
        Current.First = Number;
        Output.Begin(Number);
    } else if (Start) {
        if (Holding)
            Settle();
        Holding = true;
        Held = Span();
        Held.First = Number;
    }
    if (Holding) {
        Held.Take(Packet.get());
        HeldBytes += size_t(Packet->size);
        HeldPackets.push_back(std::move(Packet));
        if (HeldPackets.size() > MaxHeld || HeldBytes > MaxHeldBytes)
            Merge();
        return;
    }
    Current.Take(Packet.get());
    Output.Append(std::move(Packet));
}

void SegmentCutter::Finish()
{
    if (Holding)
        Settle();
}

// Decides on the held starting point, now that the packets up to the next one are known.
void SegmentCutter::Settle()
{
    const int64_t Start = HeldPackets.front()->pts;
    const size_t Leading = LeadingPictures();
    int64_t LeastAfter = INT64_MAX;  // the lowest pts after the leading pictures
    for (size_t I = 1 + Leading; I < HeldPackets.size(); ++I)
        LeastAfter = std::min(LeastAfter, HeldPackets[I]->pts);
    const bool Clean =
        Held.AllPts && LeastAfter >= Start && Current.AllPts && Current.MaxPts < Start;
    if (!Clean || Current.Packets < MinPackets) {
        Merge();
        return;
    }
    Current = Span();
    Current.First = Held.First;
    if (Leading > 0)
        Output.Leading(Leading);
    Output.Begin(Held.First);
    Merge();
}

// The held packets right after the starting point that are leading pictures: B-pictures that
// show before it and after every packet of the current segment. 0 where the codec has none.
size_t SegmentCutter::LeadingPictures() const
{
    if (!Finder.MayLead() || !Held.AllPts)
        return 0;
    const int64_t Start = HeldPackets.front()->pts;
    size_t Count = 0;
    while (1 + Count < HeldPackets.size()) {
        const AVPacket* Packet = HeldPackets[1 + Count].get();
        if (Packet->pts >= Start || Packet->pts <= Current.MaxPts ||
            !BoundaryFinder::HoldsBPicture(Packet))
            break;
        ++Count;
    }
    return Count;
}

// Sends the held packets on as part of the current segment. Every packet before a starting
// point shows before it (BoundaryFinder), and the held one has a pts: a packet without one
// before it keeps no later starting point from being judged.
void SegmentCutter::Merge()
{
    const bool AllPtsSinceStart = Held.AllPts;
    Current.Join(Held);
    Current.AllPts = AllPtsSinceStart;
    for (PacketPtr& Packet : HeldPackets)
        Output.Append(std::move(Packet));
    HeldPackets.clear();
    HeldBytes = 0;
    Held = Span();
    Holding = false;
}
