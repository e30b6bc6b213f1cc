// A layout that lays its items out in rows, left to right, starting a new row when the next
// item would pass the right edge: a row of check boxes or labels that wraps on a narrow window
// rather than setting the window's least width. With EqualCells every item takes the width of
// the widest, so that the rows line up as a grid. Its height follows its width
// (heightForWidth). Owns its items; GUI thread only.
#pragma once

#include <QLayout>
#include <QList>

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* Parent = nullptr, bool EqualCells = false);
    ~FlowLayout() override;

    void addItem(QLayoutItem* Item) override;
    int count() const override;
    QLayoutItem* itemAt(int Index) const override;
    QLayoutItem* takeAt(int Index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int Width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& Rect) override;

private:
    // Places the items in Rect (only measures when Apply is false); the height used.
    int Arrange(const QRect& Rect, bool Apply) const;
    int CellWidth() const;

    QList<QLayoutItem*> Items;
    bool EqualCells;
};
