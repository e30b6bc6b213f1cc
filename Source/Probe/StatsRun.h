// The answer to the "-show_frames" invocation: decodes the video stream and writes one
// record per decoded frame, in presentation order.
//
// Threads: the calling thread demuxes and decodes (the decoder runs its own frame and slice
// threads); a pool of measuring threads each takes a frame and the frame before it, converts
// and measures them with its own PictureConverter and MeasureContext, and formats the record.
// Records are written in frame order by whichever measuring thread completes the next one,
// under the output lock, and flushed at least every 10 records, so a reader sees progress.
#pragma once

#include <cstdio>

class MediaInput;

struct StatsRunResult {
    long long FramesWritten = 0;
    bool ReadError = false;  // the file ended with an error rather than at its end
};

// Measures every frame of Input's video stream and writes the records to Out.
// Threads: 0 chooses from the machine's cores.
StatsRunResult RunStats(MediaInput& Input, std::FILE* Out, int Threads = 0);
