#include "Help.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

// The help pages live in this library; a static library's resources are registered by hand.
static void InitHelpResources()
{
    Q_INIT_RESOURCE(documentation);
    Q_INIT_RESOURCE(about);  // the About page, written by the build with the version in
}

namespace {

struct HelpPage {
    const char* Url;
    const char* Title;
};

const HelpPage HelpPages[] = {
    {"qrc:/documentation/Help_GettingStarted.html", QT_TRANSLATE_NOOP("Help", "Getting Started")},
    {"qrc:/documentation/Help_FilterDescriptions.html",
     QT_TRANSLATE_NOOP("Help", "Filter Descriptions")},
    {"qrc:/documentation/Help_About.html", QT_TRANSLATE_NOOP("Help", "About")},
};

}  // namespace

Help::Help(QWidget* Parent) : QDialog(Parent)
{
    InitHelpResources();

    // A fifth of the screen's width on each side, half its height.
    const QRect Screen = QGuiApplication::primaryScreen()->geometry();
    const int W = Screen.width();
    const int H = Screen.height();
    move(W / 5, y());
    resize(W - 2 * (W / 5), H / 2);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(QStringLiteral("Ferrite help"));

    CloseButton = new QPushButton(QStringLiteral("&Close"));
    CloseButton->setDefault(true);
    auto* Buttons = new QDialogButtonBox(this);
    Buttons->addButton(CloseButton, QDialogButtonBox::AcceptRole);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QWidget::close);

    auto* Layout = new QVBoxLayout;
    Tabs = new QTabWidget(this);
    for (const HelpPage& Page : HelpPages) {
        auto* Browser = new QTextBrowser(this);
        Browser->setReadOnly(true);
        Browser->setOpenExternalLinks(true);
        Browser->setSource(QUrl(QString::fromLatin1(Page.Url)));
        Tabs->addTab(Browser, tr(Page.Title));
    }

    Layout->addWidget(Tabs);
    Layout->addWidget(Buttons);
    setLayout(Layout);
}
