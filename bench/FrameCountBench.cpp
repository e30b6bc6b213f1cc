// Frame count benchmark: the probe's count of video frames (FrameCount.h) on a two-hour file
// of small packets (a 64x48 H.264 stream looped, in MP4 and in Matroska) and on SD masters of
// large packets (Matroska FFV1, MOV v210, AVI DV), against measuring the same file (our
// probe's -show_frames run, records to /dev/null). For each file it prints the bytes the
// count reads (this process's rchar around it) against the file's size, and the count's time
// against the measuring time, with the opening of the file counted apart and with it.
// The clips are made once into build/bench-clips.
// Usage: FrameCountBench [CLIP...]
#include "FilterNameEscape.h"
#include "FrameCount.h"
#include "MediaInput.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string ClipFolder = FERRITE_SOURCE_DIR "/build/bench-clips";

int64_t FileSize(const std::string& Path)
{
    struct stat Info;
    return ::stat(Path.c_str(), &Info) == 0 ? int64_t(Info.st_size) : -1;
}

// Bytes this process has read through read calls so far (/proc/self/io rchar).
int64_t BytesRead()
{
    std::ifstream Io("/proc/self/io");
    std::string Key;
    int64_t Value = 0;
    while (Io >> Key >> Value)
        if (Key == "rchar:")
            return Value;
    return -1;
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs a program with Arguments in Folder, its output to /dev/null; true on exit status 0.
bool Run(const std::string& Program, const std::vector<std::string>& Arguments,
         const std::string& Folder = {})
{
    const pid_t Child = ::fork();
    if (Child == 0) {
        if (!Folder.empty() && ::chdir(Folder.c_str()) != 0)
            ::_exit(127);
        std::FILE* Null = std::fopen("/dev/null", "w");
        if (Null)
            ::dup2(::fileno(Null), 1);
        std::vector<char*> Argv{const_cast<char*>(Program.c_str())};
        for (const std::string& A : Arguments)
            Argv.push_back(const_cast<char*>(A.c_str()));
        Argv.push_back(nullptr);
        ::execv(Program.c_str(), Argv.data());
        ::_exit(127);
    }
    int Status = 0;
    return Child > 0 && ::waitpid(Child, &Status, 0) == Child && WIFEXITED(Status) &&
           WEXITSTATUS(Status) == 0;
}

bool Ffmpeg(std::vector<std::string> Arguments)
{
    Arguments.insert(Arguments.begin(), {"-nostdin", "-v", "error", "-y"});
    return Run("/usr/bin/ffmpeg", Arguments);
}

// Makes Name in the clip folder with Make (given the path to write) unless it is there.
std::string Clip(const std::string& Name, bool (*Make)(const std::string& Path))
{
    const std::string Path = ClipFolder + "/" + Name;
    if (FileSize(Path) > 0)
        return Path;
    ::mkdir((FERRITE_SOURCE_DIR "/build"), 0777);
    ::mkdir(ClipFolder.c_str(), 0777);
    std::printf("making %s\n", Path.c_str());
    std::fflush(stdout);
    const std::string Part = Path + ".part" + Name.substr(Name.rfind('.'));
    if (!Make(Part) || std::rename(Part.c_str(), Path.c_str()) != 0)
        return {};
    return Path;
}

const std::string Sd = "testsrc2=size=720x576:rate=25:duration=60";

// Ten seconds of 64x48 H.264, looped to two hours without re-encoding.
bool MakeSmall(const std::string& Path)
{
    const std::string Short = ClipFolder + "/small-10s.mp4";
    return (FileSize(Short) > 0 ||
            Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=10", "-c:v",
                    "libx264", "-g", "50", Short})) &&
           Ffmpeg({"-stream_loop", "719", "-i", Short, "-c", "copy", Path});
}

bool MakeFfv1(const std::string& Path)
{
    // Noise keeps the pictures as large as a digitised tape's.
    return Ffmpeg({"-f", "lavfi", "-i", Sd, "-vf", "noise=alls=8:allf=t", "-c:v", "ffv1", "-level",
                   "3", "-g", "1", "-slices", "4", Path});
}

bool MakeV210(const std::string& Path)
{
    return Ffmpeg(
        {"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25:duration=30", "-c:v", "v210", Path});
}

bool MakeDv(const std::string& Path)
{
    return Ffmpeg({"-f", "lavfi", "-i", Sd, "-c:v", "dvvideo", "-pix_fmt", "yuv420p", Path});
}

double MeasuringSeconds(const std::string& Path)
{
    const size_t Slash = Path.rfind('/');
    const std::string Folder = Path.substr(0, Slash), Name = Path.substr(Slash + 1);
    const double Start = Now();
    if (!Run(FERRITE_PROBE,
             {"-f", "lavfi", "movie=" + EscapeFilterName(Name) + ",values=stat=tout|vrep|rang|head",
              "-show_frames", "-of", "csv"},
             Folder))
        return -1;
    return Now() - Start;
}

const char* WayName(VideoFrameCount::Way How)
{
    switch (How) {
    case VideoFrameCount::Way::Index:
        return "index";
    case VideoFrameCount::Way::MatroskaBlocks:
        return "block headers";
    case VideoFrameCount::Way::FrameSize:
        return "frame size";
    case VideoFrameCount::Way::Packets:
        return "packets";
    default:
        return "none";
    }
}

void Bench(const std::string& Path)
{
    const int64_t Size = FileSize(Path);
    const int64_t Before = BytesRead();
    const double Start = Now();
    MediaInput Input;
    if (!Input.Open(Path)) {
        std::printf("%s: %s\n", Path.c_str(), Input.Error().c_str());
        return;
    }
    const int64_t Opened = BytesRead();
    const double OpenEnd = Now();
    const VideoFrameCount Count = CountFrames(Input);
    const double End = Now();
    const int64_t After = BytesRead();
    const double Measuring = MeasuringSeconds(Path);
    const std::string Name = Path.substr(Path.rfind('/') + 1);
    std::printf("%s: %.1f MB, %lld frames by %s\n", Name.c_str(), Size / 1e6,
                static_cast<long long>(Count.Frames), WayName(Count.How));
    std::printf("  count read %lld bytes = %.3f %% of the file (with opening: %.3f %%)\n",
                static_cast<long long>(After - Opened), 100.0 * (After - Opened) / Size,
                100.0 * (After - Before) / Size);
    std::printf("  count took %.3f s = %.3f %% of measuring's %.1f s (with opening: %.3f %%)\n",
                End - OpenEnd, 100.0 * (End - OpenEnd) / Measuring, Measuring,
                100.0 * (End - Start) / Measuring);
    std::fflush(stdout);
}

}  // namespace

int main(int Argc, char** Argv)
{
    std::vector<std::string> Clips(Argv + 1, Argv + Argc);
    if (Clips.empty()) {
        const std::string Small = Clip("small-2h.mp4", MakeSmall);
        Clips = {Small,
                 Clip("small-2h.mkv",
                      [](const std::string& P) {
                          return Ffmpeg({"-i", ClipFolder + "/small-2h.mp4", "-c", "copy", P});
                      }),
                 Clip("sd-ffv1-60s.mkv", MakeFfv1), Clip("sd-v210-30s.mov", MakeV210),
                 Clip("sd-dv-60s.avi", MakeDv)};
    }
    for (const std::string& Path : Clips)
        if (!Path.empty())
            Bench(Path);
    return 0;
}
