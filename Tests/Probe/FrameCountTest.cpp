// The probe's nb_frames is the number of records its frames run gives, and the number of
// frames Debian's ffprobe decodes, on whole, cut and forged files of each container; the
// count reads the container's index or block headers where it has them, and the duration
// follows the frames that are there.
#include "FrameCount.h"
#include "MatroskaBlocks.h"
#include "MediaInput.h"
#include "ProbeOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Way = VideoFrameCount::Way;

std::string ReadFile(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& Path, const std::string& Bytes)
{
    std::ofstream(Path, std::ios::binary) << Bytes;
}

// Keeps the bytes from Start to End (fractions of the size), rounded down to multiples of
// Align bytes, then moved by Shift.
void Cut(const std::string& Path, double Start, double End, size_t Align, size_t Shift)
{
    const std::string Bytes = ReadFile(Path);
    const size_t From = size_t(Bytes.size() * Start) / Align * Align + Shift;
    const size_t To = size_t(Bytes.size() * End) / Align * Align - Shift;
    WriteFile(Path, Bytes.substr(From, To - From));
}

void PutLittleEndian32(std::string& Bytes, size_t At, uint32_t Value)
{
    for (int I = 0; I < 4; ++I)
        Bytes[At + size_t(I)] = char((Value >> (8 * I)) & 0xFF);
}

// Sets the frame counts of the AVI main header and of the first stream header.
bool ForgeAviFrameCount(const std::string& Path, uint32_t Frames)
{
    std::string Bytes = ReadFile(Path);
    const size_t Main = Bytes.find("avih"), Stream = Bytes.find("strh");
    if (Main == std::string::npos || Stream == std::string::npos)
        return false;
    PutLittleEndian32(Bytes, Main + 8 + 16, Frames);    // dwTotalFrames
    PutLittleEndian32(Bytes, Stream + 8 + 32, Frames);  // dwLength
    WriteFile(Path, Bytes);
    return true;
}

// Keeps the first Entries entries of an AVI file's idx1 chunk (its last chunk, as written),
// as a damaged or rewritten index lists fewer frames than the movi list holds.
bool ShortenAviIndex(const std::string& Path, uint32_t Entries)
{
    const std::string Bytes = ReadFile(Path);
    const size_t Index = Bytes.rfind("idx1");
    if (Index == std::string::npos || Bytes.size() < Index + 8 + 16 * size_t(Entries))
        return false;
    std::string Out = Bytes.substr(0, Index + 8 + 16 * size_t(Entries));
    PutLittleEndian32(Out, Index + 4, 16 * Entries);
    PutLittleEndian32(Out, 4, uint32_t(Out.size() - 8));  // the RIFF size
    WriteFile(Path, Out);
    return true;
}

// Marks every cluster of a Matroska file as of unknown size (the size field all ones, at
// its own length), as a live recording leaves them.
bool UnsizeClusters(const std::string& Path)
{
    std::string Bytes = ReadFile(Path);
    auto Vint = [&](size_t At, uint64_t& Value) {  // length of the size field at At
        const uint8_t First = uint8_t(Bytes[At]);
        int Length = 1;
        while (Length <= 8 && !(First & (0x80 >> (Length - 1))))
            ++Length;
        Value = First & (0xFF >> Length);
        for (int I = 1; I < Length; ++I)
            Value = (Value << 8) | uint8_t(Bytes[At + size_t(I)]);
        return size_t(Length);
    };
    const size_t Segment = Bytes.find("\x18\x53\x80\x67");
    if (Segment == std::string::npos)
        return false;
    uint64_t Size = 0;
    size_t Pos = Segment + 4 + Vint(Segment + 4, Size);
    int Clusters = 0;
    while (Pos + 8 < Bytes.size()) {
        size_t IdLength = 1;
        while (IdLength < 4 && !(uint8_t(Bytes[Pos]) & (0x80 >> (IdLength - 1))))
            ++IdLength;
        const bool Cluster = Bytes.compare(Pos, 4, "\x1F\x43\xB6\x75") == 0;
        const size_t SizeAt = Pos + IdLength;
        const size_t SizeLength = Vint(SizeAt, Size);
        if (Cluster) {
            Bytes[SizeAt] = char(0xFF >> (SizeLength - 1));
            for (size_t I = 1; I < SizeLength; ++I)
                Bytes[SizeAt + I] = char(0xFF);
            ++Clusters;
        }
        Pos = SizeAt + SizeLength + Size;
    }
    WriteFile(Path, Bytes);
    return Clusters > 1;
}

struct Clip {
    const char* Name;
    // ffmpeg arguments after "-f lavfi -i SOURCE", or with their own input (an earlier clip)
    std::vector<std::string> Make;
    std::function<bool(const std::string& Path)> Damage;  // null: as made
    Way How;
    const char* Source = "testsrc=size=320x240:rate=25:duration=3";
};

