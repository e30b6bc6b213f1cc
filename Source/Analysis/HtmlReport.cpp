/*
 * Builds the collection report as one HTML page with its style, plots and pictures inlined.
 * ReportHtml sorts the files worst first, writes the totals and then a section per file, with a
 * strip plot and figures for its leading runs. The plots come from a PlotStrip, which
 * MakePlotStrip reduces from the frame records beforehand, so the page is written without the
 * records. The curve names set there also serve as keys in RowScale and as classes in Style, and
 * have to match. Pictures draw on one byte budget, so the order of the files affects which of them
 * are shown.
 */
#include "HtmlReport.h"

#include "ReportText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

constexpr int LumaHeight = 40;   // pixels of the luma plot
constexpr int FaultHeight = 12;  // pixels of each fault measure's row
constexpr int StripWidth = 720;  // pixels of the strip, whatever its columns
constexpr size_t MostRunsShown = 60;

std::string Number(double V, const char* Format = "%.3g")
{
    char Text[48];
    std::snprintf(Text, sizeof Text, Format, V);
    return Text;
}

std::string Base64(const std::string& Bytes)
{
    static const char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string Out;
    Out.reserve((Bytes.size() + 2) / 3 * 4);
    for (size_t I = 0; I < Bytes.size(); I += 3) {
        const size_t Left = Bytes.size() - I;
        // The casts keep bytes of 0x80 and above from turning negative and spilling into the other
        // bits of Word.
        const unsigned B0 = (unsigned char)Bytes[I];
        const unsigned B1 = Left > 1 ? (unsigned char)Bytes[I + 1] : 0;
        const unsigned B2 = Left > 2 ? (unsigned char)Bytes[I + 2] : 0;
        const unsigned Word = B0 << 16 | B1 << 8 | B2;
        Out += Digits[Word >> 18 & 63];
        Out += Digits[Word >> 12 & 63];
        // One byte left fills two digits and two bytes fill three; = pads the group to four. The
        // byte 0x4D alone gives TQ==.
        Out += Left > 1 ? Digits[Word >> 6 & 63] : '=';
        Out += Left > 2 ? Digits[Word & 63] : '=';
    }
    return Out;
}

StripCurve Reduce(const std::vector<FrameValues>& Frames, const char* Name,
                  double FrameValues::*Field, int Mode)  // Mode: -1 least, 0 mean, 1 most
{
    StripCurve Curve{Name, {}};
    // There are no more columns than frames, so each column holds at least one frame and the mean
    // does not divide by zero.
    const size_t Columns = std::min(StripColumns, Frames.size());
    for (size_t C = 0; C < Columns; ++C) {
        // Neighbouring columns share their edge, so each frame falls in just one. Ten frames in
        // four columns would be split at 0, 2, 5, 7 and 10.
        const size_t Begin = C * Frames.size() / Columns, End = (C + 1) * Frames.size() / Columns;
        double Value = Frames[Begin].*Field, Sum = 0;
        for (size_t F = Begin; F < End; ++F) {
            const double V = Frames[F].*Field;
            Sum += V;
            // The least or the most, rather than a mean, lets a single extreme frame still show in
            // a column of many.
            Value = Mode < 0 ? std::min(Value, V) : std::max(Value, V);
        }
        Curve.Columns.push_back(Mode == 0 ? Sum / double(End - Begin) : Value);
    }
    return Curve;
}

// A curve as an SVG path of steps, Top to Top + Height, Scale at the top: a stretch of equal
// rows costs nothing, which keeps the flat fault measures of a clean file small.
std::string StepPath(const StripCurve& Curve, double Scale, int Top, int Height)
{
    std::string Path;
    int Previous = -1;
    const size_t Columns = Curve.Columns.size();
    for (size_t C = 0; C < Columns; ++C) {
        const size_t X = C * StripWidth / Columns;
        const double Share = Scale > 0 ? std::clamp(Curve.Columns[C] / Scale, 0.0, 1.0) : 0;
        // SVG rows count downwards, so a full share lands on Top and none on Top + Height. A luma
        // of 51 on a scale of 255 is a share of 0.2: 8 of 40 pixels, so row 32.
        const int Y = Top + Height - int(std::lround(Share * Height));
        if (C == 0)
            Path = "M0," + std::to_string(Y);
        else if (Y != Previous)
            Path += "H" + std::to_string(X) + "V" + std::to_string(Y);
        Previous = Y;
    }
    return Path + "H" + std::to_string(StripWidth);
}

