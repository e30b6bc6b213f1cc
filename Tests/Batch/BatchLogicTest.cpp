// ferrite-measure's logic without running it: the command line, the rules that find suspect
// runs, and the report texts.
#include "BatchOptions.h"
#include "ExtraStats.h"
#include "FrameGaps.h"
#include "MeasureVideo.h"
#include "ReportText.h"
#include "SuspectReport.h"
#include "VideoTimecode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

TEST(BatchLogic, Options)
{
    std::string Error;
    // Clears Error before each call, so that a message left by an earlier refusal cannot satisfy
    // the check that this one gave a reason.
    auto Parse = [&](std::vector<std::string> Arguments) {
        Error.clear();
        return ParseBatchOptions(Arguments, Error);
    };
    // Options may follow a path: "--black-frames" after "a" is still read as an option. After "--"
    // everything is a path, so "--b" is kept as one. The extensions are given with a dot and in
    // capitals to see both removed.
    auto Options = Parse({"-j", "3", "--force", "--ext", ".Y4M,m2v", "--brng", "0.2", "a",
                          "--black-frames", "3", "--", "--b"});
    ASSERT_TRUE(Options) << Error;
    EXPECT_EQ(Options->Jobs, 3);
    EXPECT_TRUE(Options->Force);
    EXPECT_EQ(Options->Paths, (std::vector<std::string>{"a", "--b"}));
    // Looked at from the end of the list, so the check does not depend on what stands before the
    // two extensions given here.
    EXPECT_EQ(Options->Extensions.back(), "m2v");
    EXPECT_EQ(Options->Extensions[Options->Extensions.size() - 2], "y4m");
    EXPECT_DOUBLE_EQ(Options->Thresholds.Brng, 0.2);
    // A level that no option names keeps its default.
    EXPECT_DOUBLE_EQ(Options->Thresholds.Tout, SuspectThresholds().Tout);
    EXPECT_EQ(Options->Thresholds.BlackFrames, 3);

    // No path at all, then values out of range, not a number, missing or too large for a double,
    // an unknown option, and counts that are zero or not whole. Where the path "a" is given, the
    // refusal can only be about the option.
    const std::vector<std::vector<std::string>> Bad = {{},
                                                       {"-j", "0", "a"},
                                                       {"-j", "x", "a"},
                                                       {"--brng", "-1", "a"},
                                                       {"--tout"},
                                                       {"--what", "a"},
                                                       {"a", "--report"},
                                                       {"--head", "1e999", "a"},
                                                       {"--freeze-frames", "0", "a"},
                                                       {"--brng-frames", "2.5", "a"}};
    for (const auto& Arguments : Bad) {
        EXPECT_FALSE(Parse(Arguments)) << testing::PrintToString(Arguments);
        EXPECT_FALSE(Error.empty());
    }
    // Help is accepted without a path, unlike the empty command line above.
    ASSERT_TRUE(Parse({"--help"}));
}

// A profile replaces the levels it names and keeps the others; anything it does not know or
// any value out of its range refuses it whole.
TEST(BatchLogic, Profiles)
{
    SuspectThresholds T;
    std::string Error;
    // Names one factor and two kinds, and within BRNG both of its values, so the checks below can
    // tell what was replaced from what was kept.
    ASSERT_TRUE(ParseProfile(R"({"far_factor": 20, "kinds": {"VREP": {"on": false},
                                 "BRNG": {"level": 0.02, "frames": 3}}})",
                             T, Error))
        << Error;
    EXPECT_EQ(T.FarFactor, 20);
    EXPECT_FALSE(T.On("VREP"));
    EXPECT_TRUE(T.On("TOUT"));
    EXPECT_EQ(T.Brng, 0.02);
    EXPECT_EQ(T.BrngFrames, 3);
    EXPECT_EQ(T.Tout, SuspectThresholds().Tout);
    // Its own text reads back as the same thresholds.
    SuspectThresholds Again;
    ASSERT_TRUE(ParseProfile(ProfileText(T), Again, Error)) << Error;
    // Comparing the hashes stands for comparing the thresholds one by one; the next check shows
    // that the hash does move when thresholds differ.
    EXPECT_EQ(ProfileHash(Again), ProfileHash(T));
    EXPECT_NE(ProfileHash(T), ProfileHash(SuspectThresholds()));

    // Wrong shapes, misspelt or unknown names, and values of the wrong type or out of range. The
    // last text puts a good setting beside a bad one: the good one must not be taken over either.
    const char* const Bad[] = {
        "",
        "[]",
        "{\"kinds\": {\"VREP\": {\"levle\": 1}}}",
        "{\"kinds\": {\"DROP\": {}}}",
        "{\"spike_factr\": 3}",
        "{\"kinds\": {\"TOUT\": {\"level\": -1}}}",
        "{\"kinds\": {\"TOUT\": {\"level\": \"0.1\"}}}",
        "{\"kinds\": {\"BLACK\": {\"frames\": 2.5}}}",
        "{\"kinds\": {\"GAP\": {\"on\": 1}}}",
        "{\"spike_factor\": 0.5}",
        "{\"kinds\": []}",
        "{\"kinds\": {\"VREP\": {\"on\": false}}, \"far_factor\": 0}",
    };
    for (const char* Text : Bad) {
        SuspectThresholds Kept;
        // A value set by hand, so that a refused profile which put the thresholds back to their
        // defaults would be noticed as well.
        Kept.Tout = 0.5;
        Error.clear();
        EXPECT_FALSE(ParseProfile(Text, Kept, Error)) << Text;
        EXPECT_FALSE(Error.empty()) << Text;
        EXPECT_EQ(Kept.Tout, 0.5) << Text;
        EXPECT_TRUE(Kept.On("VREP")) << Text << ": never half-used";
    }
}

