// The main window's form, built in two steps like a designer-generated form: setupUi
// creates every object with its object name and place, retranslateUi sets the visible texts,
// then slots are bound by name.
#pragma once

#include "CompactBoxStyle.h"
#include "FlowLayout.h"
#include "PlotGroups.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>

// Holds pointers to the widgets, layouts and actions of the main window. Nearly all of them are
// set only by setupUi and have no value before it, so it has to run before anything else here is
// used. Qt's parent-child ownership deletes the objects; this class has no destructor and frees
// nothing.
class Ui_MainWindow {
public:
    QAction* actionOpen;
    QAction* actionClose;
    QAction* actionQuit;
    QAction* actionZoomIn;
    QAction* actionZoomOut;
    QAction* actionPrint;
    QAction* actionHowToUse;
    QAction* actionFilterDescriptions;
    QAction* actionAbout;
    QAction* actionCSV;
    QAction* actionGoTo;
    QAction* actionZoomFit;
    QAction* actionExportSuspectRuns;
    QWidget* centralwidget;
    CompactBoxStyle* BoxStyle = nullptr;  // the group check boxes', owned by centralwidget
    QGridLayout* gridLayout;
    QVBoxLayout* verticalLayout;
    QComboBox* fileNamesBox;
    FlowLayout* horizontalLayout;  // the group check boxes, wrapped on a narrow window
    // The check box of each plot group (PlotGroups' Box), null for a group without one;
    // children of centralwidget, laid out in horizontalLayout by their places.
    QCheckBox* GroupBoxes[GroupCount] = {};
    QScrollBar* horizontalScrollBar;
    QMenuBar* menubar;
    QMenu* menuFile;
    QMenu* menuView;
    QMenu* menuHelp;
    QToolBar* toolBar;
    QStatusBar* statusBar;