const char* const Sd = "testsrc=size=720x576:rate=25:duration=3";
const std::vector<std::string> H264 = {"-c:v", "libx264", "-bf", "2", "-g", "12"};
const std::vector<std::string> Mpeg2 = {"-c:v", "mpeg2video", "-b:v", "5M", "-g", "12", "-bf", "2"};

std::vector<std::string> With(std::vector<std::string> A, const std::vector<std::string>& B)
{
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

// Keeps the part of the file from Start to End (see Cut).
std::function<bool(const std::string&)> Keep(double Start, double End, size_t Align = 1,
                                             size_t Shift = 0)
{
    return [=](const std::string& Path) {
        Cut(Path, Start, End, Align, Shift);
        return true;
    };
}

std::function<bool(const std::string&)> CutTs(double Start, double End, size_t Shift)
{
    return Keep(Start, End, 188, Shift);
}

const std::vector<Clip>& Clips()
{
    static const std::vector<Clip> All = {
        {"ffv1.mkv", {"-c:v", "ffv1"}, nullptr, Way::MatroskaBlocks},
        {"h264.mkv", H264, nullptr, Way::MatroskaBlocks},
        {"unsized clusters.mkv", H264, UnsizeClusters, Way::MatroskaBlocks},
        // Cut inside a block: the demuxer decides what the last cluster gives.
        {"cut.mkv", {"-c:v", "ffv1"}, Keep(0, 0.5), Way::Packets},
        {"h264.mp4", H264, nullptr, Way::Index},
        // Made from h264.mp4, which comes before them. Cut between key frames: in MP4 an
        // edit list hides the frames decoded before the cut; in Matroska the packets before
        // the first key frame are there and give nothing.
        {"edit list.mp4", {"-ss", "0.5", "-i", "h264.mp4", "-c", "copy"}, nullptr, Way::Index},
        {"cut at a P-picture.mkv",
         {"-i", "h264.mp4", "-ss", "0.2", "-c", "copy", "-copyinkf"},
         nullptr,
         Way::MatroskaBlocks},
        // Movie fragments: the samples are found while demuxing.
        {"fragments.mp4", With(H264, {"-movflags", "frag_keyframe"}), nullptr, Way::Packets},
        {"mjpeg.mov", {"-c:v", "mjpeg"}, nullptr, Way::Index},
        {"ffv1.avi", {"-c:v", "ffv1"}, nullptr, Way::Index},
        {"forged header.avi",
         {"-c:v", "ffv1"},
         [](const std::string& P) { return ForgeAviFrameCount(P, 20000000); },
         Way::Index},
        // The index is at the end: without it the packets are counted, and the forged count
        // of the header does not stand.
        {"cut forged.avi",
         {"-c:v", "ffv1"},
         [](const std::string& P) {
             Cut(P, 0, 0.5, 1, 0);
             return ForgeAviFrameCount(P, 20000000);
         },
         Way::Packets},
        {"mpeg2.mxf", With(Mpeg2, {"-pix_fmt", "yuv422p"}), nullptr, Way::Packets, Sd},
        {"ntsc.dv",
         {"-c:v", "dvvideo", "-pix_fmt", "yuv411p"},
         nullptr,
         Way::FrameSize,
         "testsrc=size=720x480:rate=30000/1001:duration=2"},
        {"cut.dv",
         {"-c:v", "dvvideo", "-pix_fmt", "yuv411p"},
         Keep(0, 0.52),  // inside a frame
         Way::FrameSize,
         "testsrc=size=720x480:rate=30000/1001:duration=2"},
        // The demuxer reads the frames past a short index: they are counted.
        {"short index dv.avi",
         {"-c:v", "dvvideo", "-pix_fmt", "yuv411p"},
         [](const std::string& P) { return ShortenAviIndex(P, 10); },
         Way::Packets,
         "testsrc=size=720x480:rate=30000/1001:duration=2"},
        // In AVI the frame cut off is a short packet, which the DV decoder refuses.
        {"cut dv.avi",
         {"-c:v", "dvvideo", "-pix_fmt", "yuv411p"},
         Keep(0, 0.52),
         Way::Packets,
         "testsrc=size=720x480:rate=30000/1001:duration=2"},
        // Cut inside a sample the sample table places past the end of the file.
        {"cut after index.mp4", With(H264, {"-movflags", "faststart"}), Keep(0, 0.6), Way::Packets},
        {"h264 cut aligned.ts", H264, CutTs(0.3, 0.8, 0), Way::Packets},
        {"h264 cut unaligned.ts", H264, CutTs(0.3, 0.8, 77), Way::Packets},
        // Open GOPs: the leading pictures of the first random access point do not decode.
        {"h264 open gop cut.ts",
         {"-c:v", "libx264", "-bf", "3", "-g", "12", "-x264-params", "open-gop=1:scenecut=0"},
         CutTs(0.3, 0.8, 0),
         Way::Packets},
        {"hevc cut.ts",
         {"-c:v", "libx265", "-x265-params",
          "keyint=12:min-keyint=12:bframes=3:scenecut=0:open-gop=1:log-level=error"},
         CutTs(0.3, 0.8, 0),
         Way::Packets},
        // Starts inside the leading pictures of a random access point cut off, and ends
        // after the parameter sets of the next one.
        {"hevc cut in leading pictures.ts",
         {"-c:v", "libx265", "-x265-params",
          "keyint=12:min-keyint=12:bframes=3:scenecut=0:open-gop=1:log-level=error"},
         CutTs(0.23, 0.71, 0),
         Way::Packets,
         "testsrc2=size=320x240:rate=25:duration=6"},
        {"mpeg2 cut aligned.ts", Mpeg2, CutTs(0.3, 0.8, 0), Way::Packets, Sd},
        {"mpeg2 cut unaligned.ts", Mpeg2, CutTs(0.3, 0.8, 77), Way::Packets, Sd},
    };
    return All;
}

// Frames Debian's ffprobe decodes from the first video stream; -1 when it fails.
long long DebianDecodedFrames(const std::string& Folder, const std::string& Name)
{
    const ProcessResult R =
        RunProcess("/usr/bin/ffprobe",
                   {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                    "stream=nb_read_frames", "-of", "csv=p=0", Name},
                   Folder);
    return R.ExitCode == 0 ? std::atoll(R.Out.c_str()) : -1;
}

}  // namespace

