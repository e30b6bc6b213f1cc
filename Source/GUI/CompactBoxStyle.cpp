/*
 * Fixes the check box label gap at 2 pixels and forwards other metrics to QProxyStyle.
 */
#include "CompactBoxStyle.h"

int CompactBoxStyle::pixelMetric(PixelMetric Metric, const QStyleOption* Option,
                                 const QWidget* Widget) const
{
    if (Metric == PM_CheckBoxLabelSpacing)
        return 2;
    return QProxyStyle::pixelMetric(Metric, Option, Widget);
}
