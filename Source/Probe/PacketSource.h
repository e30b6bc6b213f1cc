// The packets of a file's video stream in file order, read once. Packets taken for a look
// ahead can be given back; they come out again before the file is read further.
//
// Threads: one thread uses the object.
#pragma once

#include "FFmpegPtr.h"

#include <deque>

class MediaInput;

class PacketSource {
public:
    // Makes the container skip the other streams.
    explicit PacketSource(MediaInput& Input);

    // The next video packet, or null at the end of the stream or after a read error.
    PacketPtr Next();

    // Packets to give out again, in order, before the next ones of the file.
    void GiveBack(std::deque<PacketPtr> Packets);

    // True when reading ended with an error rather than at the end of the file.
    bool ReadError() const { return Failed; }

private:
    AVFormatContext* Format;
    int VideoIndex;
    std::deque<PacketPtr> Returned;
    bool Ended = false, Failed = false;
};

// The decoder's next picture into Frame; false when it has none ready (EAGAIN), has given its
// last (EOF), or fails for good. A picture that fails to decode is passed over: the pictures
// after it are still given (a frame-threaded decoder reports one picture's error among the
// pictures it holds, also while draining).
bool ReceiveFrame(AVCodecContext* Decoder, AVFrame* Frame);
