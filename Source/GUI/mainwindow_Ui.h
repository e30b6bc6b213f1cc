// The main window's form, built in two steps like a designer-generated form: setupUi
// creates every object with its object name and place, retranslateUi sets the visible texts,
// then slots are bound by name.
#pragma once

#include "FlowLayout.h"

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
    QGridLayout* gridLayout;
    QVBoxLayout* verticalLayout;
    QComboBox* fileNamesBox;
    FlowLayout* horizontalLayout;  // the group check boxes, wrapped on a narrow window
    QCheckBox* check_Y;
    QCheckBox* check_U;
    QCheckBox* check_V;
    QCheckBox* check_YDiff;
    QCheckBox* check_YDiffX;
    QCheckBox* check_UDiff;
    QCheckBox* check_VDiff;
    QCheckBox* check_Diffs;
    QCheckBox* check_TOUT;
    QCheckBox* check_VREP;
    QCheckBox* check_BRNG;
    QCheckBox* check_HEAD;
    QScrollBar* horizontalScrollBar;
    QMenuBar* menubar;
    QMenu* menuFile;
    QMenu* menuView;
    QMenu* menuHelp;
    QToolBar* toolBar;
    QStatusBar* statusBar;

    void setupUi(QMainWindow* MainWindow)
    {
        if (MainWindow->objectName().isEmpty())
            MainWindow->setObjectName(QStringLiteral("MainWindow"));
        MainWindow->resize(900, 800);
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
        gridLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 1,
                            0);
        verticalLayout = new QVBoxLayout();
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        // The file name box sits in the tool bar (below), which has the width to spare.
        fileNamesBox = new QComboBox(MainWindow);
        fileNamesBox->setObjectName(QStringLiteral("fileNamesBox"));
        fileNamesBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        fileNamesBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        fileNamesBox->setMinimumContentsLength(8);
        horizontalLayout = new FlowLayout();
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        check_Y = NewCheck("check_Y", true);
        check_U = NewCheck("check_U", true);
        check_V = NewCheck("check_V", true);
        check_YDiff = NewCheck("check_YDiff", false);
        check_YDiffX = NewCheck("check_YDiffX", false);
        check_UDiff = NewCheck("check_UDiff", false);
        check_VDiff = NewCheck("check_VDiff", false);
        check_Diffs = NewCheck("check_Diffs", true);
        check_TOUT = NewCheck("check_TOUT", false);
        check_VREP = NewCheck("check_VREP", false);
        check_BRNG = NewCheck("check_BRNG", false);
        check_HEAD = NewCheck("check_HEAD", false);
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
        AddAll(toolBar, {actionOpen, nullptr, actionZoomIn, actionZoomOut, nullptr, actionCSV,
                         actionPrint, nullptr, actionHowToUse, nullptr});
        toolBar->addWidget(fileNamesBox);

        retranslateUi(MainWindow);
        QMetaObject::connectSlotsByName(MainWindow);
    }

    void retranslateUi(QMainWindow* MainWindow)
    {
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
        actionCSV->setText(Tr("C&SV"));
        actionGoTo->setText(Tr("&Go to frame at position..."));
        actionZoomFit->setText(Tr("Zoom to &fit"));
        actionExportSuspectRuns->setText(Tr("&Export suspect runs..."));
        check_Y->setText(Tr("Y values"));
        check_U->setText(Tr("U values"));
        check_V->setText(Tr("V values"));
        check_YDiff->setText(Tr("YDiff"));
        check_YDiffX->setText(Tr("YDiffX"));
        check_UDiff->setText(Tr("UDiff"));
        check_VDiff->setText(Tr("VDiff"));
        check_Diffs->setText(Tr("Diffs"));
        check_TOUT->setText(Tr("TOUT"));
        check_VREP->setText(Tr("VREP"));
        check_BRNG->setText(Tr("BRNG"));
        check_HEAD->setText(Tr("HEAD"));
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

    QCheckBox* NewCheck(const char* Name, bool Checked)
    {
        auto* Box = new QCheckBox(centralwidget);
        Box->setObjectName(QLatin1String(Name));
        Box->setChecked(Checked);
        horizontalLayout->addWidget(Box);
        return Box;
    }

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
class MainWindow : public Ui_MainWindow {};
}  // namespace Ui
