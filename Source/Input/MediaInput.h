// One media file opened for reading: the container, its main video stream and that stream's
// decoder. The one way into a file for the probe, the batch tool and the window's frame
// engine, so that a file is measured, shown and thumbnailed as itself or refused by all.
//
// The guards, held here once:
// - the file is opened through the "file" protocol only ("file:" + name, so "http:x" or
//   "pipe:0" stay plain names), or by name through a FileReader of our own;
// - the container may open no other address than the file's own (an io_open hook), and no
//   nested container may open anything through the libraries' own opener either: only
//   single-file container formats are read (an allow-list, which nested opens inherit), so
//   concatenation lists, HLS and DASH playlists, image sequences, IMF packages and the like
//   are refused by name; QuickTime external data references are switched off;
// - pictures larger than a bound are neither decoded to find the stream parameters nor by
//   the decoder;
// - the main video stream is the libraries' best video stream with a decoder; an attached
//   picture (cover art) is not video. The other streams are discarded when read (the audio
//   streams too, unless the limits keep them).
//
// Not copyable or movable: the container's hook refers to the object.
#pragma once

#include "FFmpegPtr.h"
#include "FileReader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The largest picture read by default, in pixels: an 8192 x 8192 square, above 8K UHD.
constexpr int64_t DefaultMaxPixels = int64_t(8192) * 8192;

// What one input may cost. The probe, the batch tool and the window keep the default bound;
// the fuzz targets lower it so that no single input runs for long.
struct MediaInputLimits {
    int DecoderThreads = 0;  // of OpenDecoder's decoder; 0: the cores the process may use
    int64_t MaxPixels = DefaultMaxPixels;  // largest picture any decoder of this input
                                           // decodes, width * height; 0: the libraries' bound
    // How the file is read: -1 through the libraries' "file" protocol; 0 or more through a
    // FileReader with that many helper threads copying large reads.
    int ReadHelpers = -1;
};

class MediaInput {
public:
    explicit MediaInput(const MediaInputLimits& L = {}) : Bounds(L) {}
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    // Opens Name (relative to the working directory). On failure returns false and leaves a
    // message for the user in Error, which starts with Name.
    bool Open(const std::string& Name);

    // Opens the decoder of the video stream, with the libraries' frame and slice threading
    // over Threads threads (0: those of the limits). On failure the message in Error does not
    // name the file.
    bool OpenDecoder(int Threads = 0);
    // Opens the decoder again over Threads threads (0: those of the limits) when it was
    // opened over another number: a caller that only checks the stream can be decoded opens
    // a cheap one, and the one that decodes with it widens it, or narrows it to the threads
    // whose pictures fit in memory. Keeps the decoder as it is on failure.
    void ReopenDecoder(int Threads = 0);

    // Which streams reading gives: the video stream when Video, and the streams whose indexes
    // are in Others; the container discards every other. Open leaves the video stream alone.
    void ReadOnly(bool Video, const std::vector<int>& Others = {});

    AVFormatContext* Format() const { return FormatContext.get(); }
    AVStream* VideoStream() const { return FormatContext->streams[VideoStreamIndex]; }
    AVCodecContext* Decoder() const { return DecoderContext.get(); }
    int VideoIndex() const { return VideoStreamIndex; }
    const MediaInputLimits& Limits() const { return Bounds; }
    const std::string& Error() const { return ErrorText; }
    // The name Open was given.
    std::string Name() const { return Url.substr(5); }

private:
    static int OpenOnlyThisFile(AVFormatContext* Context, AVIOContext** Io, const char* Url,
                                int Flags, AVDictionary** Options);

    const MediaInputLimits Bounds;
    std::unique_ptr<FileReader> Reader;  // when the limits ask for one; outlives the container
    FormatInputPtr FormatContext;
    CodecContextPtr DecoderContext;
    int VideoStreamIndex = -1;
    int DecoderThreads = 0;  // those OpenDecoder was asked for
    std::string Url;         // "file:" and the name: the only address the container may open
    std::string ErrorText;
    // The library's own opener, called for the one allowed address.
    int (*DefaultOpen)(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) = nullptr;
};

// The container formats read, comma-separated: those that read one file and nothing else.
const std::string& SingleFileFormats();

// Text of an FFmpeg error code.
std::string ErrorString(int Code);

// A decoder for Stream, set up from its codec parameters, with the libraries' frame and slice
// threading over Threads threads (0: as many as the process may use; slice threading alone
// when SlicesOnly, and for MPEG-1 and MPEG-2 video, whose frame threads make damaged pictures
// read differently from run to run), refusing pictures larger than MaxPixels (0: the libraries'
// bound). Its opaque is Stream, in its frame threads' copies too, so that a log callback knows the
// stream a decoder's message is about. Null on failure, with a message in Error.
CodecContextPtr OpenVideoDecoder(const AVStream* Stream, int Threads, std::string& Error,
                                 int64_t MaxPixels = DefaultMaxPixels, bool SlicesOnly = false);