    // The order matters: centralwidget comes before the check boxes made as its children, menubar
    // before the menus, and the actions before the lists that place them. The texts and the slot
    // connections come last, when every object exists.
    void setupUi(QMainWindow* MainWindow)
    {
        // A name the caller has already given the window is kept.
        if (MainWindow->objectName().isEmpty())
            MainWindow->setObjectName(QStringLiteral("MainWindow"));
        MainWindow->resize(900, 800);
        // The last argument is the starting state: an action made with false stays disabled until
        // something calls setEnabled on it.
        actionOpen = NewAction(MainWindow, "actionOpen", true);
        actionClose = NewAction(MainWindow, "actionClose", true);
        actionQuit = NewAction(MainWindow, "actionQuit", true);
        actionZoomIn = NewAction(MainWindow, "actionZoomIn", false);
        actionZoomOut = NewAction(MainWindow, "actionZoomOut", false);
        actionPrint = NewAction(MainWindow, "actionPrint", false);
        actionHowToUse = NewAction(MainWindow, "actionHowToUse", true);
        actionFilterDescriptions = NewAction(MainWindow, "actionFilterDescriptions", true);
        actionAbout = NewAction(MainWindow, "actionAbout", true);
        actionCSV = NewAction(MainWindow, "actionCSV", false);
        actionGoTo = NewAction(MainWindow, "actionGoTo", true);
        actionZoomFit = NewAction(MainWindow, "actionZoomFit", false);
        actionExportSuspectRuns = NewAction(MainWindow, "actionExportSuspectRuns", false);
        // Shown in the menu beside the actions; '=' zooms in too, where '+' needs Shift.
        actionZoomIn->setShortcuts(
            {QKeySequence(Qt::CTRL + Qt::Key_Plus), QKeySequence(Qt::CTRL + Qt::Key_Equal)});
        actionZoomOut->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_Minus));
        actionZoomFit->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_0));

        centralwidget = new QWidget(MainWindow);
        centralwidget->setObjectName(QStringLiteral("centralwidget"));
        gridLayout = new QGridLayout(centralwidget);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setContentsMargins(0, 0, 0, 0);
        // Row 1 is an expanding gap between the check boxes in row 0 and the scroll bar in row 2,
        // so spare height goes there and the scroll bar stays at the bottom.
        gridLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 1,
                            0);
        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        // The file name box sits in the tool bar (below), which has the width to spare.
        fileNamesBox = new QComboBox(MainWindow);
        fileNamesBox->setObjectName(QStringLiteral("fileNamesBox"));
        fileNamesBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The width asked for follows the minimum length of 8 characters set below, not the
        // longest entry, so a long file name cannot force the window wider. The expanding policy
        // still lets the box fill the free space of the tool bar.
        fileNamesBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        fileNamesBox->setMinimumContentsLength(8);
        horizontalLayout = new FlowLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        // Boxes are created in the order of their places, which is also the order they enter the
        // layout and Qt's default tab order. The array is indexed by group instead, so
        // GroupBoxes[Group] finds a box wherever it is shown.
        for (int Group : GroupsByBoxPlace)
            GroupBoxes[Group] = NewCheck(PlotGroups[Group].Box);
        verticalLayout->addLayout(horizontalLayout);
        gridLayout->addLayout(verticalLayout, 0, 0, 1, 1);
        horizontalScrollBar = new QScrollBar(centralwidget);
        horizontalScrollBar->setObjectName(QStringLiteral("horizontalScrollBar"));
        horizontalScrollBar->setOrientation(Qt::Horizontal);
        gridLayout->addWidget(horizontalScrollBar, 2, 0, 1, 1);
        MainWindow->setCentralWidget(centralwidget);

        menubar = new QMenuBar(MainWindow);
        menubar->setObjectName(QStringLiteral("menubar"));
        menubar->setGeometry(QRect(0, 0, 900, 21));
        menuFile = NewMenu("menuFile");
        menuView = NewMenu("menuView");
        menuHelp = NewMenu("menuHelp");
        MainWindow->setMenuBar(menubar);
        toolBar = new QToolBar(MainWindow);
        toolBar->setObjectName(QStringLiteral("toolBar"));
        // Together these settings pin the bar to the top: it can be neither dragged, docked at
        // another side nor floated.
        toolBar->setMovable(false);
        toolBar->setAllowedAreas(Qt::TopToolBarArea);
        toolBar->setFloatable(false);
        MainWindow->addToolBar(Qt::TopToolBarArea, toolBar);
        statusBar = new QStatusBar(MainWindow);
        statusBar->setObjectName(QStringLiteral("statusBar"));
        statusBar->setSizeGripEnabled(true);
        MainWindow->setStatusBar(statusBar);

        menubar->addAction(menuFile->menuAction());
        menubar->addAction(menuView->menuAction());
        menubar->addAction(menuHelp->menuAction());
        AddAll(menuFile, {actionOpen, actionClose, nullptr, actionCSV, actionExportSuspectRuns,
                          actionPrint, nullptr, actionQuit});
        AddAll(menuView, {actionZoomIn, actionZoomOut, actionZoomFit, nullptr, actionGoTo});
        AddAll(menuHelp, {actionHowToUse, actionFilterDescriptions, nullptr, actionAbout});
        // The closing null puts a separator between the last action and the file name box, which
        // is added next.
        AddAll(toolBar, {actionOpen, nullptr, actionZoomIn, actionZoomOut, nullptr, actionCSV,
                         actionPrint, nullptr, actionHowToUse, nullptr});
        // The tool bar takes over the box as its child, replacing the window as the parent given
        // at creation.
        toolBar->addWidget(fileNamesBox);

        retranslateUi(MainWindow);
        // Connects slots named on_<object name>_<signal> in the window to its child objects. It
        // works from object names, so renaming an object silently cuts its slot off, and an object
        // created after this call is not connected.
        QMetaObject::connectSlotsByName(MainWindow);
    }

    // Sets texts only and creates nothing, so it can be called again after a change of language,
    // provided setupUi has run.
    void retranslateUi(QMainWindow* MainWindow)
    {
        // "MainWindow" is the translation context, so translations must be filed under it; it does
        // not depend on the window's object name.
        auto Tr = [](const char* Text) { return QCoreApplication::translate("MainWindow", Text); };
        MainWindow->setWindowTitle(Tr("MainWindow"));
        // The texts of the actions, with their mnemonics.
        actionOpen->setText(Tr("&Open"));
        actionClose->setText(Tr("&Close"));
        actionQuit->setText(Tr("&Quit"));
        actionZoomIn->setText(Tr("Zoom &in"));
        actionZoomOut->setText(Tr("Zoom &out"));
        actionPrint->setText(Tr("&Print"));
        actionHowToUse->setText(Tr("&How to use"));
        actionFilterDescriptions->setText(Tr("&Filter Descriptions"));
        actionAbout->setText(Tr("&About"));
        // The mnemonic is S because &Close already uses C in the same menu.
        actionCSV->setText(Tr("C&SV"));
        actionGoTo->setText(Tr("&Go to frame at position..."));
        actionZoomFit->setText(Tr("Zoom to &fit"));
        actionExportSuspectRuns->setText(Tr("&Export suspect runs..."));
        for (int G = 0; G < GroupCount; ++G) {
            // A group without a check box has a null entry and is skipped.
            if (QCheckBox* Box = GroupBoxes[G]) {
                const GroupBox& Row = PlotGroups[G].Box;
                Box->setText(Tr(Row.Text));
                // The tool tip is Tip followed directly by More, so any space or line break
                // between them has to be in the strings.
                Box->setToolTip(QString::fromUtf8(Row.Tip) + QString::fromUtf8(Row.More));
            }
        }
        menuFile->setTitle(Tr("&File"));
        menuView->setTitle(Tr("&View"));
        menuHelp->setTitle(Tr("&Help"));
        toolBar->setWindowTitle(Tr("toolBar"));
    }