TEST(BatchLogic, TimeText)
{
    EXPECT_EQ(TimeText(0), "00:00:00.000");
    // 3723 s are 1 h, 2 min and 3 s, and the rest rounds up to 46 ms.
    EXPECT_EQ(TimeText(3723.0456), "01:02:03.046");
    // Rounds to 60.000 s, which has to carry into the minutes: the rounding must come before the
    // split, or the text would read 00:00:60.000.
    EXPECT_EQ(TimeText(59.9996), "00:01:00.000");
    // A negative time stands for one that is not known.
    EXPECT_EQ(TimeText(-1), "N/A");
}

// Frames counted on from a tagged timecode, drop-frame (';') skipping frames 00 and 01 of
// every minute but each tenth; a tag that does not fit the frame rate gives none.
TEST(BatchLogic, TimecodeOfFrame)
{
    // At 25 frames per second 90000 frames are one hour. From 00:00:59;00, 30 frames on is
    // 00:01:00;02, as ;00 and ;01 are skipped, and the other 70 lead to 00:01:02;12. Minute 10
    // skips none, and neither does a tag with ':' at the same rate. A ';' tag at 25 frames per
    // second does not fit.
    const struct {
        const char* Tag;
        int RateNum, RateDen;
        long long Frame;
        const char* Timecode;
    } Cases[] = {
        {"01:00:00:00", 25, 1, 0, "01:00:00:00"},
        {"01:00:00:00", 25, 1, 90000, "02:00:00:00"},
        {"00:00:59;00", 30000, 1001, 100, "00:01:02;12"},
        {"00:09:59;29", 30000, 1001, 1, "00:10:00;00"},
        {"00:00:59:29", 30000, 1001, 1, "00:01:00:00"},
        {"01:00:00;00", 25, 1, 0, ""},
        {"", 25, 1, 0, ""},
        {"not a timecode", 25, 1, 0, ""},
    };
    for (const auto& C : Cases) {
        StartTimecode Start;
        Start.Text = C.Tag;
        Start.RateNum = C.RateNum;
        Start.RateDen = C.RateDen;
        EXPECT_EQ(TimecodeOfFrame(Start, C.Frame), C.Timecode) << C.Tag << " + " << C.Frame;
    }
}

namespace {

// 200 frames of a quiet tape at 25 frames per second, changed by Plant.
std::vector<FrameValues> Quiet(const std::function<void(std::vector<FrameValues>&)>& Plant)
{
    // Every value moves a little in a short cycle, since the rules judge a frame against the
    // file's own usual level: Ydif runs over 3, 3.2 and 3.4, with Ydif1 0.1 below it and Ydif2 0.1
    // above. Brng and Vrep keep the value a new FrameValues has.
    std::vector<FrameValues> Frames(200);
    for (size_t I = 0; I < Frames.size(); ++I) {
        FrameValues& F = Frames[I];
        F.Time = I / 25.0;
        F.Ylow = 40 + (I % 3);
        F.Yavg = 110 + (I % 5);
        F.Yhigh = 190 + (I % 4);
        F.Ydif = 3 + (I % 3) * 0.2;
        F.Ydif1 = F.Ydif - 0.1;
        F.Ydif2 = F.Ydif + 0.1;
        F.Tout = 0.0004;
        F.Head = 0.5 + (I % 2) * 0.1;
    }
    // Comes last, so a case overwrites the quiet values and can also read them.
    Plant(Frames);
    return Frames;
}

// First and Last are both part of the run. Peak is its most telling value, which for a freeze is
// the lowest: 0 in the case with a key frame of 0.83 inside.
struct Expected {
    const char* Kind;
    long long First, Last;
    double Peak;
};

// Shared by the two tests of the rules below. A case without Runs expects none, so a kind that is
// reported by mistake fails it as surely as one that is missed.
struct RuleCase {
    const char* Name;
    std::function<void(std::vector<FrameValues>&)> Plant;
    std::vector<Expected> Runs;
};

}  // namespace

