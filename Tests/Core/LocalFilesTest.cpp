// File names kept as bytes through Qt's locale codec, whole-file reads that pass over what
// is not a regular file, and whole-file writes that replace a file only when complete.
#include "LocalFiles.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

class LocalFilesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { KeepFileNameBytes(); }
    void AnyBytesRoundTrip();
    void UnicodeReadsAsUtf8InAnyPieces();
    void WholeFileReadsAndRefusals();
    void WholeFileWritesReplaceOrLeaveAsItWas();
};

void LocalFilesTest::AnyBytesRoundTrip()
{
    // Bytes (no NUL: a name has none) weighted towards the edges of UTF-8: leads,
    // continuations, encoded surrogates, overlong forms, the end of Unicode.
    const char Edges[] = "\x80\xbf\xc0\xc1\xc2\xdf\xe0\xed\xa0\xb2\xef\xf0\xf4\x8f\x90\xf5\xff";
    QRandomGenerator Random(11);
    for (int Case = 0; Case < 20000; ++Case) {
        QByteArray Bytes;
        const int Length = int(Random.bounded(12));
        for (int I = 0; I < Length; ++I)
            Bytes += Random.bounded(3) == 0 ? char(1 + Random.bounded(255))
                                            : Edges[Random.bounded(int(sizeof Edges) - 1)];
        const QString Name = QFile::decodeName(Bytes);
        QCOMPARE(QFile::encodeName(Name), Bytes);
    }
}

void LocalFilesTest::UnicodeReadsAsUtf8InAnyPieces()
{
    const QString Text = QStringLiteral("caf\u00e9 \u65e5\u672c \U0001F600 end");
    const QByteArray Bytes = Text.toUtf8();
    QTextCodec* Locale = QTextCodec::codecForLocale();
    QCOMPARE(Locale->toUnicode(Bytes), Text);
    QCOMPARE(Locale->fromUnicode(Text), Bytes);
    // Text decoded in two pieces, cut at every byte, reads as decoded whole: a sequence cut
    // in two is joined, and one broken off is escaped byte by byte either way.
    const QByteArray Mixed = Bytes + "\xe9\xe2\x82x";
    const QString Whole = Locale->toUnicode(Mixed);
    QCOMPARE(Whole.right(4), QString::fromUtf16(u"\xdce9\xdce2\xdc82x"));
    for (int Cut = 0; Cut <= Mixed.size(); ++Cut) {
        QTextDecoder Decoder(Locale);
        const QString First = Decoder.toUnicode(Mixed.left(Cut));
        QCOMPARE(First + Decoder.toUnicode(Mixed.mid(Cut)), Whole);
    }
}

void LocalFilesTest::WholeFileReadsAndRefusals()
{
    QTemporaryDir Dir;
    const QString Regular = Dir.filePath(QStringLiteral("a.csv"));
    {
        QFile F(Regular);
        QVERIFY(F.open(QIODevice::WriteOnly) && F.write("header\r\nrecord\n") == 15);
    }
    const QString Fifo = Dir.filePath(QStringLiteral("fifo.csv"));
    QVERIFY(::mkfifo(QFile::encodeName(Fifo).constData(), 0644) == 0);
    const QString Large = Dir.filePath(QStringLiteral("large.csv"));
    {
        QFile F(Large);
        QVERIFY(F.open(QIODevice::WriteOnly) && F.resize(qint64(3) << 30));  // sparse
    }
    struct Case {
        QString Path;
        QString Reason;
        QByteArray Text;
    };
    const Case Cases[] = {
        {Regular, QString(), "header\r\nrecord\n"},
        {Fifo, QStringLiteral("not a regular file"), {}},
        {Dir.path(), QStringLiteral("not a regular file"), {}},
        {QStringLiteral("/dev/null"), QStringLiteral("not a regular file"), {}},
        {Large, QStringLiteral("too large to read"), {}},
        {Dir.filePath(QStringLiteral("missing.csv")), QStringLiteral("cannot be read"), {}},
    };
    for (const Case& C : Cases) {
        QByteArray Text = "left over";
        QCOMPARE(ReadWholeFile(C.Path, Text), C.Reason);
        QCOMPARE(Text, C.Text);
    }
}

void LocalFilesTest::WholeFileWritesReplaceOrLeaveAsItWas()
{
    QTemporaryDir Dir;
    const mode_t Mask = ::umask(022);
    auto Make = [&Dir](const char* Name, const QByteArray& Text, mode_t Mode) {
        const QString Path = Dir.filePath(QLatin1String(Name));
        QFile F(Path);
        return F.open(QIODevice::WriteOnly) && F.write(Text) == Text.size() &&
               ::chmod(QFile::encodeName(Path).constData(), Mode) == 0;
    };
    QVERIFY(Make("kept mode.csv", "old", 0600));
    QVERIFY(Make("target.csv", "old", 0640));
    QVERIFY(QFile::link(Dir.filePath(QStringLiteral("target.csv")),
                        Dir.filePath(QStringLiteral("link.csv"))));
    QVERIFY(QDir(Dir.path()).mkdir(QStringLiteral("folder.csv")));
    struct Case {
        const char* Name;  // written
        const char* Read;  // where the text is read back
        QString Reason;
        mode_t Mode;  // of Read afterwards
    };
    const Case Cases[] = {
        {"new.csv", "new.csv", QString(), 0644},
        {"kept mode.csv", "kept mode.csv", QString(), 0600},
        // Through a link, the file it names is replaced; the link stays.
        {"link.csv", "target.csv", QString(), 0640},
        {"missing/new.csv", nullptr, QStringLiteral("No such file or directory"), 0},
        {"folder.csv", nullptr, QStringLiteral("Is a directory"), 0},
    };
    for (const Case& C : Cases) {
        const QStringList Before =
            QDir(Dir.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        const QString Reason =
            WriteWholeFile(Dir.filePath(QLatin1String(C.Name)), {"header\r\n", "", "record\n"});
        QCOMPARE(Reason, C.Reason);
        QStringList After = Before;
        if (C.Read) {
            QByteArray Text;
            QCOMPARE(ReadWholeFile(Dir.filePath(QLatin1String(C.Read)), Text), QString());
            QCOMPARE(Text, QByteArray("header\r\nrecord\n"));
            struct stat Info;
            QVERIFY(::stat(QFile::encodeName(Dir.filePath(QLatin1String(C.Read))).constData(),
                           &Info) == 0);
            QCOMPARE(Info.st_mode & 07777, C.Mode);
            if (!After.contains(QLatin1String(C.Name)))
                After = (After << QLatin1String(C.Name));
            After.sort();
        }
        // Nothing else is left in the folder.
        QCOMPARE(
            QDir(Dir.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            After);
    }
    QVERIFY(QFileInfo(Dir.filePath(QStringLiteral("link.csv"))).isSymLink());
    ::umask(Mask);
}

QTEST_GUILESS_MAIN(LocalFilesTest)
#include "LocalFilesTest.moc"
