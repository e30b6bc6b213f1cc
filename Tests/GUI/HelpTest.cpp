// The help window on the offscreen platform: its three pages, the close button, the title bar,
// its place on the screen, external links, and the sample plots inside the Filter Descriptions
// page.
#include "Help.h"
#include "FerriteVersion.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QtTest>

namespace {

// The cast gives null when Tab has no page or the page is not a QTextBrowser, so the tests of the
// page contents verify the result before they read from it.
QTextBrowser* Browser(Help& H, int Tab)
{
    return qobject_cast<QTextBrowser*>(H.Tabs->widget(Tab));
}

// The targets of the links in a document, in document order.
QStringList LinkTargets(const QTextDocument* Document)
{
    QStringList Targets;
    for (QTextBlock Block = Document->begin(); Block.isValid(); Block = Block.next())
        for (auto It = Block.begin(); !It.atEnd(); ++It) {
            // A fragment is a run of text in one format, so a link with a bold word in it arrives
            // as several fragments with the same target. Comparing with the last entry joins them
            // into one; two neighbouring links to the same target are joined as well. Anchors that
            // only name a place have no href and are skipped.
            const QTextCharFormat Format = It.fragment().charFormat();
            if (Format.isAnchor() && !Format.anchorHref().isEmpty() &&
                (Targets.isEmpty() || Targets.last() != Format.anchorHref()))
                Targets += Format.anchorHref();
        }
    return Targets;
}

// The names of the images in a document, in document order.
QStringList ImageNames(const QTextDocument* Document)
{
    // An image sits in the text as one placeholder character whose format carries the image's
    // name, so the formats are searched, not the text.
    QStringList Names;
    for (QTextBlock Block = Document->begin(); Block.isValid(); Block = Block.next())
        for (auto It = Block.begin(); !It.atEnd(); ++It)
            if (It.fragment().charFormat().isImageFormat())
                Names += It.fragment().charFormat().toImageFormat().name();
    return Names;
}

}  // namespace

// Stands in for the system's web browser: records the URLs handed to the desktop services.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    QList<QUrl> Opened;

public slots:
    // Called through its name, "Open", which QDesktopServices looks up at run time: renaming it or
    // making it a plain method would break the link test without a compile error.
    void Open(const QUrl& Url) { Opened += Url; }
};

// Each test builds its own Help, so no window state passes from one to the next. A slot ending in
// _data supplies the rows for the test of the same name.
class HelpTest : public QObject {
    Q_OBJECT

private slots:
    void TabsShowTheBuiltInPages_data();
    void TabsShowTheBuiltInPages();
    void AboutShowsTheVersion();
    void CloseIsTheDefaultButtonAndClosesTheWindow_data();
    void CloseIsTheDefaultButtonAndClosesTheWindow();
    void TitleBarHasNoContextHelp();
    void PlacedAndSizedFromThePrimaryScreen();
    void ExternalLinksOpenInTheSystemBrowser();
    void FilterDescriptionPlotsArePngImages();
};

// Each heading is a phrase from the body of its page. When a page is reworded, its row must
// follow.
void HelpTest::TabsShowTheBuiltInPages_data()
{
    QTest::addColumn<int>("Tab");
    QTest::addColumn<QString>("TabTitle");
    QTest::addColumn<QString>("Url");
    QTest::addColumn<QString>("PageTitle");
    QTest::addColumn<QString>("Heading");
    QTest::newRow("Getting Started") << 0 << "Getting Started"
                                     << "qrc:/documentation/Help_GettingStarted.html"
                                     << "Ferrite Help Guide"
                                     << "Who can benefit from using Ferrite (and how)?";
    QTest::newRow("Filter Descriptions") << 1 << "Filter Descriptions"
                                         << "qrc:/documentation/Help_FilterDescriptions.html"
                                         << "Ferrite Help Guide"
                                         << "7. Range (RANG)";
    QTest::newRow("About") << 2 << "About"
                           << "qrc:/documentation/Help_About.html"
                           << "About this Program"
                           << "About this Program";
}