private:
    static QAction* NewAction(QMainWindow* Window, const char* Name, bool Enabled)
    {
        auto* Action = new QAction(Window);
        Action->setObjectName(QLatin1String(Name));
        Action->setEnabled(Enabled);
        return Action;
    }

    // Needs centralwidget and horizontalLayout to exist already. The box gets its parent here
    // because horizontalLayout is not yet part of a widget's layout while it is being filled.
    QCheckBox* NewCheck(const GroupBox& Row)
    {
        auto* Box = new QCheckBox(centralwidget);
        Box->setObjectName(QLatin1String(Row.Name));
        // One style object is made with the first box and shared by the rest. QWidget::setStyle
        // does not take ownership, so centralwidget is made its parent to have it deleted.
        if (!BoxStyle) {
            BoxStyle = new CompactBoxStyle;
            BoxStyle->setParent(centralwidget);
        }
        Box->setStyle(BoxStyle);
        // A point smaller than the window's text, as the values below: the boxes of every
        // family fit on one row of a laptop's width.
        QFont Font = Box->font();
        // Sizes of 7 points or less stay as they are: 9 becomes 8, 8 becomes 7, 7 remains 7. A
        // font set in pixels reports -1 and is left alone too.
        if (Font.pointSize() > 7)
            Font.setPointSize(Font.pointSize() - 1);
        Box->setFont(Font);
        Box->setChecked(Row.Checked);
        horizontalLayout->addWidget(Box);
        return Box;
    }

    // The menu becomes a child of menubar but does not appear there until setupUi adds its
    // menuAction.
    QMenu* NewMenu(const char* Name)
    {
        auto* Menu = new QMenu(menubar);
        Menu->setObjectName(QLatin1String(Name));
        return Menu;
    }

    // Adds the actions in order; a null entry stands for a separator.
    static void AddAll(QWidget* Container, std::initializer_list<QAction*> Actions)
    {
        for (QAction* A : Actions) {
            if (A) {
                Container->addAction(A);
            } else if (auto* Menu = qobject_cast<QMenu*>(Container)) {
                Menu->addSeparator();
            } else if (auto* Bar = qobject_cast<QToolBar*>(Container)) {
                Bar->addSeparator();
            }
        }
    }
};

namespace Ui {
// Gives the form the name Ui::MainWindow, so a window class that is itself called MainWindow can
// use it without a clash.
class MainWindow : public Ui_MainWindow {};
}  // namespace Ui