TEST(BatchLogic, SuspectRules)
{
    // Builds a Plant that gives one statistic the same Value from First to Last, both included.
    // The inner function captures by copy because it is called after this one has returned.
    auto Set = [](double FrameValues::*Member, size_t First, size_t Last, double Value) {
        return [=](std::vector<FrameValues>& F) {
            for (size_t I = First; I <= Last; ++I)
                F[I].*Member = Value;
        };
    };
    // Most faults stand beside a near miss that is too weak, too short or steady. A bad frame
    // gives two high differences, one going in and one coming out, so Ydif high on 70 and 71 is
    // one bad frame, 70. A single high difference is a cut. At the end of the file nothing comes
    // back, so 197 to 199 are all reported.
    const RuleCase Cases[] = {
        {"clean", [](std::vector<FrameValues>&) {}, {}},
        {"out of range", Set(&FrameValues::Brng, 30, 39, 0.05), {{"BRNG", 30, 39, 0.05}}},
        {"small range excess", Set(&FrameValues::Brng, 30, 39, 0.01), {}},
        {"out of range for less than the minimum", Set(&FrameValues::Brng, 30, 33, 0.05), {}},
        {"a lossy codec's steady excess and a fault above it",
         [](std::vector<FrameValues>& F) {
             // The steady 0.02 to 0.024 is this file's usual level and gives no run; the frames
             // ten times above it do.
             for (size_t I = 0; I < F.size(); ++I)
                 F[I].Brng = I >= 60 && I < 90 ? 0.2 : 0.02 + (I % 3) * 0.002;
         },
         {{"BRNG", 60, 89, 0.2}}},
        {"out of range from start to end",
         Set(&FrameValues::Brng, 0, 199, 0.08),
         {{"BRNG", 0, 199, 0.08}}},
        {"frozen picture", Set(&FrameValues::Ydif, 80, 99, 0.01), {{"FREEZE", 80, 99, 0.01}}},
        {"frozen for less than the minimum", Set(&FrameValues::Ydif, 80, 88, 0), {}},
        {"a still picture throughout", Set(&FrameValues::Ydif, 0, 199, 0.02), {}},
        {"black, with noise below 16 and no motion",
         [](std::vector<FrameValues>& F) {
             // The same frames also have Brng and Ydif at levels that other cases report as BRNG
             // and FREEZE. Black must win, with one run instead of three.
             for (size_t I = 40; I <= 59; ++I) {
                 F[I].Yavg = 16.5;
                 F[I].Yhigh = 19;
                 F[I].Ydif = 0;
                 F[I].Brng = 0.3;
             }
         },
         {{"BLACK", 40, 59, 16.5}}},
        {"a dark scene is not black",
         [](std::vector<FrameValues>& F) {
             for (size_t I = 40; I <= 59; ++I) {
                 F[I].Yavg = 25;
                 F[I].Yhigh = 45;
             }
         },
         {}},
        {"speckle", Set(&FrameValues::Tout, 50, 52, 0.01), {{"TOUT", 50, 52, 0.01}}},
        {"speckle below the minimum", Set(&FrameValues::Tout, 50, 52, 0.0015), {}},
        {"a cut is no spike", Set(&FrameValues::Ydif, 70, 70, 40), {}},
        {"one bad frame", Set(&FrameValues::Ydif, 70, 71, 40), {{"YDIF", 70, 70, 40}}},
        {"three bad frames at the end",
         Set(&FrameValues::Ydif, 197, 199, 30),
         {{"YDIF", 197, 199, 30}}},
        {"one head clogging",
         [](std::vector<FrameValues>& F) {
             // High over 100 to 110, but 110 is the step back to the good picture, so the run ends
             // at 109. Its Peak is the largest distance between the fields: 40 less 2.9, the
             // lowest Ydif1.
             for (size_t I = 100; I <= 110; ++I)
                 F[I].Ydif2 = 40;
         },
         {{"YDIF1/YDIF2", 100, 109, 40 - 2.9}}},
        {"repeated lines", Set(&FrameValues::Vrep, 120, 121, 0.08), {{"VREP", 120, 121, 0.08}}},
        {"a chance repeated line", Set(&FrameValues::Vrep, 120, 120, 0.002), {}},
        {"head switching", Set(&FrameValues::Head, 150, 160, 20), {{"HEAD", 150, 160, 20}}},
        {"steady head switching noise", Set(&FrameValues::Head, 0, 199, 12), {}},
        {"a tear far above a file that reads 0",
         [](std::vector<FrameValues>& F) {
             // A level of 5 is reported here although a steady 12 is not in the case before: what
             // counts is the distance from the file's own level, which is 0.
             for (size_t I = 0; I < F.size(); ++I)
                 F[I].Head = I >= 150 && I <= 160 ? 5 : 0;
         },
         {{"HEAD", 150, 160, 5}}},
        {"light speckle far above its usual level",
         [](std::vector<FrameValues>& F) {
             // 0.001 is weaker than the 0.0015 passed over above, but it is twenty times this
             // file's usual level and lasts ten frames.
             for (size_t I = 0; I < F.size(); ++I)
                 F[I].Tout = I >= 50 && I <= 59 ? 0.001 : 0.00005;
         },
         {{"TOUT", 50, 59, 0.001}}},
        {"motion that speeds up and stays",
         [](std::vector<FrameValues>& F) {
             // Climbs to 29.8 at the last frame, about the height reported as a fault in other
             // cases, but in steps of 0.2 and without coming back.
             for (size_t I = 0; I < F.size(); ++I)
                 F[I].Ydif = I < 60 ? 2 : 2 + 0.2 * double(I - 60);
         },
         {}},
        {"a cut from a quiet scene to a busy one",
         [](std::vector<FrameValues>& F) {
             // The difference jumps from about 3 to 20 or more and stays there for 80 frames up to
             // the end, where a run of three high frames would be a fault.
             for (size_t I = 120; I < F.size(); ++I)
                 F[I].Ydif = 20 + (I % 4);
         },
         {}},
        {"a fault lasting seconds", Set(&FrameValues::Ydif, 40, 139, 30), {{"YDIF", 40, 138, 30}}},
        {"a key frame inside a freeze",
         [](std::vector<FrameValues>& F) {
             // Frame 85 splits the freeze into parts of 5 and 8 frames, each shorter than the 9
             // that are already too few. They are reported because the small step between them is
             // bridged.
             for (size_t I = 80; I <= 93; ++I)
                 F[I].Ydif = I == 85 ? 0.83 : 0;
         },
         {{"FREEZE", 80, 93, 0}}},
        {"two freezes apart by a jump of the picture",
         [](std::vector<FrameValues>& F) {
             // The same split with a real jump of the picture: the parts are not joined, each is
             // too short, and the jump alone is no spike either.
             for (size_t I = 80; I <= 93; ++I)
                 F[I].Ydif = I == 85 ? 12 : 0;
         },
         {}},
        {"repeated lines on a flat picture",
         [](std::vector<FrameValues>& F) {
             // Dark and bright ends are only 4 apart, so lines are alike because the picture is
             // flat, not because they were repeated.
             for (size_t I = 120; I <= 140; ++I) {
                 F[I].Vrep = 0.9;
                 F[I].Ylow = 120;
                 F[I].Yhigh = 124;
             }
         },
         {}},
        {"black bars come in", Set(&FrameValues::Ylow, 100, 140, 16), {}},
        {"repeated lines of the bars",
         [](std::vector<FrameValues>& F) {
             // Ylow falls to 16 in the same frames in which Vrep rises: the repeated lines are
             // those of the black bars.
             for (size_t I = 100; I <= 140; ++I) {
                 F[I].Ylow = 16;
                 F[I].Vrep = 0.25;
             }
         },
         {}},
        {"a coder's first pictures", Set(&FrameValues::Vrep, 0, 10, 0.2), {}},
    };
    for (const RuleCase& Case : Cases) {
        const std::vector<SuspectRun> Runs = FindSuspects(Quiet(Case.Plant), SuspectThresholds());
        // Has to stop the test when the counts differ, as the loop below uses the index of a found
        // run for the expected ones too.
        ASSERT_EQ(Runs.size(), Case.Runs.size()) << Case.Name;
        for (size_t R = 0; R < Runs.size(); ++R) {
            EXPECT_EQ(Runs[R].Kind, Case.Runs[R].Kind) << Case.Name;
            EXPECT_EQ(Runs[R].First, Case.Runs[R].First) << Case.Name;
            EXPECT_EQ(Runs[R].Last, Case.Runs[R].Last) << Case.Name;
            // The planted values come back as they are; the small tolerance is for peaks that are
            // worked out, such as 40 - 2.9.
            EXPECT_NEAR(Runs[R].Peak, Case.Runs[R].Peak, 1e-9) << Case.Name;
            EXPECT_DOUBLE_EQ(Runs[R].FirstTime, Case.Runs[R].First / 25.0) << Case.Name;
        }
    }
}

