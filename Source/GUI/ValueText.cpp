/*
 * Builds a statistic's label and, for a parsed frame, appends its value in a format chosen by the
 * statistic's index.
 */
#include "ValueText.h"

#include "FrameStats.h"
#include "ffmpeg_Stats.h"

QString StatValueText(int Stat, const ffmpeg_Stats* Stats, int Position)
{
    QString Text = QLatin1String(StatNames[Stat]) + QStringLiteral("= ");
    // Compared unsigned: a negative position counts as not parsed.
    if (!Stats || uint32_t(Position) >= Stats->ParsedCount)
        return Text;
    const double V = Stats->y[Stat][Position];
    // The tests rely on the order of the Stat_ constants: a new one takes its format from its
    // place among them.
    if (Stat <= Stat_VMAX)
        Text += QString::number(static_cast<long long>(V));
    else if (Stat <= Stat_YDIF2)
        Text += QString::number(V, 'g', 5);
    else
        Text += QString::number(V, 'g', 8);
    return Text;
}
