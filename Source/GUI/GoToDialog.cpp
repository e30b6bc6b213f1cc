#include "GoToDialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QStyle>

#include <algorithm>

GoToDialog::GoToDialog(QWidget* Parent, int Position, int FrameCount) : QInputDialog(Parent)
{
    setObjectName(QStringLiteral("GoToDialog"));
    setWindowTitle(tr("Go to frame at position..."));
    setLabelText(tr("frame position (0-based):"));
    setInputMode(QInputDialog::IntInput);
    setIntRange(0, FrameCount);
    setIntStep(1);
    setIntValue(Position);
    // The dialog's own contents are narrower than its title: the window manager would cut the
    // title to fit. The dialog's layout holds it to its contents' least size, so the label,
    // which spans the dialog, holds the width.
    if (auto* Label = findChild<QLabel*>()) {
        const QMargins Margins = layout() ? layout()->contentsMargins() : QMargins(11, 0, 11, 0);
        Label->setMinimumWidth(TitleWidth() - Margins.left() - Margins.right());
    }
}

int GoToDialog::TitleWidth() const
{
    // Title bars draw in a bold face of about the application's size, commonly; the icon and
    // three buttons (close, and maximise and minimise on some desktops) take a bar's height each.
    QFont Bold = QApplication::font("QMdiSubWindowTitleBar");
    Bold.setBold(true);
    const int Bar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    return QFontMetrics(Bold).horizontalAdvance(windowTitle()) + 4 * std::max(Bar, 24) + 24;
}
