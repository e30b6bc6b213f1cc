// One audio stream of a run: its decoder, its decoded samples placed on the time line by their
// own timestamps, and its meter, fed one video frame's interval at a time.
//
// Samples are placed where their timestamps say, in seconds of the file's time (the stream's
// time base): a frame that starts within 2 ms of where the one before ended follows it
// without a break (timestamps rounded by the container); one that starts later leaves a gap,
// whose intervals hold no sample and are not measured; the part of one that starts earlier is
// dropped. A packet that cannot be decoded, or whose samples have another count of channels
// than the stream declares, leaves its samples out (a gap, never silence) and is counted, as is
// one whose samples come after the time they belong to was taken as holding none (Passed). At a
// change of sample rate the meter's loudness starts again from silence (ChangeRate), its
// totals go on: the summary covers the whole stream.
//
// Threads: one thread uses the object.
#pragma once

#include "AudioMeasures.h"
#include "AudioStats.h"
#include "FFmpegPtr.h"

#include <deque>
#include <memory>
#include <vector>

class AudioTrack {
public:
    // Opens Stream's decoder; when there is none or it fails, Summary's Error says why and
    // nothing of the stream is measured.
    explicit AudioTrack(const AVStream* Stream);

    const AudioStreamInfo& Info() const { return Description; }

    // Decodes Packet (null: the stream's end) and places its samples.
    void Decode(const AVPacket* Packet);
    // No sample before Seconds (the file's time) will be placed from now on: one that comes
    // is dropped.
    void Passed(double Seconds);
    // No packet follows: whatever was not decoded by now never will be.
    void End();
    // Lets the samples placed go unmeasured: no interval follows.
    void DropPlaced() { Chunks.clear(); }
    // Whether every sample before Seconds (the file's time) that will ever be placed is.
    bool Covers(double Seconds) const;

    // Feeds the meter the samples of [Begin, End) (the file's time), letting those before
    // Begin go unmeasured; the meter, for its FrameSamples and EndFrame, or null when no sample
    // was ever placed.
    AudioMeter* Feed(double Begin, double End);

    // The totals, the times on the records' time line whose time 0 is TimeZero (seconds of
    // the file's time).
    AudioStreamSummary Summary(double TimeZero) const;

private:
    // Samples decoded together, at one rate; First is the index of the first at Rate samples
    // per second of the file's time; those before Used are measured or dropped.
    struct Chunk {
        int64_t First = 0;
        int Rate = 0;
        float FullScale = 1;
        std::vector<std::vector<float>> Planes;
        size_t Used = 0;
        size_t Size() const { return Planes.empty() ? 0 : Planes[0].size(); }
    };

    void Receive();
    void Place(const AVFrame* Frame);
    void MeterAt(const Chunk& C);
    void AddToMeter(Chunk& C, size_t Count);

    AudioStreamInfo Description;
    AVRational TimeBase{1, 1};
    CodecContextPtr Decoder;
    std::string Error;
    std::vector<double> Weights;
    std::deque<Chunk> Chunks;
    bool Placed = false, Ended = false;
    int64_t NextIndex = 0;  // after the last sample placed, at LastRate
    int LastRate = 0;
    double FirstSeconds = 0;
    double Floor = -1e300;  // no sample is placed before it
    long long Samples = 0, Undecoded = 0;
    std::unique_ptr<AudioMeter> Meter;
    int MeterRate = 0;
};
