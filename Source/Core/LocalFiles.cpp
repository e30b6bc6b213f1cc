#include "LocalFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextCodec>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QSaveFile>
#endif

namespace {

// The escape of an undecodable byte: U+DC80 .. U+DCFF for 0x80 .. 0xFF.
constexpr char16_t EscapeBase = 0xDC00;

// A statistics file of more than this is not read (bytes). QByteArray holds less than 2 GiB.
constexpr qint64 MaxWholeFile = std::numeric_limits<int>::max() - (qint64(1) << 20);

// UTF-8 with the undecodable bytes escaped. State (for text converted in pieces): the bytes of
// an unfinished sequence in state_data[1], their count in state_data[0]; for the encoder, a
// high surrogate waiting for its low half in state_data[0].
class ByteExactUtf8Codec : public QTextCodec {
public:
    QByteArray name() const override { return QByteArrayLiteral("UTF-8 with escaped bytes"); }
    // Differs from 106, the number of UTF-8, so a lookup by that number does not land on this
    // codec.
    int mibEnum() const override { return 3106; }

protected:
    // Decodes strictly, one sequence at a time. A byte that starts no valid sequence is escaped
    // alone and decoding resumes at the next byte: C3 28 gives U+DCC3 and then "(".
    QString convertToUnicode(const char* In, int Length, ConverterState* State) const override
    {
        QByteArray Bytes;
        // The bytes held back by the previous piece go in front of this one, lowest byte first: E2
        // 82 was stored as 0x82E2 with count 2. The state is cleared here because the end of this
        // piece may fill it again with |=.
        if (State && State->state_data[0] > 0) {
            for (uint I = 0; I < uint(State->state_data[0]); ++I)
                Bytes += char((uint(State->state_data[1]) >> (8 * I)) & 0xFF);
            State->state_data[0] = 0;
            State->state_data[1] = 0;
            State->remainingChars = 0;
        }
        Bytes.append(In, Length);
        const auto* B = reinterpret_cast<const unsigned char*>(Bytes.constData());
        const int N = Bytes.size();
        QString Out;
        // No sequence gives more UTF-16 units than it has bytes, so N is enough.
        Out.reserve(N);
        int P = 0;
        while (P < N) {
            const unsigned char Lead = B[P];
            if (Lead < 0x80) {
                Out += QChar(Lead);
                ++P;
                continue;
            }
            int Follow = 0;
            // Min is the smallest code that needs this sequence length; a lower result is an
            // overlong form. Leads outside the three ranges (80 to C1, F5 to FF) leave Follow at 0
            // and so count as invalid.
            char32_t Code = 0, Min = 0;
            if (Lead >= 0xC2 && Lead <= 0xDF) {
                Follow = 1, Code = Lead & 0x1F, Min = 0x80;
            } else if (Lead >= 0xE0 && Lead <= 0xEF) {
                Follow = 2, Code = Lead & 0x0F, Min = 0x800;
            } else if (Lead >= 0xF0 && Lead <= 0xF4) {
                Follow = 3, Code = Lead & 0x07, Min = 0x10000;
            }
            int Have = 0;
            bool Valid = Follow > 0;
            for (; Valid && Have < Follow && P + 1 + Have < N; ++Have) {
                const unsigned char C = B[P + 1 + Have];
                if ((C & 0xC0) != 0x80)
                    Valid = false;
                else
                    Code = (Code << 6) | (C & 0x3F);
            }
            if (Valid && Have < Follow) {  // the text ends inside the sequence
                // With a state the tail waits for the next piece. Without one nothing can follow,
                // so a final E2 82 becomes U+DCE2 U+DC82.
                if (State) {
                    State->state_data[0] = N - P;
                    for (int I = 0; I < N - P; ++I)
                        State->state_data[1] |= int(uint(B[P + I]) << (8 * I));
                    State->remainingChars = N - P;
                    return Out;
                }
                Valid = false;
            }
            // Encoded surrogates must be refused for the round trip: ED B2 80 would otherwise
            // decode to U+DC80, which is written back as the single byte 80.
            if (Valid && (Code < Min || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)))
                Valid = false;
            if (!Valid) {
                Out += QChar(char16_t(EscapeBase + Lead));
                // Only the lead is consumed, since the byte after it may begin a valid sequence of
                // its own.
                ++P;
                continue;
            }
            if (Code >= 0x10000) {
                Out += QChar(QChar::highSurrogate(Code));
                Out += QChar(QChar::lowSurrogate(Code));
            } else {
                Out += QChar(char16_t(Code));
            }
            P += 1 + Follow;
        }
        return Out;
    }

