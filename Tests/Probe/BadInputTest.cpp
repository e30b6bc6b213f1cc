// The probe on files a capture or a hand left broken: each one ends in bounded time with the
// outcome asserted below, and the probe writes nothing into the folder.
#include "FilterNameEscape.h"
#include "ListFiles.h"
#include "ProbeOutput.h"

#include <cstdint>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <set>

namespace {

// A probe still running after this long is taken as hung (the timeout program stops it and
// exits with 124).
const std::string HangSeconds = "120";

ProcessResult Bounded(const std::string& Folder, const std::vector<std::string>& Arguments)
{
    std::vector<std::string> All = {"-k", "5", HangSeconds, ProbePath};
    All.insert(All.end(), Arguments.begin(), Arguments.end());
    return RunProcess("/usr/bin/timeout", All, Folder);
}

std::set<std::string> FileNamesIn(const std::string& Folder)
{
    std::set<std::string> Names;
    if (DIR* D = opendir(Folder.c_str())) {
        while (dirent* E = readdir(D))
            Names.insert(E->d_name);
        closedir(D);
    }
    return Names;
}

std::string ReadFile(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& Path, const std::string& Bytes)
{
    std::ofstream(Path, std::ios::binary) << Bytes;
}

// Keeps the first half of the file.
bool CutInHalf(const std::string& Path)
{
    const std::string Bytes = ReadFile(Path);
    if (Bytes.size() < 1000)
        return false;
    WriteFile(Path, Bytes.substr(0, Bytes.size() / 2));
    return true;
}

// Replaces the only occurrence of From by To (of the same length).
bool Patch(const std::string& Path, const std::string& From, const std::string& To)
{
    std::string Bytes = ReadFile(Path);
    const size_t At = Bytes.find(From);
    if (From.size() != To.size() || At == std::string::npos ||
        Bytes.find(From, At + 1) != std::string::npos)
        return false;
    Bytes.replace(At, From.size(), To);
    WriteFile(Path, Bytes);
    return true;
}

std::string LittleEndian32(uint32_t Value)
{
    std::string Bytes;
    for (int I = 0; I < 4; ++I)
        Bytes += char((Value >> (8 * I)) & 0xFF);
    return Bytes;
}

// Sets the picture size in both the AVI main header and the stream format of Path.
bool PatchAviSize(const std::string& Path, uint32_t Width, uint32_t Height)
{
    std::string Bytes = ReadFile(Path);
    const size_t Main = Bytes.find("avih");
    const size_t Format = Bytes.find("strf");
    if (Main == std::string::npos || Format == std::string::npos)
        return false;
    Bytes.replace(Main + 8 + 32, 8, LittleEndian32(Width) + LittleEndian32(Height));
    Bytes.replace(Format + 8 + 4, 8, LittleEndian32(Width) + LittleEndian32(Height));
    WriteFile(Path, Bytes);
    return true;
}

bool Ffmpeg(const std::string& Folder, const std::string& Source,
            const std::vector<std::string>& Output)
{
    std::vector<std::string> Arguments = {"-f", "lavfi", "-i", Source};
    Arguments.insert(Arguments.end(), Output.begin(), Output.end());
    return MakeWithFfmpeg(Folder, Arguments);
}

const std::string Video2s = "testsrc=size=320x240:rate=25:duration=2";

struct BadInput {
    const char* Name;
    std::function<bool(const std::string& Folder, const std::string& Path)> Make;
    int FrameCount;  // nb_frames of the first invocation; -1: it fails with a message
    int Records;     // records of the frames run; -1: it fails with a message and none
};

const std::vector<BadInput>& BadInputs()
{
    static const std::vector<BadInput> All = {
        {"empty.mov",
         [](const std::string&, const std::string& Path) {
             WriteFile(Path, {});
             return true;
         },
         -1, -1},
        {"random.mov",
         [](const std::string&, const std::string& Path) {
             std::mt19937 Random(7);
             std::string Bytes(100000, '\0');
             for (char& C : Bytes)
                 C = char(Random());
             WriteFile(Path, Bytes);
             return true;
         },
         -1, -1},
        // The index (moov) is written at the end, so the first half has none.
        {"cut before index.mp4",
         [](const std::string& Folder, const std::string& Path) {
             return Ffmpeg(Folder, Video2s, {"-c:v", "libx264", "-g", "10", Path}) &&
                    CutInHalf(Path);
         },
         -1, -1},
        // Matroska counts the frames it finds; the half holds 23 of the 50.
        {"cut.mkv",
         [](const std::string& Folder, const std::string& Path) {
             return Ffmpeg(Folder, Video2s, {"-c:v", "ffv1", Path}) && CutInHalf(Path);
         },
         23, 23},
        // AVI's header still claims all 50 frames; the count is of those in the half.
        {"cut.avi",
         [](const std::string& Folder, const std::string& Path) {
             return Ffmpeg(Folder, Video2s, {"-c:v", "ffv1", Path}) && CutInHalf(Path);
         },
         23, 23},
        {"tone.m4a",
         [](const std::string& Folder, const std::string& Path) {
             return Ffmpeg(Folder, "sine=duration=1", {"-c:a", "aac", Path});
         },
         -1, -1},
        // Cover art is a picture beside the sound, not video.
        {"cover art.m4a",
         [](const std::string& Folder, const std::string& Path) {
             return MakeWithFfmpeg(Folder, {"-f", "lavfi", "-i", "sine=duration=1", "-f", "lavfi",
                                            "-i", "testsrc=size=64x48:rate=25:duration=0.04",
                                            "-map", "0:a", "-map", "1:v", "-c:a", "aac", "-c:v",
                                            "mjpeg", "-disposition:v:0", "attached_pic", Path});
         },
         -1, -1},
        {"still.png",
         [](const std::string& Folder, const std::string& Path) {
             return Ffmpeg(Folder, "testsrc=size=320x240", {"-frames:v", "1", Path});
         },
         1, 1},
        {"png still.mov",
         [](const std::string& Folder, const std::string& Path) {
             return Ffmpeg(Folder, "testsrc=size=320x240",
                           {"-frames:v", "1", "-f", "image2", "-update", "1", "-c:v", "png", Path});
         },
         1, 1},
        {"jpeg still.mov",
         [](const std::string& Folder, const std::string& Path) {
             return Ffmpeg(
                 Folder, "testsrc=size=320x240",
                 {"-frames:v", "1", "-f", "image2", "-update", "1", "-c:v", "mjpeg", Path});
         },
         1, 1},
        // PixelWidth 320 patched to 60000: FFV1 decodes at the size the container claims.
        {"wide.mkv",
         [](const std::string& Folder, const std::string& Path) {
             return Ffmpeg(Folder, "testsrc=size=320x288:rate=25:duration=1",
                           {"-c:v", "ffv1", Path}) &&
                    Patch(Path, "\xB0\x82\x01\x40", "\xB0\x82\xEA\x60");
         },
         25, 25},
        // 60000 x 60000 is more than a picture may hold: the decoder refuses to open.
        {"huge.mkv",
         [](const std::string& Folder, const std::string& Path) {
             return Ffmpeg(Folder, "testsrc=size=320x288:rate=25:duration=1",
                           {"-c:v", "ffv1", Path}) &&
                    Patch(Path, "\xB0\x82\x01\x40", "\xB0\x82\xEA\x60") &&
                    Patch(Path, "\xBA\x82\x01\x20", "\xBA\x82\xEA\x60");
         },
         -1, -1},
        // Raw pictures of 40 x 30 in a header claiming 16000 x 16000, more pixels than a
        // picture may have.
        {"huge raw.avi",
         [](const std::string& Folder, const std::string& Path) {
             return Ffmpeg(Folder, "testsrc=size=40x30:rate=25:duration=1",
                           {"-c:v", "rawvideo", "-pix_fmt", "yuv420p", Path}) &&
                    PatchAviSize(Path, 16000, 16000);
         },
         -1, -1},
        // 16384 x 4608: FFV1 would decode pictures of that size, beyond the bound.
        {"oversized.mkv",
         [](const std::string& Folder, const std::string& Path) {
             return Ffmpeg(Folder, "testsrc=size=320x288:rate=25:duration=1",
                           {"-c:v", "ffv1", Path}) &&
                    Patch(Path, "\xB0\x82\x01\x40", std::string("\xB0\x82\x40\x00", 4)) &&
                    Patch(Path, "\xBA\x82\x01\x20", std::string("\xBA\x82\x12\x00", 4));
         },
         -1, -1},
    };
    return All;
}

}  // namespace

