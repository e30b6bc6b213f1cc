// The window with the real probe on broken videos and on statistics files edited by hand:
// it ends in bounded time showing what it could read or "Problem", and writes nothing.
#include "FileRecord.h"
#include "IdleWork.h"
#include "ListFiles.h"
#include "LocalFiles.h"
#include "MainWindow.h"
#include "Plots.h"
#include "ProcessRunner.h"
#include "SourceIdentity.h"
#include "StatsCompanion.h"
#include "StatsText.h"
#include "ffmpeg_BasicInfo.h"
#include "ffmpeg_Stats.h"
#include "ffmpeg_Thumbnails.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <qwt_plot.h>
#include <qwt_scale_div.h>

namespace {

// The tests give it to Ffmpeg and to the waits for a closing message, so a hang fails the test
// instead of stopping the whole run.
constexpr int Bound = 60000;  // ms after which the window is taken as hung

// The tests use this text as the signal that the window has finished: they poll it until it equals
// the expected closing message, while the event loop runs.
QString Message(MainWindow& W)
{
    return W.statusBar()->currentMessage();
}

// Generates media from a lavfi source. The process works inside Folder, so a relative output name
// lands there, and -nostdin keeps ffmpeg from waiting for keyboard input.
bool Ffmpeg(const QString& Folder, const QString& Source, const QStringList& Output)
{
    QProcess P;
    P.setWorkingDirectory(Folder);
    P.start(QStringLiteral("/usr/bin/ffmpeg"),
            QStringList{"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", Source} + Output);
    // A timeout, a crash and a non-zero exit all give false, which the callers turn into a failed
    // set-up. The exit code means something only after a normal exit, so that is asked first.
    return P.waitForFinished(Bound) && P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0;
}

// An empty result stands both for an empty file and for one that cannot be opened, such as a
// folder, so callers that need bytes must check the size themselves.
QByteArray ReadAll(const QString& Path)
{
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// Opening with WriteOnly truncates, so this replaces the whole content. A short write gives false.
bool WriteAll(const QString& Path, const QByteArray& Bytes)
{
    QFile F(Path);
    return F.open(QIODevice::WriteOnly) && F.write(Bytes) == Bytes.size();
}

// Keeps the first half, rounded down. An encode of 1000 bytes or less is refused, as it would
// hardly hold a picture to cut through.
bool CutInHalf(const QString& Path)
{
    const QByteArray Bytes = ReadAll(Path);
    return Bytes.size() > 1000 && WriteAll(Path, Bytes.left(Bytes.size() / 2));
}

// Lowest byte first, as AVI headers store their numbers: 16000 is 0x3E80 and becomes 80 3E 00 00.
// The shifts make the result independent of the byte order of the machine.
QByteArray LittleEndian32(uint32_t Value)
{
    QByteArray Bytes;
    for (int I = 0; I < 4; ++I)
        Bytes += char((Value >> (8 * I)) & 0xFF);
    return Bytes;
}

// Sets the picture size in both the AVI main header and the stream format of Path.
bool PatchAviSize(const QString& Path, uint32_t Width, uint32_t Height)
{
    QByteArray Bytes = ReadAll(Path);
    // indexOf gives the first match, so the stream format changed is that of the first stream. A
    // missing tag returns false before anything is written.
    const int Main = Bytes.indexOf("avih");
    const int Format = Bytes.indexOf("strf");
    if (Main < 0 || Format < 0)
        return false;
    const QByteArray Size = LittleEndian32(Width) + LittleEndian32(Height);
    // Both offsets start at the tag: 8 bytes skip the tag and the chunk length, then width and
    // height stand together 32 bytes into the main header and 4 bytes into the stream format.
    // Eight bytes replace eight, so no chunk length or index position in the file moves.
    Bytes.replace(Main + 8 + 32, 8, Size);
    Bytes.replace(Format + 8 + 4, 8, Size);
    return WriteAll(Path, Bytes);
}

// Replaces From only if it occurs exactly once. A second match could be picture data that happens
// to hold the same bytes, and changing the wrong one would test something else. From and To must
// have equal lengths where the container records sizes, as Matroska does.
bool Patch(const QString& Path, const QByteArray& From, const QByteArray& To)
{
    QByteArray Bytes = ReadAll(Path);
    const int At = Bytes.indexOf(From);
    if (At < 0 || Bytes.indexOf(From, At + 1) >= 0)
        return false;
    return WriteAll(Path, Bytes.replace(At, From.size(), To));
}

// Every file of the folder with its bytes.
QMap<QString, QByteArray> Contents(const QString& Folder)
{
    // Comparing two of these maps finds a file that was added, removed, renamed or changed, hidden
    // ones included. A subfolder appears by name with empty bytes. Without QDir::System, FIFOs and
    // dangling links are not listed, which is one reason the test of such entries uses Signature
    // instead.
    QMap<QString, QByteArray> All;
    for (const QString& Name :
         QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        All.insert(Name, ReadAll(Folder + QLatin1Char('/') + Name));
    return All;
}

// A record of the statistics file: time T, the 14 fields between as N/A, and Stats for the
// 24 statistics (short lists leave the record short).
QByteArray Record(const QByteArray& T, const QList<QByteArray>& Stats)
{
    // Six fields stand before the time, which makes it the seventh. With the 14 fillers and 24
    // statistics a full line has 6 + 1 + 14 + 24 = 45 fields, the number the case names speak of.
    QByteArray Line = "frame,video,0,1,0,0," + T;
    for (int F = RecordTimeField + 1; F < RecordFirstStatField; ++F)
        Line += ",N/A";
    for (const QByteArray& S : Stats)
        Line += ',' + S;
    return Line + '\n';
}

// Repeats one value for the statistics of a record. A Count other than StatCount builds a line of
// the wrong length on purpose: 2 gives too few fields, StatCount + 30 too many.
QList<QByteArray> Stats(const QByteArray& Value, int Count = StatCount)
{
    QList<QByteArray> All;
    for (int S = 0; S < Count; ++S)
        All.append(Value);
    return All;
}

// 25 good records, one frame every 0.04 s, every statistic 7.
QByteArray GoodRecords(int Count = 25)
{
    // Times run from 0 to (Count - 1) * 0.04, so the default 25 records end at 0.96 and match the
    // frames of a one-second video at 25 frames a second.
    QByteArray Text;
    for (int I = 0; I < Count; ++I)
        Text += Record(QByteArray::number(I * 0.04), Stats("7"));
    return Text;
}

// Ends in CR LF, while the records end in LF alone, so nearly every case also mixes the two line
// ends. One case builds its own header line with a bare LF.
const QByteArray Header = StatsFileHeader() + "\r\n";

// The same rows serve two tests. Beside the 25-frame video, Parsed equal to 25 means that the file
// is taken, and less means that the video is measured again. Opened alone, Parsed is also the
// expected frame count, except in the row with 40 records.
struct StatsCase {
    const char* Name;
    QByteArray Text;
    uint32_t Parsed;  // records the window holds beside the 25-frame video
    double FirstTime;
    double FirstYmin;  // the first statistic of the first record; Unread: not checked
};

// NaN never compares equal, even to itself, so the test must ask qIsNaN before it compares a first
// value.
const double Unread = qQNaN();

const std::vector<StatsCase>& StatsCases()
{
    // Built once, on the first call, and kept: the _data functions and the tests index the same
    // list, and the 10 MB texts are not made again for each row.
    static const std::vector<StatsCase> All = [] {
        // The constant seed gives the same bytes on every run, so a failure can be repeated.
        QRandomGenerator Random(45);
        QByteArray Binary;
        for (int I = 0; I < 20000; ++I)
            Binary += char(Random.generate());
        // Used as a statistic and as a line of its own: the first has the right number of fields
        // but a value of ten million digits, the second has no comma at all and must not swallow
        // the good records after it.
        const QByteArray Long(10 * 1024 * 1024, '9');
        // A record is a whole line of the probe's form; every other line is passed over, and
        // a file that does not start with the header line holds none.
        const QByteArray Shifted = GoodRecords(25).replace("frame,video,", "frame,video,0,");
        // Each byte is followed by a zero byte, which is how plain ASCII looks in UTF-16 with the
        // low byte first. The first line then no longer matches the header, so the file holds no
        // records.
        QByteArray Utf16;
        for (const char C : StatsFileHeader() + "\r\n" + GoodRecords(2))
            Utf16 += QByteArray(1, C) + '\0';
        // Most counts follow from one spoilt record before 24 good ones: if it is passed over, 24
        // remain; if it is valid, as with the negative values, there are 25. Without the final
        // line feed the last of 25 lines is incomplete, which leaves 24. A time of 1 followed by
        // 400 zeros is beyond the range of a double. In the last row the times lie 2e308 apart,
        // more than a double can hold, though each is finite.
        return std::vector<StatsCase>{
            {"binary bytes", Header + Binary, 0, Unread, Unread},
            {"binary after good records", Header + GoodRecords(5) + Binary, 5, 0, 7},
            {"one 10 MB line", Header + Record("0", Stats("1", 23) + QList<QByteArray>{Long}), 0,
             Unread, Unread},
            {"10 MB line without commas", Header + Long + '\n' + GoodRecords(25), 25, 0, 7},
            {"NaN", Header + Record("nan", Stats("NaN")) + GoodRecords(24), 24, 0, 7},
            {"inf", Header + Record("inf", Stats("-inf")) + GoodRecords(24), 24, 0, 7},
            {"negative", Header + Record("-1.5", Stats("-20")) + GoodRecords(24), 25, -1.5, -20},
            {"over-long numbers",
             Header + Record("1" + QByteArray(400, '0'), Stats("0." + QByteArray(5000, '1'))) +
                 GoodRecords(24),
             24, 0, 7},
            {"fewer than 45 fields", Header + Record("0.5", Stats("3", 2)) + GoodRecords(24), 24, 0,
             7},
            {"more than 45 fields",
             Header + Record("0.25", Stats("4", StatCount + 30)) + GoodRecords(24), 24, 0, 7},
            {"columns shifted", Header + Shifted, 0, Unread, Unread},
            {"header and blank lines", Header + QByteArray(75, '\n'), 0, Unread, Unread},
            {"a stray blank line", Header + GoodRecords(10) + "\r\n\n" + GoodRecords(15), 25, 0, 7},
            {"header ended by LF alone", StatsFileHeader() + '\n' + GoodRecords(25), 25, 0, 7},
            {"no header", GoodRecords(25), 0, Unread, Unread},
            {"text", "a,b,c\nlorem ipsum\n", 0, Unread, Unread},
            {"UTF-16", Utf16, 0, Unread, Unread},
            {"header only", Header, 0, Unread, Unread},
            {"nothing at all", QByteArray(), 0, Unread, Unread},
            {"no final line feed", Header + GoodRecords(25).chopped(1), 24, 0, 7},
            {"more records than frames", Header + GoodRecords(40), 25, 0, 7},
            // Found by fuzzing: the duration of these on their own was infinite.
            {"times at the ends of the range",
             Header + Record("-1e308", Stats("1")) + Record("1e308", Stats("2")), 2, -1e308, 1},
        };
    }();
    return All;
}

// Make creates the broken file at Path, whose file name is Name, so the extension is part of the
// case. It returns false if the set-up itself failed, which keeps a broken set-up from passing as
// a broken video.
struct MediaCase {
    const char* Name;
    std::function<bool(const QString& Folder, const QString& Path)> Make;
    QString Outcome;  // the message the window ends with
    uint32_t Parsed;
};

// The closing messages are compared in full, so a change of wording in the window has to be made
// here too.
const QString Complete = QStringLiteral("Parsing complete");
const QString Problem = QStringLiteral("Problem");
// Holds 2 * 25 = 50 frames, the number against which the counts of the cut files and of the forged
// header are to be read.
const QString Video2s = QStringLiteral("testsrc=size=320x240:rate=25:duration=2");

const std::vector<MediaCase>& MediaCases()
{
    static const std::vector<MediaCase> All = {
        {"empty.mov", [](const QString&, const QString& P) { return WriteAll(P, {}); }, Problem, 0},
        {"random.mov",
         [](const QString&, const QString& P) {
             // A constant seed again, so that the random bytes cannot form something different,
             // and perhaps recognizable, on another run.
             QRandomGenerator Random(7);
             QByteArray Bytes;
             for (int I = 0; I < 100000; ++I)
                 Bytes += char(Random.generate());
             return WriteAll(P, Bytes);
         },
         Problem, 0},
        {"cut before index.mp4",
         [](const QString& F, const QString& P) {
             // By default ffmpeg writes the index of an MP4 file after the pictures, so the first
             // half holds picture data but nothing that says where the frames are.
             return Ffmpeg(F, Video2s, {"-c:v", "libx264", "-g", "10", P}) && CutInHalf(P);
         },
         Problem, 0},
        {"cut.mkv",
         [](const QString& F, const QString& P) {
             // Every frame that survives whole before the cut is expected to count: 23 of the 50,
             // not the 50 the full file held. The number depends on how large the encoded frames
             // are, so a change of source or codec changes it.
             return Ffmpeg(F, Video2s, {"-c:v", "ffv1", P}) && CutInHalf(P);
         },
         Complete, 23},
        {"cut.avi",
         [](const QString& F, const QString& P) {
             // Here the cut also takes the AVI index, which stands after the pictures, so the
             // frames have to be found without it.
             return Ffmpeg(F, Video2s, {"-c:v", "ffv1", P}) && CutInHalf(P);
         },
         Complete, 23},
        {"tone.m4a",
         [](const QString& F, const QString& P) {
             // Sound alone: there is no video stream to measure, and the outcome must be a
             // problem, not an empty success.
             return Ffmpeg(F, "sine=duration=1", {"-c:a", "aac", P});
         },
         Problem, 0},
        {"cover art.m4a",
         [](const QString& F, const QString& P) {
             // The attached picture is technically a video stream of one frame (0.04 s at 25 a
             // second), so looking for any video stream would find it. The expected count of 0
             // says that a cover is not to be measured.
             return MakeWithFfmpeg(F.toStdString(),
                                   {"-f", "lavfi", "-i", "sine=duration=1", "-f", "lavfi", "-i",
                                    "testsrc=size=64x48:rate=25:duration=0.04", "-map", "0:a",
                                    "-map", "1:v", "-c:a", "aac", "-c:v", "mjpeg",
                                    "-disposition:v:0", "attached_pic", P.toStdString()});
         },
         Problem, 0},
        {"still.png",
         [](const QString& F, const QString& P) {
             return Ffmpeg(F, "testsrc=size=320x240", {"-frames:v", "1", P});
         },
         Complete, 1},
        {"jpeg still.mov",
         [](const QString& F, const QString& P) {
             // The image2 muxer is forced, so a plain JPEG picture is written under a .mov name,
             // and the content disagrees with the extension. With -update 1 the name is taken as
             // it stands and not as a numbered pattern.
             return Ffmpeg(F, "testsrc=size=320x240",
                           {"-frames:v", "1", "-f", "image2", "-update", "1", "-c:v", "mjpeg", P});
         },
         Complete, 1},
        {"wide.mkv",
         [](const QString& F, const QString& P) {
             // B0 is Matroska's element for the pixel width and 82 says that two bytes follow: 01
             // 40 is 320 and EA 60 is 60000. The new value has the same length, so no element size
             // around it changes. The frames themselves stay 320 wide, and all 25 are still
             // expected.
             return Ffmpeg(F, "testsrc=size=320x288:rate=25:duration=1", {"-c:v", "ffv1", P}) &&
                    Patch(P, "\xB0\x82\x01\x40", "\xB0\x82\xEA\x60");
         },
         Complete, 25},
        {"huge.mkv",
         [](const QString& F, const QString& P) {
             // The height is changed as well: BA is its element, and 01 20 is 288. The source is
             // 288 high because 240 would fit into one byte, leaving no room for 60000. Both sides
             // then claim 60000, and the outcome turns from complete to a problem.
             return Ffmpeg(F, "testsrc=size=320x288:rate=25:duration=1", {"-c:v", "ffv1", P}) &&
                    Patch(P, "\xB0\x82\x01\x40", "\xB0\x82\xEA\x60") &&
                    Patch(P, "\xBA\x82\x01\x20", "\xBA\x82\xEA\x60");
         },
         Problem, 0},
        // The headers claim 20,000,000 frames (800,000 s); the index holds the 50 there are.
        {"forged frame count.avi",
         [](const QString& F, const QString& P) {
             if (!Ffmpeg(F, Video2s, {"-c:v", "ffv1", P}))
                 return false;
             QByteArray Bytes = ReadAll(P);
             const int Main = Bytes.indexOf("avih"), Stream = Bytes.indexOf("strh");
             if (Main < 0 || Stream < 0)
                 return false;
             // The offsets count from the tag, with 8 bytes for the tag and the chunk length. The
             // main header and the stream header each carry a count, and both are forged so that
             // neither contradicts the other.
             Bytes.replace(Main + 8 + 16, 4, LittleEndian32(20000000));    // dwTotalFrames
             Bytes.replace(Stream + 8 + 32, 4, LittleEndian32(20000000));  // dwLength
             return WriteAll(P, Bytes);
         },
         Complete, 50},
        // The header counts 25 frames of 16000 x 16000; no packet holds one.
        {"huge raw.avi",
         [](const QString& F, const QString& P) {
             // A real frame here has 40 * 30 * 3 / 2 = 1800 bytes, while one of 16000 x 16000 in
             // yuv420p would need 384,000,000. The packets are therefore far too short for the
             // size the patched headers state.
             return Ffmpeg(F, "testsrc=size=40x30:rate=25:duration=1",
                           {"-c:v", "rawvideo", "-pix_fmt", "yuv420p", P}) &&
                    PatchAviSize(P, 16000, 16000);
         },
         Problem, 0},
    };
    return All;
}

// What stands at the statistics file's name, by kind, size, time and (for a small regular
// file) bytes: read without opening anything but a regular file.
QString Signature(const QString& Path)
{
    // lstat looks at the link itself, so a dangling link has a signature of its own and does not
    // read as "none".
    struct stat Info;
    if (::lstat(QFile::encodeName(Path).constData(), &Info) != 0)
        return QStringLiteral("none");
    QString Text = QStringLiteral("mode %1 size %2 time %3.%4")
                       .arg(Info.st_mode)
                       .arg(qint64(Info.st_size))
                       .arg(qint64(Info.st_mtim.tv_sec))
                       .arg(qint64(Info.st_mtim.tv_nsec));
    // Opening a FIFO would block until a writer came, hence the test for a regular file. The size
    // limit keeps the sparse 2.2 GB file from being read into memory. For a file without read
    // permission the bytes come out empty, and mode, size and time alone are compared.
    if (S_ISREG(Info.st_mode) && Info.st_size < 1024 * 1024)
        Text += QLatin1Char(' ') + QString::fromLatin1(ReadAll(Path).toHex());
    return Text;
}

// Sets the modification time of Path Seconds into the past.
bool MakeOlder(const QString& Path, int Seconds)
{
    struct stat Info;
    if (::stat(QFile::encodeName(Path).constData(), &Info) != 0)
        return false;
    // Fractions of a second are dropped from both times, which can move a file up to one second
    // further back than asked. That does not matter for the 100 seconds used here.
    const timeval Times[2] = {{Info.st_atim.tv_sec, 0}, {Info.st_mtim.tv_sec - Seconds, 0}};
    return ::utimes(QFile::encodeName(Path).constData(), Times) == 0;
}

// The window, with every status message it showed and the state of the statistics at every
// refresh.
class WatchedWindow : public MainWindow {
public:
    // The status bar shows one message at a time and a later one replaces it, so a passing note
    // can be proved only by recording each change.
    WatchedWindow()
    {
        QObject::connect(statusBar(), &QStatusBar::messageChanged,
                         [this](const QString& Text) { Messages.append(Text); });
    }
    void Refresh() override
    {
        // A refresh can come while the list is still empty or the record has no statistics yet;
        // those are not recorded.
        const FileRecord* Record = Files.isEmpty() ? nullptr : Files.at(0);
        // The state is noted before the base class refreshes, and copied as plain values, because
        // the same object goes on to be filled with the probe's records.
        if (Record && Record->Stats)
            Shown.append({Record->Stats->ParsedCount, Record->Stats->Process != nullptr});
        MainWindow::Refresh();
    }
    struct State {
        uint32_t Parsed;
        bool Measuring;
    };
    QStringList Messages;
    QList<State> Shown;
};

// Goes from the QString to the file name's bytes, through the program's own CompanionPath, and
// back, so the test places the companion where the window looks for it without repeating the
// naming rule.
QString CompanionOf(const QString& StatsFile)
{
    return QFile::decodeName(QByteArray::fromStdString(CompanionPath(LocalFileBytes(StatsFile))));
}

// Note is matched as part of a message, so it may leave out a variable ending. Loaded is 0 where
// nothing from the file needs to have been seen, and otherwise the count that must have been on
// show before measuring began.
struct NotTakenCase {
    const char* Name;
    // Makes what stands at Path, beside the 25-frame video Video.
    std::function<bool(const QString& Path, const QString& Video)> Make;
    const char* Note;  // the start of the word in the status bar
    uint32_t Loaded;   // records shown from the file before the video is measured
};

const std::vector<NotTakenCase>& NotTakenCases()
{
    static const std::vector<NotTakenCase> All = {
        {"FIFO",
         [](const QString& P, const QString&) {
             // Opening a FIFO for reading normally waits for a writer, and none ever comes here,
             // so a window that opened it without asking its type would hang until Bound.
             return ::mkfifo(QFile::encodeName(P).constData(), 0644) == 0;
         },
         "Statistics file passed over: not a regular file", 0},
        {"folder", [](const QString& P, const QString&) { return QDir().mkdir(P); },
         "Statistics file passed over: not a regular file", 0},
        // Sparse: no disk space is used.
        {"2.2 GB file",
         [](const QString& P, const QString&) {
             // The valid header makes the size the only reason to refuse the file. resize extends
             // it without writing data, which is what leaves it sparse.
             QFile F(P);
             return F.open(QIODevice::WriteOnly) && F.write(Header) == Header.size() &&
                    F.resize(qint64(2200) * 1000 * 1000);
         },
         "Statistics file passed over: too large to read", 0},
        {"unreadable",
         [](const QString& P, const QString&) {
             // The content is complete and good, so only the missing permission can be the reason.
             // Root is not held back by permission bits, and the test skips this row for it.
             return WriteAll(P, Header + GoodRecords()) && QFile::setPermissions(P, {});
         },
         "Statistics file passed over: cannot be read", 0},
        {"dangling link",
         [](const QString& P, const QString&) {
             // Links P to a name that does not exist, so an entry stands in the folder but opening
             // it fails.
             return QFile::link(P + QStringLiteral(".gone"), P);
         },
         "Statistics file passed over: cannot be read", 0},
        {"older than the video",
         [](const QString& P, const QString& Video) {
             // The file is moved back 100 seconds after both were written, and the comparison
             // confirms the order the case relies on. All 25 records are good, so they are shown
             // first, and only the age leads to a new measurement.
             return WriteAll(P, Header + GoodRecords()) && MakeOlder(P, 100) &&
                    QFileInfo(P).lastModified() < QFileInfo(Video).lastModified();
         },
         "Statistics file older than the video: measuring again", 25},
        {"fewer records than frames",
         [](const QString& P, const QString&) { return WriteAll(P, Header + GoodRecords(12)); },
         "Statistics file holds 12 of 25 frames: measuring again", 12},
        // A companion that names this very video, but other statistics (the file beside it
        // replaced or cut since), or that cannot be read: passed over whatever the time stamps.
        {"companion of other statistics",
         [](const QString& P, const QString& Video) {
             // The companion carries the true identity of the video but the digest of a text with
             // 24 records, while the file beside it has 25. Only the digest disagrees, so the case
             // cannot pass because of a wrong video identity.
             const std::string Bytes = LocalFileBytes(Video);
             SourceIdentity Identity;
             const QByteArray Other = Header + GoodRecords(24);
             return WriteAll(P, Header + GoodRecords()) && ReadSourceIdentity(Bytes, Identity) &&
                    WriteAll(CompanionOf(P),
                             QByteArray::fromStdString(CompanionText(
                                 Bytes, Identity,
                                 DigestStatsText({Other.constData(), size_t(Other.size())}))));
         },
         "Statistics file passed over: its companion describes another statistics file", 0},
        {"companion not readable",
         [](const QString& P, const QString&) {
             // The companion stops in the middle of its first word, as after an interrupted write,
             // while the statistics file itself is good.
             return WriteAll(P, Header + GoodRecords()) && WriteAll(CompanionOf(P), "{\"fo");
         },
         "Statistics file passed over: its companion cannot be read", 0},
        {"not a statistics file",
         [](const QString& P, const QString&) { return WriteAll(P, "YMIN,YMAX\n16,235\n"); },
         "Statistics file passed over: not a statistics file", 0},
        {"a header and blank lines",
         [](const QString& P, const QString&) {
             // The file has its header and many lines but no record, so it does count as a
             // statistics file, with 0 of 25 frames, unlike the row before it.
             return WriteAll(P, Header + QByteArray(75, '\n'));
         },
         "Statistics file holds 0 of 25 frames: measuring again", 0},
    };
    return All;
}

}  // namespace

// The tests share one order: build the input in a fresh temporary folder, note its state, open it
// in a window inside an inner block, wait for the closing message, then compare the state again.
// The block ends first so that anything written while the window is destroyed is caught too. Qt
// Test calls each _data slot before the slot of the same name and runs that slot once for every
// row.
class BadInputWindowTest : public QObject {
    Q_OBJECT

private slots:
    void BrokenVideos_data();
    void BrokenVideos();
    void ListsOfOtherFiles_data();
    void ListsOfOtherFiles();
    void StatisticsBesideAVideo_data();
    void StatisticsBesideAVideo();
    void StatisticsOnTheirOwn_data();
    void StatisticsOnTheirOwn();
    void HostileNames_data();
    void HostileNames();
    void StatisticsFileNotTaken_data();
    void StatisticsFileNotTaken();
    void FifoOpenedAsStatistics();
};

void BadInputWindowTest::BrokenVideos_data()
{
    // Rows carry only the index, since a case holds a std::function and could not go into a column
    // without registering a type for it.
    QTest::addColumn<int>("Case");
    for (size_t I = 0; I < MediaCases().size(); ++I)
        QTest::newRow(MediaCases()[I].Name) << int(I);
}

void BadInputWindowTest::BrokenVideos()
{
    QFETCH(int, Case);
    const MediaCase& C = MediaCases()[size_t(Case)];
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QLatin1String(C.Name));
    QVERIFY(C.Make(Dir.path(), Path));
    // Taken after Make, so that the files of the set-up belong to the expected state.
    const QMap<QString, QByteArray> Before = Contents(Dir.path());
    {
        MainWindow W;
        W.show();
        W.FileName = Path;
        W.OpenFile();
        QTRY_COMPARE_WITH_TIMEOUT(Message(W), C.Outcome, Bound);
        FileRecord* Record = W.Files.at(0);
        QVERIFY(Record->Stats);
        QCOMPARE(Record->Stats->ParsedCount, C.Parsed);
        if (C.Parsed > 0) {
            // Memory and the time axis follow the frames that are there, whatever the
            // headers claim.
            QCOMPARE(Record->BasicInfo->FrameCount, C.Parsed);
            QCOMPARE(Record->Stats->FrameCount, C.Parsed);
            QVERIFY(W.PlotsArea);
            // x[0] holds the times and x[1] the frame numbers, so this is the time of the last
            // frame read. For the forged AVI it is 49 / 25 = 1.96 s, and the axis may reach 2.46
            // at most, nowhere near the claimed 800,000 s.
            const double Last = Record->Stats->x[0][C.Parsed - 1];
            const double Axis =
                W.PlotsArea->PlotWidgets[0]->axisScaleDiv(QwtPlot::xBottom).upperBound();
            QVERIFY2(Axis >= Last && Axis <= Last + 0.5, qPrintable(QString::number(Axis)));
        }
        // Thumbnails may be absent, and for a problem file none are expected. The count is atomic
        // and is polled, as the pictures are made apart from the statistics and can finish after
        // the closing message.
        if (Record->Thumbnails && C.Parsed > 0)  // the pictures that decode are shown
            QTRY_VERIFY_WITH_TIMEOUT(Record->Thumbnails->CreatedCount.load() >= C.Parsed,
                                     ThumbnailBound);
    }
    QCOMPARE(Contents(Dir.path()), Before);
}

void BadInputWindowTest::ListsOfOtherFiles_data()
{
    QTest::addColumn<int>("Case");
    for (size_t I = 0; I < ListFiles().size(); ++I)
        QTest::newRow(ListFiles()[I].Name) << int(I);
}

// A list of other files is a problem, whatever its name: nothing of the file it names is
// measured or shown, and that file is never opened, by the probe or by the window.
void BadInputWindowTest::ListsOfOtherFiles()
{
    QFETCH(int, Case);
    const ListFile& List = ListFiles()[size_t(Case)];
    QTemporaryDir Dir;
    QVERIFY(MakeListFile(Dir.path().toStdString(), List));
    const QMap<QString, QByteArray> Before = Contents(Dir.path());
    // Contents has just opened every file in the folder, so the watch may start only now;
    // otherwise the test's own read would count as an opening of the decoy.
    OpenWatch Decoy(Dir.filePath(QLatin1String(List.Decoy)).toStdString());
    QVERIFY(Decoy.Watching());
    {
        MainWindow W;
        W.show();
        W.FileName = Dir.filePath(QLatin1String(List.Name));
        W.OpenFile();
        QTRY_COMPARE_WITH_TIMEOUT(Message(W), Problem, Bound);
        const FileRecord* Record = W.Files.at(0);
        QCOMPARE(Record->BasicInfo->FrameCount, 0u);
        QVERIFY(Record->Stats);
        QCOMPARE(Record->Stats->ParsedCount, 0u);
        QVERIFY(!Record->Thumbnails || Record->Thumbnails->CreatedCount.load() == 0);
    }  // the thumbnail worker has ended
    // Asked before the next Contents, which opens the decoy itself, and after the window has gone,
    // so that late work of the window is covered.
    QVERIFY(!Decoy.Opened());
    QCOMPARE(Contents(Dir.path()), Before);
}

void BadInputWindowTest::StatisticsBesideAVideo_data()
{
    QTest::addColumn<int>("Case");
    for (size_t I = 0; I < StatsCases().size(); ++I)
        QTest::newRow(StatsCases()[I].Name) << int(I);
}

void BadInputWindowTest::StatisticsBesideAVideo()
{
    QFETCH(int, Case);
    const StatsCase& C = StatsCases()[size_t(Case)];
    QTemporaryDir Dir;
    const QString Video = Dir.filePath(QStringLiteral("clip.mkv"));
    QVERIFY(Ffmpeg(Dir.path(), QStringLiteral("testsrc=size=160x120:rate=25:duration=1"),
                   {"-c:v", "ffv1", Video}));
    QVERIFY(WriteAll(Video + QLatin1String(StatsFileSuffix), C.Text));
    const QMap<QString, QByteArray> Before = Contents(Dir.path());
    {
        MainWindow W;
        W.show();
        // The statistics file is opened, not the video. The frame count of 25 expected below shows
        // that the window finds the video beside it from the name.
        W.FileName = Video + QLatin1String(StatsFileSuffix);
        W.OpenFile();
        QTRY_COMPARE_WITH_TIMEOUT(Message(W), Complete, Bound);
        const FileRecord* Record = W.Files.at(0);
        QCOMPARE(Record->BasicInfo->FrameCount, 25u);
        if (C.Parsed < 25) {
            // A file of fewer records than frames is shown, then the video is measured again.
            QVERIFY(Record->Stats->Process != nullptr);
            QCOMPARE(Record->Stats->ParsedCount, 25u);
            QCOMPARE(Record->Stats->x[0][0], 0.0);
            QVERIFY(Record->Stats->y[Stat_YMAX][0] > 200);  // the probe's, not the file's
        } else {
            QVERIFY(Record->Stats->Process == nullptr);  // the file is read, nothing measured
            QCOMPARE(Record->Stats->ParsedCount, C.Parsed);
        }
        // With fewer than 25 records the probe's values have replaced those of the file, so the
        // first record can be checked only where the file was taken. The negative case then
        // expects -1.5 and -20 unchanged.
        if (!qIsNaN(C.FirstTime) && C.Parsed == 25) {
            QCOMPARE(Record->Stats->x[0][0], C.FirstTime);
            QCOMPARE(Record->Stats->y[0][0], C.FirstYmin);
        }
    }
    QCOMPARE(Contents(Dir.path()), Before);
}

void BadInputWindowTest::StatisticsOnTheirOwn_data()
{
    // Called while Qt Test is filling this test's own table, so the column and rows go there and
    // both tests run on the same cases.
    StatisticsBesideAVideo_data();
}

void BadInputWindowTest::StatisticsOnTheirOwn()
{
    QFETCH(int, Case);
    const StatsCase& C = StatsCases()[size_t(Case)];
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("loose.csv"));
    QVERIFY(WriteAll(File, C.Text));
    const QMap<QString, QByteArray> Before = Contents(Dir.path());
    {
        MainWindow W;
        W.show();
        W.FileName = File;
        W.OpenFile();
        // Every record is a frame; none is a problem.
        const uint32_t Lines =
            C.Name == QByteArrayLiteral("more records than frames") ? 40 : C.Parsed;
        // With no video beside the file there is nothing to measure, so a file without records
        // ends as a problem, where the same text beside a video ends as complete.
        QTRY_COMPARE_WITH_TIMEOUT(Message(W), Lines == 0 ? Problem : Complete, Bound);
        const FileRecord* Record = W.Files.at(0);
        QCOMPARE(Record->BasicInfo->FrameCount, Lines);
        // Guards the row with times at both ends of the range, where last minus first overflows to
        // infinity.
        QVERIFY(qIsFinite(Record->BasicInfo->Duration));
        QCOMPARE(Record->Stats->ParsedCount, Lines);
    }
    QCOMPARE(Contents(Dir.path()), Before);
}