    // The reverse of the decoder: surrogate pairs are joined into one code, escapes become their
    // byte again, and the rest is written as ordinary UTF-8.
    QByteArray convertFromUnicode(const QChar* In, int Length, ConverterState* State) const override
    {
        QByteArray Out;
        Out.reserve(Length * 3);
        char16_t High = 0;
        if (State && State->state_data[0]) {
            High = char16_t(State->state_data[0]);
            State->state_data[0] = 0;
            State->remainingChars = 0;
        }
        auto Put = [&Out](char32_t Code) {
            if (Code < 0x80) {
                Out += char(Code);
            } else if (Code < 0x800) {
                Out += char(0xC0 | (Code >> 6));
                Out += char(0x80 | (Code & 0x3F));
            } else if (Code < 0x10000) {
                Out += char(0xE0 | (Code >> 12));
                Out += char(0x80 | ((Code >> 6) & 0x3F));
                Out += char(0x80 | (Code & 0x3F));
            } else {
                Out += char(0xF0 | (Code >> 18));
                Out += char(0x80 | ((Code >> 12) & 0x3F));
                Out += char(0x80 | ((Code >> 6) & 0x3F));
                Out += char(0x80 | (Code & 0x3F));
            }
        };
        // Handles a surrogate without a partner. U+DCE9 gives back the byte E9; one outside the
        // escape range has no byte to return to and becomes "?", counted in the state if there is
        // one.
        auto Lone = [&](char16_t Unit) {
            if (Unit >= EscapeBase + 0x80 && Unit <= EscapeBase + 0xFF) {
                Out += char(Unit - EscapeBase);
            } else {
                Out += '?';
                if (State)
                    ++State->invalidChars;
            }
        };
        for (int I = 0; I < Length; ++I) {
            const char16_t Unit = In[I].unicode();
            if (High) {
                if (QChar::isLowSurrogate(Unit)) {
                    Put(QChar::surrogateToUcs4(High, Unit));
                    High = 0;
                    continue;
                }
                // The waiting high half has no partner, so it is written first to keep the order;
                // the current unit is then handled on its own below.
                Lone(High);
                High = 0;
            }
            if (QChar::isHighSurrogate(Unit))
                High = Unit;
            else if (QChar::isLowSurrogate(Unit))
                Lone(Unit);
            else
                Put(Unit);
        }
        // A high half at the end may find its partner in the next piece, but only a state can
        // carry it there.
        if (High) {
            if (State) {
                State->state_data[0] = High;
                State->remainingChars = 1;
            } else {
                Lone(High);
            }
        }
        return Out;
    }
};

}  // namespace

void KeepFileNameBytes()
{
    static bool Installed = false;
    if (Installed)
        return;
    // Set before the locale is looked at, so a locale other than UTF-8 is not examined again
    // either.
    Installed = true;
    QTextCodec* Locale = QTextCodec::codecForLocale();
    if (Locale && Locale->mibEnum() == 106)                     // UTF-8
        QTextCodec::setCodecForLocale(new ByteExactUtf8Codec);  // owned by Qt's codec list
}

std::string LocalFileBytes(const QString& FileName)
{
#ifdef Q_OS_WIN
    // FFmpeg's file protocol takes UTF-8 names there.
    return QDir::toNativeSeparators(FileName).toUtf8().toStdString();
#else
    // encodeName goes through the locale codec, which turns escaped units back into the bytes on
    // disk.
    return QFile::encodeName(QDir::toNativeSeparators(FileName)).toStdString();
#endif
}

QString LocalFileOfUrl(const QUrl& Url)
{
    if (!Url.isLocalFile())
        return QString();
    // For a path holding %FF, Decoded has U+FFFD, while the branch below recovers the byte FF and
    // decodes it to U+DCFF under the installed codec. A URL with a host keeps Decoded, because the
    // path alone would lose the host.
    const QString Decoded = Url.toLocalFile();
#ifdef Q_OS_UNIX
    // A URL made by Qt from a name keeps its escaped bytes and decodes as it was; one from
    // elsewhere has the bytes themselves percent-encoded, which Qt decodes to U+FFFD.
    if (Url.host().isEmpty() && Decoded.contains(QChar(QChar::ReplacementCharacter)))
        return QFile::decodeName(
            QByteArray::fromPercentEncoding(Url.path(QUrl::FullyEncoded).toLatin1()));
#endif
    return Decoded;
}