TEST(BadInput, EachEndsWithItsOutcomeAndNothingIsWritten)
{
    for (const BadInput& Input : BadInputs()) {
        SCOPED_TRACE(Input.Name);
        TempFolder Folder;
        ASSERT_TRUE(Input.Make(Folder.Path(), Folder / Input.Name));
        const std::set<std::string> Before = FileNamesIn(Folder.Path());
        const std::string Bytes = ReadFile(Folder / Input.Name);

        const ProcessResult Info =
            Bounded(Folder.Path(), {"-show_format", "-show_streams", Input.Name});
        if (Input.FrameCount < 0) {
            EXPECT_EQ(Info.ExitCode, 1) << Info.Err;
            EXPECT_NE(Info.Err.find(Input.Name), std::string::npos) << Info.Err;
            EXPECT_EQ(Info.Out.find("nb_frames="), std::string::npos);
        } else {
            EXPECT_EQ(Info.ExitCode, 0) << Info.Err;
            EXPECT_EQ(FirstValue(Info.Out, "nb_frames"), std::to_string(Input.FrameCount));
        }

        const ProcessResult Frames =
            Bounded(Folder.Path(),
                    {"-f", "lavfi",
                     "movie=" + EscapeFilterName(Input.Name) + ",values=stat=tout|vrep|rang|head",
                     "-show_frames", "-of", "csv"});
        if (Input.Records < 0) {
            EXPECT_EQ(Frames.ExitCode, 1) << Frames.Err;
            EXPECT_FALSE(Frames.Err.empty());
            EXPECT_TRUE(Frames.Out.empty());
        } else {
            EXPECT_EQ(Frames.ExitCode, 0) << Frames.Err;
            EXPECT_EQ(ParseRecords(Frames.Out).size(), size_t(Input.Records));
        }

        EXPECT_EQ(FileNamesIn(Folder.Path()), Before);
        EXPECT_EQ(ReadFile(Folder / Input.Name), Bytes);
    }
}