void BadInputWindowTest::HostileNames_data()
{
    // Each file holds its own number of frames, so opening the wrong one (the name cut at a
    // comma, a protocol, a second input, an added filter) would count wrongly.
    QTest::addColumn<QString>("Folder");
    // The decoy x.mkv has 0.12 * 25 = 3 frames, and the rows use 4 to 10, so no row can pass by
    // opening it. Read through the concat protocol twice over, it would give 6, while that row
    // expects 9. A new row needs a count that no misreading of its name can produce.
    QTest::addColumn<QString>("Name");
    QTest::addColumn<int>("Frames");
    QTest::newRow("filter") << "f"
                            << "x.mkv,negate" << 4;
    QTest::newRow("second input") << "f"
                                  << "x.mkv;movie=x.mkv" << 5;
    QTest::newRow("punctuation") << "f"
                                 << "a,b;c[d]=e'f\"g\\h:i j.mkv" << 6;
    QTest::newRow("non-ASCII") << "f" << QStringLiteral("bande \u00e9t\u00e9 \u65e5.mkv") << 7;
    QTest::newRow("dash") << "f"
                          << "-i.mkv" << 8;
    QTest::newRow("protocol") << "f"
                              << "concat:x.mkv|x.mkv" << 9;
    QTest::newRow("hostile folder") << "d,e;f[g]=h'i:j \u00e9"
                                    << "x.mkv" << 10;
}

