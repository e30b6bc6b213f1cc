// Field order and repeated fields against Debian's ffmpeg idet, frame by frame: each clip is
// made once as raw planes, idet reads the same bytes, and the kernel is driven over the frames
// in the order the probe drives it (the sums of each frame against the one before, then each
// verdict once the next frame's sums are known).
#include "ExtraStats.h"
#include "ProcessRunner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The frames of a raw planar 8-bit clip, each a PlanarPicture over the clip's bytes.
struct RawClip {
    std::vector<uint8_t> Bytes;
    std::vector<PlanarPicture> Frames;
};

RawClip ReadRaw(const std::string& Path, int Width, int Height, int ShiftX, int ShiftY)
{
    RawClip Clip;
    std::ifstream In(Path, std::ios::binary);
    Clip.Bytes.assign(std::istreambuf_iterator<char>(In), {});
    const int ChromaWidth = (Width + (1 << ShiftX) - 1) >> ShiftX;
    const int ChromaHeight = (Height + (1 << ShiftY) - 1) >> ShiftY;
    const size_t Luma = size_t(Width) * Height, Chroma = size_t(ChromaWidth) * ChromaHeight;
    const size_t FrameBytes = Luma + 2 * Chroma;
    for (size_t At = 0; At + FrameBytes <= Clip.Bytes.size(); At += FrameBytes) {
        const uint8_t* Base = Clip.Bytes.data() + At;
        PlanarPicture Picture;
        Picture.Planes[0] = {Base, Width, Width, Height};
        Picture.Planes[1] = {Base + Luma, ChromaWidth, ChromaWidth, ChromaHeight};
        Picture.Planes[2] = {Base + Luma + Chroma, ChromaWidth, ChromaWidth, ChromaHeight};
        Picture.ChromaShiftX = ShiftX;
        Picture.ChromaShiftY = ShiftY;
        Clip.Frames.push_back(Picture);
    }
    return Clip;
}

// One frame's verdicts as idet names them.
struct Verdict {
    std::string Order;
    std::string Repeat;
    bool operator==(const Verdict& Other) const
    {
        return Order == Other.Order && Repeat == Other.Repeat;
    }
};

std::ostream& operator<<(std::ostream& Out, const Verdict& V)
{
    return Out << V.Order << "/" << V.Repeat;
}

// The kernel's verdicts over Frames, driven as the probe drives it: SumFields(N, N - 1) per
// frame, then JudgeFields(N, sums of N + 1), the last frame without a next one.
std::vector<Verdict> KernelVerdicts(const std::vector<PlanarPicture>& Frames, KernelPath Path)
{
    std::vector<ExtraStats> Stats(Frames.size());
    for (size_t N = 0; N < Frames.size(); ++N)
        Stats[N].Fields = SumFields(Frames[N], N ? &Frames[N - 1] : nullptr, Path);
    static const char* const Orders[] = {"undetermined", "tff", "bff", "progressive"};
    static const char* const Repeats[] = {"neither", "top", "bottom"};
    std::vector<Verdict> Verdicts;
    for (size_t N = 0; N < Frames.size(); ++N) {
        JudgeFields(Stats[N], N + 1 < Frames.size() ? &Stats[N + 1].Fields : nullptr);
        Verdicts.push_back({Orders[int(Stats[N].Values[Extra_FORDER])],
                            Repeats[int(Stats[N].Values[Extra_FREPEAT])]});
    }
    return Verdicts;
}

// idet's single-frame verdicts, in frame order, from its metadata as printed.
std::vector<Verdict> IdetVerdicts(const std::string& Printed)
{
    const std::string Single = "lavfi.idet.single.current_frame=";
    const std::string Repeated = "lavfi.idet.repeated.current_frame=";
    std::vector<Verdict> Verdicts;
    std::string Repeat;
    for (const std::string& Line : SplitText(Printed, '\n')) {
        if (Line.rfind(Repeated, 0) == 0)
            Repeat = Line.substr(Repeated.size());
        if (Line.rfind(Single, 0) == 0)
            Verdicts.push_back({Line.substr(Single.size()), Repeat});
    }
    return Verdicts;
}