// A list of other files is refused by name, whatever name it has, and the file it names is
// never opened. Debian's ffprobe follows each list to its decoy, which shows that the lists
// and the watch work.
TEST(BadInput, ListsOfOtherFilesAreRefusedAndTheirFilesNeverOpened)
{
    for (const ListFile& List : ListFiles()) {
        SCOPED_TRACE(List.Name);
        TempFolder Folder;
        ASSERT_TRUE(MakeListFile(Folder.Path(), List));
        {
            OpenWatch Decoy(Folder / List.Decoy);
            ASSERT_TRUE(Decoy.Watching());
            const ProcessResult Reference = RunProcess(
                "/usr/bin/ffprobe", {"-v", "quiet", "-show_streams", List.Name}, Folder.Path());
            EXPECT_TRUE(Decoy.Opened()) << Reference.Out;
        }
        OpenWatch Decoy(Folder / List.Decoy);
        ASSERT_TRUE(Decoy.Watching());
        const std::string Refusal =
            List.Name + std::string(": not a single-file video container (") + List.Format + ")";
        const ProcessResult Info =
            Bounded(Folder.Path(), {"-show_format", "-show_streams", List.Name});
        EXPECT_EQ(Info.ExitCode, 1);
        EXPECT_NE(Info.Err.find(Refusal), std::string::npos) << Info.Err;
        EXPECT_TRUE(Info.Out.empty()) << Info.Out;
        const ProcessResult Frames =
            Bounded(Folder.Path(),
                    {"-f", "lavfi",
                     "movie=" + EscapeFilterName(List.Name) + ",values=stat=tout|vrep|rang|head",
                     "-show_frames", "-of", "csv"});
        EXPECT_EQ(Frames.ExitCode, 1);
        EXPECT_NE(Frames.Err.find(Refusal), std::string::npos) << Frames.Err;
        EXPECT_TRUE(Frames.Out.empty());
        EXPECT_FALSE(Decoy.Opened());
    }
}