// The URL only says which page was asked for; the document title and the heading show that its
// content was loaded too.
void HelpTest::TabsShowTheBuiltInPages()
{
    QFETCH(int, Tab);
    QFETCH(QString, TabTitle);
    QFETCH(QString, Url);
    QFETCH(QString, PageTitle);
    QFETCH(QString, Heading);
    Help H(nullptr);
    QCOMPARE(H.windowTitle(), QStringLiteral("Ferrite help"));
    QCOMPARE(H.Tabs->count(), 3);
    QCOMPARE(H.Tabs->tabText(Tab), TabTitle);
    QTextBrowser* B = Browser(H, Tab);
    QVERIFY(B);
    QVERIFY(B->isReadOnly());
    QCOMPARE(B->source(), QUrl(Url));
    QCOMPARE(B->document()->metaInformation(QTextDocument::DocumentTitle), PageTitle);
    QVERIFY(B->document()->toPlainText().contains(Heading));
}

// The About page carries the version the programs print, written in by the build.
void HelpTest::AboutShowsTheVersion()
{
    Help H(nullptr);
    QTextBrowser* B = Browser(H, 2);
    QVERIFY(B);
    const QString Text = B->document()->toPlainText();
    // The whole trimmed line has to match, not a part of the text: with version 1.2, a line
    // "Version 1.20" would not count.
    bool Shown = false;
    for (const QString& Line : Text.split(QLatin1Char('\n')))
        Shown |= Line.trimmed() == QStringLiteral("Version " FERRITE_VERSION);
    QVERIFY2(Shown, qPrintable(Text));
    // An @ left in the text would point to a placeholder that the build did not replace.
    QVERIFY(!Text.contains(QLatin1Char('@')));
}

void HelpTest::CloseIsTheDefaultButtonAndClosesTheWindow_data()
{
    QTest::addColumn<bool>("ByKey");
    QTest::newRow("click") << false;
    QTest::newRow("Enter") << true;
}

void HelpTest::CloseIsTheDefaultButtonAndClosesTheWindow()
{
    QFETCH(bool, ByKey);
    QWidget Parent;
    Parent.show();
    // Parent owns the window, so the test does not delete it.
    auto* H = new Help(&Parent);
    H->show();
    QVERIFY(QTest::qWaitForWindowExposed(H));
    QCOMPARE(H->CloseButton->text(), QStringLiteral("&Close"));
    QVERIFY(H->CloseButton->isDefault());
    QVERIFY(H->isAncestorOf(H->CloseButton));
    // The key goes to the window, not to the button, so this row passes only if the window hands
    // Return to its default button.
    if (ByKey)
        QTest::keyClick(H, Qt::Key_Return);
    else
        QTest::mouseClick(H->CloseButton, Qt::LeftButton);
    // H is read after closing, so closing must hide the window and not delete it. A Help that
    // deletes itself on close would leave this pointer dangling.
    QTRY_VERIFY(!H->isVisible());
    QVERIFY(Parent.isVisible());
}

void HelpTest::TitleBarHasNoContextHelp()
{
    Help H(nullptr);
    // Qt can add this hint to dialogs by itself, so its absence has to be checked on the finished
    // window.
    QVERIFY(!(H.windowFlags() & Qt::WindowContextHelpButtonHint));
}

void HelpTest::PlacedAndSizedFromThePrimaryScreen()
{
    const QRect Screen = QGuiApplication::primaryScreen()->geometry();
    const int W = Screen.width();
    const int H = Screen.height();
    QWidget Parent;
    Parent.show();
    Help Window(&Parent);
    Window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    QCOMPARE(Window.x(), W / 5);
    // The width is what remains between two equal margins, which differs from three fifths once
    // the division rounds: a width of 1366 gives margins of 273 and a window of 820, where 3 *
    // 1366 / 5 would be 819.
    QCOMPARE(Window.size(), QSize(W - 2 * (W / 5), H / 2));
    // The offscreen platform's screen, worked by hand.
    if (Screen.size() == QSize(800, 600)) {
        // 800 / 5 = 160, 800 - 2 * 160 = 480 and 600 / 2 = 300. Fixed numbers catch a mistake made
        // alike in the window and in the formulas above.
        QCOMPARE(Window.x(), 160);
        QCOMPARE(Window.size(), QSize(480, 300));
    }
}

