// A file read by the container libraries through an AVIOContext of our own, so that large
// reads (the packets of uncompressed video, about 0.7 MB an SD frame and over 5 MB an HD one)
// are copied by several threads at once: one thread copying a file from the page cache is
// bound near 8 GB/s, a few times less than the machine's memory gives, and for raw video that
// is slower than everything done with the pictures afterwards.
//
// A read smaller than twice MinPiece is one pread; a larger one is cut into pieces of at least
// MinPiece, read side by side by the helper threads and the caller, and returns once all are
// in. Its result is the one a single pread would give: the bytes up to the first piece that
// came short (the end of the file), or the error when nothing was read.
//
// Threads: the AVIOContext's callbacks run on the thread that reads the container; the
// helpers only ever run pieces of the read in progress. Raw video asks for a read every 0.1
// ms or so: a helper waits for the next one spinning for a while before it sleeps, and the
// reading thread waits for the pieces spinning, since a wake-up through the kernel costs
// about as much as copying a piece.
#pragma once

#include "FFmpegPtr.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FileReader {
public:
    static constexpr size_t MinPiece = size_t(128) << 10;
    static constexpr int MaxHelpers = 15;

    // Helpers: threads that copy pieces of large reads besides the reading thread.
    explicit FileReader(int Helpers);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Opens the file at Path for reading; false with errno's text in Error on failure.
    bool Open(const std::string& Path, std::string& Error);

    // The context to give the container (AVFMT_FLAG_CUSTOM_IO); owned by this reader.
    AVIOContext* Context() const { return Io; }

    // Reads Size bytes at Offset into Buffer as described above: bytes read, 0 at the end of
    // the file, or a negative AVERROR.
    int ReadAt(uint8_t* Buffer, size_t Size, int64_t Offset);

private:
    static int Read(void* Opaque, uint8_t* Buffer, int Size);
    static int64_t Seek(void* Opaque, int64_t Offset, int Whence);
    void Help();

    // The piece of a read one thread copies: its result is the bytes read, or -errno.
    struct Piece {
        uint8_t* Buffer = nullptr;
        size_t Size = 0;
        int64_t Offset = 0;
        long long Result = 0;
    };
    // Reads a piece whole unless the file ends or fails.
    void ReadPiece(Piece& P) const;

    int Fd = -1;
    int64_t Position = 0;
    AVIOContext* Io = nullptr;

    // The read in progress, set up by the reading thread while every piece of the last one is
    // taken, and published with a new Ticket (release): generation, count of pieces and the
    // next piece, in one word, so that a piece is only ever taken from the read it belongs
    // to. A thread that takes a piece reads it and then counts Remaining down.
    std::vector<Piece> Pieces;        // room for every thread's piece; [0] is the caller's
    std::atomic<uint64_t> Ticket{0};  // generation << 16 | count << 8 | next
    std::atomic<size_t> Remaining{0};
    // The next piece of the published read into I; false when every piece is taken.
    bool TakePiece(size_t& I);
    std::atomic<bool> Quit{false};

    // Helpers that found no read for a while sleep on Work.
    std::mutex Lock;
    std::condition_variable Work;
    std::atomic<int> Sleeping{0};
    std::vector<std::thread> Helpers;
};