// The columns of the strip that hold a suspect frame, as shaded stretches.
std::string ShadedRuns(const HtmlFile& File, int Height)
{
    // Frames must be above 0 here, for the clamps and the divisions; StripSvg returns before the
    // call when it is not.
    const long long Frames = File.Strip.Frames;
    const size_t Columns = std::min<size_t>(StripColumns, size_t(Frames));
    std::vector<bool> Shaded(Columns, false);
    for (const SuspectRun& Run : File.Report.Runs) {
        const long long First = std::clamp(Run.First, 0LL, Frames - 1);
        const long long Last = std::clamp(Run.Last, First, Frames - 1);
        // Even a run of one frame shades a column, so short runs stay visible on a long file.
        for (size_t C = size_t(First) * Columns / size_t(Frames);
             C <= size_t(Last) * Columns / size_t(Frames) && C < Columns; ++C)
            Shaded[C] = true;
    }
    std::string Out;
    for (size_t C = 0; C < Columns;) {
        if (!Shaded[C]) {
            ++C;
            continue;
        }
        // Neighbouring shaded columns become one rectangle, so overlapping runs do not darken each
        // other.
        const size_t Begin = C;
        while (C < Columns && Shaded[C])
            ++C;
        const size_t X = Begin * StripWidth / Columns, End = C * StripWidth / Columns;
        Out += "<rect class=\"r\" x=\"" + std::to_string(X) + "\" y=\"0\" width=\"" +
               std::to_string(End - X) + "\" height=\"" + std::to_string(Height) + "\"/>";
    }
    return Out;
}

// The top of a fault measure's row: its suspect level twice over, or its highest value, so
// that a clean file's small values stay low in their rows.
double RowScale(const StripCurve& Curve, const SuspectThresholds& T)
{
    const std::map<std::string, double> Levels = {
        {"YDIF", T.Ydif}, {"TOUT", T.Tout}, {"VREP", T.Vrep}, {"BRNG", T.Brng}, {"HEAD", T.Head}};
    const auto Level = Levels.find(Curve.Name);
    // With a level of 10 and values up to 3 the row's top is 20, so the curve stays in the lowest
    // sixth. A measure without a level is scaled by its highest value alone.
    double Most = Level == Levels.end() ? 0 : 2 * Level->second;
    for (double V : Curve.Columns)
        Most = std::max(Most, V);
    return Most;
}

std::string StripSvg(const HtmlFile& File, const SuspectThresholds& Thresholds)
{
    const PlotStrip& S = File.Strip;
    if (S.Frames <= 0 || S.Luma.empty())
        return {};
    const size_t Width = StripWidth;
    // Five fault rows make 40 + 5 * 12 = 100, the height Style gives svg.strip; with another row
    // the plot would be squeezed unless Style changes too.
    const int Height = LumaHeight + FaultHeight * int(S.Faults.size());
    std::string Out = "<svg class=\"strip\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                      std::to_string(Width) + " " + std::to_string(Height) +
                      "\" preserveAspectRatio=\"none\" role=\"img\"><title>luma levels and " +
                      "fault measures over the file, suspect runs shaded</title>" +
                      ShadedRuns(File, Height);
    // The fixed scale of 255 lets the luma plots of different files be compared by eye. The
    // curve's name is the class by which Style picks its colour.
    for (const StripCurve& C : S.Luma)
        Out += "<path class=\"" + C.Name + "\" d=\"" + StepPath(C, 255, 0, LumaHeight) + "\"/>";
    int Top = LumaHeight;
    for (const StripCurve& C : S.Faults) {
        Out += "<path class=\"m\" d=\"" +
               StepPath(C, RowScale(C, Thresholds), Top, FaultHeight - 1) + "\"/>";
        Out += "<text x=\"1\" y=\"" + std::to_string(Top + FaultHeight - 2) + "\">" + C.Name +
               "</text>";
        Top += FaultHeight;
    }
    return Out + "</svg>";
}

