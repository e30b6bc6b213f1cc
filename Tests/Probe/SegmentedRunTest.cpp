// The segmented statistics run writes the same bytes as the sequential one, on clips that
// have seams to cut at (H.264 and HEVC with IDR pictures, FFV1 key frames, intra-only DV,
// ProRes, v210 and IMX, MPEG-2 closed and open GOPs, whose leading B-pictures the previous
// segment decodes), clips that must not be cut where they look cuttable (H.264 open GOPs),
// other containers, a truncated file, a change of picture size and MPEG-2 damaged inside an
// I-picture that opens a GOP; and clips with sound, whose lines are the same both ways too.
// Under an affinity of one CPU, the probe starts the threads of one core and writes the same
// records.
#include "CpuAllowance.h"
#include "FileBytes.h"
#include "MediaInput.h"
#include "ProcessRunner.h"
#include "StatsRun.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace {

struct Output {
    std::string Text;
    StatsRunResult Result;
};

// Threads: the measuring threads (0: one per core). Extra: with the measures' extra lines;
// Audio: with the sound's lines; Cores: the cores the run takes (0: the process's).
Output Measure(const std::string& Path, StatsRunOptions::Way How, bool Extra = false,
               int Threads = 0, bool Audio = false, int Cores = 0)
{
    Output R;
    MediaInput Input;
    if (!Input.Open(Path) || !Input.OpenDecoder()) {
        ADD_FAILURE() << Input.Error();
        return R;
    }
    char* Buffer = nullptr;
    size_t Size = 0;
    std::FILE* Out = open_memstream(&Buffer, &Size);
    StatsRunOptions Options;
    Options.How = How;
    Options.MinSegmentPackets = 1;  // a seam at every clean place
    Options.Workers = 3;
    Options.DecoderThreads = 2;
    Options.Threads = Threads;
    Options.Extra = Extra;
    Options.Audio = Audio;
    Options.Cores = Cores;
    R.Result = RunStats(Input, Out, Options);
    std::fclose(Out);
    R.Text.assign(Buffer, Size);
    std::free(Buffer);
    return R;
}

// The first line where the two outputs differ, for a readable failure.
std::string FirstDifference(const std::string& A, const std::string& B)
{
    std::istringstream InA(A), InB(B);
    std::string LineA, LineB;
    for (int Line = 1;; ++Line) {
        const bool HasA = bool(std::getline(InA, LineA)), HasB = bool(std::getline(InB, LineB));
        if (!HasA && !HasB)
            return "none";
        if (HasA != HasB || LineA != LineB)
            return "line " + std::to_string(Line) + ":\n  sequential " + (HasA ? LineA : "-") +
                   "\n  segmented  " + (HasB ? LineB : "-");
    }
}

void Truncate(const std::string& Path, double Fraction)
{
    std::ifstream In(Path, std::ios::binary);
    std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    In.close();
    std::ofstream(Path, std::ios::binary | std::ios::trunc)
        .write(Bytes.data(), std::streamsize(Bytes.size() * Fraction));
}

// Zeroes 2 KB inside the picture of the third key packet (past its headers, so that it still
// opens a GOP), as a dropout on the medium does.
void DamageThirdKeyPicture(const std::string& Path)
{
    const ProcessResult Packets =
        RunProcess("/usr/bin/ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries",
                                        "packet=pos,flags", "-of", "csv=p=0", Path});
    long long Position = -1;
    int Keys = 0;
    for (const std::string& Line : SplitText(Packets.Out, '\n'))
        if (Line.find('K') != std::string::npos && !Line.empty() && std::isdigit(Line[0]) &&
            ++Keys == 3)
            Position = std::stoll(Line);
    ASSERT_GT(Position, 0) << Packets.Err;
    std::string Bytes = ReadFileBytes(Path);
    ASSERT_LT(size_t(Position) + 2600, Bytes.size());
    std::fill_n(Bytes.begin() + Position + 600, 2048, '\0');
    WriteFileBytes(Path, Bytes);
}

