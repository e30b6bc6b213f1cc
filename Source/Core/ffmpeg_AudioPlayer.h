// The sound of a video file decoded for listening: the channels that can be heard, and the
// chosen ones decoded from a time on, down-mixed to mono (one channel) or stereo (more), as
// 16-bit samples at their stream's rate.
//
// Channels are numbered 1, 2, ... across the audio streams in file order, as the sound's plots
// and values number them (A1, A2, ...). The samples are placed by their own timestamps on the
// records' time line (seconds from the video stream's time 0): a gap in the sound, and the
// time before it starts or after it ends, read as silence, so that the sound read stays in
// step with the pictures whatever its timestamps do. Channels of streams at another rate than
// the first chosen channel's are not mixed with it (the choices never combine them).
//
// The file is opened through MediaInput, its audio streams kept. Owned by one user; not
// thread-safe (the window reads it on the GUI thread, where its audio output pulls).
#pragma once

#include "FFmpegPtr.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class MediaInput;

// A set of channels heard together.
struct SoundChoice {
    std::string Name;           // "A1", "A1+A2", "All"
    std::vector<int> Channels;  // channel numbers, from 1
};

class ffmpeg_AudioPlayer {
public:
    ffmpeg_AudioPlayer();
    ~ffmpeg_AudioPlayer();
    ffmpeg_AudioPlayer(const ffmpeg_AudioPlayer&) = delete;
    ffmpeg_AudioPlayer& operator=(const ffmpeg_AudioPlayer&) = delete;

    // Opens the file Name (its bytes as the file system holds them); false, with a message in
    // Error, when it cannot be. A file without sound opens with no choice.
    bool Open(const std::string& Name);

    // Each channel alone, each pair of neighbours (1+2, 3+4, ...) at one rate, and all the
    // channels at the first one's rate when there are more than two; empty without sound.
    const std::vector<SoundChoice>& Choices() const { return Listed; }
    // The choice heard at first: the first pair, else the first channel.
    size_t DefaultChoice() const;

    // Decodes Choices()[Choice] from Seconds on the records' time line; false, with a message
    // in Error, when no channel of it can be decoded. Start again to seek or change the choice.
    bool Start(size_t Choice, double Seconds);

    int Rate() const { return OutRate; }                // Hz, of what Read gives
    int OutputChannels() const { return OutChannels; }  // 1 or 2

    // Fills Out with Frames sample frames of interleaved PCM (OutputChannels samples each),
    // silence where the sound has none, past its end too.
    void Read(int16_t* Out, size_t Frames);

    const std::string& Error() const { return ErrorText; }

private:
    // One audio stream of the file.
    struct Stream {
        int Index;         // among the file's streams
        int Rate;          // Hz
        int Channels;      // in the stream
        int FirstChannel;  // number of its first channel, from 1
    };
    // A stream decoded for the choice: its samples of the chosen channels waiting to be read.
    struct Feed {
        int Index = -1;  // among the file's streams
        CodecContextPtr Decoder;
        std::vector<int> Wanted;                 // its chosen channels, in the stream from 0
        std::vector<std::deque<float>> Waiting;  // per wanted channel, as many in each
        // Place on the time line of the first waiting sample, in samples; never before the
        // next one read: the time between holds no sound of this stream (silence).
        int64_t At = 0;
        // Where the last frame decoded ends on the time line, in samples; INT64_MIN before the
        // first since the seek. A frame whose time is this close follows on from it exactly.
        int64_t Next = INT64_MIN;
        bool Ended = false;  // no sample will come beyond those waiting
    };
    // Where an output channel takes its samples from.
    struct Source {
        size_t Feed, Slot;  // Feeds[Feed].Waiting[Slot]
    };

    void ListChoices();
    bool OpenFeeds(const SoundChoice& Choice);
    bool Seek(double Seconds);
    // Decodes packets until F has a sample waiting or has ended.
    void FillFeed(Feed& F);
    void DecodePacket(const AVPacket* Packet);
    void EndFeeds();
    void Receive(Feed& F);
    void Take(Feed& F, const AVFrame* Frame);
    // Samples from Position on that every feed can give now; 0 when all have ended and have
    // nothing waiting.
    size_t Ready();
    void Mix(int16_t* Out, size_t Frames);
    void Advance(size_t Frames);

    std::unique_ptr<MediaInput> Input;
    std::vector<Stream> Streams;
    std::vector<SoundChoice> Listed;
    std::vector<Feed> Feeds;
    std::vector<std::vector<Source>> Sides;  // per output channel
    PacketPtr Packet;
    FramePtr Decoded;
    double TimeZero = 0;   // the video stream's time 0, seconds on the container's clock
    int64_t Position = 0;  // the next sample read, on the time line in samples
    int OutRate = 0;
    int OutChannels = 0;
    std::string ErrorText;
};
