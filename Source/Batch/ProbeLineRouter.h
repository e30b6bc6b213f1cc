// The probe's output sorted into the files a video is measured into: its records, byte for
// byte, to the statistics file, and the measures beyond the 24 values (its "extra," lines and
// the sound's lines, MeasuresFile.h and AudioMeasures.h) into the rows of the measures file.
//
// The sound's lines: the streams ("audio-stream,", before the first record) make the layout
// and so the measures file's header, written when the first record comes; a frame's row is
// written once its "extra," line and, when the file has sound, its "audio," line came; the
// summaries ("audio-summary,", after the last record) are kept for the companion. A line
// that does not fit (an extra line that cannot be read, an audio line without its extra line
// or of the wrong length, a frame without its audio line) leaves the measures not whole:
// Bad, and the measures file is then not kept.
#pragma once

#include "AudioMeasures.h"
#include "MeasuresFile.h"

#include <string>
#include <string_view>

class ProbeLineRouter {
public:
    // One whole line of the output, with its LF.
    void Route(std::string_view Line);
    // The end of the output; Partial: a last line without its LF, which goes to the
    // statistics file as it is.
    void End(std::string_view Partial);

    // What the calls gave since the caller last took them (and cleared them).
    std::string StatsText, MeasuresText;
    long long Records = 0;  // lines that went to the statistics file
    long long Rows = 0;     // rows of the measures file
    bool Bad = false;
    AudioSeries Audio;  // the sound's layout and, after End, its summaries (all or none)

private:
    bool RouteAudio(std::string_view Line);
    void WriteHeader();
    void AddRow(const std::vector<double>& Audio);

    bool HeaderDone = false;    // the measures file's header line is written
    bool ExtraPending = false;  // an extra line waits for its audio line
    ExtraStats Extra;           // that line's values
};