void Concatenate(const std::string& Path, const std::string& First, const std::string& Second)
{
    std::ofstream Out(Path, std::ios::binary);
    for (const std::string& Part : {First, Second})
        Out << std::ifstream(Part, std::ios::binary).rdbuf();
}

// The output of a run with the measures' lines, checked to hold one extra line right after
// every record, with those lines taken out.
std::string WithoutExtraLines(const std::string& Text)
{
    std::string Records;
    bool Record = true;  // a record is due next
    for (const std::string& Line : SplitText(Text, '\n')) {
        if (Line.empty())
            continue;
        const bool IsExtra = Line.compare(0, 6, "extra,") == 0;
        EXPECT_EQ(IsExtra, !Record) << Line;
        Record = IsExtra;
        if (!IsExtra)
            Records += Line + '\n';
    }
    EXPECT_TRUE(Record) << "the last record has no extra line";
    return Records;
}

// The output of a run with the sound: the "audio-stream," lines first, one "audio," line of
// Fields fields right after every record (and its extra line), the "audio-summary," lines
// last; checked, and taken out.
std::string WithoutSoundLines(const std::string& Text, size_t Streams, size_t Fields)
{
    std::string Rest;
    size_t Headers = 0, Summaries = 0, Records = 0, Sounds = 0;
    for (const std::string& Line : SplitText(Text, '\n')) {
        if (Line.empty())
            continue;
        if (Line.compare(0, 13, "audio-stream,") == 0) {
            EXPECT_EQ(Records, 0u) << Line;
            ++Headers;
        } else if (Line.compare(0, 14, "audio-summary,") == 0) {
            EXPECT_EQ(Sounds, Records) << Line;
            ++Summaries;
        } else if (Line.compare(0, 6, "audio,") == 0) {
            EXPECT_EQ(++Sounds, Records) << Line;
            EXPECT_EQ(SplitText(Line, ',').size(), Fields + 1) << Line;
        } else {
            EXPECT_EQ(Summaries, 0u) << Line;
            Records += Line.compare(0, 6, "frame,") == 0;
            Rest += Line + '\n';
        }
    }
    EXPECT_EQ(Headers, Streams);
    EXPECT_EQ(Summaries, Streams);
    EXPECT_EQ(Sounds, Records);
    return Rest;
}

// A moving noisy pattern: every frame differs from the one before it.
std::vector<std::string> Source(const std::string& Size, const std::string& Seconds)
{
    return {"-f",  "lavfi",
            "-i",  "testsrc2=size=" + Size + ":rate=25:duration=" + Seconds,
            "-vf", "noise=alls=12:allf=t"};
}

std::vector<std::string> Join(std::vector<std::string> A, const std::vector<std::string>& B)
{
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

const std::vector<std::string> OpenGop = {"-c:v", "mpeg2video", "-g", "12", "-bf", "2"};

// A DVD's program stream, where every picture has a pts (the plain "mpeg" muxer leaves it out
// of some packs, and a stream is not cut where a pts is missing).
const std::vector<std::string> ProgramStream = {"-c:v", "mpeg2video", "-g", "12", "-bf",
                                                "2",    "-b:v",       "3M", "-f", "vob"};

const std::vector<std::string> ClosedGop = {
    "-c:v", "libx264", "-preset", "veryfast", "-g", "12", "-bf", "3", "-x264-params", "scenecut=0"};

struct Clip {
    const char* Name;
    std::vector<std::string> Encode;  // ffmpeg arguments after the source
    int MinSegments;                  // the segmented run cuts at least this often...
    int MaxSegments;                  // ...and at most this often
};

}  // namespace

