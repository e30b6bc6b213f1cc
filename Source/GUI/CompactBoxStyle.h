// The style of the main window's group check boxes: the application's own, with the text set
// closer to its box, so that the row of boxes stays one row on a laptop's width.
#pragma once

#include <QProxyStyle>

class CompactBoxStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric Metric, const QStyleOption* Option = nullptr,
                    const QWidget* Widget = nullptr) const override;
};
