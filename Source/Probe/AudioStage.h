// The sound of a run, decoded and measured beside the picture: the audio packets the reading
// thread reads (PacketSource) are decoded on the stage's own thread, one AudioTrack per audio
// stream, and measured over the intervals of time the writer asks for (OrderedWriter), one
// per record in record order; each interval's "audio," line (AudioMeasures.h) is ready once
// every stream is decoded past its end, or has ended.
//
// The reading thread never waits for the stage: packets queue without bound, so that a file
// whose sound comes long after its picture (or before it) is read at the reader's pace; the
// records that wait for their sound are held by the writer. The packets are decoded, in file
// order, only as far as the intervals asked need them, so that what the reader reads ahead
// of the writer (all of a short file, in a segmented run) is held as packets, not as the
// samples, which take more room (4 bytes a sample of float against 2 or 3 of PCM, and far
// more against a compressed stream's). The reader also marks how far it
// has read the picture: a stream that has given no packet up to InterleaveSeconds before that
// mark is taken as holding no sound there (a stream that ends before the picture, or has a
// gap), so that the records go out then rather than at the end of the file; a sample that
// comes later for that time is dropped, and its packet counted as not decoded. The values
// depend only on the packets and the marks, in file order, and on the intervals, never on how
// the threads ran.
//
// Threads: Add and EndInput from the reading thread; Ask, TakeLine, SetTimeZero and the
// others from the writer under the run's lock; the stage's thread calls Progress (set by
// OnProgress) without any lock of its own held, each time lines become ready.
#pragma once

#include "AudioMeasures.h"
#include "FFmpegPtr.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class AudioTrack;
class MediaInput;

class AudioStage {
public:
    // The audio streams of Input that declare a sample rate and channels; the thread starts
    // when there is one.
    explicit AudioStage(const MediaInput& Input);
    ~AudioStage();
    AudioStage(const AudioStage&) = delete;
    AudioStage& operator=(const AudioStage&) = delete;

    const AudioLayout& Layout() const { return Streams; }
    // Whether the packets of the file's stream Index are the stage's.
    bool Takes(int Index) const;

    // A packet of one of its streams, in file order.
    void Add(PacketPtr Packet);
    // The reading thread has read the picture up to Seconds (the file's time).
    void ReadTo(double Seconds);
    // No packet follows.
    void EndInput();

    // How far behind the picture a stream's packets may come in a file.
    static constexpr double InterleaveSeconds = 30;

    // The records' time 0 in seconds of the file's time, before the first Ask.
    void SetTimeZero(double Seconds) { TimeZero = Seconds; }
    // The next record's interval [Begin, End) on the records' time line.
    void Ask(double Begin, double End);
    // The next interval's line, when ready; in the order asked.
    bool TakeLine(std::string& Line);
    // Called when lines become ready; set before the first Ask.
    void OnProgress(std::function<void()> Progress);

    // No interval follows: waits until every interval asked is measured and the thread ends.
    // Not under the run's lock, which Progress takes.
    void Finish();
    // Drops what is still queued and ends the thread (the run stopped).
    void Cancel();
    // One "audio-summary," line per stream, after Finish.
    std::vector<std::string> SummaryLines() const;

private:
    using Interval = std::pair<double, double>;
    // What the reader read, not yet decoded: a packet, or a mark of the picture's time.
    struct Item {
        PacketPtr Packet;
        double ReadTo = 0;
    };

    void Run();
    // Decodes the items read, in file order, as far as the intervals asked need them (all of
    // them once AllAsked, for the summary), measuring each interval once its sound is; the
    // lines made.
    std::vector<std::string> DecodeAsNeeded(std::deque<Item>& Undecoded,
                                            std::deque<Interval>& Pending, bool AllAsked);
    // Measures the intervals asked whose sound is decoded; the lines made.
    std::vector<std::string> MeasureReady(std::deque<Interval>& Asked);
    std::string MeasureInterval(double Begin, double End);
    void Stop(bool Drop);

    AudioLayout Streams;
    std::vector<std::unique_ptr<AudioTrack>> Tracks;  // in Streams' order
    std::vector<int> TrackOf;                         // per file stream: its track, or -1
    double TimeZero = 0;

    mutable std::mutex Lock;
    std::condition_variable Wake;
    std::deque<Item> Packets;
    std::deque<Interval> Intervals;  // asked, not yet taken by the thread
    std::deque<std::string> Lines;   // ready, not yet taken
    std::function<void()> Progress;
    bool InputEnded = false, AskingEnded = false, Dropping = false;
    std::thread Thread;
    std::vector<std::string> Summaries;  // after the thread ended
};
