// The packets of a file's video stream in file order, read once. Packets taken for a look
// ahead can be given back; they come out again before the file is read further. With a sound
// stage (AudioStage.h), the packets of its audio streams go to it as they are read, in file
// order, and the stage is told how far the picture is read (a mark a second) and when reading
// ends.
//
// Threads: one thread uses the object.
#pragma once

#include "FFmpegPtr.h"

#include <deque>

class AudioStage;
class MediaInput;

class PacketSource {
public:
    // Makes the container skip the other streams.
    explicit PacketSource(MediaInput& Input);

    // Reads the streams Audio takes too and hands their packets to it (null: none).
    void SendAudioTo(AudioStage* Audio);

    // The next video packet, or null at the end of the stream, after a read error or when no
    // memory is left for it.
    PacketPtr Next();

    // Packets to give out again, in order, before the next ones of the file.
    void GiveBack(std::deque<PacketPtr> Packets);

    // True when reading ended with an error rather than at the end of the file.
    bool ReadError() const { return Failed; }
    // True when reading ended for want of memory.
    bool OutOfMemory() const { return NoMemory; }

private:
    // Marks for Sound how far the picture is read, once a second of it.
    void MarkPicture(const AVPacket& Packet);

    AVFormatContext* Format;
    int VideoIndex;
    AudioStage* Sound = nullptr;
    double MarkedTo = -1e300;  // the last time of the picture marked for Sound
    std::deque<PacketPtr> Returned;
    bool Ended = false, Failed = false, NoMemory = false;
};

// The decoder's next picture into Frame: Frame; None when it has none ready (EAGAIN), has given
// its last (EOF), or fails for good; OutOfMemory when it lacks memory for a picture (ENOMEM, a
// failed picture buffer), which ends the run rather than pass frames over. A picture that
// fails to decode otherwise is passed over: the pictures after it are still given (a
// frame-threaded decoder reports one picture's error among the pictures it holds, also while
// draining). With ErrorsMeanMemory (a run whose address space is known to be short even for
// one thread), every error is taken as memory lacking: some decoders (H.264) report a failed
// picture buffer as damage.
enum class Received { Frame, None, OutOfMemory };
Received ReceiveFrame(AVCodecContext* Decoder, AVFrame* Frame, bool ErrorsMeanMemory = false);

// Sends Packet (null: the end) to the decoder; false when the decoder wants its pictures taken
// first (EAGAIN). A packet the decoder lacks memory for sets OutOfMemory (any error, with
// ErrorsMeanMemory, as ReceiveFrame); any other error passes the packet over.
bool SendPacket(AVCodecContext* Decoder, const AVPacket* Packet, bool& OutOfMemory,
                bool ErrorsMeanMemory = false);
