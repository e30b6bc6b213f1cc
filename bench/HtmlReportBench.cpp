// The collection's HTML page for 1,000 files: synthetic statistics (half an hour of frames
// each, a noisy clean picture, and in a third of the files a few planted runs with their
// pictures), reduced to their strips and written as one page. Prints the page's size, the time
// to make it and, where Debian's Chromium is installed, the time it takes to open and draw
// the page against that of an empty page. Give a JPEG as the first argument to embed real
// pictures (ferrite-measure makes them 2-3 KB); otherwise 2,300 bytes stand for each.
#include "HtmlReport.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point Start)
{
    return std::chrono::duration<double>(Clock::now() - Start).count();
}

std::vector<FrameValues> SyntheticFrames(long long Count, std::mt19937& Random)
{
    std::normal_distribution<double> Noise(0, 1);
    std::vector<FrameValues> Frames(static_cast<size_t>(Count));
    for (long long I = 0; I < Count; ++I) {
        FrameValues& F = Frames[size_t(I)];
        F.Time = double(I) / 25;
        F.Ylow = 30 + Noise(Random);
        F.Yavg = 110 + 10 * std::sin(double(I) / 500) + Noise(Random);
        F.Yhigh = 200 + Noise(Random);
        F.Ydif = 2 + 0.3 * Noise(Random);
        F.Tout = 0.0002 * (1 + 0.1 * Noise(Random));
        F.Vrep = 0.001;
        F.Head = 1;
    }
    return Frames;
}

// The time Chromium takes to open Page and draw it into a screenshot.
double OpenTime(const std::string& Page)
{
    const std::string Command = "/usr/bin/chromium --headless --no-sandbox --disable-gpu "
                                "--user-data-dir=/tmp/ferrite-bench-chromium "
                                "--window-size=1000,1000 --screenshot=/tmp/ferrite-bench.png "
                                "file://" +
                                Page + " >/dev/null 2>&1";
    const Clock::time_point Start = Clock::now();
    const int Status = std::system(Command.c_str());
    return Status == 0 ? SecondsSince(Start) : -1;
}

}  // namespace

int main(int Count, char** Arguments)
{
    std::string Picture(2300, 'x');
    if (Count > 1) {
        std::ifstream In(Arguments[1], std::ios::binary);
        Picture.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    }
    std::mt19937 Random(7);
    const long long FramesPerFile = 45000;  // half an hour at 25 fps
    const Clock::time_point Start = Clock::now();
    std::vector<HtmlFile> Files;
    for (int I = 0; I < 1000; ++I) {
        std::vector<FrameValues> Frames = SyntheticFrames(FramesPerFile, Random);
        HtmlFile File;
        File.Report.Video =
            "/srv/tapes/box" + std::to_string(I / 50) + "/reel" + std::to_string(I) + ".mkv";
        File.Report.Status = "skipped";
        File.Report.Frames = FramesPerFile;
        File.FrameDuration = 0.04;
        for (int R = 0; I % 3 == 0 && R < 4; ++R) {
            const long long First = 5000 + R * 9000;
            for (long long F = First; F < First + 25; ++F)
                Frames[size_t(F)].Tout = 0.01;
            File.Report.Runs.push_back({"TOUT", "", First, First + 24, First / 25.0,
                                        (First + 24) / 25.0, 0.01, First + 3, "", ""});
            File.Thumbnails.push_back(Picture);
        }
        File.Strip = MakePlotStrip(Frames);
        Files.push_back(std::move(File));
    }
    const double Reduced = SecondsSince(Start);
    const Clock::time_point Writing = Clock::now();
    const std::string Html = ReportHtml(std::move(Files), ReportOrigin{"bench", "now", "", {}});
    const double Written = SecondsSince(Writing);
    const std::string Page = "/tmp/ferrite-bench-report.html",
                      Empty = "/tmp/ferrite-bench-empty.html";
    std::ofstream(Page, std::ios::binary) << Html;
    std::ofstream(Empty, std::ios::binary) << "<!DOCTYPE html><html><body></body></html>";
    std::printf("1000 files of %lld frames, 333 with 4 runs and pictures of %zu bytes\n",
                FramesPerFile, Picture.size());
    std::printf("strips from the frames: %.2f s; page written: %.3f s; page size: %.2f MB "
                "(%zu bytes, %.1f KB per file)\n",
                Reduced, Written, Html.size() / 1e6, Html.size(), Html.size() / 1000.0 / 1000);
    if (std::system("test -x /usr/bin/chromium") == 0) {
        const double Blank = OpenTime(Empty), Opened = OpenTime(Page);
        std::printf("Chromium headless, open and draw: %.2f s (an empty page: %.2f s)\n", Opened,
                    Blank);
    }
    return 0;
}