double SuspectSeconds(const HtmlFile& File)
{
    // Runs are summed one by one, so a frame that lies in two overlapping runs counts twice.
    double Seconds = 0;
    for (const SuspectRun& Run : File.Report.Runs)
        Seconds += RunSeconds(Run, File.FrameDuration);
    return Seconds;
}

// Worst first: failed, short, with suspects (the most suspect time first), clean, left to
// another run, ignored.
int StatusRank(const HtmlFile& File)
{
    // The status is tested before the runs, so a failed file that has runs still ranks 0. A status
    // not named here is ranked by its runs alone.
    const std::string& S = File.Report.Status;
    if (S == "failed")
        return 0;
    if (S == "short")
        return 1;
    if (S == "left")
        return 4;
    if (S == "ignored")
        return 5;
    return File.Report.Runs.empty() ? 3 : 2;
}

void SortWorstFirst(std::vector<HtmlFile>& Files)
{
    std::vector<std::pair<double, size_t>> Keys;
    for (size_t I = 0; I < Files.size(); ++I)
        Keys.emplace_back(SuspectSeconds(Files[I]), I);
    // Sorts indexes rather than the files, which carry pictures. Each index occurs once, so each
    // file is moved out once, and files alike in rank and seconds keep their given order.
    std::vector<size_t> Order(Files.size());
    for (size_t I = 0; I < Order.size(); ++I)
        Order[I] = I;
    std::stable_sort(Order.begin(), Order.end(), [&](size_t A, size_t B) {
        const int RA = StatusRank(Files[A]), RB = StatusRank(Files[B]);
        if (RA != RB)
            return RA < RB;
        return Keys[A].first > Keys[B].first;
    });
    std::vector<HtmlFile> Sorted;
    Sorted.reserve(Files.size());
    for (size_t I : Order)
        Sorted.push_back(std::move(Files[I]));
    Files = std::move(Sorted);
}

std::string Summary(const std::vector<HtmlFile>& Files)
{
    std::map<std::string, size_t> Statuses;
    struct KindTotal {
        size_t Runs = 0, Files = 0;
        double Seconds = 0;
    };
    std::map<std::string, KindTotal> Kinds;
    size_t WithSuspects = 0;
    for (const HtmlFile& F : Files) {
        ++Statuses[F.Report.Status];
        WithSuspects += !F.Report.Runs.empty();
        // Starts afresh for each file: three SILENCE runs in one file add 3 to Runs but 1 to
        // Files. It has to be read before it is set below.
        std::map<std::string, bool> Seen;
        for (const SuspectRun& Run : F.Report.Runs) {
            KindTotal& K = Kinds[Run.Kind];
            ++K.Runs;
            K.Files += !Seen[Run.Kind];
            Seen[Run.Kind] = true;
            K.Seconds += RunSeconds(Run, F.FrameDuration);
        }
    }
    std::string Out =
        "<section id=\"summary\"><h2>Summary</h2><p class=\"verdict\">" +
        (WithSuspects ? std::to_string(WithSuspects) + " of " + std::to_string(Files.size()) +
                            " files have suspect frames"
                      : "No file has suspect frames") +
        "</p><table><tr><th>Status</th><th>Files</th></tr>";
    for (const auto& [Status, Count] : Statuses)
        Out += "<tr><td>" + HtmlText(Status) + "</td><td>" + std::to_string(Count) + "</td></tr>";
    Out += "</table><table><tr><th>Kind</th><th>Runs</th><th>Files</th><th>Suspect time</th>"
           "</tr>";
    for (const auto& [Kind, K] : Kinds)
        Out += "<tr><td>" + HtmlText(Kind) + "</td><td>" + std::to_string(K.Runs) + "</td><td>" +
               std::to_string(K.Files) + "</td><td>" + TimeText(K.Seconds) + "</td></tr>";
    return Out + "</table></section>";
}

