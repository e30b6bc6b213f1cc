// ffprobe: Ferrite's measuring probe. Answers the two command lines of ProbeArguments.h.
#include "BasicInfo.h"
#include "FrameCount.h"
#include "MediaInput.h"
#include "ProbeArguments.h"
#include "StatsRun.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <string>
#include <vector>

namespace {

int Fail(const std::string& Message)
{
    std::fprintf(stderr, "ffprobe: %s\n", Message.c_str());
    return 1;
}

int AnswerBasicInfo(const std::string& Name)
{
    MediaInput Input;
    if (!Input.Open(Name))
        return Fail(Input.Error());
    if (!Input.OpenDecoder())
        return Fail(Name + ": " + Input.Error());
    const VideoFrameCount Count = CountFrames(Input);
    if (Count.Frames <= 0)
        return Fail(Name + ": the video stream holds no frame");
    std::string Out;
    WriteBasicInfo(Input, Name, Count, Out);
    std::fwrite(Out.data(), 1, Out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : Fail("cannot write the output");
}

int AnswerFrames(const std::string& Name)
{
    MediaInput Input;
    if (!Input.Open(Name))
        return Fail(Input.Error());
    if (!Input.OpenDecoder())
        return Fail(Name + ": " + Input.Error());
    const StatsRunResult Result = RunStats(Input, stdout);
    if (Result.FramesWritten == 0)
        return Fail(Name + ": no frame could be decoded");
    if (Result.ReadError)
        std::fprintf(stderr, "ffprobe: %s: the file ends early or is damaged; %lld frames read\n",
                     Name.c_str(), Result.FramesWritten);
    return 0;
}

}  // namespace

int main(int Argc, char** Argv)
{
    const std::vector<std::string> Arguments(Argv + 1, Argv + Argc);
    const std::optional<ProbeRequest> Request = ParseProbeArguments(Arguments);
    if (!Request) {
        std::fputs(ProbeUsage, stderr);
        return 2;
    }
    // The libraries' own warnings about damaged streams would flood standard error.
    av_log_set_level(AV_LOG_ERROR);
    return Request->What == ProbeRequest::BasicInfo ? AnswerBasicInfo(Request->FileName)
                                                    : AnswerFrames(Request->FileName);
}
