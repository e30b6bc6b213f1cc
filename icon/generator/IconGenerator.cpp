// Draws Ferrite's built-in images, the five toolbar icons and the logo, and the application's
// icon for the desktop at the hicolor theme's sizes (hicolor/ferrite-SIZE.png), with QPainter
// and writes them into the icon folder. It is run by hand whenever a drawing changes:
//     QT_QPA_PLATFORM=offscreen ferrite_icon_generator [output folder]
// Without a folder it writes next to its own sources, into icon/.

#include <QColor>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const double Pi = 3.14159265358979323846;

// One palette and one outline for all icons, so that they sit together in a toolbar.
const QColor Outline(0x2a, 0x33, 0x40);
const double OutlineWidth = 1.0;
const QColor PaperTop(0xff, 0xff, 0xff);
const QColor PaperBottom(0xe2, 0xe7, 0xed);
const QColor PaperText(0x9a, 0xa6, 0xb4);
const QColor AmberLight(0xf8, 0xd0, 0x72);
const QColor AmberDark(0xdc, 0x95, 0x2f);
const QColor AmberBackLight(0xd8, 0x98, 0x3a);
const QColor AmberBackDark(0xa6, 0x68, 0x1e);
const QColor BlueLight(0x6e, 0xb1, 0xee);
const QColor BlueDark(0x25, 0x62, 0xae);
const QColor GlassLight(0xf4, 0xf9, 0xfe);
const QColor GlassDark(0xa8, 0xcd, 0xf0);
const QColor MetalLight(0xe9, 0xec, 0xf0);
const QColor MetalDark(0x93, 0x9e, 0xab);
const QColor HandleLight(0x62, 0x72, 0x86);
const QColor HandleDark(0x2c, 0x36, 0x44);
// The white rim just inside every outline, which gives the shapes their lit edge.
const QColor Highlight(255, 255, 255, 110);

const int IconSize = 32;
const QSize LogoSize(687, 498);
const char* const FontFamily = "DejaVu Sans";

QLinearGradient VerticalGradient(double Top, double Bottom, const QColor& TopColor,
                                 const QColor& BottomColor)
{
    QLinearGradient Gradient(0.0, Top, 0.0, Bottom);
    Gradient.setColorAt(0.0, TopColor);
    Gradient.setColorAt(1.0, BottomColor);
    return Gradient;
}

QPen OutlinePen()
{
    QPen Pen(Outline, OutlineWidth);
    Pen.setJoinStyle(Qt::RoundJoin);
    Pen.setCapStyle(Qt::RoundCap);
    return Pen;
}

// Fills a shape, lights the inside of its edge and outlines it: the one look of every icon part.
void DrawShape(QPainter& Painter, const QPainterPath& Shape, const QBrush& Fill, bool Lit = true)
{
    Painter.save();
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(Fill);
    Painter.drawPath(Shape);
    if (Lit) {
        // A pen three pixels wide, clipped to the shape, leaves one pixel of light inside the
        // outline drawn over it.
        Painter.setClipPath(Shape, Qt::IntersectClip);
        QPen Rim(Highlight, 3.0);
        Rim.setJoinStyle(Qt::RoundJoin);
        Painter.setPen(Rim);
        Painter.setBrush(Qt::NoBrush);
        Painter.drawPath(Shape);
        Painter.setClipping(false);
    }
    Painter.setPen(OutlinePen());
    Painter.setBrush(Qt::NoBrush);
    Painter.drawPath(Shape);
    Painter.restore();
}

QPainterPath RectPath(const QRectF& Rect, double Radius = 0.0)
{
    QPainterPath Path;
    if (Radius > 0.0)
        Path.addRoundedRect(Rect, Radius, Radius);
    else
        Path.addRect(Rect);
    return Path;
}

// A sheet of paper with grey lines of text on it, the lines given by their heights.
void DrawPaper(QPainter& Painter, const QRectF& Sheet, const std::vector<double>& Lines,
               double Indent)
{
    DrawShape(Painter, RectPath(Sheet),
              VerticalGradient(Sheet.top(), Sheet.bottom(), PaperTop, PaperBottom), false);
    Painter.save();
    QPen Text(PaperText, 1.0);
    Text.setCapStyle(Qt::FlatCap);
    Painter.setPen(Text);
    for (size_t L = 0; L < Lines.size(); ++L) {
        // Every third line is shorter, as the end of a paragraph.
        const double Right = Sheet.right() - Indent - (L % 3 == 2 ? 4.0 : 0.0);
        Painter.drawLine(QPointF(Sheet.left() + Indent, Lines[L]), QPointF(Right, Lines[L]));
    }
    Painter.restore();
}