struct ClipCase {
    const char* Name;
    const char* Filters;  // lavfi graph of the clip, before the pixel format
    const char* Format;   // yuv422p or yuv420p
    int Frames;
    int Width = 320, Height = 240;
};

// Moving content: a scrolling test card and a zooming fractal, sharp in every field.
#define MOVING "testsrc2=size=320x240:rate=60"
#define FRACTAL "mandelbrot=size=320x240:rate=60:end_scale=0.05"

const ClipCase Cases[] = {
    {"TopFirst422", MOVING ",tinterlace=interleave_top", "yuv422p", 24},
    {"BottomFirst422", MOVING ",tinterlace=interleave_bottom", "yuv422p", 24},
    {"TopFirst420", FRACTAL ",tinterlace=interleave_top", "yuv420p", 16},
    {"BottomFirst420", FRACTAL ",tinterlace=interleave_bottom", "yuv420p", 16},
    {"Progressive422", MOVING, "yuv422p", 20},
    {"Progressive420", FRACTAL, "yuv420p", 12},
    // A top-first transfer with its fields swapped reads as bottom first.
    {"SwappedFields422", MOVING ",tinterlace=interleave_top,il=ls=1:cs=1", "yuv422p", 24},
    {"SwappedFields420", FRACTAL ",tinterlace=interleave_top,il=ls=1:cs=1", "yuv420p", 16},
    // Film telecined 3:2: two frames of every five repeat a field.
    {"Telecine422", "testsrc2=size=320x240:rate=24,telecine=pattern=23", "yuv422p", 30},
    {"Telecine420", "testsrc2=size=320x240:rate=24,telecine=first_field=b", "yuv420p", 30},
    // A still picture: no motion, so neither order nor repeats stand out.
    {"Still422", "testsrc2=size=320x240:rate=30,trim=end_frame=1,loop=9:1", "yuv422p", 10},
    {"OneFrame420", MOVING ",tinterlace=interleave_top", "yuv420p", 1},
    // Odd sizes: chroma planes rounded up, a last column of its own.
    {"OddSize420",
     "testsrc2=size=336x248:rate=60,tinterlace=interleave_bottom,format=yuv420p,crop=333:247:0:0:"
     "exact=1",
     "yuv420p", 12, 333, 247},
};

class FieldOrder : public testing::TestWithParam<KernelPath> {};

TEST_P(FieldOrder, AgreesWithIdetFrameByFrame)
{
    TempFolder Folder;
    for (const ClipCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const std::string Raw = std::string(Case.Name) + ".yuv";
        ASSERT_TRUE(MakeWithFfmpeg(
            Folder.Path(),
            {"-f", "lavfi", "-i", std::string(Case.Filters) + ",format=" + Case.Format, "-frames:v",
             std::to_string(Case.Frames), "-f", "rawvideo", Raw}));
        const std::string Size = std::to_string(Case.Width) + "x" + std::to_string(Case.Height);
        const std::string Printed = Folder / (std::string(Case.Name) + ".txt");
        ASSERT_TRUE(MakeWithFfmpeg(
            Folder.Path(), {"-f", "rawvideo", "-pix_fmt", Case.Format, "-s", Size, "-i", Raw, "-vf",
                            "idet,metadata=mode=print:file=" + Printed, "-f", "null", "-"}));
        std::ifstream In(Printed);
        const std::string Text((std::istreambuf_iterator<char>(In)), {});
        const RawClip Clip = ReadRaw(Folder / Raw, Case.Width, Case.Height, 1,
                                     std::string(Case.Format) == "yuv420p");
        ASSERT_EQ(int(Clip.Frames.size()), Case.Frames);
        const std::vector<Verdict> Expected = IdetVerdicts(Text);
        ASSERT_EQ(Expected.size(), Clip.Frames.size());
        EXPECT_EQ(KernelVerdicts(Clip.Frames, GetParam()), Expected);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, FieldOrder, testing::ValuesIn(RunnableKernelPaths()),
                         [](const testing::TestParamInfo<KernelPath>& Info) {
                             return std::string(KernelPathName(Info.param));
                         });

}  // namespace