std::string RunFigure(const SuspectRun& Run, const std::string& Picture)
{
    std::string Out = "<figure>";
    if (Picture.empty())
        Out += "<div class=\"none\">no picture</div>";
    else
        Out += "<img loading=\"lazy\" alt=\"frame " + std::to_string(Run.PeakFrame) +
               "\" src=\"data:image/jpeg;base64," + Base64(Picture) + "\"/>";
    Out += "<figcaption><b>" + HtmlText(Run.Kind) + "</b>";
    if (!Run.Channels.empty())
        Out += " " + HtmlText(Run.Channels);
    Out += " " + std::to_string(Run.First) + "&#8211;" + std::to_string(Run.Last) + "<br/>" +
           TimeText(Run.FirstTime);
    if (!Run.FirstTimecode.empty())
        Out += " " + HtmlText(Run.FirstTimecode);
    return Out + "<br/>peak " + Number(Run.Peak) + "</figcaption></figure>";
}

std::string FileSection(const HtmlFile& File, const SuspectThresholds& Thresholds,
                        size_t& PictureBytes)
{
    const FileReport& R = File.Report;
    std::string Out = "<section class=\"file " + HtmlText(R.Status) + "\"><h3>" +
                      HtmlText(R.Video) + "</h3><p><span class=\"status\">" + HtmlText(R.Status) +
                      "</span>";
    if (R.Frames >= 0)
        Out += " " + std::to_string(R.Frames) + " frames";
    if (!R.Runs.empty())
        Out += ", " + std::to_string(R.Runs.size()) + " suspect runs, " +
               TimeText(SuspectSeconds(File)) + " suspect";
    if (!R.Detail.empty())
        Out += "<br/>" + HtmlText(R.Detail);
    Out += "</p>" + StripSvg(File, Thresholds);
    if (R.Runs.empty())
        return Out + "</section>";
    Out += "<div class=\"runs\">";
    for (size_t I = 0; I < R.Runs.size() && I < MostRunsShown; ++I) {
        // Pictures belong to runs by index, and a file may hold fewer pictures than runs.
        std::string Picture = I < File.Thumbnails.size() ? File.Thumbnails[I] : std::string();
        // The budget counts raw bytes over all files so far; Base64 makes them about a third
        // longer in the page. A picture that does not fit is dropped without using up budget, so a
        // smaller one later may still get in.
        if (PictureBytes + Picture.size() > HtmlPictureBudget)
            Picture.clear();
        PictureBytes += Picture.size();
        Out += RunFigure(R.Runs[I], Picture);
    }
    Out += "</div>";
    if (R.Runs.size() > MostRunsShown)
        Out += "<p>and " + std::to_string(R.Runs.size() - MostRunsShown) +
               " more runs, listed in the CSV and JSON reports</p>";
    return Out + "</section>";
}

// The strip's 720 by 100 pixels repeat StripWidth and the height StripSvg works out.
// content-visibility lets a browser leave off-screen sections unrendered, which matters in a
// report on many files.
const char* const Style =
    "body{font:13px sans-serif;margin:1em;color:#111}"
    "table{border-collapse:collapse;display:inline-table;margin:0 2em 1em 0;vertical-align:top}"
    "td,th{border:1px solid #ccc;padding:2px 6px;text-align:left}"
    "section.file{border-top:1px solid #999;padding:4px 0;content-visibility:auto;"
    "contain-intrinsic-size:auto 260px}"
    "h3{font-size:14px;margin:4px 0;word-break:break-all}"
    ".status{font-weight:bold}.failed .status,.short .status{color:#b00}"
    "svg.strip{display:block;width:720px;height:100px;border:1px solid #ccc}"
    "svg path{fill:none;stroke-width:1;vector-effect:non-scaling-stroke}"
    "path.YLOW,path.YHIGH{stroke:#d55e00}path.YAVG{stroke:#000}path.m{stroke:#0072b2}"
    "svg text{font-size:8px;fill:#555}rect.r{fill:#f0a}rect.r{fill-opacity:.25}"
    ".runs{display:flex;flex-wrap:wrap;gap:4px;margin-top:4px}"
    "figure{margin:0;width:128px;font-size:11px}figure img,.none{height:72px;max-width:128px;"
    "display:block;background:#eee}.none{color:#777;text-align:center;line-height:72px}";

}  // namespace

