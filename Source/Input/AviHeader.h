// What an AVI file's own chunks say, read without the demuxer: whether it holds an index, the
// frames its headers declare, and whether frames lie past what its index lists.
#pragma once

#include <cstdint>
#include <string>

struct AviHeader {
    // A legacy idx1 chunk after the movi list, or an OpenDML super index in the header list,
    // either within the file.
    bool HasIndex = false;
    // The frames the headers declare: the OpenDML extended header's (dmlh, the whole file
    // past its first RIFF part), else the video stream header's length (strh), else the main
    // header's (avih); -1 when none is given (0 in a header never finished).
    int64_t DeclaredFrames = -1;
    double FrameSeconds = 0;  // the video stream header's dwScale / dwRate; 0 when unknown
    int VideoStream = -1;     // the number of the first video stream (its strl's order)

    // DeclaredFrames at FrameSeconds; -1 when either is unknown.
    double DeclaredSeconds() const;
};

// The headers of the AVI file at Path; all unknown when it cannot be read.
AviHeader ReadAviHeader(const std::string& Path);

// Whether a chunk of video stream Stream (its "NNdc" or "NNdb" chunks) follows the chunk
// whose header is at Position, anywhere up to the end of the file (across the RIFF parts of
// an OpenDML file): frames that an index ending at Position does not list. Also true where
// the chunks stop making sense (a header that names no chunk, or no picture of the stream at
// Position): the demuxer scans past such damage for frames, which no index lists. Reads the
// chunk headers only.
bool AviVideoChunkAfter(const std::string& Path, int64_t Position, int Stream);
