// The plot document: one plot, as it is drawn now, on an A4 portrait page of a PDF.
#pragma once

#include <QByteArray>

class QwtPlot;

// The whole PDF of Plot with its current scales and curves at 150 dots per inch, as
// QwtPlotRenderer::renderDocument lays it out (no margins, the plot's title or "Plot
// Document" as the document's), made in memory so that the file is written with every
// error seen; empty when the renderer gave no complete document (one that does not end
// with %%EOF).
QByteArray PlotDocumentPdf(QwtPlot* Plot);