std::string HtmlText(const std::string& Text)
{
    // Replaces the characters that have a meaning in markup, both quotes included, so the result
    // fits text as well as quoted attributes.
    std::string Out;
    for (char C : ValidUtf8(Text)) {
        switch (C) {
        case '&':
            Out += "&amp;";
            break;
        case '<':
            Out += "&lt;";
            break;
        case '>':
            Out += "&gt;";
            break;
        case '"':
            Out += "&quot;";
            break;
        case '\'':
            Out += "&#39;";
            break;
        default:
            // Without the cast, a signed char would make the bytes of multi-byte characters
            // negative and turn them into replacement marks. Tabs and line breaks are replaced
            // too.
            if ((unsigned char)C < 0x20 || C == 0x7F)
                Out += "&#65533;";
            else
                Out += C;
        }
    }
    return Out;
}

double RunSeconds(const SuspectRun& Run, double FrameDuration)
{
    // Both end frames count: frames 10 to 12 at 0.04 s make 0.12 s. Without a duration the times
    // give only 0.08 s, from the first frame's start to the last one's, and a single frame gives
    // 0.
    if (FrameDuration > 0)
        return double(Run.Last - Run.First + 1) * FrameDuration;
    return Run.FirstTime >= 0 && Run.LastTime >= Run.FirstTime ? Run.LastTime - Run.FirstTime : 0;
}

PlotStrip MakePlotStrip(const std::vector<FrameValues>& Frames)
{
    PlotStrip Strip;
    Strip.Frames = (long long)Frames.size();
    // With no frames the strip has no curves, and StripSvg then draws nothing.
    if (Frames.empty())
        return Strip;
    Strip.Luma = {Reduce(Frames, "YLOW", &FrameValues::Ylow, -1),
                  Reduce(Frames, "YAVG", &FrameValues::Yavg, 0),
                  Reduce(Frames, "YHIGH", &FrameValues::Yhigh, 1)};
    Strip.Faults = {Reduce(Frames, "YDIF", &FrameValues::Ydif, 1),
                    Reduce(Frames, "TOUT", &FrameValues::Tout, 1),
                    Reduce(Frames, "VREP", &FrameValues::Vrep, 1),
                    Reduce(Frames, "BRNG", &FrameValues::Brng, 1),
                    Reduce(Frames, "HEAD", &FrameValues::Head, 1)};
    return Strip;
}

std::string ReportHtml(std::vector<HtmlFile> Files, const ReportOrigin& Origin)
{
    SortWorstFirst(Files);
    // Empty tags are closed and the namespace is given, as an XML parser would need.
    std::string Out =
        "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" "
        "lang=\"en\"><head><meta charset=\"utf-8\"/><title>Ferrite collection "
        "report</title><style>" +
        std::string(Style) + "</style></head><body><h1>Ferrite collection report</h1><p>" +
        std::to_string(Files.size()) + " files, made " + HtmlText(Origin.Made) + " by Ferrite " +
        HtmlText(Origin.Version) + ", profile " +
        (Origin.ProfilePath.empty() ? std::string("the defaults") : HtmlText(Origin.ProfilePath)) +
        " (" + HtmlText(ProfileHash(Origin.Thresholds)) + ")</p>" + Summary(Files) +
        "<h2>Files, worst first</h2>\n";
    // Shared by all the sections, so the worst files, which come first, take from the picture
    // budget first.
    size_t PictureBytes = 0;
    for (const HtmlFile& File : Files)
        Out += FileSection(File, Origin.Thresholds, PictureBytes) + "\n";
    return Out + "</body></html>\n";
}