QImage NewIcon()
{
    QImage Image(IconSize, IconSize, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    return Image;
}

void DrawDocumentOpen(QPainter& Painter)
{
    // The back of the folder, with its tab.
    QPainterPath Back;
    Back.moveTo(2.5, 27.5);
    Back.lineTo(2.5, 5.5);
    Back.lineTo(11.5, 5.5);
    Back.lineTo(13.5, 7.5);
    Back.lineTo(26.5, 7.5);
    Back.lineTo(26.5, 27.5);
    Back.closeSubpath();
    DrawShape(Painter, Back, VerticalGradient(5.0, 28.0, AmberBackLight, AmberBackDark));

    // The document standing in it.
    DrawPaper(Painter, QRectF(7.5, 2.5, 15.0, 20.0), {5.5, 7.5, 9.5, 11.5, 13.5}, 2.5);
    Painter.save();
    Painter.setPen(OutlinePen());
    Painter.drawRect(QRectF(7.5, 2.5, 15.0, 20.0));
    Painter.restore();

    // The front of the folder, swung open towards the viewer.
    QPainterPath Front;
    Front.moveTo(7.5, 13.5);
    Front.lineTo(30.5, 13.5);
    Front.lineTo(26.5, 27.5);
    Front.lineTo(2.5, 27.5);
    Front.closeSubpath();
    DrawShape(Painter, Front, VerticalGradient(13.0, 28.0, AmberLight, AmberDark));
}

void DrawDocumentPrint(QPainter& Painter)
{
    // The blank sheet waiting at the back.
    const QRectF SheetIn(8.5, 2.5, 15.0, 11.0);
    DrawPaper(Painter, SheetIn, {}, 0.0);
    Painter.save();
    Painter.setPen(OutlinePen());
    Painter.drawRect(SheetIn);
    Painter.restore();

    // The body.
    const QPainterPath Body = RectPath(QRectF(2.5, 10.5, 27.0, 13.0), 2.0);
    DrawShape(Painter, Body, VerticalGradient(10.0, 24.0, MetalLight, MetalDark));

    // The ready lamp, lit: bright amber with only a faint ring, as an outline would dim it.
    Painter.save();
    Painter.setPen(QPen(QColor(Outline.red(), Outline.green(), Outline.blue(), 120), 1.0));
    Painter.setBrush(QColor(0xff, 0xb8, 0x3c));
    Painter.drawEllipse(QPointF(25.0, 14.0), 1.5, 1.5);
    Painter.restore();

    // The printed sheet coming out of the slot.
    const QRectF SheetOut(8.5, 19.5, 15.0, 10.0);
    DrawPaper(Painter, SheetOut, {22.5, 24.5, 26.5}, 2.5);
    Painter.save();
    Painter.setPen(OutlinePen());
    Painter.drawRect(SheetOut);
    // The slot, drawn over the top of the sheet so the sheet seems to come out of it.
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(Outline);
    Painter.drawRoundedRect(QRectF(6.0, 18.0, 20.0, 2.0), 1.0, 1.0);
    Painter.restore();
}

void DrawMagnifier(QPainter& Painter, bool Plus)
{
    const QPointF Centre(13.0, 13.0);

    // The handle, a rounded bar pointing to the lower right, half hidden under the rim.
    Painter.save();
    Painter.translate(Centre);
    Painter.rotate(45.0);
    DrawShape(Painter, RectPath(QRectF(9.0, -3.5, 13.0, 7.0), 3.0),
              VerticalGradient(-3.5, 3.5, HandleLight, HandleDark));
    Painter.restore();

    // The rim, a ring around the glass.
    QPainterPath Rim;
    Rim.addEllipse(Centre, 10.5, 10.5);
    Rim.addEllipse(Centre, 7.5, 7.5);
    DrawShape(Painter, Rim, VerticalGradient(2.0, 24.0, MetalLight, MetalDark));

    // The glass, brighter towards the light at the upper left.
    QRadialGradient Glass(Centre - QPointF(3.0, 3.0), 10.0);
    Glass.setColorAt(0.0, GlassLight);
    Glass.setColorAt(1.0, GlassDark);
    Painter.save();
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(Glass);
    Painter.drawEllipse(Centre, 7.0, 7.0);
    QPen Glint(QColor(255, 255, 255, 200), 1.5);
    Glint.setCapStyle(Qt::RoundCap);
    Painter.setPen(Glint);
    Painter.setBrush(Qt::NoBrush);
    Painter.drawArc(QRectF(Centre - QPointF(4.5, 4.5), QSizeF(9.0, 9.0)), 100 * 16, 60 * 16);

    // The sign, on whole pixels so that it stays sharp.
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(Outline);
    Painter.drawRect(QRectF(9.0, 12.0, 8.0, 2.0));
    if (Plus)
        Painter.drawRect(QRectF(12.0, 9.0, 2.0, 8.0));
    Painter.restore();
}

void DrawHelp(QPainter& Painter)
{
    const QPointF Centre(16.0, 16.0);
    QPainterPath Badge;
    Badge.addEllipse(Centre, 13.5, 13.5);
    DrawShape(Painter, Badge, VerticalGradient(2.0, 30.0, BlueLight, BlueDark));

    // The question mark, centred on its own outline rather than on the font's line box.
    QFont Font(FontFamily);
    Font.setBold(true);
    Font.setPixelSize(21);
    QPainterPath Mark;
    Mark.addText(0.0, 0.0, Font, QStringLiteral("?"));
    const QRectF Bounds = Mark.boundingRect();
    Mark.translate(std::round(Centre.x() - Bounds.center().x()),
                   std::round(Centre.y() - Bounds.center().y()));
    Painter.save();
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(QColor(0x10, 0x2a, 0x50, 110));
    Painter.drawPath(Mark.translated(0.0, 1.0));
    Painter.setBrush(Qt::white);
    Painter.drawPath(Mark);
    Painter.restore();
}

// The window with rounded corners through which the tape shows, between two radii and two
// angles (degrees, counter-clockwise from three o'clock).
QPainterPath ReelWindow(const QPointF& Centre, double Inner, double Outer, double From, double Span,
                        double Corner)
{
    // A sector shrunk by the corner radius, then grown back by a round stroke of that radius.
    const double In = Inner + Corner;
    const double Out = Outer - Corner;
    const double AngleIn = Corner / In * 180.0 / Pi;
    const double AngleOut = Corner / Out * 180.0 / Pi;
    QPainterPath Sector;
    Sector.arcMoveTo(QRectF(Centre.x() - Out, Centre.y() - Out, 2 * Out, 2 * Out), From + AngleOut);
    Sector.arcTo(QRectF(Centre.x() - Out, Centre.y() - Out, 2 * Out, 2 * Out), From + AngleOut,
                 Span - 2 * AngleOut);
    Sector.arcTo(QRectF(Centre.x() - In, Centre.y() - In, 2 * In, 2 * In), From + Span - AngleIn,
                 -(Span - 2 * AngleIn));
    Sector.closeSubpath();
    QPainterPathStroker Stroker;
    Stroker.setWidth(2 * Corner);
    Stroker.setJoinStyle(Qt::RoundJoin);
    return Sector.united(Stroker.createStroke(Sector)).simplified();
}

// An open tape reel: the brown pack of tape seen through the windows of its metal flange.
void DrawReel(QPainter& Painter, const QPointF& Centre, double Radius)
{
    Painter.save();
    Painter.setPen(Qt::NoPen);

    // The pack of tape, with faint rings where the turns lie on each other.
    const double Pack = Radius * 0.86;
    QRadialGradient Oxide(Centre, Pack);
    Oxide.setColorAt(0.3, QColor(0x6a, 0x40, 0x2a));
    Oxide.setColorAt(1.0, QColor(0x3c, 0x24, 0x18));
    Painter.setBrush(Oxide);
    Painter.drawEllipse(Centre, Pack, Pack);
    Painter.setBrush(Qt::NoBrush);
    for (int Ring = 0; Ring < 14; ++Ring) {
        const double R = Radius * 0.34 + Ring * (Pack - Radius * 0.34) / 14.0;
        Painter.setPen(QPen(QColor(0xa0, 0x6a, 0x48, Ring % 2 ? 40 : 22), 1.2));
        Painter.drawEllipse(Centre, R, R);
    }

    // The flange: a disc with three windows.
    QPainterPath Flange;
    Flange.addEllipse(Centre, Radius, Radius);
    for (int W = 0; W < 3; ++W) {
        Flange = Flange.subtracted(ReelWindow(Centre, Radius * 0.36, Radius * 0.84,
                                              30.0 + W * 120.0, 84.0, Radius * 0.07));
    }
    QLinearGradient Metal(Centre - QPointF(Radius, Radius), Centre + QPointF(Radius, Radius));
    Metal.setColorAt(0.0, QColor(0xee, 0xf1, 0xf4));
    Metal.setColorAt(0.5, QColor(0xb4, 0xbd, 0xc8));
    Metal.setColorAt(1.0, QColor(0x6e, 0x7a, 0x88));
    Painter.setBrush(Metal);
    Painter.drawPath(Flange);

    // A lit bevel on the rim and round every window.
    Painter.setBrush(Qt::NoBrush);
    Painter.setPen(QPen(QColor(255, 255, 255, 90), 2.0));
    Painter.drawPath(Flange);
    Painter.setPen(QPen(QColor(0x10, 0x14, 0x1a, 140), 1.0));
    Painter.drawEllipse(Centre, Radius, Radius);

    // The hub: a raised ring round the spindle hole, with the three keys that grip the spindle.
    QRadialGradient Hub(Centre - QPointF(Radius * 0.08, Radius * 0.08), Radius * 0.3);
    Hub.setColorAt(0.0, QColor(0xf4, 0xf6, 0xf8));
    Hub.setColorAt(1.0, QColor(0x8a, 0x95, 0xa2));
    Painter.setPen(QPen(QColor(0x10, 0x14, 0x1a, 140), 1.0));
    Painter.setBrush(Hub);
    Painter.drawEllipse(Centre, Radius * 0.22, Radius * 0.22);
    Painter.setBrush(QColor(0x14, 0x18, 0x1e));
    Painter.drawEllipse(Centre, Radius * 0.09, Radius * 0.09);
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(QColor(0xa4, 0xae, 0xba));
    for (int K = 0; K < 3; ++K) {
        Painter.save();
        Painter.translate(Centre);
        Painter.rotate(90.0 + K * 120.0);
        Painter.drawRoundedRect(
            QRectF(Radius * 0.045, -Radius * 0.025, Radius * 0.06, Radius * 0.05), 1.0, 1.0);
        Painter.restore();
    }
    Painter.restore();
}

// One line of a colour bar signal as a waveform monitor draws it: blanking, the sync pulse,
// the colour burst and the seven luma steps of 75 % bars. Time in microseconds, level in IRE.
// The back porch is drawn about twice its real length so that the burst has room to show.
double BarsLineLevel(double Time)
{
    struct Step {
        double Start;
        double Level;
    };
    static const Step Steps[] = {
        {0.0, 0.0},   {1.5, -40.0}, {6.2, 0.0},   {13.0, 77.0}, {20.2, 69.0}, {27.4, 56.0},
        {34.6, 48.0}, {41.8, 36.0}, {49.0, 28.0}, {56.2, 15.0}, {63.4, 0.0},
    };
    const double Rise = 0.25;
    double Level = Steps[0].Level;
    for (size_t S = 1; S < sizeof(Steps) / sizeof(Steps[0]); ++S) {
        // Each edge takes a quarter of a microsecond, eased like a band-limited signal.
        const double Into = (Time - Steps[S].Start) / Rise;
        if (Into <= 0.0)
            break;
        const double Blend = Into >= 1.0 ? 1.0 : 0.5 - 0.5 * std::cos(Into * Pi);
        Level = Steps[S - 1].Level + (Steps[S].Level - Steps[S - 1].Level) * Blend;
    }
    if (Time > 7.0 && Time < 12.0) {
        // The burst, drawn at a few cycles so that it reads as one at this size.
        const double Phase = (Time - 7.0) / 5.0;
        const double Envelope = std::sqrt(std::sin(Phase * Pi));
        Level += 20.0 * Envelope * std::sin(Phase * 2.0 * Pi * 5.0);
    }
    return Level;
}

// A waveform monitor's graticule with the trace of a colour bar line in green phosphor.
void DrawWaveform(QPainter& Painter, const QRectF& Area)
{
    const double Top = 110.0;
    const double Bottom = -50.0;
    auto LevelY = [&](double Ire) {
        return Area.top() + (Top - Ire) / (Top - Bottom) * Area.height();
    };
    const double Duration = 64.0;
    auto TimeX = [&](double Time) { return Area.left() + Time / Duration * Area.width(); };

    Painter.save();
    Painter.setPen(QPen(QColor(0x2e, 0x37, 0x43), 1.0));
    Painter.setBrush(QColor(0x0b, 0x0f, 0x14, 170));
    Painter.drawRoundedRect(Area.adjusted(-14, -12, 14, 12), 10.0, 10.0);

    // Graticule: every 20 IRE faint, the broadcast range (black at 0, white at 100) brighter.
    for (int Ire = -40; Ire <= 100; Ire += 20) {
        const bool Limit = Ire == 0 || Ire == 100;
        QPen Line(Limit ? QColor(0xd8, 0x9a, 0x3c, 170) : QColor(0x5a, 0x68, 0x78, 90), 1.0);
        if (!Limit)
            Line.setDashPattern({2.0, 4.0});
        Painter.setPen(Line);
        const double Y = std::round(LevelY(Ire)) + 0.5;
        Painter.drawLine(QPointF(Area.left(), Y), QPointF(Area.right(), Y));
    }
    Painter.setPen(QPen(QColor(0x5a, 0x68, 0x78, 90), 1.0));
    for (int T = 0; T <= 8; ++T) {
        const double X = std::round(Area.left() + T * Area.width() / 8.0) + 0.5;
        Painter.drawLine(QPointF(X, LevelY(-2.0)), QPointF(X, LevelY(2.0)));
        Painter.drawLine(QPointF(X, LevelY(98.0)), QPointF(X, LevelY(102.0)));
    }

    QPainterPath Trace;
    const int Samples = 1400;
    for (int S = 0; S <= Samples; ++S) {
        const double Time = Duration * S / Samples;
        const QPointF Point(TimeX(Time), LevelY(BarsLineLevel(Time)));
        if (S == 0)
            Trace.moveTo(Point);
        else
            Trace.lineTo(Point);
    }
    // The glow of the phosphor, wide and faint, under the bright trace.
    const struct {
        double Width;
        int Alpha;
    } Passes[] = {{9.0, 22}, {5.0, 45}, {2.2, 255}};
    for (const auto& Pass : Passes) {
        QPen Pen(QColor(0x7c, 0xf5, 0x9a, Pass.Alpha), Pass.Width);
        Pen.setJoinStyle(Qt::RoundJoin);
        Pen.setCapStyle(Qt::RoundCap);
        Painter.setPen(Pen);
        Painter.setBrush(Qt::NoBrush);
        Painter.drawPath(Trace);
    }
    Painter.restore();
}

// The 75 % colour bars, with the row of reversed bars under them as on a test card.
void DrawColourBars(QPainter& Painter, const QRectF& Area)
{
    static const QColor Main[] = {
        {191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
        {191, 0, 191},   {191, 0, 0},   {0, 0, 191},
    };
    static const QColor Reverse[] = {
        {0, 0, 191},   {19, 19, 19}, {191, 0, 191},   {19, 19, 19},
        {0, 191, 191}, {19, 19, 19}, {191, 191, 191},
    };
    const int Count = 7;
    const double MainHeight = Area.height() * 0.75;
    Painter.save();
    Painter.setClipPath(RectPath(Area, 5.0));
    Painter.setPen(Qt::NoPen);
    for (int B = 0; B < Count; ++B) {
        const double Left = Area.left() + Area.width() * B / Count;
        const double Right = Area.left() + Area.width() * (B + 1) / Count;
        Painter.setBrush(Main[B]);
        Painter.drawRect(QRectF(Left, Area.top(), Right - Left, MainHeight));
        Painter.setBrush(Reverse[B]);
        Painter.drawRect(
            QRectF(Left, Area.top() + MainHeight, Right - Left, Area.height() - MainHeight));
    }
    Painter.restore();
}

// The text as a path starting at the origin on its baseline, with Spacing pixels added between
// letters (negative to set them closer).
QPainterPath TextPath(const QString& Text, const QFont& Font, double Spacing)
{
    QPainterPath Path;
    const QFontMetricsF Metrics(Font);
    double X = 0.0;
    for (const QChar Letter : Text) {
        Path.addText(X, 0.0, Font, QString(Letter));
        X += Metrics.horizontalAdvance(Letter) + Spacing;
    }
    return Path;
}

void DrawLogo(QPainter& Painter, const QSize& Size)
{
    const double Width = Size.width();
    const double Height = Size.height();

    // A dark slate background, a little lighter behind the name.
    Painter.fillRect(
        QRectF(0, 0, Width, Height),
        VerticalGradient(0.0, Height, QColor(0x22, 0x29, 0x33), QColor(0x0e, 0x11, 0x16)));
    QRadialGradient Glow(QPointF(Width / 2.0, Height * 0.62), Width * 0.55);
    Glow.setColorAt(0.0, QColor(255, 255, 255, 16));
    Glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    Painter.fillRect(QRectF(0, 0, Width, Height), Glow);

    // The name, as wide as most of the picture so that it still reads in a small thumbnail.
    const double NameWidth = Width * 0.80;
    QFont Name(FontFamily);
    Name.setBold(true);
    Name.setPixelSize(100);
    // Bold DejaVu is loosely spaced for a title: set the letters a little closer.
    const double Tightening = -0.04;
    const QRectF Unit =
        TextPath(QStringLiteral("Ferrite"), Name, Tightening * 100.0).boundingRect();
    Name.setPixelSize(static_cast<int>(100.0 * NameWidth / Unit.width()));
    QPainterPath NamePath =
        TextPath(QStringLiteral("Ferrite"), Name, Tightening * Name.pixelSize());
    const QRectF NameBounds = NamePath.boundingRect();
    const double Baseline = 372.0;
    NamePath.translate(std::round((Width - NameBounds.width()) / 2.0 - NameBounds.left()),
                       Baseline);
    const QRectF Placed = NamePath.boundingRect();

    // Graphics above the name: the reel, its tape, and the signal read from it.
    const double ReelRadius = 96.0;
    const QPointF ReelCentre(Placed.left() + ReelRadius, 34.0 + ReelRadius);
    const double TapeY = ReelCentre.y() + ReelRadius * 0.86 - 3.0;
    QLinearGradient Tape(ReelCentre.x(), 0.0, Placed.right() + 20.0, 0.0);
    Tape.setColorAt(0.0, QColor(0x5a, 0x36, 0x22));
    Tape.setColorAt(0.75, QColor(0x7a, 0x4a, 0x2e));
    Tape.setColorAt(1.0, QColor(0x7a, 0x4a, 0x2e, 0));
    Painter.fillRect(QRectF(ReelCentre.x(), TapeY, Placed.right() + 20.0 - ReelCentre.x(), 6.0),
                     Tape);
    DrawReel(Painter, ReelCentre, ReelRadius);
    const QRectF Scope(ReelCentre.x() + ReelRadius + 44.0, 50.0,
                       Placed.right() - 14.0 - (ReelCentre.x() + ReelRadius + 44.0), 140.0);
    DrawWaveform(Painter, Scope);

    // A soft shadow under the name, then the name in warm white.
    Painter.save();
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(QColor(0, 0, 0, 110));
    Painter.drawPath(NamePath.translated(0.0, 4.0));
    Painter.setBrush(VerticalGradient(Placed.top(), Placed.bottom(), QColor(0xff, 0xfd, 0xf8),
                                      QColor(0xd4, 0xd9, 0xe0)));
    Painter.drawPath(NamePath);
    Painter.restore();

    // What it is for, in the amber of the broadcast limits, spaced out under the name.
    QFont Tagline(FontFamily);
    Tagline.setPixelSize(19);
    QPainterPath TagPath = TextPath(QStringLiteral("ANALOGUE VIDEO QUALITY CONTROL"), Tagline, 4.0);
    const QRectF TagBounds = TagPath.boundingRect();
    TagPath.translate(std::round((Width - TagBounds.width()) / 2.0 - TagBounds.left()),
                      Baseline + 38.0);
    Painter.save();
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(QColor(0xd8, 0x9a, 0x3c));
    Painter.drawPath(TagPath);
    Painter.restore();

    DrawColourBars(Painter, QRectF(Placed.left(), Baseline + 62.0, Placed.width(), 30.0));
}

// The application's icon, drawn on a 256 by 256 grid scaled to Size: a slate tile holding the
// reel over a strip of colour bars, the logo's pictures without its words.
const int AppIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

void DrawAppIcon(QPainter& Painter, int Size)
{
    Painter.scale(Size / 256.0, Size / 256.0);
    const QRectF Tile(12.0, 12.0, 232.0, 232.0);
    Painter.save();
    Painter.setPen(QPen(QColor(0x0a, 0x0d, 0x11), 4.0));
    Painter.setBrush(VerticalGradient(Tile.top(), Tile.bottom(), QColor(0x2c, 0x35, 0x42),
                                      QColor(0x10, 0x14, 0x1a)));
    Painter.drawRoundedRect(Tile, 44.0, 44.0);
    Painter.restore();
    DrawReel(Painter, QPointF(128.0, 112.0), 82.0);
    DrawColourBars(Painter, QRectF(44.0, 200.0, 168.0, 26.0));
}

bool Save(const QImage& Image, const QString& Path, const char* Format, int Quality)
{
    QImageWriter Writer(Path, Format);
    Writer.setQuality(Quality);
    if (QByteArray(Format) == "jpeg")
        Writer.setOptimizedWrite(true);
    if (!Writer.write(Image)) {
        std::fprintf(stderr, "ferrite_icon_generator: cannot write %s: %s\n", qPrintable(Path),
                     qPrintable(Writer.errorString()));
        return false;
    }
    std::printf("%s\n", qPrintable(Path));
    return true;
}

using IconDrawer = void (*)(QPainter&);

void DrawZoomIn(QPainter& Painter)
{
    DrawMagnifier(Painter, true);
}

void DrawZoomOut(QPainter& Painter)
{
    DrawMagnifier(Painter, false);
}

}  // namespace

int main(int argc, char* argv[])
{
    QGuiApplication Application(argc, argv);
    const QStringList Arguments = Application.arguments();
    const QDir Folder(
        QDir::cleanPath(Arguments.size() > 1 ? Arguments[1] : QStringLiteral(FERRITE_ICON_DIR)));
    if (!Folder.exists()) {
        std::fprintf(stderr, "ferrite_icon_generator: no folder %s\n", qPrintable(Folder.path()));
        return 1;
    }
    // Another font would silently change the logo and the help icon: refuse instead.
    if (!QFontDatabase().families().contains(QLatin1String(FontFamily))) {
        std::fprintf(stderr,
                     "ferrite_icon_generator: the font %s is missing "
                     "(Debian: fonts-dejavu-core)\n",
                     FontFamily);
        return 1;
    }

    const struct {
        const char* Name;
        IconDrawer Draw;
    } Icons[] = {
        {"document-open.png", DrawDocumentOpen},
        {"document-print.png", DrawDocumentPrint},
        {"zoom-in.png", DrawZoomIn},
        {"zoom-out.png", DrawZoomOut},
        {"help.png", DrawHelp},
    };
    bool Written = true;
    for (const auto& Icon : Icons) {
        QImage Image = NewIcon();
        {
            QPainter Painter(&Image);
            Painter.setRenderHint(QPainter::Antialiasing);
            Icon.Draw(Painter);
        }
        // Straight alpha, so the file is plain RGBA; quality 0 is PNG's strongest compression.
        Written &= Save(Image.convertToFormat(QImage::Format_ARGB32),
                        Folder.filePath(QLatin1String(Icon.Name)), "png", 0);
    }

    const QDir Hicolor(Folder.filePath(QStringLiteral("hicolor")));
    if (!Hicolor.exists() && !Folder.mkdir(QStringLiteral("hicolor"))) {
        std::fprintf(stderr, "ferrite_icon_generator: cannot make %s\n",
                     qPrintable(Hicolor.path()));
        return 1;
    }
    for (const int Size : AppIconSizes) {
        QImage Image(Size, Size, QImage::Format_ARGB32_Premultiplied);
        Image.fill(Qt::transparent);
        {
            QPainter Painter(&Image);
            Painter.setRenderHint(QPainter::Antialiasing);
            DrawAppIcon(Painter, Size);
        }
        Written &= Save(Image.convertToFormat(QImage::Format_ARGB32),
                        Hicolor.filePath(QStringLiteral("ferrite-%1.png").arg(Size)), "png", 0);
    }

    QImage Logo(LogoSize, QImage::Format_RGB32);
    {
        QPainter Painter(&Logo);
        Painter.setRenderHint(QPainter::Antialiasing);
        DrawLogo(Painter, LogoSize);
    }
    Written &= Save(Logo.convertToFormat(QImage::Format_RGB888),
                    Folder.filePath(QStringLiteral("logo.jpg")), "jpeg", 85);
    return Written ? 0 : 1;
}
