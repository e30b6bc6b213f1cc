// The timing of a video stream, decided once for every part that needs it: its frame rate, the
// place of a frame found by its number alone, the frames and the duration its file declares.
// Readers: the probe's basic information (and through it the window), its frame records and
// segment plan, the frame count's durations, the window's frame engine, ferrite-measure's
// length check and timecodes, and the search for frames missing from the records' times.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <string>

// The stream's frame rate: the average one, else the base rate its timestamps were found on;
// 0/1 when neither is known. Where the container takes the average from its frame count over
// its duration (MP4), frames dropped from a constant rate lower it: the base rate is taken
// instead when the average is at most a third lower (a field rate would be twice it).
AVRational StreamFrameRate(const AVStream& Stream);

// Seconds of one frame at StreamFrameRate; 0 when it is unknown.
double StreamFrameSeconds(const AVStream& Stream);

// Where frame Index starts, from the stream's start, for a frame known by its number alone:
// Index periods of StreamFrameRate; for a stream without a rate, its duration shared by its
// frame count (rounded toward zero). False when neither is known. In ticks of the stream's
// time base, or in seconds.
bool IndexFrameTicks(const AVStream& Stream, int64_t Index, int64_t& Ticks);
bool IndexFrameSeconds(const AVStream& Stream, int64_t Index, double& Seconds);

// The duration a file declares for its video stream, and where it says so.
struct DeclaredDuration {
    enum class Source {
        None,       // nothing declared
        Header,     // an AVI's headers: their frame count at their frame rate
        Tag,        // the stream's DURATION tag (Matroska)
        Stream,     // the stream's own duration
        Container,  // the whole file's duration
        Guess,      // the libraries' estimate from the size and the bit rate: no declaration
    };
    double Seconds = -1;  // -1 for None and Guess
    Source From = Source::None;
    // Seconds counts whole frames, exact to the frame: an AVI's headers give a frame count, an
    // MXF video track its duration in edit units. Tags and times may round or cover the
    // longest stream.
    bool InFrames = false;
};

// The declared duration of Stream in Format, the file at Path: an AVI's headers' (whether
// the demuxer found an index or not), else the DURATION tag, else the stream's duration,
// else the whole file's; the latter two are a guess where the libraries estimated them from
// the bit rate (an AVI cut before its index, a Matroska file written to a pipe).
DeclaredDuration StreamDeclaredDuration(const AVFormatContext& Format, const AVStream& Stream,
                                        const std::string& Path);

// The duration the demuxer gives the video, seconds: the stream's where it gives one, else the
// whole file's; -1 when neither is given. Unlike StreamDeclaredDuration it takes an estimate
// as it is, for a reader that holds it against the frames.
double DemuxerDuration(const AVFormatContext& Format, const AVStream& Stream);

// The frames the stream declares: its frame count, else its duration at StreamFrameRate, else
// the whole file's (Matroska gives only the latter); 0 when none is known.
int64_t DeclaredFrames(const AVFormatContext& Format, const AVStream& Stream);