void HelpTest::ExternalLinksOpenInTheSystemBrowser()
{
    UrlRecorder Recorder;
    // The handlers apply to the whole process and take the place of the real browser, so following
    // a link starts no other program.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &Recorder, "Open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &Recorder, "Open");
    Help H(nullptr);
    for (int Tab = 0; Tab < H.Tabs->count(); ++Tab)
        QVERIFY(Browser(H, Tab)->openExternalLinks());

    // The Getting Started page points to two pages outside the application.
    QTextBrowser* B = Browser(H, 0);
    const QStringList Targets = LinkTargets(B->document());
    // Links inside the help have another scheme or none, as "#name" has, and are left out.
    QStringList External;
    for (const QString& Target : Targets)
        if (QUrl(Target).scheme() == QLatin1String("https"))
            External += Target;
    QVERIFY2(External.size() >= 2, qPrintable(Targets.join(QLatin1Char(' '))));

    // Following the first link from the keyboard hands it to the system browser; the page
    // stays in its tab.
    H.show();
    QVERIFY(QTest::qWaitForWindowExposed(&H));
    // In a QTextBrowser with the focus, Tab selects the next link and Return follows it. The test
    // therefore needs the first link of the page to be an https one, the same as External.at(0).
    B->setFocus();
    QTest::keyClick(B, Qt::Key_Tab);
    QTest::keyClick(B, Qt::Key_Return);
    QTRY_COMPARE(Recorder.Opened.size(), 1);
    QCOMPARE(Recorder.Opened.at(0), QUrl(External.at(0)));
    QCOMPARE(B->source(), QUrl(QStringLiteral("qrc:/documentation/Help_GettingStarted.html")));
    // The handlers refer to Recorder, which ends with this function, so they are removed first.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

void HelpTest::FilterDescriptionPlotsArePngImages()
{
    Help H(nullptr);
    QTextBrowser* B = Browser(H, 1);
    const QStringList Names = ImageNames(B->document());
    // The count is tied to the page: adding or removing a plot there means changing it here.
    QCOMPARE(Names.size(), 12);
    for (const QString& Name : Names) {
        QVERIFY2(Name.startsWith(QLatin1String("data:image/png;base64,")),
                 qPrintable(Name.left(40)));
        // The bytes of the data URI are a PNG file ...
        const QByteArray Png =
            QByteArray::fromBase64(Name.mid(Name.indexOf(QLatin1Char(',')) + 1).toLatin1());
        QImage FromBytes;
        QVERIFY(FromBytes.loadFromData(Png, "PNG"));
        QVERIFY(FromBytes.width() > 0 && FromBytes.height() > 0);
        // ... and the browser loads them as the picture it shows.
        const QVariant Resource = B->document()->resource(QTextDocument::ImageResource, QUrl(Name));
        // A resource may be held as a decoded image or as raw bytes, so the bytes are tried when
        // there is no image. If both fail, Shown keeps the size 0 x 0 and the comparison fails, as
        // FromBytes is known not to be empty.
        QImage Shown = Resource.value<QImage>();
        if (Shown.isNull())
            Shown.loadFromData(Resource.toByteArray());
        QCOMPARE(Shown.size(), FromBytes.size());
    }
}

// The macro creates the application object that widgets need before it runs the slots. The moc
// file is included below because the Q_OBJECT classes are defined in this source file and not in a
// header.
QTEST_MAIN(HelpTest)
#include "HelpTest.moc"
