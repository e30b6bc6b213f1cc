/*
 * Wraps items into rows with a single pass, Arrange, that serves both measuring and placing.
 * heightForWidth runs it without moving anything and setGeometry runs it with Apply set, so the
 * height promised for a width matches the rows later laid out. Items that report themselves empty,
 * such as hidden widgets, take no room in either case.
 */
#include "FlowLayout.h"

#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(QWidget* Parent, bool EqualCells_) : QLayout(Parent), EqualCells(EqualCells_)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

FlowLayout::~FlowLayout()
{
    // takeAt returns null once the list is empty, which ends the loop.
    while (QLayoutItem* Item = takeAt(0))
        delete Item;
}

void FlowLayout::addItem(QLayoutItem* Item)
{
    Items.append(Item);
}

int FlowLayout::count() const
{
    return Items.size();
}

QLayoutItem* FlowLayout::itemAt(int Index) const
{
    // An index out of range gives null, which Qt relies on when it walks a layout's items.
    return Items.value(Index);
}

QLayoutItem* FlowLayout::takeAt(int Index)
{
    return Index >= 0 && Index < Items.size() ? Items.takeAt(Index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int Width) const
{
    return Arrange(QRect(0, 0, Width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    // The widest item alone on its row.
    QSize Size;
    for (const QLayoutItem* Item : Items)
        Size = Size.expandedTo(Item->minimumSize());
    // Arrange gives each cell the widest size hint, which can exceed every item's minimum width.
    if (EqualCells)
        Size.setWidth(std::max(Size.width(), CellWidth()));
    const QMargins M = contentsMargins();
    return Size + QSize(M.left() + M.right(), M.top() + M.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // Everything on one row.
    int Width = 0;
    int Height = 0;
    for (const QLayoutItem* Item : Items) {
        if (Item->isEmpty())
            continue;
        Width += (EqualCells ? CellWidth() : Item->sizeHint().width()) + spacing();
        Height = std::max(Height, Item->sizeHint().height());
    }
    const QMargins M = contentsMargins();
    return QSize(Width + M.left() + M.right(), Height + M.top() + M.bottom());
}

void FlowLayout::setGeometry(const QRect& Rect)
{
    QLayout::setGeometry(Rect);
    Arrange(Rect, true);
}

int FlowLayout::CellWidth() const
{
    int Width = 0;
    for (const QLayoutItem* Item : Items)
        if (!Item->isEmpty())
            Width = std::max(Width, Item->sizeHint().width());
    return Width;
}

int FlowLayout::Arrange(const QRect& Rect, bool Apply) const
{
    const QRect Area = Rect.marginsRemoved(contentsMargins());
    const int Cell = EqualCells ? CellWidth() : 0;
    int X = Area.x();
    int Y = Area.y();
    int RowHeight = 0;
    for (QLayoutItem* Item : Items) {
        if (Item->isEmpty())
            continue;
        const QSize Hint = Item->sizeHint();
        const int Width = EqualCells ? Cell : Hint.width();
        // QRect's right() is x + width - 1, hence the + 1: in an area 100 wide, an item of 40 at X
        // 60 still fits and one of 41 wraps. The first test keeps an item wider than the area on
        // the row it opens, without leaving an empty row above.
        if (X > Area.x() && X + Width > Area.right() + 1) {
            X = Area.x();
            Y += RowHeight + spacing();
            RowHeight = 0;
        }
        if (Apply)
            Item->setGeometry(QRect(QPoint(X, Y), QSize(Width, Hint.height())));
        X += Width + spacing();
        RowHeight = std::max(RowHeight, Hint.height());
    }
    const QMargins M = contentsMargins();
    // Y started below the top margin, so that margin is already counted. Two rows of 20 with
    // spacing 4 and no margins give 24 + 20 = 44.
    return Y + RowHeight - Rect.y() + M.bottom();
}
