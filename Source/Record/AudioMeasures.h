// The sound's measures in the probe's output and in the measures file (MeasuresFile.h): which
// audio streams and channels a file has, the names of their columns, and the probe's lines.
//
// Channels are numbered 1, 2, ... across the audio streams in file order. Per frame, each
// channel has A<c>PEAK, A<c>RMS (dBFS), A<c>CLIP (clipped samples) and A<c>DC; each pair of
// channels APHASE<a><b> (-1 to +1); each stream its momentary loudness ALOUD (the first
// stream), ALOUD2, ... (LUFS). A value is "not measured" (NaN, an empty field in the text) for
// a frame whose interval holds no decoded sample of it: before the sound starts, after it
// ends, in a gap, or where its packets could not be decoded. It is never written as silence.
//
// The probe's lines, asked with "audio" among values' stat items:
// - before the first record, one "audio-stream,K,FILEINDEX,RATE,CHANNELS,CODEC,LAYOUT" per
//   audio stream (K from 1);
// - after each record (and its "extra," line), "audio," and the frame's values in
//   ColumnNames order;
// - after the last record, one "audio-summary," line per stream (AudioSummaryLine).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One audio stream of a file as the probe measured it.
struct AudioStreamInfo {
    int FileIndex = -1;  // its index among the file's streams
    int SampleRate = 0;
    int Channels = 0;
    std::string Codec;   // the decoder's name ("pcm_s24le", "aac", ...)
    std::string Layout;  // the channel layout as FFmpeg describes it ("stereo"); "" if unknown
};

// The audio streams measured, in file order.
struct AudioLayout {
    std::vector<AudioStreamInfo> Streams;

    int ChannelCount() const;
    // The stream (from 0) of channel C (from 1), and the channel's place in it (from 0).
    std::pair<int, int> StreamChannel(int C) const;
    // The pairs whose phase is measured, as channel numbers: in each stream of two channels or
    // more, its channels 1-2, 3-4, ...; when no stream has two, the first two mono channels
    // (of two streams at the same rate).
    std::vector<std::pair<int, int>> Pairs() const;
    // The columns in order: A1PEAK A1RMS A1CLIP A1DC A2PEAK ..., then APHASE12 ..., then ALOUD
    // ALOUD2 ...
    std::vector<std::string> ColumnNames() const;
    int ColumnCount() const;
};

enum AudioChannelMeasure : int {
    Audio_PEAK,
    Audio_RMS,
    Audio_CLIP,
    Audio_DC,
    AudioChannelMeasures
};

// Where in ColumnNames: measure M of channel C (from 1); pair P (index in Pairs()); the
// loudness of stream S (from 0).
int AudioChannelColumn(int C, AudioChannelMeasure M);
int AudioPhaseColumn(const AudioLayout& Layout, int P);
int AudioLoudColumn(const AudioLayout& Layout, int S);

// A stream's totals over the whole file.
struct AudioStreamSummary {
    double Integrated;                      // LUFS, gated as BS.1770; NaN when none
    std::vector<double> ChannelPeak;        // dBFS, per channel of the stream
    std::vector<double> ChannelIntegrated;  // LUFS, each channel measured alone; NaN when none
    // On the records' time line (seconds from the video's time 0): the first decoded sample,
    // and the end of the last; NaN when no sample was decoded.
    double Start, End;
    long long Samples = 0;    // decoded, per channel
    long long NonFinite = 0;  // samples that were NaN or infinite (measured as full scale)
    long long Undecoded = 0;  // packets that could not be decoded
    std::string Error;        // why the stream could not be decoded at all; empty when it was
    AudioStreamSummary();
};

// The sound's measures of a whole file as a reader keeps them: the layout, each stream's
// totals (when the run gave them) and the values of every frame, ColumnCount a frame, frame
// after frame, in float; NaN where not measured.
struct AudioSeries {
    AudioLayout Layout;
    std::vector<AudioStreamSummary> Summaries;  // one per stream, in Layout's order
    std::vector<float> Values;

    bool Empty() const { return Layout.Streams.empty(); }
    size_t Columns() const { return size_t(Layout.ColumnCount()); }
    size_t Frames() const { return Columns() ? Values.size() / Columns() : 0; }
    float At(size_t Frame, int Column) const { return Values[Frame * Columns() + size_t(Column)]; }
    // Appends a frame's values (ColumnCount of them).
    void AddFrame(const std::vector<double>& Frame);
};

// The probe's lines, without their LF. Read* return false when the line is not one.
std::string AudioStreamLine(int K, const AudioStreamInfo& Stream);
bool ReadAudioStreamLine(std::string_view Line, int& K, AudioStreamInfo& Stream);
std::string AudioLine(const std::vector<double>& Values);
// Count: the layout's ColumnCount.
bool ReadAudioLine(std::string_view Line, size_t Count, std::vector<double>& Values);
// "audio-summary,K,INTEGRATED,START,END,SAMPLES,NONFINITE,UNDECODED,PEAKS,INTEGRATEDS,ERROR",
// PEAKS and INTEGRATEDS a value per channel joined by ';', ERROR last (it may hold commas).
std::string AudioSummaryLine(int K, const AudioStreamSummary& Summary);
bool ReadAudioSummaryLine(std::string_view Line, int& K, AudioStreamSummary& Summary);

// Whether Line starts as one of the sound's lines ("audio,", "audio-stream,", "audio-summary,").
bool IsAudioLine(std::string_view Line);
