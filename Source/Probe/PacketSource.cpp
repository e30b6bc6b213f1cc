/*
 * Hands out packets from the queue of returned ones first and then from the demuxer, and draws
 * pictures from a decoder. Once reading has ended it stays ended, though packets given back still
 * come out.
 */
#include "PacketSource.h"

#include "MediaInput.h"

PacketSource::PacketSource(MediaInput& Input)
    : Format(Input.Format()), VideoIndex(Input.VideoIndex())
{
    for (unsigned I = 0; I < Format->nb_streams; ++I)
        if (int(I) != VideoIndex)
            Format->streams[I]->discard = AVDISCARD_ALL;
}

PacketPtr PacketSource::Next()
{
    if (!Returned.empty()) {
        PacketPtr Packet = std::move(Returned.front());
        Returned.pop_front();
        return Packet;
    }
    while (!Ended) {
        PacketPtr Packet(av_packet_alloc());
        if (!Packet) {
            Ended = true;
            break;
        }
        const int Read = av_read_frame(Format, Packet.get());
        if (Read == AVERROR(EAGAIN))
            continue;
        if (Read < 0) {
            Failed = Read != AVERROR_EOF;
            Ended = true;
            break;
        }
        // Discarding is only a request to the demuxer, so packets of other streams are still
        // filtered here and freed as the loop goes on.
        if (Packet->stream_index == VideoIndex)
            return Packet;
    }
    return nullptr;
}

void PacketSource::GiveBack(std::deque<PacketPtr> Packets)
{
    // Going backwards keeps the order: giving back packets 5 and 6 while 7 waits yields 5, 6, 7.
    for (auto It = Packets.rbegin(); It != Packets.rend(); ++It)
        Returned.push_front(std::move(*It));
}

bool ReceiveFrame(AVCodecContext* Decoder, AVFrame* Frame)
{
    // Errors in a row beyond this are taken as the decoder's end.
    constexpr int MaxErrors = 64;
    for (int Errors = 0; Errors < MaxErrors; ++Errors) {
        const int Result = avcodec_receive_frame(Decoder, Frame);
        if (Result >= 0)
            return true;
        if (Result == AVERROR(EAGAIN) || Result == AVERROR_EOF || Result == AVERROR(ENOMEM))
            return false;
    }
    return false;
}