TEST(SegmentedRun, WritesWhatTheSequentialRunWrites)
{
    const std::vector<std::string> Imx = {"-f",
                                          "lavfi",
                                          "-i",
                                          "testsrc2=size=720x608:rate=25:duration=0.4",
                                          "-vf",
                                          "noise=alls=12:allf=t,format=yuv422p",
                                          "-c:v",
                                          "mpeg2video",
                                          "-g",
                                          "1",
                                          "-b:v",
                                          "50M",
                                          "-minrate",
                                          "50M",
                                          "-maxrate",
                                          "50M",
                                          "-bufsize",
                                          "2000000",
                                          "-rc_init_occupancy",
                                          "2000000",
                                          "-f",
                                          "mxf_d10"};
    const std::vector<std::string> Sd = Source("320x240", "4");
    const std::vector<std::string> Interlaced422 = {
        "-vf", "format=yuv422p,noise=alls=12:allf=t,setfield=tff", "-flags", "+ildct+ilme"};
    const Clip Clips[] = {
        {"closed.mkv", Join(Sd, ClosedGop), 5, 9},
        {"interlaced.mkv",
         Join(
             Join({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=3"}, Interlaced422),
             ClosedGop),
         4, 7},
        {"open.mkv",
         Join(Sd, {"-c:v", "libx264", "-preset", "veryfast", "-g", "12", "-bf", "3", "-x264-params",
                   "open-gop=1:scenecut=0"}),
         1, 9},
        {"hevc.mkv",
         Join(Sd, {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                   "keyint=12:min-keyint=12:open-gop=0:bframes=3:scenecut=0:log-level=error"}),
         5, 9},
        {"mpeg2.mkv", Join(Sd, OpenGop), 6, 9},
        {"open gop.ts", Join(Sd, OpenGop), 6, 9},
        // The muxer's packs depend on the picture sizes, which depend on the encoder's slice
        // threads: pinned, so that the same file is checked on every machine. Encoded in five
        // slices, two packs of the program stream start no picture and their packets have no
        // pts; only the starting points on either side of each are not cut at.
        {"open gop.mpg", Join(Join(Sd, ProgramStream), {"-threads", "1"}), 6, 9},
        {"open gop, packets without pts.mpg", Join(Join(Sd, ProgramStream), {"-threads", "5"}), 5,
         9},
        {"open gop 15.ts", Join(Sd, {"-c:v", "mpeg2video", "-g", "15", "-bf", "2"}), 5, 7},
        {"interlaced open gop.ts",
         {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30000/1001:duration=4", "-vf",
          "noise=alls=12:allf=t,setfield=tff", "-c:v", "mpeg2video", "-g", "12", "-bf", "2",
          "-flags", "+ildct+ilme", "-top", "1"},
         7,
         11},
        // Irregular GOPs: a key picture at every cut between two sources.
        {"scene cuts.ts",
         {"-f", "lavfi", "-i",
          "testsrc2=size=320x240:rate=25:duration=4[a];"
          "smptehdbars=size=320x240:rate=25:duration=4[b];"
          "[a][b]overlay=enable='lt(mod(t,1.3),0.5)',noise=alls=12:allf=t",
          "-c:v", "mpeg2video", "-g", "15", "-bf", "2", "-sc_threshold", "-30"},
         5,
         10},
        {"hdv.ts",
         {"-f", "lavfi", "-i", "testsrc2=size=1440x1080:rate=25:duration=2", "-vf",
          "noise=alls=12:allf=t,setfield=tff", "-c:v", "mpeg2video", "-b:v", "25M", "-g", "15",
          "-bf", "2", "-flags", "+ildct+ilme", "-top", "1"},
         3,
         7},
        // Damaged at a start: refused as one where the demuxer marks the packet corrupt; else
        // cut there, the two decoders' pictures of it differ, and the one decoder goes on.
        {"damaged open gop.ts", Join(Sd, OpenGop), 1, 9},
        {"damaged open gop.mpg", Join(Sd, ProgramStream), 1, 9},
        {"closed gop.ts",
         Join(Sd, {"-c:v", "mpeg2video", "-g", "12", "-bf", "2", "-flags", "+cgop", "-sc_threshold",
                   "1000000000"}),
         8, 10},
        {"imx.mxf", Imx, 10, 10},
        // A dropout inside an intra picture: IMX conceals it from the picture before, which a
        // segment's decoder lacks at its start (the one decoder goes on from there); ProRes
        // leaves the damaged slices unwritten.
        {"damaged imx.mxf", Imx, 1, 10},
        {"damaged prores.mov", Join(Source("320x240", "1"), {"-c:v", "prores_ks"}), 1, 25},
        {"dv.avi",
         {"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25:duration=0.4", "-vf",
          "noise=alls=12:allf=t,format=yuv420p", "-c:v", "dvvideo"},
         10,
         10},
        {"v210.mov", Join(Source("320x240", "0.4"), {"-c:v", "v210"}), 10, 10},
        {"intra.mkv", Join(Source("320x240", "2"), {"-c:v", "ffv1", "-g", "1"}), 40, 50},
        {"ffv1.mkv", Join(Source("320x240", "2"), {"-c:v", "ffv1", "-g", "10"}), 5, 5},
        {"prores.mov", Join(Source("320x240", "1"), {"-c:v", "prores_ks"}), 20, 25},
        {"closed.mp4", Join(Sd, ClosedGop), 5, 9},
        {"closed.ts", Join(Sd, ClosedGop), 5, 9},
        {"truncated.mkv", Join(Sd, ClosedGop), 2, 9},
        // Cut before its index: the demuxer marks every packet key, the pictures do not.
        {"truncated ffv1.avi", Join(Source("320x240", "2"), {"-c:v", "ffv1", "-g", "10"}), 2, 4},
        {"resized.ts", {}, 4, 9},
    };
    TempFolder Folder;
    for (const Clip& C : Clips) {
        SCOPED_TRACE(C.Name);
        const std::string Name = C.Name;
        if (Name == "resized.ts") {  // 2 s at 320x240, then 2 s at 256x192
            ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(),
                                       Join(Join(Source("320x240", "2"), ClosedGop), {"a.ts"})));
            ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(),
                                       Join(Join(Source("256x192", "2"), ClosedGop), {"b.ts"})));
            Concatenate(Folder / Name, Folder / "a.ts", Folder / "b.ts");
        } else {
            ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(), Join(C.Encode, {Name})));
        }
        // Matroska drops the cut-off block whole. (A cut-off MPEG-TS packet gives a damaged
        // last picture, which even the sequential run conceals differently from run to run.)
        if (Name.compare(0, 9, "truncated") == 0)
            Truncate(Folder / Name, 0.6);
        if (Name.compare(0, 7, "damaged") == 0)
            DamageThirdKeyPicture(Folder / Name);

        Output Sequential = Measure(Folder / Name, StatsRunOptions::Way::Sequential);
        Output Segmented = Measure(Folder / Name, StatsRunOptions::Way::Segmented);
        // The cut-off last FFV1 picture is damaged, and its slices are concealed differently
        // from run to run: the records before it are compared.
        if (Name == "truncated ffv1.avi")
            for (Output* O : {&Sequential, &Segmented})
                O->Text.erase(O->Text.rfind('\n', O->Text.size() - 2) + 1);
        ASSERT_GT(Sequential.Result.FramesWritten, 0);
        EXPECT_EQ(Sequential.Result.Segments, 0);
        EXPECT_TRUE(Sequential.Text == Segmented.Text)
            << FirstDifference(Sequential.Text, Segmented.Text);
        EXPECT_EQ(Segmented.Result.FramesWritten, Sequential.Result.FramesWritten);
        EXPECT_EQ(Segmented.Result.ReadError, Sequential.Result.ReadError);
        EXPECT_GE(Segmented.Result.Segments, C.MinSegments);
        EXPECT_LE(Segmented.Result.Segments, C.MaxSegments);

        // With the measures' lines, whose field order waits for the next frame: the same
        // bytes both ways, with one measuring thread and with several, and the same records.
        if (Name == "truncated ffv1.avi")
            continue;
        SCOPED_TRACE("extra");
        const Output SequentialExtra =
            Measure(Folder / Name, StatsRunOptions::Way::Sequential, true, 1);
        const Output SegmentedExtra =
            Measure(Folder / Name, StatsRunOptions::Way::Segmented, true, 7);
        EXPECT_TRUE(SequentialExtra.Text == SegmentedExtra.Text)
            << FirstDifference(SequentialExtra.Text, SegmentedExtra.Text);
        EXPECT_EQ(SegmentedExtra.Result.FramesWritten, Sequential.Result.FramesWritten);
        EXPECT_TRUE(WithoutExtraLines(SegmentedExtra.Text) == Sequential.Text);
    }
}

