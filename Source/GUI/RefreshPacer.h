// Paces the drawing of the statistics as they arrive: requests closer together than Interval
// are drawn together, and the next drawing waits until the last one has been painted, so that
// parsing keeps at least half of the time however slow the painting gets. GUI thread only.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class RefreshPacer : public QObject {
    Q_OBJECT

public:
    static constexpr int Interval = 100;  // ms

    // Draw draws a refresh and tells whether it drew anything; it is called from Request,
    // Flush and the pacer's timer.
    explicit RefreshPacer(std::function<bool()> Draw, QObject* Parent = nullptr);

    // Draws now when no drawing waits to be painted and the interval has passed, else once
    // it has.
    void Request();
    // Draws a refresh still waiting, now (the last records have come).
    void Flush();
    // Forgets waiting refreshes (the file was closed).
    void Reset();

protected:
    void customEvent(QEvent* Event) override;

private:
    void DrawNow();

    std::function<bool()> Draw;
    // A drawn refresh is painted when the event loop comes to it; Timer starts once it has
    // been, for Interval or as long as the painting took, whichever is longer.
    QTimer Timer;
    QElapsedTimer DrawnAt;  // when the refresh being painted was drawn
    bool Painting = false;  // a drawn refresh waits to be painted
    bool Pending = false;   // a refresh came while painting or Timer ran
};
