// ffprobe: Ferrite's measuring probe. Answers the two command lines of ProbeArguments.h.
#include "BasicInfo.h"
#include "CpuAllowance.h"
#include "FrameCount.h"
#include "MediaInput.h"
#include "MemoryAllowance.h"
#include "PictureConverter.h"
#include "ProbeArguments.h"
#include "StatsRun.h"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Fail(const std::string& Message)
{
    std::fprintf(stderr, "ffprobe: %s\n", Message.c_str());
    return 1;
}

// Opens Name and its video decoder, and refuses a stream whose pixel format the kernel cannot
// measure; a message on standard error and false on failure. The decoder has one thread: it
// shows the stream can be decoded, and the run that decodes with it widens it only on the
// path that uses it (the segmented one opens decoders of its own).
bool OpenMeasurable(MediaInput& Input, const std::string& Name)
{
    std::string Why;
    if (!Input.Open(Name))
        Why = Input.Error();
    else if (!Input.OpenDecoder(1))
        Why = Name + ": " + Input.Error();
    else if (const AVPixelFormat Format = AVPixelFormat(Input.VideoStream()->codecpar->format);
             Format != AV_PIX_FMT_NONE && !CanMeasure(Format, Why))
        Why = Name + ": " + Why;
    if (Why.empty())
        return true;
    Fail(Why);
    return false;
}

int AnswerBasicInfo(const std::string& Name)
{
    MediaInput Input;
    if (!OpenMeasurable(Input, Name))
        return 1;
    const VideoFrameCount Count = CountFrames(Input);
    if (Count.Frames <= 0)
        return Fail(Name + ": the video stream holds no frame");
    std::string Out;
    WriteBasicInfo(Input, Name, Count, Out);
    errno = 0;
    if (std::fwrite(Out.data(), 1, Out.size(), stdout) != Out.size() || std::fflush(stdout) != 0)
        return Fail(std::string("cannot write the output: ") +
                    (errno ? std::strerror(errno) : "the output takes no more"));
    return 0;
}

// Helper threads that copy the large reads of raw video (see FileReader): none on a small
// machine, up to three from twelve cores, and none under an address space limit, where the
// threads go to decoding and measuring.
int ReadHelpers()
{
    return AddressSpaceBudget() > 0 ? 0 : std::min(3, UsableCores() / 4);
}

int AnswerFrames(const std::string& Name, bool Extra, bool Audio)
{
    MediaInputLimits Limits;
    Limits.ReadHelpers = ReadHelpers();
    MediaInput Input(Limits);
    if (!OpenMeasurable(Input, Name))
        return 1;
    StatsRunOptions Options;
    Options.Extra = Extra;
    Options.Audio = Audio;
    const StatsRunResult Result = RunStats(Input, stdout, Options);
    if (Result.Stopped == StatsRunResult::Stop::Output)
        return Fail(Result.Reason);
    if (Result.Stopped != StatsRunResult::Stop::None)
        return Fail(Name + ": " + Result.Reason);
    if (Result.FramesWritten == 0)
        return Fail(Name + ": no frame could be decoded");
    if (Result.ReadError)
        std::fprintf(stderr, "ffprobe: %s: the file ends early or is damaged; %lld frames read\n",
                     Name.c_str(), Result.FramesWritten);
    return 0;
}

// The answer to the request; a run that lacks memory anywhere outside the measuring run (which
// reports it itself) ends with the same message.
int Answer(const ProbeRequest& Request)
{
    try {
        return Request.What == ProbeRequest::BasicInfo
                   ? AnswerBasicInfo(Request.FileName)
                   : AnswerFrames(Request.FileName, Request.Extra, Request.Audio);
    } catch (const std::bad_alloc&) {
        return Fail(Request.FileName + ": " + OutOfMemoryText);
    }
}

}  // namespace

int main(int Argc, char** Argv)
{
    SetUpHeap();
    const std::vector<std::string> Arguments(Argv + 1, Argv + Argc);
    const std::optional<ProbeRequest> Request = ParseProbeArguments(Arguments);
    if (!Request) {
        std::fputs(ProbeUsage, stderr);
        return 2;
    }
    // A reader that goes away or a file size limit must come back as a failed write (EPIPE,
    // EFBIG), reported and answered with a non-zero status, not end the probe silently.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // The libraries' own warnings about damaged streams would flood standard error.
    av_log_set_level(AV_LOG_ERROR);
    return Answer(*Request);
}
