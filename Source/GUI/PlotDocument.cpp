/*
 * Draws a plot through QPdfWriter into a memory buffer and hands back the bytes only when they end
 * as a complete PDF.
 */
#include "PlotDocument.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <qwt_plot.h>
#include <qwt_plot_renderer.h>

namespace {

constexpr double PageWidth = 210, PageHeight = 297;  // mm
constexpr int Resolution = 150;                      // dots per inch
constexpr double MillimetresPerInch = 25.4;

}  // namespace

QByteArray PlotDocumentPdf(QwtPlot* Plot)
{
    QBuffer Buffer;
    Buffer.open(QIODevice::WriteOnly);
    {
        // The inner block destroys the painter and then the writer before the buffer is read.
        QPdfWriter Writer(&Buffer);
        Writer.setPageSize(QPageSize(QSizeF(PageWidth, PageHeight), QPageSize::Millimeter));
        Writer.setPageMargins(QMarginsF());
        Writer.setResolution(Resolution);
        const QString Title = Plot->title().text();
        Writer.setTitle(Title.isEmpty() ? QStringLiteral("Plot Document") : Title);
        QPainter Painter;
        if (!Painter.begin(&Writer))
            return {};
        // Dots per millimetre: 150 / 25.4 is about 5.906, which makes the page about 1240 by 1754
        // dots.
        const double Dots = Resolution / MillimetresPerInch;
        QwtPlotRenderer().render(Plot, &Painter, QRectF(0, 0, PageWidth * Dots, PageHeight * Dots));
        if (!Painter.end())
            return {};
    }
    const QByteArray Bytes = Buffer.data();
    // Trimmed first, because a line end may follow the marker.
    return Bytes.trimmed().endsWith("%%EOF") ? Bytes : QByteArray();
}