void BadInputWindowTest::HostileNames()
{
    QFETCH(QString, Folder);
    QFETCH(QString, Name);
    QFETCH(int, Frames);
    QTemporaryDir Dir;
    const QString Where = Dir.filePath(Folder);
    QVERIFY(QDir().mkpath(Where));
    // The decoy the cut names point at, with a count of its own.
    if (Name != QLatin1String("x.mkv"))
        QVERIFY(Ffmpeg(Where, QStringLiteral("testsrc=size=64x48:rate=25:duration=0.12"),
                       {"-c:v", "ffv1", "x.mkv"}));
    // Written under a plain name first, so the ffmpeg run of the set-up never has to interpret the
    // hostile one. The .tmp ending says nothing about the format, hence -f matroska. For 4 frames
    // the duration is 4 / 25 = 0.16 s.
    QVERIFY(Ffmpeg(Where,
                   QStringLiteral("testsrc=size=64x48:rate=25:duration=%1").arg(Frames / 25.0),
                   {"-c:v", "ffv1", "-f", "matroska", "made.tmp"}));
    // A rename gives the name to the file system as it is, without any parsing by ffmpeg.
    QVERIFY(QDir(Where).rename(QStringLiteral("made.tmp"), Name));
    const QMap<QString, QByteArray> Before = Contents(Where);
    {
        MainWindow W;
        W.show();
        W.FileName = QDir(Where).filePath(Name);
        W.OpenFile();
        QTRY_COMPARE_WITH_TIMEOUT(Message(W), Complete, Bound);
        const FileRecord* Record = W.Files.at(0);
        QCOMPARE(Record->BasicInfo->FrameCount, uint32_t(Frames));
        QCOMPARE(Record->Stats->ParsedCount, uint32_t(Frames));
        // The thumbnails are counted as well, because they are a second use of the same path, and
        // a name handled well for the statistics could still go wrong there.
        QTRY_COMPARE_WITH_TIMEOUT(Record->Thumbnails->CreatedCount.load(), uint32_t(Frames),
                                  ThumbnailBound);
    }
    QCOMPARE(Contents(Where), Before);
}