QString ReadWholeFile(const QString& Path, QByteArray& Text)
{
    Text.clear();
    const QString NotRegular = QStringLiteral("not a regular file");
    const QString TooLarge = QStringLiteral("too large to read");
    const QString Unreadable = QStringLiteral("cannot be read");
#ifdef Q_OS_UNIX
    // Only a regular file is opened; O_NONBLOCK keeps a FIFO put in its place between the
    // check and the open from blocking until a writer comes.
    const QByteArray Name = QFile::encodeName(Path);
    struct stat Info;
    if (::stat(Name.constData(), &Info) != 0)
        return Unreadable;
    if (!S_ISREG(Info.st_mode))
        return NotRegular;
    const int File = ::open(Name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (File < 0)
        return Unreadable;
    QString Reason;
    if (::fstat(File, &Info) != 0)
        Reason = Unreadable;
    else if (!S_ISREG(Info.st_mode))
        Reason = NotRegular;
    else if (qint64(Info.st_size) > MaxWholeFile)
        Reason = TooLarge;
    if (Reason.isEmpty()) {
        try {
            Text.resize(int(Info.st_size));
        } catch (const std::bad_alloc&) {
            Reason = TooLarge;
        }
    }
    qint64 Done = 0;
    while (Reason.isEmpty() && Done < Text.size()) {
        const ssize_t Got = ::read(File, Text.data() + Done, size_t(Text.size() - Done));
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got < 0)
            Reason = Unreadable;
        else if (Got == 0)  // the file shrank while it was read
            Text.truncate(int(Done));
        Done += Got > 0 ? Got : 0;
        if (Got == 0)
            break;
    }
    ::close(File);
#else
    const QFileInfo Info(Path);
    QString Reason;
    if (!Info.isFile())
        return NotRegular;
    if (Info.size() > MaxWholeFile)
        return TooLarge;
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly))
        return Unreadable;
    Text = File.readAll();
    if (File.error() != QFileDevice::NoError)
        Reason = Unreadable;
#endif
    if (!Reason.isEmpty())
        Text.clear();
    return Reason;
}

#ifdef Q_OS_UNIX
namespace {

QString SystemReason(int Error)
{
    return QString::fromLocal8Bit(std::strerror(Error));
}

// Creates a new hidden file beside Final for writing, ".NAME.RANDOM.part", its name into
// Temporary; -1 (errno set) when none can be made. The name keeps at most 200 bytes of
// Final's own, so that it stays within the 255 a folder entry holds.
int CreateBeside(const QByteArray& Final, QByteArray& Temporary)
{
    const int Slash = Final.lastIndexOf('/');
    const QByteArray Folder = Final.left(Slash + 1);
    const QByteArray Name = Final.mid(Slash + 1).left(200);
    for (int Try = 0; Try < 100; ++Try) {
        Temporary = Folder + '.' + Name + '.' +
                    QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".part";
        const int File =
            ::open(Temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (File >= 0 || errno != EEXIST)
            return File;
    }
    return -1;
}

// Writes the Size bytes at Data whole; false (errno set) when the file takes no more.
bool WriteAll(int File, const char* Data, size_t Size)
{
    while (Size > 0) {
        const ssize_t Done = ::write(File, Data, Size);
        if (Done < 0 && errno == EINTR)
            continue;
        if (Done <= 0) {
            if (Done == 0)
                errno = EIO;
            return false;
        }
        Data += Done;
        Size -= size_t(Done);
    }
    return true;
}

}  // namespace

QString WriteWholeFile(const QString& Path, std::initializer_list<std::string_view> Pieces)
{
    const QString Linked = QFileInfo(Path).canonicalFilePath();
    const QByteArray Final = QFile::encodeName(Linked.isEmpty() ? Path : Linked);
    // A file the user made read-only stays as it is, as it would for a write in place.
    if (::access(Final.constData(), W_OK) != 0 && errno != ENOENT)
        return SystemReason(errno);
    QByteArray Temporary;
    const int File = CreateBeside(Final, Temporary);
    if (File < 0)
        return SystemReason(errno);
    struct stat Old;
    if (::stat(Final.constData(), &Old) == 0 && S_ISREG(Old.st_mode))
        (void)::fchmod(File, Old.st_mode & 07777);
    bool Written = true;
    for (std::string_view Piece : Pieces)
        Written = Written && WriteAll(File, Piece.data(), Piece.size());
    Written = Written && ::fsync(File) == 0;
    int Error = errno;
    if (::close(File) != 0 && Written) {
        Written = false;
        Error = errno;
    }
    if (Written && ::rename(Temporary.constData(), Final.constData()) != 0) {
        Written = false;
        Error = errno;
    }
    if (Written)
        return {};
    ::unlink(Temporary.constData());
    return SystemReason(Error);
}
#else
QString WriteWholeFile(const QString& Path, std::initializer_list<std::string_view> Pieces)
{
    QSaveFile File(Path);
    if (!File.open(QIODevice::WriteOnly))
        return File.errorString();
    for (std::string_view Piece : Pieces) {
        if (File.write(Piece.data(), qint64(Piece.size())) != qint64(Piece.size())) {
            const QString Reason = File.errorString();
            File.cancelWriting();
            return Reason;
        }
    }
    return File.commit() ? QString() : File.errorString();
}
#endif
