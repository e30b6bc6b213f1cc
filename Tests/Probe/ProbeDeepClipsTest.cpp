// The probe on clips of 10- and 16-bit samples as decoders give them (v210 in MOV, ProRes,
// FFV1 of 10 and 16 bits, grey of 10 bits): every record measures exactly as the 8-bit clip
// of the same decoded samples' top eight bits, which the test makes by dropping the low bits
// of the frames Debian's ffmpeg decodes.
#include "FrameStats.h"
#include "ProbeOutput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>

namespace {

const int Width = 96, Height = 48, Frames = 30;

std::string ReadBytes(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), {});
}

// Little-endian 16-bit samples whose top bit is bit Depth - 1, as 8-bit samples.
std::string TopEightBits(const std::string& Words, int Depth)
{
    std::string Bytes(Words.size() / 2, '\0');
    for (size_t I = 0; I < Bytes.size(); ++I) {
        const unsigned Word = uint8_t(Words[2 * I]) | unsigned(uint8_t(Words[2 * I + 1])) << 8;
        Bytes[I] = char(Word >> (Depth - 8));
    }
    return Bytes;
}

}  // namespace

TEST(ProbeDeepClips, MeasureAsTheTopEightBitsOfTheirSamples)
{
    TempFolder Folder;
    // Moving, noisy, levels beyond the broadcast range: every value moves from frame to frame.
    ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(),
                               {"-f", "lavfi", "-i",
                                "testsrc2=size=96x48:rate=25:duration=1.2,noise=alls=30:allf=t,"
                                "format=yuv422p10le",
                                "-c:v", "ffv1", "master.mkv"}));
    struct Clip {
        const char* Name;
        std::vector<std::string> Make;
        const char* Decoded;  // the decoder's pixel format, planar little-endian
        int Depth;
        const char* Plain;  // the 8-bit planar format of the same planes
    };
    const Clip Clips[] = {
        {"v210.mov", {"-c:v", "v210"}, "yuv422p10le", 10, "yuv422p"},
        {"prores.mov", {"-c:v", "prores_ks", "-profile:v", "3"}, "yuv422p10le", 10, "yuv422p"},
        {"ffv1.mkv", {"-c:v", "ffv1"}, "yuv422p10le", 10, "yuv422p"},
        {"ffv1-16.mkv",
         {"-vf", "format=yuv422p16le", "-c:v", "ffv1"},
         "yuv422p16le",
         16,
         "yuv422p"},
        {"grey10.mkv",
         {"-vf", "extractplanes=y,format=gray10le", "-c:v", "ffv1"},
         "gray10le",
         10,
         "gray"},
    };
    for (const Clip& C : Clips) {
        SCOPED_TRACE(C.Name);
        std::vector<std::string> Arguments = {"-i", "master.mkv"};
        Arguments.insert(Arguments.end(), C.Make.begin(), C.Make.end());
        Arguments.push_back(C.Name);
        ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(), Arguments));
        const std::string Raw = std::string(C.Name) + ".raw", Top = std::string(C.Name) + ".8";
        ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(),
                                   {"-i", C.Name, "-f", "rawvideo", "-pix_fmt", C.Decoded, Raw}));
        {
            std::ofstream Out(Folder / (Top + ".yuv"), std::ios::binary);
            Out << TopEightBits(ReadBytes(Folder / Raw), C.Depth);
        }
        ASSERT_TRUE(MakeWithFfmpeg(Folder.Path(),
                                   {"-f", "rawvideo", "-pix_fmt", C.Plain, "-s", "96x48", "-r",
                                    "25", "-i", Top + ".yuv", "-c:v", "rawvideo", Top + ".nut"}));
        const ProcessResult Deep = ProbeFrames(Folder.Path(), C.Name);
        const ProcessResult Plain = ProbeFrames(Folder.Path(), Top + ".nut");
        ASSERT_EQ(Deep.ExitCode, 0) << Deep.Err;
        ASSERT_EQ(Plain.ExitCode, 0) << Plain.Err;
        const auto DeepRecords = ParseRecords(Deep.Out);
        const auto PlainRecords = ParseRecords(Plain.Out);
        ASSERT_EQ(DeepRecords.size(), size_t(Frames));
        ASSERT_EQ(PlainRecords.size(), size_t(Frames));
        for (int I = 0; I < Frames; ++I) {
            SCOPED_TRACE("frame " + std::to_string(I));
            const std::vector<std::string>& D = DeepRecords[I];
            EXPECT_EQ(
                std::vector<std::string>(D.begin() + 21, D.end()),
                std::vector<std::string>(PlainRecords[I].begin() + 21, PlainRecords[I].end()));
            if (I > 0) {
                EXPECT_GT(Stat(D, Stat_YDIF), 0);
            }
        }
    }
}
