// The probe's two invocations on arbitrary media bytes: the input is written to a file in a
// private folder (in memory where /dev/shm is there) and opened as the probe opens it, once
// for the basic information (frame count and description) and twice for the per-frame
// decoding and measuring, sequentially and in segments. Each run has its own input, as the
// probe runs the invocations as separate processes.
//
// Bounds, so that no input runs for long: pictures larger than MaxPixels are refused by every
// decoder, each decoder runs on one thread, two threads measure or two segment decoders
// decode, and no single allocation of the libraries passes MaxAllocation.
//
// Checked: the first "nb_frames=" of the description is the counted frame count, every line
// of it is a section mark or a key=value pair; the records are whole, as many as the run
// counts and never more than the frame count the basic information gave (the window keeps no
// record past it); and nothing the sanitizers see goes wrong.
#include "BasicInfo.h"
#include "FrameCount.h"
#include "FuzzInput.h"
#include "MediaInput.h"
#include "StatsRun.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr int64_t MaxPixels = 1024 * 1024;
constexpr size_t MaxAllocation = size_t(256) << 20;

std::string Path;  // the input's file (FuzzInput.h)

MediaInputLimits Bounded()
{
    MediaInputLimits Limits;
    Limits.DecoderThreads = 1;
    Limits.MaxPixels = MaxPixels;
    return Limits;
}

void CheckDescription(const std::string& Out, int64_t FrameCount)
{
    const std::string Key = "nb_frames=";
    const size_t At = Out.find(Key);
    Check(At != std::string::npos && (At == 0 || Out[At - 1] == '\n'));
    const size_t End = Out.find('\n', At);
    Check(End != std::string::npos);
    Check(Out.substr(At + Key.size(), End - At - Key.size()) == std::to_string(FrameCount));
    Check(!Out.empty() && Out.back() == '\n');
    for (size_t Start = 0; Start < Out.size();) {
        const size_t Stop = Out.find('\n', Start);
        const std::string Line = Out.substr(Start, Stop - Start);
        Check(!Line.empty() && Line.find('\r') == std::string::npos);
        Check((Line.front() == '[' && Line.back() == ']') || Line.find('=') != std::string::npos);
        Start = Stop + 1;
    }
}

// "-show_format -show_streams": as the probe answers it. The frame count it gives (0 when it
// gives none) and the way it was counted.
VideoFrameCount BasicInfo()
{
    MediaInput Input(Bounded());
    if (!Input.Open(Path) || !Input.OpenDecoder())
        return {};
    const VideoFrameCount Count = CountFrames(Input);
    if (Count.Frames <= 0)
        return {};
    std::string Out;
    WriteBasicInfo(Input, "input", Count, Out);
    CheckDescription(Out, Count.Frames);
    return Count;
}

// A "-show_frames" run the given way, its records checked against the frame count.
void Records(StatsRunOptions::Way How, const VideoFrameCount& Count)
{
    const int64_t FrameCount = Count.Frames;
    MediaInput Input(Bounded());
    if (!Input.Open(Path) || !Input.OpenDecoder())
        return;
    char* Buffer = nullptr;
    size_t Size = 0;
    std::FILE* Out = open_memstream(&Buffer, &Size);
    Check(Out != nullptr);
    StatsRunOptions Options;
    Options.How = How;
    Options.Threads = 2;
    Options.Workers = 2;
    Options.DecoderThreads = 1;
    Options.MinSegmentPackets = 1;  // a seam at every clean place
    const StatsRunResult Result = RunStats(Input, Out, Options);
    Check(std::fclose(Out) == 0);
    std::string Text(Buffer, Size);
    std::free(Buffer);
    // Whole records of 45 fields, as many as the run counts.
    Check(Result.FramesWritten == std::count(Text.begin(), Text.end(), '\n'));
    Check(std::count(Text.begin(), Text.end(), ',') == 44 * Result.FramesWritten);
    Check(Text.empty() || Text.back() == '\n');
    // An MPEG-4 part 2 stream whose header says it has no B-pictures and that holds some
    // gives the last reference picture once more at its end (the decoder turns its delay on
    // at the first B-picture): one record more than its packets. Known, left to the window,
    // which keeps no record past the count.
    const bool Mpeg4 = Input.VideoStream()->codecpar->codec_id == AV_CODEC_ID_MPEG4;
    // Counted from the packets or the Matroska blocks, a damaged file can still give more
    // pictures than counted: an intra-only stream whose times run backward loses the packets
    // the start rule takes for ones the decoder drops (MJPEG in a mangled Matroska file: 3
    // counted, 5 decoded). Known, left to the window likewise, until the count tells them.
    const bool Demuxed = Count.How == VideoFrameCount::Way::Packets ||
                         Count.How == VideoFrameCount::Way::MatroskaBlocks;
    Check(FrameCount == 0 || Demuxed || Result.FramesWritten <= FrameCount + (Mpeg4 ? 1 : 0));
}

// "-show_frames": every frame decoded and measured, sequentially and in segments. The two
// ways are not compared: on damaged streams the decoders' state differs between them (a DV
// decoder reads a damaged frame with the profile of the frame before, which a fresh segment
// decoder lacks), so they may decode a picture differently or not at all.
void Frames(const VideoFrameCount& Count)
{
    Records(StatsRunOptions::Way::Sequential, Count);
    Records(StatsRunOptions::Way::Segmented, Count);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    av_log_set_level(AV_LOG_QUIET);
    av_max_alloc(MaxAllocation);
    Path = FuzzInputPath("ProbeMediaFuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Bytes, size_t Size)
{
    std::FILE* File = std::fopen(Path.c_str(), "wb");
    Check(File != nullptr);
    Check(std::fwrite(Bytes, 1, Size, File) == Size && std::fclose(File) == 0);
    Frames(BasicInfo());
    return 0;
}
