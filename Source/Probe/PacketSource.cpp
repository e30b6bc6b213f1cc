/*
 * Demuxes one container and sorts its packets by stream as they are read. The constructor discards
 * the streams other than the video one, SendAudioTo turns back on those the sound stage takes, and
 * Next returns video packets to the caller while it moves audio packets into the stage on the way.
 * The two free functions wrap a decoder's receive and send calls and reduce its error codes to the
 * few outcomes a caller acts on.
 */
#include "PacketSource.h"

#include "AudioStage.h"
#include "FrameMeasurer.h"

#include "MediaInput.h"

PacketSource::PacketSource(MediaInput& Input)
    : Format(Input.Format()), VideoIndex(Input.VideoIndex())
{
    for (unsigned I = 0; I < Format->nb_streams; ++I)
        if (int(I) != VideoIndex)
            Format->streams[I]->discard = AVDISCARD_ALL;
}

// Takes effect for packets read from now on: the demuxer drops those of a discarded stream, so
// sound that lies before the current read position is not delivered afterwards.
void PacketSource::SendAudioTo(AudioStage* Audio)
{
    Sound = Audio;
    for (unsigned I = 0; I < Format->nb_streams; ++I)
        if (int(I) != VideoIndex)
            Format->streams[I]->discard =
                Audio && Audio->Takes(int(I)) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

PacketPtr PacketSource::Next()
{
    // Given-back packets come first, even after Ended is set, and are not marked again:
    // MarkPicture saw them when they were read.
    if (!Returned.empty()) {
        PacketPtr Packet = std::move(Returned.front());
        Returned.pop_front();
        return Packet;
    }
    while (!Ended) {
        PacketPtr Packet(av_packet_alloc());
        // A failed allocation takes the same error code as a read that lacks memory, so one branch
        // below handles both.
        const int Read = Packet ? av_read_frame(Format, Packet.get()) : AVERROR(ENOMEM);
        if (Read == AVERROR(EAGAIN))
            continue;
        if (Read < 0) {
            // A plain end of file sets neither flag. Ended is never cleared, so the loop is not
            // entered again and EndInput is called once.
            NoMemory = Read == AVERROR(ENOMEM);
            Failed = Read != AVERROR_EOF && !NoMemory;
            Ended = true;
            if (Sound)
                Sound->EndInput();
            break;
        }
        if (Packet->stream_index == VideoIndex) {
            MarkPicture(*Packet);
            return Packet;
        }
        if (Sound && Sound->Takes(Packet->stream_index))
            Sound->Add(std::move(Packet));
    }
    return nullptr;
}

void PacketSource::MarkPicture(const AVPacket& Packet)
{
    // The dts is preferred because it follows file order, while the pts jumps back and forth where
    // pictures are reordered.
    const int64_t Time = Packet.dts != AV_NOPTS_VALUE ? Packet.dts : Packet.pts;
    if (!Sound || Time == AV_NOPTS_VALUE)
        return;
    const double Seconds = double(Time) * av_q2d(Format->streams[VideoIndex]->time_base);
    // After a mark at 2.0 s, a packet at 2.96 s makes none and one at 3.0 s does. The huge
    // negative start value lets the first packet with a time through.
    if (Seconds < MarkedTo + 1)
        return;
    MarkedTo = Seconds;
    Sound->ReadTo(Seconds);
}

void PacketSource::GiveBack(std::deque<PacketPtr> Packets)
{
    // Pushing to the front from the last packet backwards keeps the order: B, C given back before
    // a waiting D come out as B, C, D.
    for (auto It = Packets.rbegin(); It != Packets.rend(); ++It)
        Returned.push_front(std::move(*It));
}

Received ReceiveFrame(AVCodecContext* Decoder, AVFrame* Frame, bool ErrorsMeanMemory)
{
    // Errors in a row beyond this are taken as the decoder's end.
    constexpr int MaxErrors = 64;
    for (int Errors = 0; Errors < MaxErrors; ++Errors) {
        const int Result = avcodec_receive_frame(Decoder, Frame);
        if (Result >= 0) {
            NumberFrame(Frame);
            return Received::Frame;
        }
        // EAGAIN asks for more packets and EOF follows a finished drain; the caller has to know
        // from what it sent which of the two applies.
        if (Result == AVERROR(EAGAIN) || Result == AVERROR_EOF)
            return Received::None;
        if (Result == AVERROR(ENOMEM) || ErrorsMeanMemory)
            return Received::OutOfMemory;
    }
    return Received::None;
}

bool SendPacket(AVCodecContext* Decoder, const AVPacket* Packet, bool& OutOfMemory,
                bool ErrorsMeanMemory)
{
    // On EAGAIN the decoder has not taken the packet, so the caller must receive frames and then
    // send the same packet again.
    const int Result = avcodec_send_packet(Decoder, Packet);
    if (Result == AVERROR(EAGAIN))
        return false;
    // The flag is only ever switched on here, so a shortage noted for an earlier packet survives
    // later successes.
    OutOfMemory = OutOfMemory || Result == AVERROR(ENOMEM) ||
                  (ErrorsMeanMemory && Result < 0 && Result != AVERROR_EOF);
    return true;
}
