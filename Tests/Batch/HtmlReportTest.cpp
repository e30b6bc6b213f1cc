// The collection's HTML page from the built ferrite-measure on a few clips made here (a clean
// one, one with a planted dropout, a very short one and one under a hostile name): its
// structure read by a strict XML parser, the order worst first, the escaping of names, the
// pictures made once and small, the exit status for "some have suspects", and the page drawn
// by a browser engine where Debian's Chromium is installed.
#include "ProcessRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

const std::string Tool = FERRITE_MEASURE;
const std::string Hostile = "<img src=x onerror=alert(1)>&\"'.mkv";

std::string ReadFile(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

bool MakeClip(const std::string& Folder, const std::string& Name, const std::string& Source)
{
    return MakeWithFfmpeg(Folder, {"-f", "lavfi", "-i", Source, "-c:v", "ffv1", Name});
}

size_t Count(const std::string& Text, const std::string& Part)
{
    size_t N = 0;
    for (size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1))
        ++N;
    return N;
}

class HtmlReport : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Folder = new TempFolder;
        const std::string Clips = *Folder / "clips";
        fs::create_directory(Clips);
        const std::string Picture = "testsrc2=size=320x240:rate=25:duration=";
        ASSERT_TRUE(MakeClip(Clips, "clean.mkv", Picture + "2"));
        ASSERT_TRUE(MakeClip(Clips, "dropout.mkv",
                             Picture + "2,noise=alls=100:allf=t:enable='between(n,25,27)'"));
        ASSERT_TRUE(MakeClip(Clips, "tiny.mkv", Picture + "0.2"));
        ASSERT_TRUE(MakeClip(Clips, Hostile, Picture + "1"));
        Run = new ProcessResult(RunProcess(
            Tool, {"-q", "--report", *Folder / "r.html", "--suspects-status", "7", Clips}));
        Page = new std::string(ReadFile(*Folder / "r.html"));
    }
    static void TearDownTestSuite()
    {
        delete Page;
        delete Run;
        delete Folder;
    }

    static TempFolder* Folder;
    static ProcessResult* Run;
    static std::string* Page;
};

TempFolder* HtmlReport::Folder = nullptr;
ProcessResult* HtmlReport::Run = nullptr;
std::string* HtmlReport::Page = nullptr;

TEST_F(HtmlReport, PageIsWellFormedWorstFirstWithEveryFile)
{
    EXPECT_EQ(Run->ExitCode, 7) << Run->Err;  // nothing failed, one file has suspects
    const ProcessResult Parsed = RunProcess("/usr/bin/xmllint", {"--noout", *Folder / "r.html"});
    EXPECT_EQ(Parsed.ExitCode, 0) << Parsed.Err;
    EXPECT_EQ(Count(*Page, "<section class=\"file "), 4u);
    EXPECT_NE(Page->find("1 of 4 files have suspect frames"), std::string::npos);
    const size_t Dropout = Page->find("dropout.mkv</h3>"), Clean = Page->find("clean.mkv</h3>");
    ASSERT_NE(Dropout, std::string::npos);
    ASSERT_NE(Clean, std::string::npos);
    EXPECT_LT(Dropout, Clean);
    // The dropout's run is shaded on its strip and has its picture; every measured file has
    // a strip, the five-frame one too.
    EXPECT_EQ(Count(*Page, "<svg class=\"strip\""), 4u);
    const std::string DropoutPart = Page->substr(Dropout, Clean - Dropout);
    EXPECT_NE(DropoutPart.find("<rect class=\"r\""), std::string::npos);
    EXPECT_NE(DropoutPart.find("data:image/jpeg;base64,/9j/"), std::string::npos);
    EXPECT_EQ(Page->substr(Clean).find("<rect class=\"r\""), std::string::npos);
}

TEST_F(HtmlReport, HostileNameIsEscaped)
{
    EXPECT_EQ(Page->find("<img src=x"), std::string::npos);
    EXPECT_NE(Page->find("&lt;img src=x onerror=alert(1)&gt;&amp;&quot;&#39;.mkv"),
              std::string::npos);
}

TEST_F(HtmlReport, PicturesAreSmallAndMadeOnce)
{
    const fs::path Thumbs = *Folder / "clips/dropout.mkv.ferrite.thumbs";
    std::vector<fs::path> Pictures;
    for (const auto& Entry : fs::directory_iterator(Thumbs))
        Pictures.push_back(Entry.path());
    ASSERT_FALSE(Pictures.empty());
    const auto Made = fs::last_write_time(Pictures.front());
    for (const fs::path& P : Pictures) {
        EXPECT_EQ(P.extension(), ".jpg");
        EXPECT_LT(fs::file_size(P), 8000u) << P;
        EXPECT_EQ(ReadFile(P).substr(0, 2), "\xFF\xD8");
    }
    EXPECT_LT(Page->size(), 100000u);
    const ProcessResult Again =
        RunProcess(Tool, {"-q", "--report", *Folder / "again.html", *Folder / "clips"});
    EXPECT_EQ(Again.ExitCode, 0) << Again.Err;  // without --suspects-status, 0 as before
    EXPECT_EQ(fs::last_write_time(Pictures.front()), Made);
    EXPECT_EQ(Count(ReadFile(*Folder / "again.html"), "data:image/jpeg"),
              Count(*Page, "data:image/jpeg"));
}

TEST_F(HtmlReport, SummaryLineAndSuspectsStatus)
{
    struct Case {
        std::vector<std::string> Arguments;
        int Status;
        std::string Line;
    };
    const std::string Clean = *Folder / "clips/clean.mkv";
    const std::string Dropout = *Folder / "clips/dropout.mkv";
    const Case Cases[] = {
        {{"--suspects-status", "7", Clean}, 0, "no suspect frames in 1 videos"},
        {{"--suspects-status", "7", Clean, Dropout}, 7, "suspect frames in 1 of 2 videos"},
        {{Clean, Dropout}, 0, "suspect frames in 1 of 2 videos"},
        {{"--suspects-status", "7", Dropout, *Folder / "none.mkv"}, 1, "1 of 1 videos"},
        {{"--suspects-status", "2", Clean}, 2, "bad value"},
        {{"--suspects-status", "126", Clean}, 2, "bad value"},
    };
    for (const Case& C : Cases) {
        const ProcessResult R = RunProcess(Tool, C.Arguments);
        EXPECT_EQ(R.ExitCode, C.Status) << C.Arguments.back() << R.Err;
        EXPECT_NE((R.Out + R.Err).find(C.Line), std::string::npos) << R.Out << R.Err;
    }
}

TEST_F(HtmlReport, BrowserEngineDrawsThePage)
{
    if (!fs::exists("/usr/bin/chromium"))
        GTEST_SKIP() << "Debian's chromium is not installed";
    const std::string Shot = *Folder / "page.png";
    const ProcessResult R = RunProcess(
        "/usr/bin/chromium", {"--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                              "--user-data-dir=" + *Folder / "chromium", "--window-size=1000,1600",
                              "--screenshot=" + Shot, "file://" + *Folder / "r.html"});
    EXPECT_EQ(R.ExitCode, 0) << R.Err;
    ASSERT_TRUE(fs::exists(Shot)) << R.Err;
    // A drawn page of text, plots and pictures, not a blank or an error page.
    EXPECT_GT(fs::file_size(Shot), 40000u);
}

}  // namespace