// The kinds of the measures file, each against the file's own level: a quiet interlaced tape
// (top field first, as its container says) with its measures, changed by Plant.
TEST(BatchLogic, MeasuredKindsRules)
{
    // Wraps a Plant: the quiet measures are written first and the case's change after them. Quiet
    // calls the result as it would any other Plant.
    auto Measured = [](const std::function<void(std::vector<FrameValues>&)>& Plant) {
        return [=](std::vector<FrameValues>& F) {
            for (size_t I = 0; I < F.size(); ++I) {
                F[I].HasMeasures = true;
                F[I].Interlaced = 1;
                F[I].TopFieldFirst = 1;
                // The usual levels the kinds are judged against: JitMax 0.4 to 0.8 and Gamut 0 or
                // 0.0005.
                F[I].JitMax = 0.4 + (I % 3) * 0.2;
                F[I].Gamut = 0.0005 * (I % 2);
                // Every seventh frame has no clear field order, as a verdict per frame may well
                // lack one; the clean case shows that this alone is no fault.
                F[I].FieldOrder = I % 7 == 3 ? Field_Undetermined : Field_TopFirst;
            }
            Plant(F);
        };
    };
    // Takes a member of any type, because the measures are not all double as the statistics of the
    // other test are.
    auto Set = [](auto Member, size_t First, size_t Last, auto Value) {
        return [=](std::vector<FrameValues>& F) {
            for (size_t I = First; I <= Last; ++I)
                F[I].*Member = Value;
        };
    };
    // Changes the level of the whole file, which moves what counts as usual.
    auto Every = [](auto Member, auto Value) {
        return [=](std::vector<FrameValues>& F) {
            for (FrameValues& V : F)
                V.*Member = Value;
        };
    };
    // Runs A before B, so a Set given second stands out against the level that an Every given
    // first has laid down.
    auto Both = [](std::function<void(std::vector<FrameValues>&)> A,
                   std::function<void(std::vector<FrameValues>&)> B) {
        return [=](std::vector<FrameValues>& F) {
            A(F);
            B(F);
        };
    };
    const auto Bottom = Field_BottomFirst;
    // Against a usual 2.5, jitter of 4 is passed over and 9 is reported. For FIELDS the
    // container's order is the reference, so a file that is bottom first throughout is wrong from
    // 0 to 199. With no order declared the file's own larger part decides: top first up to 119, so
    // the 80 frames after it are the run.
    const RuleCase Cases[] = {
        {"clean", Measured([](std::vector<FrameValues>&) {}), {}},
        {"time base error",
         Measured(Set(&FrameValues::JitMax, 50, 52, 6.0)),
         {{"JITTER", 50, 52, 6}}},
        {"a displaced line or two of detail", Measured(Set(&FrameValues::JitMax, 50, 52, 1.2)), {}},
        {"jitter at a noisy file's level",
         Measured(Both(Every(&FrameValues::JitMax, 2.5), Set(&FrameValues::JitMax, 60, 61, 4.0))),
         {}},
        {"jitter above a noisy file's level",
         Measured(Both(Every(&FrameValues::JitMax, 2.5), Set(&FrameValues::JitMax, 60, 61, 9.0))),
         {{"JITTER", 60, 61, 9}}},
        {"out-of-gamut flash",
         Measured(Set(&FrameValues::Gamut, 80, 81, 0.05)),
         {{"GAMUT", 80, 81, 0.05}}},
        {"a few pixels out of gamut", Measured(Set(&FrameValues::Gamut, 80, 81, 0.005)), {}},
        {"saturated throughout", Measured(Every(&FrameValues::Gamut, 0.03)), {}},
        {"mid-file field swap",
         Measured(Set(&FrameValues::FieldOrder, 120, 199, Bottom)),
         {{"FIELDS", 120, 199, 1}}},
        {"mid-file swap, no order declared",
         Measured(Both(Every(&FrameValues::Interlaced, 0),
                       Set(&FrameValues::FieldOrder, 120, 199, Bottom))),
         {{"FIELDS", 120, 199, 1}}},
        {"captured with swapped fields",
         Measured(Every(&FrameValues::FieldOrder, Bottom)),
         {{"FIELDS", 0, 199, 1}}},
        {"single reversed verdicts",
         Measured([](std::vector<FrameValues>& F) {
             // 34 frames contradict the declared order, but each stands alone among top-first
             // verdicts.
             for (size_t I = 0; I < F.size(); I += 6)
                 F[I].FieldOrder = Field_BottomFirst;
         }),
         {}},
        {"progressive content", Measured(Every(&FrameValues::FieldOrder, Field_Progressive)), {}},
        {"progressive, declared progressive",
         Measured(Both(Every(&FrameValues::Interlaced, 0),
                       Every(&FrameValues::FieldOrder, Field_Progressive))),
         {}},
        {"mostly undetermined",
         Measured([](std::vector<FrameValues>& F) {
             // Only each third frame has a verdict. All of them contradict the container, yet they
             // are too few to judge the file by.
             for (size_t I = 0; I < F.size(); ++I)
                 F[I].FieldOrder = I % 3 ? Field_Undetermined : Field_BottomFirst;
         }),
         {}},
        {"telecine cadence",
         Measured([](std::vector<FrameValues>& F) {
             // In each five frames the first repeats its top field and the third its bottom field,
             // with that field's difference down at 0.2. This regular change of fields is film
             // carried as video; the next case repeats the same field for 20 frames and is
             // reported.
             for (size_t I = 0; I < F.size(); ++I) {
                 F[I].FieldRepeat = I % 5 == 0 ? Repeat_Top : I % 5 == 2 ? Repeat_Bottom : 0;
                 (I % 5 == 0 ? F[I].Ydif1 : F[I].Ydif2) = I % 5 == 0 || I % 5 == 2 ? 0.2 : 3;
             }
         }),
         {}},
        {"repeated fields",
         Measured(Both(Set(&FrameValues::FieldRepeat, 100, 119, int(Repeat_Top)),
                       Set(&FrameValues::Ydif1, 100, 119, 0.2))),
         {{"REPEAT", 100, 119, 0.8}}},
        {"a chance repeated field",
         Measured(Both(Set(&FrameValues::FieldRepeat, 100, 101, 1),
                       Set(&FrameValues::Ydif1, 100, 101, 0.2))),
         {}},
        // One field of snow: idet calls the other field repeated, but it moves. The fields'
        // differences tell the damage.
        {"a field of snow",
         Measured(Both(Set(&FrameValues::FieldRepeat, 100, 119, int(Repeat_Top)),
                       Set(&FrameValues::Ydif2, 100, 119, 60.0))),
         {{"YDIF1/YDIF2", 100, 118, 57.1}}},
        // Without measures the kinds are not judged, whatever the values say.
        {"no measures file",
         Both(Set(&FrameValues::JitMax, 50, 52, 6.0), Set(&FrameValues::Gamut, 80, 81, 0.05)),
         {}},
    };
    // In the snow case the moving field is high from 100 to 119. The last of these is the step
    // back to the good picture, so the run ends at 118, and its Peak is 60 - 2.9 = 57.1.
    for (const RuleCase& Case : Cases) {
        const std::vector<FrameValues> Frames = Quiet(Case.Plant);
        const std::vector<SuspectRun> Runs = FindSuspects(Frames, SuspectThresholds());
        ASSERT_EQ(Runs.size(), Case.Runs.size()) << Case.Name;
        for (size_t R = 0; R < Runs.size(); ++R) {
            EXPECT_EQ(Runs[R].Kind, Case.Runs[R].Kind) << Case.Name;
            EXPECT_EQ(Runs[R].First, Case.Runs[R].First) << Case.Name;
            EXPECT_EQ(Runs[R].Last, Case.Runs[R].Last) << Case.Name;
            EXPECT_NEAR(Runs[R].Peak, Case.Runs[R].Peak, 1e-9) << Case.Name;
        }
        // A text about kinds not judged must appear exactly when the frames have no measures, so
        // that an empty list of runs is not read as a good result.
        EXPECT_EQ(NotJudgedText(Frames).empty(), Frames[0].HasMeasures) << Case.Name;
    }
}

