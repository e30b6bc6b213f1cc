// Drawing benchmark: replot of the default plot groups (Y, U, V, Diffs and the axis row) over
// 1,000,000 parsed frames in a 1600-pixel-wide panel on the offscreen platform, with the
// panel's column-envelope curves against Qwt's own curve drawing the same raw samples. Prints
// both times, their ratio and how far the two rendered pictures differ: curve by curve, as
// the share of each curve's pixels whose coverage differs, so that the check means the same
// for a black pen as for a light or coloured one.
#include "EnvelopeCurve.h"
#include "FileRecord.h"
#include "FrameStats.h"
#include "Plots.h"
#include "ffmpeg_BasicInfo.h"
#include "ffmpeg_Stats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QString>

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr uint32_t Frames = 1000000;
const int DefaultGroups[] = {0, 1, 2, 7, AxisGroup};
// The most share, in per cent, of a curve's pixels that may differ in coverage: antialiasing
// alone leaves about 1.3 % of them (for any pen colour), an envelope that loses the extremes
// of its columns half of them.
constexpr double ShareLimit = 3;

// Milliseconds per replot of the shown groups, best of Repeats.
double TimeReplot(Plots& Panel, int Repeats)
{
    double Best = 1e300;
    for (int R = 0; R < Repeats; ++R) {
        QElapsedTimer Timer;
        Timer.start();
        for (int G : DefaultGroups)
            Panel.PlotWidgets[G]->replot();
        QApplication::processEvents();
        Best = std::min(Best, Timer.nsecsElapsed() / 1e6);
    }
    return Best;
}

std::vector<QImage> Pictures(Plots& Panel)
{
    std::vector<QImage> Images;
    for (int G : DefaultGroups)
        Images.push_back(Panel.PlotWidgets[G]->canvas()->grab().toImage());
    return Images;
}

// Pixels of the pictures where a channel differs by more than Tolerance.
long DifferingPixels(const std::vector<QImage>& First, const std::vector<QImage>& Second,
                     int Tolerance, long& Total, bool& SameSize)
{
    long Differing = 0;
    for (size_t P = 0; P < First.size() && P < Second.size(); ++P) {
        const QImage& A = First[P];
        const QImage& B = Second[P];
        if (A.size() != B.size()) {
            SameSize = false;
            continue;
        }
        for (int Y = 0; Y < A.height(); ++Y)
            for (int X = 0; X < A.width(); ++X) {
                const QRgb Pa = A.pixel(X, Y);
                const QRgb Pb = B.pixel(X, Y);
                const int D =
                    std::max({std::abs(qRed(Pa) - qRed(Pb)), std::abs(qGreen(Pa) - qGreen(Pb)),
                              std::abs(qBlue(Pa) - qBlue(Pb))});
                Differing += D > Tolerance;
                ++Total;
            }
    }
    return Differing;
}

// How much of the pen covers Pixel over Background, 0 .. 1: the pixel's move from the
// background towards the pen's colour, relative to the pen's own contrast there. Pixels
// where the pen hardly differs from the background (under 32 codes) count as uncovered.
double Coverage(QRgb Pixel, QRgb Background, const QColor& Pen)
{
    const double Pen3[3] = {double(Pen.red() - qRed(Background)),
                            double(Pen.green() - qGreen(Background)),
                            double(Pen.blue() - qBlue(Background))};
    const double Moved[3] = {double(qRed(Pixel) - qRed(Background)),
                             double(qGreen(Pixel) - qGreen(Background)),
                             double(qBlue(Pixel) - qBlue(Background))};
    const double Contrast = Pen3[0] * Pen3[0] + Pen3[1] * Pen3[1] + Pen3[2] * Pen3[2];
    if (Contrast < 32 * 32)
        return 0;
    const double Along = Moved[0] * Pen3[0] + Moved[1] * Pen3[1] + Moved[2] * Pen3[2];
    return std::clamp(Along / Contrast, 0.0, 1.0);
}

// One curve drawn alone by each drawing over the same background: pixels whose coverage
// differs by more than half (antialiasing moves a pixel's shade less than that, a missing or
// extra segment fills or empties it), and the pixels either drawing covers by more than a
// quarter.
struct CurveDifference {
    long Differing = 0;
    long Covered = 0;
    bool SameSize = true;
};