// With the sound: the same bytes both ways, on 1, 4 and 6 cores, and the same records as
// without it, on clips of the sound's codecs and containers: PCM in MOV and MXF (two mono
// tracks), DV audio, AAC, AC-3, and a sound that starts late and ends early.
TEST(SegmentedRun, WritesTheSameSoundBothWays)
{
    const std::string Tone = "aevalsrc=0.5*sin(2*PI*440*t)|0.25*sin(2*PI*997*t):s=48000:d=2.4";
    // The sound is the first input, so that the picture's filter applies to the output.
    const std::vector<std::string> Stereo = {"-f", "lavfi", "-i", Tone};
    const std::vector<std::string> TwoMono = {"-map", "1:v", "-map", "0:a",
                                              "-map", "0:a", "-ac",  "1"};
    const struct {
        const char* Name;
        std::vector<std::string> Encode;
        size_t Streams, Fields;
    } Clips[] = {
        {"pcm.mov",
         Join(Join(Stereo, Source("320x240", "2")),
              {"-c:v", "ffv1", "-g", "10", "-c:a", "pcm_s24le"}),
         1, 10},
        {"aac.mkv", Join(Join(Join(Stereo, Source("320x240", "2")), ClosedGop), {"-c:a", "aac"}), 1,
         10},
        {"ac3 mono tracks.ts",
         Join(Join(Join(Join(Stereo, Source("320x240", "2")), TwoMono), OpenGop), {"-c:a", "ac3"}),
         2, 11},
        {"pcm mono tracks.mxf",
         Join(Join(Join(Stereo, Source("720x576", "1")), TwoMono),
              {"-c:v", "mpeg2video", "-g", "1", "-c:a", "pcm_s24le", "-f", "mxf"}),
         2, 11},
        {"dv.dv",
         Join(Stereo, {"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25:duration=0.6", "-vf",
                       "noise=alls=12:allf=t,format=yuv420p", "-c:v", "dvvideo", "-c:a",
                       "pcm_s16le", "-shortest", "-f", "dv"}),
         1, 10},
        {"late and short sound.mkv",
         Join(Join(Join(Stereo, Source("320x240", "2")), ClosedGop),
              {"-af", "atrim=0:1,adelay=300|300", "-c:a", "pcm_s16le"}),
         1, 10},
    };
    TempFolder Folder;
    for (const auto& C : Clips) {
        SCOPED_TRACE(C.Name);
        const std::string Path = Folder / C.Name;
        ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(), Join(C.Encode, {C.Name})));
        const Output Plain = Measure(Path, StatsRunOptions::Way::Sequential);
        const Output Sequential = Measure(Path, StatsRunOptions::Way::Sequential, true, 1, true);
        ASSERT_GT(Sequential.Result.FramesWritten, 0);
        EXPECT_EQ(Sequential.Result.FramesWritten, Plain.Result.FramesWritten);
        EXPECT_TRUE(WithoutExtraLines(WithoutSoundLines(Sequential.Text, C.Streams, C.Fields)) ==
                    Plain.Text);
        for (int Cores : {1, 4, 6}) {
            SCOPED_TRACE(Cores);
            const Output Segmented =
                Measure(Path, StatsRunOptions::Way::Segmented, true, 0, true, Cores);
            EXPECT_TRUE(Sequential.Text == Segmented.Text)
                << FirstDifference(Sequential.Text, Segmented.Text);
            EXPECT_GT(Segmented.Result.Segments, 1);
        }
    }
}

