// Where the cutter cuts an MPEG-2 stream, and which cuts it gives leading pictures: streams
// written as pictures in decoding order ("I8" an I-picture opening a GOP after a sequence
// header, with pts 8; "B6", "P11" other pictures; "B-" a B-picture without a pts).
#include "SegmentCutter.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Writes the cuts as they come: "L2" for Leading(2), "S6" for Begin(6).
class CutLog : public SegmentSink {
public:
    void Begin(long long First) override { Log += "S" + std::to_string(First) + " "; }
    void Leading(size_t Count) override { Log += "L" + std::to_string(Count) + " "; }
    void Append(PacketPtr) override {}
    std::string Log;
};

// A packet of one picture: for an I-picture, a sequence header and a GOP header before it.
PacketPtr Picture(char Type, int64_t Pts)
{
    std::vector<uint8_t> Bytes;
    if (Type == 'I')
        Bytes = {0, 0, 1, 0xB3, 0x14, 0, 0xF0, 0x23, 0, 0, 1, 0xB8, 0, 0, 0, 0};
    const int Coding = Type == 'I' ? 1 : Type == 'P' ? 2 : 3;
    Bytes.insert(Bytes.end(), {0, 0, 1, 0x00, 0, uint8_t(Coding << 3), 0xFF, 0xF8});
    Bytes.insert(Bytes.end(), {0, 0, 1, 0x01, 0x55, 0x55});  // a slice
    PacketPtr Packet(av_packet_alloc());
    EXPECT_EQ(av_new_packet(Packet.get(), int(Bytes.size())), 0);
    std::copy(Bytes.begin(), Bytes.end(), Packet->data);
    Packet->pts = Pts;
    if (Type == 'I')
        Packet->flags |= AV_PKT_FLAG_KEY;
    return Packet;
}

std::string Cut(const std::string& Stream)
{
    AVCodecParameters* Parameters = avcodec_parameters_alloc();
    Parameters->codec_type = AVMEDIA_TYPE_VIDEO;
    Parameters->codec_id = AV_CODEC_ID_MPEG2VIDEO;
    CutLog Log;
    {
        SegmentCutter Cutter(Parameters, Log, 1);
        std::istringstream In(Stream);
        std::string Word;
        for (long long Number = 0; In >> Word; ++Number)
            Cutter.Add(
                Picture(Word[0], Word[1] == '-' ? AV_NOPTS_VALUE : std::stoll(Word.substr(1))),
                Number);
        Cutter.Finish();
    }
    avcodec_parameters_free(&Parameters);
    return Log.Log;
}

}  // namespace

TEST(SegmentCutter, GivesOpenGopsLeadingPicturesAndRefusesWhatCouldShowOutOfOrder)
{
    const struct {
        const char* What;
        const char* Stream;
        const char* Cuts;
    } Cases[] = {
        {"closed GOPs", "I0 P3 B1 B2 I4 P7 B5 B6", "S0 S4 "},
        {"open GOPs", "I2 B0 B1 P5 B3 B4 I8 B6 B7 P11 B9 B10 I14 B12 B13", "S0 L2 S6 L2 S12 "},
        {"irregular open GOPs", "I1 B0 P3 B2 I6 B4 B5 I8 B7 P9", "S0 L2 S4 L1 S7 "},
        {"a leading picture before the last shown", "I0 P4 B1 B2 I5 B3 P8 B6 B7", "S0 "},
        {"a leading picture that is not a B-picture", "I0 P3 B1 B2 I6 P5 B4 P9", "S0 "},
        {"a picture showing before the start after the leading ones",
         "I2 B0 B1 P5 B3 B4 I8 B6 B7 P11 B5 B10", "S0 "},
        {"a leading picture without a pts", "I2 B0 B1 P5 B3 B4 I8 B- B7 P11 B9 B10", "S0 "},
        // It shows before the next starting point: the starting points after that are cut.
        {"a picture without a pts inside a GOP",
         "I2 B0 B1 P5 B3 B4 I8 B6 B7 P- B9 B10 I14 B12 B13 P17 B15 B16 I20 B18 B19 P23 B21 B22",
         "S0 L2 S18 "},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(Cut(C.Stream), C.Cuts) << C.What;
}