CurveDifference CompareCurve(const QImage& Ours, const QImage& Plain, const QImage& Background,
                             const QColor& Pen)
{
    CurveDifference D;
    if (Ours.size() != Plain.size() || Ours.size() != Background.size()) {
        D.SameSize = false;
        return D;
    }
    for (int Y = 0; Y < Ours.height(); ++Y)
        for (int X = 0; X < Ours.width(); ++X) {
            const QRgb Bg = Background.pixel(X, Y);
            const double A = Coverage(Ours.pixel(X, Y), Bg, Pen);
            const double B = Coverage(Plain.pixel(X, Y), Bg, Pen);
            D.Covered += A > 0.25 || B > 0.25;
            D.Differing += std::abs(A - B) > 0.5;
        }
    return D;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);

    // A record of 1,000,000 frames at 29.97 frames per second, every frame parsed: slowly
    // varying levels with frame-to-frame noise and rare spikes, as tapes give them.
    FileRecord Record;
    Record.BasicInfo = new ffmpeg_BasicInfo;
    Record.BasicInfo->FrameCount = Frames;
    Record.BasicInfo->Duration = Frames / 29.97;
    auto* Stats = new ffmpeg_Stats;
    Record.Stats = Stats;
    Stats->FrameCount = Frames;
    for (double*& A : Stats->x)
        A = new double[Frames]();
    for (double*& A : Stats->y)
        A = new double[Frames]();
    std::mt19937 Generator(7);
    std::normal_distribution<double> Noise(0, 1);
    for (uint32_t I = 0; I < Frames; ++I) {
        Stats->x[0][I] = I / 29.97;
        Stats->x[1][I] = I;
        for (int S = 0; S < StatCount; ++S) {
            const double Level = S < Stat_YDIF ? 30 + S * 8 + 20 * std::sin(I / 40000.0 + S)
                                               : 4 + 2 * std::sin(I / 25000.0 + S);
            double Value = Level + Noise(Generator) * (S < Stat_YDIF ? 3 : 1);
            if (int(I % 9973) == S)
                Value += 60;  // a dropout
            Stats->y[S][I] = std::clamp(Value, 0.0, 255.0);
        }
    }
    for (int G = 0; G < GroupCount; ++G)
        Stats->GroupMax[G] = G < 3 ? 255 : 100;
    Stats->ParsedCount = Frames;

    Plots Panel(nullptr, &Record);
    for (int G = 0; G < GroupCount; ++G)
        Panel.GroupVisible[G] = false;
    for (int G : DefaultGroups)
        Panel.GroupVisible[G] = true;
    Panel.RebuildLayout();
    Panel.FrameCount = Frames;
    Panel.resize(1600, 900);
    Panel.show();
    QApplication::processEvents();
    Panel.AlignPlots();
    Panel.RefreshPlots();
    QApplication::processEvents();

    const int CanvasWidth = Panel.PlotWidgets[0]->canvas()->width();
    const double Ours = TimeReplot(Panel, 5);
    // What the curves did once, at their first drawing: summarise the blocks of their samples.
    QElapsedTimer Summarising;
    Summarising.start();
    for (int G : DefaultGroups)
        for (int J = 0; J < GroupCurveCount[G]; ++J) {
            BlockExtremes Extremes;
            Extremes.Update(Stats->y[GroupFirstStat[G] + J], int(Frames));
        }
    const double SummarisingMs = Summarising.nsecsElapsed() / 1e6;
    const std::vector<QImage> OurPictures = Pictures(Panel);

    // The same curves drawn by Qwt's own curve: copies bound to the same arrays in place,
    // with the panel's curves hidden.
    std::vector<std::unique_ptr<QwtPlotCurve>> Plain;
    for (int G : DefaultGroups)
        for (int J = 0; J < GroupCurveCount[G]; ++J) {
            QwtPlotCurve* Curve = Panel.Curves[G][J];
            auto Copy = std::make_unique<QwtPlotCurve>(Curve->title());
            Copy->setPen(Curve->pen());
            Copy->setRenderHint(QwtPlotItem::RenderAntialiased);
            Copy->setZ(Curve->z());
            Copy->setRawSamples(Stats->x[Panel.XAxisKind], Stats->y[GroupFirstStat[G] + J],
                                int(Stats->ParsedCount));
            Copy->setItemAttribute(QwtPlotItem::Legend, false);
            Curve->setVisible(false);
            Copy->attach(Panel.PlotWidgets[G]);
            Plain.push_back(std::move(Copy));
        }
    const double Reference = TimeReplot(Panel, 2);
    const std::vector<QImage> PlainPictures = Pictures(Panel);

    // Pictures, curve by curve: each curve alone drawn by both over the plot's background
    // (grid and axes, no curve), compared by how much of the pen covers each pixel.
    for (auto& Copy : Plain)
        Copy->setVisible(false);
    TimeReplot(Panel, 1);
    const std::vector<QImage> Backgrounds = Pictures(Panel);
    long Differing = 0, Covered = 0;
    bool SameSize = true;
    double WorstShare = 0;
    QString Worst;
    size_t Index = 0;
    for (size_t P = 0; P < std::size(DefaultGroups); ++P) {
        const int G = DefaultGroups[P];
        QwtPlot* Plot = Panel.PlotWidgets[G];
        for (int J = 0; J < GroupCurveCount[G]; ++J, ++Index) {
            QwtPlotCurve* Curve = Panel.Curves[G][J];
            Curve->setVisible(true);
            Plot->replot();
            const QImage Ours = Plot->canvas()->grab().toImage();
            Curve->setVisible(false);
            Plain[Index]->setVisible(true);
            Plot->replot();
            const QImage Theirs = Plot->canvas()->grab().toImage();
            Plain[Index]->setVisible(false);
            Plot->replot();
            const CurveDifference D =
                CompareCurve(Ours, Theirs, Backgrounds[P], Curve->pen().color());
            SameSize = SameSize && D.SameSize;
            Differing += D.Differing;
            Covered += D.Covered;
            const double CurveShare = D.Covered ? 100.0 * D.Differing / D.Covered : 0;
            if (CurveShare >= WorstShare) {
                WorstShare = CurveShare;
                Worst = Curve->title().text();
            }
        }
    }
    const double Share = Covered ? 100.0 * Differing / Covered : 0;

    // Without antialiasing a pixel is either covered or not, so the two pictures show whether
    // the envelope covers exactly the pixels of every segment: the shades above aside, they
    // should not differ at all.
    for (auto& Copy : Plain) {
        Copy->setRenderHint(QwtPlotItem::RenderAntialiased, false);
        Copy->setVisible(true);
    }
    TimeReplot(Panel, 1);
    const std::vector<QImage> PlainAliased = Pictures(Panel);
    for (auto& Copy : Plain)
        Copy->setVisible(false);
    for (int G : DefaultGroups)
        for (int J = 0; J < GroupCurveCount[G]; ++J) {
            Panel.Curves[G][J]->setRenderHint(QwtPlotItem::RenderAntialiased, false);
            Panel.Curves[G][J]->setVisible(true);
        }
    TimeReplot(Panel, 1);
    const std::vector<QImage> OursAliased = Pictures(Panel);
    long AliasedTotal = 0;
    const long AliasedDiffering =
        DifferingPixels(OursAliased, PlainAliased, 0, AliasedTotal, SameSize);

    std::printf("frames: %u, canvas width: %d px, curves: 18 in 4 groups plus the axis row\n",
                Frames, CanvasWidth);
    std::printf("Qwt curve replot:      %10.1f ms\n", Reference);
    std::printf("envelope curve replot: %10.1f ms\n", Ours);
    std::printf("block summaries, made once as the samples arrive: %.1f ms in all\n",
                SummarisingMs);
    std::printf("ratio: %.1f x (target >= 20 x)\n", Reference / Ours);
    std::printf("pictures, curve by curve: %ld of the %ld pixels the curves cover differ in "
                "coverage by more than half (%.3f %%; most in %s, %.3f %%): %s\n",
                Differing, Covered, Share, qPrintable(Worst), WorstShare,
                SameSize && Share < ShareLimit && WorstShare < ShareLimit
                    ? "equal within antialiasing"
                    : "DIFFERENT");
    std::printf("without antialiasing: %ld of %ld canvas pixels differ at all\n", AliasedDiffering,
                AliasedTotal);
    return 0;
}