TEST(FrameCount, IsTheNumberOfFramesThatDecodeReadFromTheIndexWherePossible)
{
    TempFolder Folder;
    for (const Clip& C : Clips()) {
        SCOPED_TRACE(C.Name);
        const std::string Path = Folder / C.Name;
        const bool FromClip = C.Make[0] == "-i" || C.Make[0] == "-ss";
        const std::vector<std::string> Make =
            FromClip ? C.Make : With({"-f", "lavfi", "-i", C.Source}, C.Make);
        ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(), With(Make, {C.Name})));
        if (C.Damage) {
            ASSERT_TRUE(C.Damage(Path));
        }

        MediaInput Input;
        ASSERT_TRUE(Input.Open(Path)) << Input.Error();
        const VideoFrameCount Count = CountFrames(Input);
        EXPECT_EQ(int(Count.How), int(C.How));

        const ProcessResult Info = ProbeBasicInfo(Folder.Path(), C.Name);
        ASSERT_EQ(Info.ExitCode, 0) << Info.Err;
        const std::string Frames = FirstValue(Info.Out, "nb_frames");
        EXPECT_EQ(Frames, std::to_string(Count.Frames));
        const ProcessResult Run = ProbeFrames(Folder.Path(), C.Name);
        ASSERT_EQ(Run.ExitCode, 0) << Run.Err;
        const auto Records = ParseRecords(Run.Out);
        ASSERT_FALSE(Records.empty());
        EXPECT_EQ(Frames, std::to_string(Records.size()));
        EXPECT_EQ(Frames, std::to_string(DebianDecodedFrames(Folder.Path(), C.Name)));

        // The duration reaches the end of the last record: its time and one frame more.
        double Step = 1.0;
        for (size_t I = 1; I < Records.size(); ++I)
            Step = std::min(Step, std::stod(Records[I][6]) - std::stod(Records[I - 1][6]));
        EXPECT_NEAR(std::stod(FirstValue(Info.Out, "duration")),
                    std::stod(Records.back()[6]) + Step, 0.05);
    }
}

// The walk that tells ferrite-measure a Matroska file is cut: the Segment or a child running
// past the end, or a child's header that is none (a stretch zeroed); never a whole file, with
// sized or unsized (live) clusters.
TEST(MatroskaBlocks, EndsInsideAnElementOnlyWhereTheFileIsCutOrBroken)
{
    const auto Zero = [](const std::string& Path) {
        std::string Bytes = ReadFile(Path);
        const size_t From = Bytes.size() * 2 / 5, To = Bytes.size() * 3 / 5;
        Bytes.replace(From, To - From, To - From, '\0');
        WriteFile(Path, Bytes);
        return true;
    };
    const auto Half = [](const std::string& Path) {
        Cut(Path, 0, 0.5, 1, 0);
        return true;
    };
    struct Case {
        const char* Name;
        std::function<bool(const std::string&)> Damage;  // null: as made
        bool Cut;
    };
    const Case Cases[] = {
        {"whole.mkv", nullptr, false},
        {"unsized clusters.mkv", UnsizeClusters, false},
        {"half.mkv", Half, true},
        {"zeroed.mkv", Zero, true},
    };
    TempFolder Folder;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Path = Folder / C.Name;
        ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(),
                                   {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=4",
                                    "-c:v", "ffv1", "-g", "10", C.Name}));
        if (C.Damage) {
            ASSERT_TRUE(C.Damage(Path));
        }
        EXPECT_EQ(MatroskaEndsInsideAnElement(Path), C.Cut);
    }
    EXPECT_FALSE(MatroskaEndsInsideAnElement(Folder / "absent.mkv"));
}
