// The probe's two invocations on arbitrary media bytes: the input is written to a file in a
// private folder (in memory where /dev/shm is there) and opened as the probe opens it, once
// for the basic information (frame count and description) and once for the per-frame
// decoding and measuring, whose records go to /dev/null. Each invocation has its own input,
// as the probe runs them as two processes.
//
// Bounds, so that no input runs for long: pictures larger than MaxPixels are refused by the
// decoders, the decoder runs on this thread only, two threads measure, and no single
// allocation of the libraries passes MaxAllocation.
//
// Checked: the first "nb_frames=" of the description is the counted frame count, every line
// of it is a section mark or a key=value pair, and nothing the sanitizers see goes wrong.
#include "BasicInfo.h"
#include "MediaInput.h"
#include "StatsRun.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr int64_t MaxPixels = 1024 * 1024;
constexpr size_t MaxAllocation = size_t(256) << 20;

std::string Folder;  // the private folder, made once
std::string Path;    // the input's file in it

void RemoveFolder()
{
    ::unlink(Path.c_str());
    ::rmdir(Folder.c_str());
}

void Check(bool Condition)
{
    if (!Condition)
        std::abort();
}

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

// "-show_format -show_streams": as the probe answers it.
void BasicInfo()
{
    MediaInput Input(Bounded());
    if (!Input.Open(Path) || !Input.OpenDecoder())
        return;
    const int64_t FrameCount = CountVideoFrames(Input);
    if (FrameCount <= 0)
        return;
    std::string Out;
    WriteBasicInfo(Input, "input", FrameCount, Out);
    CheckDescription(Out, FrameCount);
}

// "-show_frames": every frame decoded and measured.
void Frames()
{
    MediaInput Input(Bounded());
    if (!Input.Open(Path) || !Input.OpenDecoder())
        return;
    static std::FILE* const Null = std::fopen("/dev/null", "w");
    Check(Null != nullptr);
    StatsRunOptions Options;
    Options.How = StatsRunOptions::Way::Sequential;
    Options.Threads = 2;
    const StatsRunResult Result = RunStats(Input, Null, Options);
    Check(Result.FramesWritten >= 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    av_log_set_level(AV_LOG_QUIET);
    av_max_alloc(MaxAllocation);
    const char* Base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
    std::string Template = std::string(Base ? Base : "/tmp") + "/ProbeMediaFuzz-XXXXXX";
    Check(::mkdtemp(Template.data()) != nullptr);
    Folder = Template;
    Path = Folder + "/input";
    std::atexit(&RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Bytes, size_t Size)
{
    std::FILE* File = std::fopen(Path.c_str(), "wb");
    Check(File != nullptr);
    Check(std::fwrite(Bytes, 1, Size, File) == Size && std::fclose(File) == 0);
    BasicInfo();
    Frames();
    return 0;
}
