// The collection's report as one self-contained HTML page: a summary of the files, then per
// file (worst first) its status, a strip of small plots over the whole file with its suspect
// runs shaded, and a thumbnail of each run's worst frame, all inside the page (inline SVG and
// data: URIs), so that the page is one file that opens anywhere.
#pragma once

#include "SuspectReport.h"

#include <cstddef>
#include <string>
#include <vector>

// One curve of a file's strip, reduced to a fixed number of columns over the whole file.
struct StripCurve {
    std::string Name;             // "YLOW", "YAVG", "YHIGH", "TOUT", ...
    std::vector<double> Columns;  // one value per column (the column's extreme)
};

// The small plots of one file: the luma levels and the fault measures, each over the file.
struct PlotStrip {
    long long Frames = 0;            // the frames the columns cover
    std::vector<StripCurve> Luma;    // YLOW, YAVG, YHIGH, on the 8-bit scale
    std::vector<StripCurve> Faults;  // YDIF, TOUT, VREP, BRNG, HEAD, each with its own scale
};

// The columns of a strip: few enough to keep a page of a thousand files small.
constexpr size_t StripColumns = 240;

// The strip of Frames (none when there are no frames).
PlotStrip MakePlotStrip(const std::vector<FrameValues>& Frames);

struct HtmlFile {
    FileReport Report;
    PlotStrip Strip;
    double FrameDuration = 0;  // seconds; 0 when unknown (suspect time then from the runs' times)
    // A JPEG of the worst frame of each run of Report.Runs, by index; empty where none was made.
    std::vector<std::string> Thumbnails;
};

// The runs of a file that have a picture: the first ones, in the order of the file.
constexpr size_t PicturesPerFile = 12;

// The most picture bytes a page holds: past it, the runs are listed without their pictures.
constexpr size_t HtmlPictureBudget = size_t(24) << 20;

// The page. Every text from the files (names, details) is escaped.
std::string ReportHtml(std::vector<HtmlFile> Files, const ReportOrigin& Origin);

// Text for HTML content and quoted attribute values: & < > " ' escaped, the bytes that are not
// UTF-8 as U+FFFD and control characters as U+FFFD, so nothing in a name can open markup.
std::string HtmlText(const std::string& Text);

// The seconds a run lasts: its frames times the frame duration when known, else its times.
double RunSeconds(const SuspectRun& Run, double FrameDuration);