void BadInputWindowTest::StatisticsFileNotTaken_data()
{
    QTest::addColumn<int>("Case");
    for (size_t I = 0; I < NotTakenCases().size(); ++I)
        QTest::newRow(NotTakenCases()[I].Name) << int(I);
}

// A statistics file that cannot stand for the whole video is not taken for it: the video is
// measured, with a word on why, and the file stays as it was.
void BadInputWindowTest::StatisticsFileNotTaken()
{
    QFETCH(int, Case);
    const NotTakenCase& C = NotTakenCases()[size_t(Case)];
    // Permission bits do not stop root, so the file would be read and no note would appear.
    if (QByteArray(C.Name) == "unreadable" && ::geteuid() == 0)
        QSKIP("root reads any file");
    QTemporaryDir Dir;
    const QString Video = Dir.filePath(QStringLiteral("clip.mkv"));
    QVERIFY(Ffmpeg(Dir.path(), QStringLiteral("testsrc=size=160x120:rate=25:duration=1"),
                   {"-c:v", "ffv1", Video}));
    const QString StatsFile = Video + QLatin1String(StatsFileSuffix);
    QVERIFY(C.Make(StatsFile, Video));
    // Signature and not Contents, since reading the FIFO would block and the large file would fill
    // memory. It covers only this one entry, so the export further down may add a file to the
    // folder.
    const QString Before = Signature(StatsFile);
    {
        WatchedWindow W;
        W.show();
        W.FileName = Video;
        W.OpenFile();
        QTRY_COMPARE_WITH_TIMEOUT(Message(W), Complete, Bound);
        // Exactly one message may contain the note: none means that the user was not told, two
        // that the file was judged twice.
        QVERIFY2(W.Messages.filter(QLatin1String(C.Note)).size() == 1,
                 qPrintable(W.Messages.join(QLatin1Char('|'))));
        const FileRecord* Record = W.Files.at(0);
        const ffmpeg_Stats* Stats = Record->Stats;
        QCOMPARE(Record->BasicInfo->FrameCount, 25u);
        QVERIFY(Stats->Process != nullptr);
        QCOMPARE(Stats->ParsedCount, 25u);
        QVERIFY(!Stats->ProbeFailed);
        // The probe's records, not the file's (every statistic 7).
        for (uint32_t I = 0; I < 25; ++I) {
            QCOMPARE(Stats->x[1][I], double(I));
            QVERIFY(Stats->y[Stat_YMAX][I] > 200);
        }
        // What the file held was shown before the probe's records replaced it.
        bool ShownLoaded = C.Loaded == 0;
        // Looks for a refresh at which no probe was running yet and the count was exactly that of
        // the file, for example 12 for the short file. Where Loaded is 0 there is nothing to
        // prove, and the flag starts out true.
        for (const WatchedWindow::State& S : W.Shown)
            ShownLoaded |= !S.Measuring && S.Parsed == C.Loaded;
        QVERIFY(ShownLoaded);
        // An export writes the measurement.
        const QString Copy = Dir.filePath(QStringLiteral("copy.csv"));
        W.ExportStatistics(Copy);
        // One line feed for the header and one for each of the 25 frames; an export of the short
        // file's own records would give 13.
        QCOMPARE(ReadAll(Copy).count('\n'), 26);
    }
    QCOMPARE(Signature(StatsFile), Before);
}

