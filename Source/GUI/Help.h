// The help window: a non-modal dialog with three tabs, each a read-only browser on one of the
// built-in help pages (Getting Started, Filter Descriptions, About). Created by the main
// window's help actions, which select the tab; owned by its parent (the main window) like any
// child widget. GUI thread only.
#pragma once

#include <QDialog>

class QPushButton;
class QTabWidget;

class Help : public QDialog {
    Q_OBJECT

public:
    // Places and sizes the window from the primary screen and loads the three pages.
    explicit Help(QWidget* Parent);

    QTabWidget* Tabs = nullptr;          // the three page browsers; child of the window
    QPushButton* CloseButton = nullptr;  // "&Close", the default button; child of the window
};