// Gaps in the records' times: frames lost among regular ones are found at the records around
// the jump, with the seconds missing; times that are irregular by design (a 1001 rate in
// milliseconds, a cadence of unequal steps, a change of rate, jitter, a field rate given as
// the stream's) and records without times are none.
TEST(BatchLogic, GapsInTheRecordsTimes)
{
    // First is the record before the jump. Missing is the time lost, without the one step that
    // would lie between two records anyway.
    struct Gap {
        long long First;
        double Missing;
    };
    struct Case {
        const char* Name;
        std::function<double(long long)> Time;  // of record I
        double FrameSeconds;
        std::vector<Gap> Gaps;
    };
    // Moves all records after At by the length of the lost frames. With 13 lost after 118, record
    // 118 is at 4.72 s and 119 at 5.28 s: a jump of 0.56 s, of which one step of 0.04 s is regular
    // and 0.52 s is missing.
    auto Lost = [](long long At, long long Frames, double Step) {
        return [=](long long I) { return double(I + (I > At ? Frames : 0)) * Step; };
    };
    // The stream's frame duration is no more than a hint: it may be 0, half the true step or the
    // base rate of a cadence, and the usual step then has to come from the times. The 2:3 cadence
    // takes steps of 2/60 and 3/60 s in turn, and the jitter moves a record by up to 8 ms either
    // way.
    const Case Cases[] = {
        {"regular", Lost(0, 0, 0.04), 0.04, {}},
        {"13 frames lost", Lost(118, 13, 0.04), 0.04, {{118, 0.52}}},
        {"2 frames lost, stream rate unknown", Lost(50, 2, 0.04), 0, {{50, 0.08}}},
        {"two gaps close together",
         [](long long I) { return (I + (I > 60) + 3 * (I > 70)) * 0.04; },
         0.04,
         {{60, 0.04}, {70, 0.12}}},
        {"1001 rate in milliseconds",
         [](long long I) { return std::round(I * 1001.0 / 30) / 1000; },
         1001.0 / 30000,
         {}},
        {"2:3 cadence at 60", [](long long I) { return std::floor(I * 2.5) / 60; }, 1 / 24.0, {}},
        {"2:3 cadence, stream at its base rate",
         [](long long I) { return std::floor(I * 2.5) / 60; },
         1 / 60.0,
         {}},
        {"30 then 15 frames/s",
         [](long long I) { return I < 100 ? I / 30.0 : 100 / 30.0 + (I - 100) / 15.0; },
         1 / 30.0,
         {}},
        {"jitter of a fifth",
         [](long long I) { return I * 0.04 + ((I * 7919) % 11 - 5) * 0.0016; },
         0.04,
         {}},
        {"frame times at a field rate stream", Lost(0, 0, 0.04), 0.02, {}},
        {"frames lost in a cadence",
         [](long long I) { return std::floor((I + 8 * (I > 80)) * 2.5) / 60; },
         1 / 24.0,
         {{80, 8 * 2.5 / 60}}},
        {"no times", [](long long) { return -1.0; }, 0.04, {}},
    };
    for (const Case& C : Cases) {
        std::vector<FrameValues> Frames(200);
        for (size_t I = 0; I < Frames.size(); ++I)
            Frames[I].Time = C.Time((long long)I);
        const std::vector<SuspectRun> Gaps = FindGaps(Frames, C.FrameSeconds);
        ASSERT_EQ(Gaps.size(), C.Gaps.size()) << C.Name;
        for (size_t G = 0; G < Gaps.size(); ++G) {
            EXPECT_EQ(Gaps[G].Kind, "GAP") << C.Name;
            EXPECT_EQ(Gaps[G].First, C.Gaps[G].First) << C.Name;
            // A gap lies between two neighbouring records, so the run is those two and both have a
            // time.
            EXPECT_EQ(Gaps[G].Last, C.Gaps[G].First + 1) << C.Name;
            EXPECT_DOUBLE_EQ(Gaps[G].FirstTime, Frames[size_t(Gaps[G].First)].Time) << C.Name;
            EXPECT_DOUBLE_EQ(Gaps[G].LastTime, Frames[size_t(Gaps[G].Last)].Time) << C.Name;
            // Half a frame at 25 per second, so a count of lost frames that is off by one still
            // fails there. Some room is needed for the cadence: its jump is 22/60 s, and less a
            // mean step of 2.5/60 that is 0.325 s against the 0.333 expected.
            EXPECT_NEAR(Gaps[G].Peak, C.Gaps[G].Missing, 0.02) << C.Name;
        }
    }
}

