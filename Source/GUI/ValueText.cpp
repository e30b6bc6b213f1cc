/*
 * Formats one value of one frame as "name= value" for the picture statistics, the extra measures
 * and the sound columns. The public functions check the pointer and the position first, then pick
 * a number format by the kind of series or column. A frame not yet parsed ends after "= ", while a
 * parsed frame without a value gets words instead of a number.
 */
#include "ValueText.h"

#include "Series.h"
#include "ffmpeg_Stats.h"

#include <QStringList>

#include <cmath>
#include <string>
#include <vector>

namespace {

QString CodeName(int Extra, double V)
{
    static const char* const Orders[] = {"undetermined", "top first", "bottom first",
                                         "progressive"};
    static const char* const Repeats[] = {"neither", "top", "bottom"};
    // Codes are stored as doubles, so they are rounded before indexing: 1.0 under Extra_FORDER
    // gives "top first". The range checks keep an unexpected code from reading past the tables.
    const long long Code = std::llround(V);
    if (Extra == Extra_FORDER && Code >= 0 && Code <= Field_Progressive)
        return QLatin1String(Orders[Code]);
    if (Extra == Extra_FREPEAT && Code >= 0 && Code <= Repeat_Bottom)
        return QLatin1String(Repeats[Code]);
    return QString::number(V);  // a code this version does not know
}

QString MeasureText(int Extra, const ffmpeg_Stats& Stats, uint32_t Position)
{
    if (Stats.MeasuresCount == 0)
        return QStringLiteral("not measured");
    // A file with some measures can still lack them for later frames; those become NAN here and
    // read "N/A", as does a stored NaN.
    const double V = Position < Stats.MeasuresCount ? Stats.y[ExtraSeries(Extra)][Position] : NAN;
    if (std::isnan(V))
        return QStringLiteral("N/A");
    if (Extra == Extra_FORDER || Extra == Extra_FREPEAT)
        return CodeName(Extra, V);
    // The stored value is a fraction: 0.0125 is shown as "1.25 %".
    if (Extra == Extra_GAMUT)
        return QString::number(V * 100, 'g', 5) + QStringLiteral(" %");
    return QString::number(V, 'g', 5);
}

QString AudioNumberText(const AudioLayout& Layout, int Column, double V)
{
    // Columns run channel by channel, then one per pair, then the loudness values. The tests go
    // from the end backwards, so each needs only a lower bound, and the remainder in the switch
    // gives the measure within its channel.
    const int ChannelColumns = Layout.ChannelCount() * AudioChannelMeasures;
    if (Column >= ChannelColumns + int(Layout.Pairs().size()))
        return QString::number(V, 'f', 1) + QStringLiteral(" LUFS");
    if (Column >= ChannelColumns)
        return QString::number(V, 'f', 2);
    switch (Column % AudioChannelMeasures) {
    case Audio_CLIP:
        return QString::number(std::llround(V));
    case Audio_DC:
        return QString::number(V, 'g', 4);
    default:
        return QString::number(V, 'f', 1) + QStringLiteral(" dBFS");
    }
}

}  // namespace

namespace {

QString AudioColumnText(const ffmpeg_Stats& Stats, const std::vector<std::string>& Names,
                        int Column, int Position)
{
    QString Text = QString::fromStdString(Names[size_t(Column)]) + QStringLiteral("= ");
    // The unsigned comparison also catches a negative position, which becomes a huge number.
    if (uint32_t(Position) >= Stats.ParsedCount)
        return Text;
    const double V = uint32_t(Position) < Stats.AudioCount
                         ? double(Stats.Audio.At(size_t(Position), Column))
                         : NAN;
    if (std::isnan(V))
        return Text + QStringLiteral("not measured");
    return Text + AudioNumberText(Stats.Audio.Layout, Column, V);
}

}  // namespace

QString AudioValueText(const ffmpeg_Stats* Stats, int Column, int Position)
{
    if (!Stats || Column < 0 || size_t(Column) >= Stats->Audio.Columns())
        return QString();
    return AudioColumnText(*Stats, Stats->Audio.Layout.ColumnNames(), Column, Position);
}

QString AudioFrameText(const ffmpeg_Stats* Stats, int Position)
{
    if (!Stats || Stats->Audio.Empty())
        return QString();
    // The names are fetched once here and shared by all columns of the frame.
    const std::vector<std::string> Names = Stats->Audio.Layout.ColumnNames();
    QStringList Texts;
    for (int C = 0; size_t(C) < Names.size(); ++C)
        Texts.append(AudioColumnText(*Stats, Names, C, Position));
    return Texts.join(QStringLiteral("  "));
}

QString StatValueText(int Series, const ffmpeg_Stats* Stats, int Position)
{
    QString Text = QLatin1String(SeriesName(Series)) + QStringLiteral("= ");
    // Compared unsigned: a negative position counts as not parsed.
    if (!Stats || uint32_t(Position) >= Stats->ParsedCount)
        return Text;
    if (IsExtraSeries(Series))
        return Text + MeasureText(Series - StatCount, *Stats, uint32_t(Position));
    const double V = Stats->y[Series][Position];
    // These comparisons rely on the order of the series constants: up to Stat_VMAX integers, where
    // the cast turns 235.9 into 235, then up to Stat_YDIF2 five digits, then eight.
    if (Series <= Stat_VMAX)
        Text += QString::number(static_cast<long long>(V));
    else if (Series <= Stat_YDIF2)
        Text += QString::number(V, 'g', 5);
    else
        Text += QString::number(V, 'g', 8);
    return Text;
}

// Uses the same series bounds as StatValueText, so a change of format there has to be repeated
// here. The text begins at "= "; the caller has to allow for the series name itself.
const char* LongestValueText(int S)
{
    if (IsExtraSeries(S))
        return "= not measured";
    return S <= Stat_VMAX ? "= 65535" : S <= Stat_YDIF2 ? "= -1.2346e+05" : "= 1.2345678e-05";
}