// Both ways stop at the first failure: a frame that cannot be measured (a 1-bit PNG among RGB
// ones) after the records before it, whole; an output that takes nothing.
TEST(SegmentedRun, BothWaysStopAtAFrameThatCannotBeMeasuredOrAFailedWrite)
{
    TempFolder Folder;
    for (int I = 1; I <= 6; ++I)
        ASSERT_TRUE(
            MakeWithFfmpeg(Folder.Path(), {"-f", "lavfi", "-i", "testsrc2=size=64x32:rate=25",
                                           "-frames:v", "1", "-pix_fmt", I == 5 ? "monob" : "rgb24",
                                           "picture" + std::to_string(I) + ".png"}));
    ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(), {"-f", "image2", "-framerate", "25", "-i",
                                               "picture%d.png", "-c:v", "copy", "mixed.mkv"}));
    ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(),
                               {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=8",
                                "-c:v", "ffv1", "clip.mkv"}));
    using Way = StatsRunOptions::Way;
    for (Way How : {Way::Sequential, Way::Segmented}) {
        SCOPED_TRACE(How == Way::Sequential ? "sequential" : "segmented");
        const Output Mixed = Measure(Folder / "mixed.mkv", How);
        EXPECT_EQ(Mixed.Result.Stopped, StatsRunResult::Stop::Unmeasurable);
        EXPECT_EQ(Mixed.Result.Reason, "cannot measure pixel format monob");
        EXPECT_EQ(Mixed.Result.FramesWritten, 4);
        EXPECT_EQ(std::count(Mixed.Text.begin(), Mixed.Text.end(), '\n'), 4);
        EXPECT_EQ(Mixed.Text.back(), '\n');
        // With the measures, the frame before the stop is written with its line, judged alone.
        const Output MixedExtra = Measure(Folder / "mixed.mkv", How, true);
        EXPECT_EQ(MixedExtra.Result.Stopped, StatsRunResult::Stop::Unmeasurable);
        EXPECT_EQ(MixedExtra.Result.FramesWritten, 4);
        EXPECT_TRUE(WithoutExtraLines(MixedExtra.Text) == Mixed.Text);

        MediaInput Input;
        ASSERT_TRUE(Input.Open(Folder / "clip.mkv") && Input.OpenDecoder());
        std::FILE* Full = std::fopen("/dev/full", "w");
        ASSERT_TRUE(Full);
        StatsRunOptions Options;
        Options.How = How;
        Options.MinSegmentPackets = 1;
        const StatsRunResult Result = RunStats(Input, Full, Options);
        std::fclose(Full);
        EXPECT_EQ(Result.Stopped, StatsRunResult::Stop::Output);
        EXPECT_EQ(Result.Reason, "cannot write the output: No space left on device");
    }
}