// When a measured file is short: its frames against what the container declares and what
// the count found, frames lost inside it (a gap in the records' times), a file that grew
// while it was measured against a count that was wrong, a read error, a file that ends
// inside an element of its container.
TEST(BatchLogic, CheckLength)
{
    // Declared is in seconds, and negative when the container gives no length.
    struct Case {
        const char* Name;
        long long Frames, Counted;
        double Declared;
        bool ReadError, Truncated, Changed;
        MeasureResult::Kind Status;
        const char* Says;    // in Reason
        long long Lost = 0;  // frames missing from the times after the middle frame
    };
    // 100 frames of 0.04 s are 4 s. A container that declares 4.9 s is still accepted, as its
    // sound may run longer, but 2 s of 4 s is short. When both the end and the inside are short,
    // the reason names both.
    const Case Cases[] = {
        {"whole", 100, 100, 4.0, false, false, false, MeasureResult::Measured, ""},
        {"declares nothing", 100, 100, -1, false, false, false, MeasureResult::Measured, ""},
        {"audio a little longer", 100, 100, 4.9, false, false, false, MeasureResult::Measured, ""},
        {"cut in half", 50, 50, 4.0, false, false, false, MeasureResult::Short,
         "the 4.000 s the container"},
        {"fewer than counted", 90, 100, -1, false, false, false, MeasureResult::Short,
         "90 of the 100 frames"},
        // The end where the container says, the count met: 13 frames lost inside.
        {"frames lost inside", 87, 87, 4.0, false, false, false, MeasureResult::Short,
         "87 frames measured, 0.520 s missing in 1 gap, from 1.680 s", 13},
        {"cut in half with a gap", 50, 50, 4.0, false, false, false, MeasureResult::Short,
         "of the 4.000 s the container declares; 0.080 s missing in 1 gap, from 0.960 s", 2},
        {"one frame lost", 99, 99, 4.0, false, false, false, MeasureResult::Short,
         "0.040 s missing in 1 gap, from 1.920 s", 1},
        {"grew while measured", 1000, 500, 20.0, false, false, true, MeasureResult::Measured,
         "grew"},
        // The file did not change: more records than counted is a count that missed frames.
        {"counted too few", 1000, 500, 20.0, false, false, false, MeasureResult::Measured,
         "the count was wrong: 500 frames counted"},
        {"read error", 100, 100, 4.0, true, false, false, MeasureResult::Short, "read error"},
        {"ends inside an element", 100, 100, -1, false, true, false, MeasureResult::Short,
         "inside"},
    };
    for (const Case& C : Cases) {
        MeasureResult R;
        // Starts as a success, so a Short found below can only have been set by CheckLength.
        R.Status = MeasureResult::Measured;
        R.Frames = C.Frames;
        R.Counted = C.Counted;
        R.Declared = C.Declared;
        R.FrameDuration = 0.04;
        R.ReadError = C.ReadError;
        R.Truncated = C.Truncated;
        // Decides how more records than counted are explained: the file grew, or the count was
        // wrong. The status is Measured in both cases.
        R.Changed = C.Changed;
        // The frames lost go in after the first half. Of 87 frames the first 43 keep their times,
        // up to 1.680 s, where the gap is reported to begin; the last one is then at 3.96 s, so
        // the end alone would show nothing missing.
        std::vector<FrameValues> Frames(size_t(C.Frames));
        for (size_t I = 0; I < Frames.size(); ++I)
            Frames[I].Time = (double(I) + (I >= Frames.size() / 2 ? C.Lost : 0)) * 0.04;
        // The gaps are searched with the same frame duration that CheckLength finds in R.
        CheckLength(R, Frames, FindGaps(Frames, R.FrameDuration));
        EXPECT_EQ(R.Status, C.Status) << C.Name << ": " << R.Reason;
        EXPECT_NE(R.Reason.find(C.Says), std::string::npos) << C.Name << ": " << R.Reason;
    }
}

