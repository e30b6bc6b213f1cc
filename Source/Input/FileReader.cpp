#include "FileReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The container's own buffer, for the small reads of headers and indexes.
constexpr int BufferSize = 32768;

// Spins of a helper waiting for the next read before it sleeps (about 50 microseconds), and
// of the reading thread waiting for the helpers' pieces before it yields (about 100).
constexpr int SpinsBeforeSleep = 2000;
constexpr int SpinsBeforeYield = 4000;

// A spinning thread's pause between looks at shared state.
inline void Pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

FileReader::FileReader(int HelperCount) : Pieces(size_t(std::clamp(HelperCount, 0, MaxHelpers)) + 1)
{
    for (size_t I = 1; I < Pieces.size(); ++I)
        Helpers.emplace_back([this] { Help(); });
}

FileReader::~FileReader()
{
    {
        std::lock_guard<std::mutex> Guard(Lock);
        Quit = true;
    }
    Work.notify_all();
    for (std::thread& T : Helpers)
        T.join();
    if (Io) {
        av_freep(&Io->buffer);
        avio_context_free(&Io);
    }
    if (Fd >= 0)
        close(Fd);
}

bool FileReader::Open(const std::string& Path, std::string& Error)
{
    Fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0) {
        Error = std::strerror(errno);
        return false;
    }
    auto* Buffer = static_cast<unsigned char*>(av_malloc(BufferSize));
    if (Buffer)
        Io = avio_alloc_context(Buffer, BufferSize, 0, this, &FileReader::Read, nullptr,
                                &FileReader::Seek);
    if (!Io) {
        av_free(Buffer);
        Error = "out of memory";
        return false;
    }
    return true;
}

void FileReader::ReadPiece(Piece& P) const
{
    size_t Got = 0;
    while (Got < P.Size) {
        const ssize_t N = pread(Fd, P.Buffer + Got, P.Size - Got, P.Offset + int64_t(Got));
        if (N < 0 && errno == EINTR)
            continue;
        if (N < 0) {
            P.Result = Got > 0 ? (long long)Got : -(long long)errno;
            return;
        }
        if (N == 0)
            break;
        Got += size_t(N);
    }
    P.Result = (long long)Got;
}

int FileReader::ReadAt(uint8_t* Buffer, size_t Size, int64_t Offset)
{
    const size_t Most = std::min(Pieces.size(), Size / MinPiece);
    if (Most < 2) {
        Piece Whole{Buffer, Size, Offset};
        ReadPiece(Whole);
        return Whole.Result < 0 ? AVERROR(int(-Whole.Result)) : int(Whole.Result);
    }
    // At most Most equal pieces, each but the first starting on a 4 KiB boundary of the
    // buffer.
    const size_t Step = ((Size + Most - 1) / Most + 4095) & ~size_t(4095);
    size_t Made = 0;
    for (size_t At = 0; At < Size; At += Step)
        Pieces[Made++] = {Buffer + At, std::min(Step, Size - At), Offset + int64_t(At)};
    Remaining.store(Made - 1, std::memory_order_relaxed);
    const uint64_t Generation = (Ticket.load(std::memory_order_relaxed) >> 16) + 1;
    // Sequentially consistent with the helpers' count of sleepers: either this thread sees
    // a helper going to sleep, or that helper sees the new read before it sleeps.
    Ticket.store(Generation << 16 | uint64_t(Made) << 8 | 1, std::memory_order_seq_cst);
    if (Sleeping.load(std::memory_order_seq_cst) > 0) {
        std::lock_guard<std::mutex> Guard(Lock);
        Work.notify_all();
    }
    ReadPiece(Pieces[0]);
    // The pieces no helper has taken yet are read here too: a busy machine may not run the
    // helpers at once.
    for (size_t I; TakePiece(I);) {
        ReadPiece(Pieces[I]);
        Remaining.fetch_sub(1, std::memory_order_release);
    }
    // The helpers' pieces take as long as this thread's: a short spin, then yielding to a
    // helper that a busy machine has not run.
    for (int Spins = 0; Remaining.load(std::memory_order_acquire) != 0; ++Spins) {
        if (Spins < SpinsBeforeYield)
            Pause();
        else
            std::this_thread::yield();
    }

    long long Total = 0;
    int Error = 0;
    for (size_t I = 0; I < Made; ++I) {
        const Piece& P = Pieces[I];
        if (P.Result < 0) {
            Error = int(-P.Result);
            break;
        }
        Total += P.Result;
        if (size_t(P.Result) < P.Size)
            break;
    }
    return Total > 0 || Error == 0 ? int(Total) : AVERROR(Error);
}

void FileReader::Help()
{
    uint64_t Seen = 0;  // the generation of the read last looked at
    const auto Published = [this, &Seen] {
        return (Ticket.load(std::memory_order_seq_cst) >> 16) != Seen || Quit.load();
    };
    while (true) {
        for (int Spins = 0; Spins < SpinsBeforeSleep && !Published(); ++Spins)
            Pause();
        if (!Published()) {
            std::unique_lock<std::mutex> Guard(Lock);
            Sleeping.fetch_add(1, std::memory_order_seq_cst);
            Work.wait(Guard, Published);
            Sleeping.fetch_sub(1, std::memory_order_relaxed);
        }
        if (Quit.load())
            return;
        Seen = Ticket.load(std::memory_order_acquire) >> 16;
        for (size_t I; TakePiece(I);) {
            ReadPiece(Pieces[I]);
            Remaining.fetch_sub(1, std::memory_order_release);
        }
    }
}

bool FileReader::TakePiece(size_t& I)
{
    uint64_t T = Ticket.load(std::memory_order_acquire);
    while (true) {
        const uint64_t Next = T & 0xFF, Count = (T >> 8) & 0xFF;
        if (Next >= Count)
            return false;
        if (Ticket.compare_exchange_weak(T, T + 1, std::memory_order_acq_rel,
                                         std::memory_order_acquire)) {
            I = size_t(Next);
            return true;
        }
    }
}

int FileReader::Read(void* Opaque, uint8_t* Buffer, int Size)
{
    auto* Self = static_cast<FileReader*>(Opaque);
    if (Size <= 0)
        return 0;
    const int Got = Self->ReadAt(Buffer, size_t(Size), Self->Position);
    if (Got > 0)
        Self->Position += Got;
    return Got == 0 ? AVERROR_EOF : Got;
}

int64_t FileReader::Seek(void* Opaque, int64_t Offset, int Whence)
{
    auto* Self = static_cast<FileReader*>(Opaque);
    struct stat Status;
    if (Whence & AVSEEK_SIZE)
        return fstat(Self->Fd, &Status) == 0 ? int64_t(Status.st_size) : AVERROR(errno);
    int64_t Base = 0;
    switch (Whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        Base = Self->Position;
        break;
    case SEEK_END:
        if (fstat(Self->Fd, &Status) != 0)
            return AVERROR(errno);
        Base = Status.st_size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (Offset > INT64_MAX - Base || Base + Offset < 0)
        return AVERROR(EINVAL);
    Self->Position = Base + Offset;
    return Self->Position;
}