namespace {

struct ProbeRun {
    int Status = -1;
    std::string Out, Err;
    int MostThreads = 0;  // threads of the probe seen at once while it ran
};

int ThreadsOf(pid_t Pid)
{
    DIR* Tasks = opendir(("/proc/" + std::to_string(Pid) + "/task").c_str());
    if (!Tasks)
        return 0;
    int Count = 0;
    while (const dirent* Task = readdir(Tasks))
        Count += Task->d_name[0] != '.';
    closedir(Tasks);
    return Count;
}

std::string ReadAll(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

// Runs the probe on Clip with FERRITE_PROBE_PLAN set, on CPU 0 alone when Pinned, and counts
// its threads while it runs.
ProbeRun RunProbe(const TempFolder& Folder, const std::string& Clip, bool Pinned)
{
    ProbeRun R;
    const std::string Out = Folder / "out.csv", Err = Folder / "err.txt";
    const std::string Graph = "movie=" + Clip + ",values=stat=tout|vrep|rang|head";
    const pid_t Pid = fork();
    if (Pid == 0) {
        if (Pinned) {
            cpu_set_t One;
            CPU_ZERO(&One);
            CPU_SET(0, &One);
            if (sched_setaffinity(0, sizeof One, &One) != 0)
                _exit(126);
        }
        if (chdir(Folder.Path().c_str()) != 0)
            _exit(126);
        const int OutFile = open(Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int ErrFile = open(Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (OutFile < 0 || ErrFile < 0 || dup2(OutFile, 1) < 0 || dup2(ErrFile, 2) < 0)
            _exit(126);
        setenv("FERRITE_PROBE_PLAN", "1", 1);
        execl(FERRITE_PROBE, "ffprobe", "-f", "lavfi", Graph.c_str(), "-show_frames", "-of", "csv",
              (char*)nullptr);
        _exit(127);
    }
    if (Pid < 0)
        return R;
    int Status = 0;
    while (waitpid(Pid, &Status, WNOHANG) == 0) {
        R.MostThreads = std::max(R.MostThreads, ThreadsOf(Pid));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    R.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    R.Out = ReadAll(Out);
    R.Err = ReadAll(Err);
    return R;
}

}  // namespace

// The probe counts the cores its affinity leaves it, not the machine's: pinned to one CPU it
// decodes and measures with one thread each, and writes the records it writes unpinned.
TEST(SegmentedRun, PinnedToOneCpuTheProbeRunsTheThreadsOfOneCore)
{
    TempFolder Folder;
    ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(),
                               Join(Join(Source("320x240", "12"), ClosedGop), {"h264.mkv"})));
    // Intra-only: unpinned, cut into short segments for decoders of one thread.
    ASSERT_TRUE(MakeWithFfmpeg(
        Folder.Path(), Join(Source("320x240", "4"), {"-c:v", "ffv1", "-g", "1", "intra.mkv"})));
    for (const auto& [Clip, Frames] : {std::pair<std::string, long>{"h264.mkv", 300},
                                       std::pair<std::string, long>{"intra.mkv", 100}}) {
        SCOPED_TRACE(Clip);
        const ProbeRun Free = RunProbe(Folder, Clip, false);
        const ProbeRun Pinned = RunProbe(Folder, Clip, true);
        ASSERT_EQ(Free.Status, 0) << Free.Err;
        ASSERT_EQ(Pinned.Status, 0) << Pinned.Err;
        EXPECT_EQ(Pinned.Err, "ffprobe: plan: cores 1, sequential, decoder of 1 threads, 1 "
                              "measuring threads\n");
        EXPECT_NE(Pinned.MostThreads, 0);
        EXPECT_LE(Pinned.MostThreads, 3);  // reading and decoding, measuring, at most one more
        EXPECT_EQ(Free.Err.find("ffprobe: plan: cores " + std::to_string(UsableCores()) + ", "), 0u)
            << Free.Err;
        EXPECT_EQ(std::count(Pinned.Out.begin(), Pinned.Out.end(), '\n'), Frames);
        EXPECT_TRUE(Free.Out == Pinned.Out) << FirstDifference(Pinned.Out, Free.Out);
    }
}

TEST(CpuAllowance, QuotasRoundUpToWholeCoresAndUnboundedOnesSetNoBound)
{
    const struct {
        const char* CpuMax;
        int Cores;
    } Cases[] = {{"max 100000", 0},   {"150000 100000", 2}, {"100000 100000", 1},
                 {"50000 100000", 1}, {"800000 100000", 8}, {"", 0},
                 {"junk 100000", 0},  {"-1 100000", 0},     {"100000 0", 0}};
    for (const auto& C : Cases)
        EXPECT_EQ(CoresOfCpuMax(C.CpuMax), C.Cores) << C.CpuMax;
    EXPECT_EQ(CoresOfQuota(-1, 100000), 0);  // cgroup v1: no quota
    EXPECT_EQ(CoresOfQuota(250000, 100000), 3);
    EXPECT_GE(UsableCores(), 1);
    EXPECT_LE(UsableCores(), int(std::max(1u, std::thread::hardware_concurrency())));
}
