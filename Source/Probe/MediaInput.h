// One media file opened for reading by the probe: the container, its main video stream and
// that stream's decoder. The file is opened through the "file" protocol only, and the
// container may open no other file than this one (no image sequences, playlists, references
// or concatenation lists), whatever the name and the content hold.
#pragma once

#include "FFmpegPtr.h"

#include <cstdint>
#include <string>

// What one input may cost. The probe and the batch tool keep the defaults; the fuzz targets
// bound them so that no single input runs for long.
struct MediaInputLimits {
    int DecoderThreads = 0;  // of the decoder OpenDecoder opens; 0: as many as the machine has
    int64_t MaxPixels = 0;   // largest picture any decoder of this input decodes, width *
                             // height; 0: the libraries' bound
};

class MediaInput {
public:
    explicit MediaInput(const MediaInputLimits& L = {}) : Bounds(L) {}

    // Opens Name (relative to the working directory). On failure returns false and leaves a
    // message for the user in Error.
    bool Open(const std::string& Name);

    // Opens the decoder of the video stream, with the libraries' frame and slice threading.
    bool OpenDecoder();

    AVFormatContext* Format() const { return FormatContext.get(); }
    AVStream* VideoStream() const { return FormatContext->streams[VideoStreamIndex]; }
    AVCodecContext* Decoder() const { return DecoderContext.get(); }
    int VideoIndex() const { return VideoStreamIndex; }
    const MediaInputLimits& Limits() const { return Bounds; }
    const std::string& Error() const { return ErrorText; }

private:
    static int OpenOnlyThisFile(AVFormatContext* Context, AVIOContext** Io, const char* Url,
                                int Flags, AVDictionary** Options);

    const MediaInputLimits Bounds;
    FormatInputPtr FormatContext;
    CodecContextPtr DecoderContext;
    int VideoStreamIndex = -1;
    std::string Url;  // "file:" and the name: the only address the container may open
    std::string ErrorText;
    // The library's own opener, called for the one allowed address.
    int (*DefaultOpen)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) =
        nullptr;
};

// Text of an FFmpeg error code.
std::string ErrorString(int Code);

// A decoder for Stream, set up from its codec parameters, with the libraries' frame and slice
// threading over Threads threads (0: as many as the machine has), refusing pictures larger
// than MaxPixels (0: the libraries' bound). Null on failure, with a message in Error.
CodecContextPtr OpenVideoDecoder(const AVStream* Stream, int Threads, std::string& Error,
                                 int64_t MaxPixels = 0);
