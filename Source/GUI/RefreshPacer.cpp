#include "RefreshPacer.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <utility>

namespace {

// Posted at low priority after a drawing, behind the window's paint request, which Qt posts
// at that priority too: it arrives once the drawing has been painted.
const QEvent::Type Painted = QEvent::Type(QEvent::registerEventType());

}  // namespace

RefreshPacer::RefreshPacer(std::function<bool()> Draw_, QObject* Parent)
    : QObject(Parent), Draw(std::move(Draw_))
{
    Timer.setSingleShot(true);
    connect(&Timer, &QTimer::timeout, this, [this] {
        if (Pending)
            DrawNow();
    });
}

void RefreshPacer::Request()
{
    if (Painting || Timer.isActive()) {
        Pending = true;
        return;
    }
    DrawNow();
}

void RefreshPacer::Flush()
{
    if (!Pending)
        return;
    Timer.stop();
    DrawNow();
}

void RefreshPacer::Reset()
{
    Timer.stop();
    Pending = false;
    Painting = false;
}

void RefreshPacer::DrawNow()
{
    Pending = false;
    if (!Draw || !Draw())
        return;
    // After the drawing, so behind the paint requests it posted.
    Painting = true;
    DrawnAt.start();
    QCoreApplication::postEvent(this, new QEvent(Painted), Qt::LowEventPriority);
}

void RefreshPacer::customEvent(QEvent* Event)
{
    if (Event->type() != Painted || !Painting)
        return;
    Painting = false;
    Timer.start(int(std::max<qint64>(Interval, DrawnAt.elapsed())));
}