TEST(BatchLogic, NamesInReports)
{
    // Three forms of one file name given as raw bytes: Readable is always UTF-8, Exact keeps each
    // byte recoverable, and Terminal can be printed without its control characters taking effect.
    struct Case {
        std::string Name, Readable, Exact, Terminal;
    };
    // The lone byte E9 is not UTF-8 and becomes the replacement character EF BF BD when made
    // readable. The exact form writes '%' itself as %25, or it could not be turned back. For the
    // terminal, the line feed and the escape are spelled out, while bytes above 7F stay. In the
    // last name each of the seven bytes is replaced on its own.
    const Case Cases[] = {
        {"plain/a b.mkv", "plain/a b.mkv", "plain/a b.mkv", "plain/a b.mkv"},
        {"caf\xe9.mkv", "caf\xef\xbf\xbd.mkv", "caf%E9.mkv", "caf\xe9.mkv"},
        {"caf\xc3\xa9 100%.mkv", "caf\xc3\xa9 100%.mkv", "caf%C3%A9 100%25.mkv",
         "caf\xc3\xa9 100%.mkv"},
        {"a\nb\x1b[2J", "a\nb\x1b[2J", "a%0Ab%1B[2J", "a\\x0ab\\x1b[2J"},
        // Overlong, surrogate, cut short: none is UTF-8.
        {"\xc0\xaf\xed\xa0\x80\xe2\x82",
         "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"
         "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd",
         "%C0%AF%ED%A0%80%E2%82", "\xc0\xaf\xed\xa0\x80\xe2\x82"},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(ValidUtf8(C.Name), C.Readable) << C.Name;
        EXPECT_EQ(PercentEscaped(C.Name), C.Exact) << C.Name;
        EXPECT_EQ(TerminalText(C.Name), C.Terminal) << C.Name;
    }
}

TEST(BatchLogic, ThreadShare)
{
    // Covers a single thread, odd numbers and even ones, since a split in two can go wrong by one
    // at any of them.
    for (int Threads = 1; Threads <= 16; ++Threads) {
        const ThreadShare Share = ShareThreads(Threads);
        EXPECT_GE(Share.Decoder, 1);
        EXPECT_GE(Share.Measuring, 1);
        // Decoder and measuring need at least one thread each, so with a single thread the sum is
        // 2 and exceeds what was given. From 2 threads on the shares must stay within the number.
        EXPECT_LE(Share.Decoder + Share.Measuring, std::max(2, Threads)) << Threads;
    }
}