// A FIFO opened by a statistics file's name, with no video beside it, is not waited on.
void BadInputWindowTest::FifoOpenedAsStatistics()
{
    QTemporaryDir Dir;
    const QString Fifo = Dir.filePath(QStringLiteral("loose.csv"));
    // No writer ever opens this FIFO, so a blocking open in the window would never return.
    QVERIFY(::mkfifo(QFile::encodeName(Fifo).constData(), 0644) == 0);
    const QString Before = Signature(Fifo);
    {
        MainWindow W;
        W.show();
        W.FileName = Fifo;
        W.OpenFile();
        QTRY_COMPARE_WITH_TIMEOUT(Message(W), Problem, Bound);
        // The closing message alone does not prove that the record has its statistics object, so
        // that is waited for before the pointer is used.
        QTRY_VERIFY_WITH_TIMEOUT(W.Files.at(0)->Stats, Bound);
        QCOMPARE(W.Files.at(0)->Stats->ParsedCount, 0u);
    }
    QCOMPARE(Signature(Fifo), Before);
}

// Supplies main with the Qt application that the widgets need. The .moc file has to be included
// after the class, because a Q_OBJECT class defined in a .cpp file has no header from which its
// meta-object code could be built.
QTEST_MAIN(BadInputWindowTest)
#include "BadInputWindowTest.moc"
