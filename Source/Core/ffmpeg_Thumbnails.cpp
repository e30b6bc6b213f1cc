#include "ffmpeg_Thumbnails.h"

#include "FileRecord.h"
#include "LocalFiles.h"
#include "ffmpeg_FrameEngine.h"

#include <QDir>

#include <memory>
#include <new>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

ffmpeg_Thumbnails_Thread::ffmpeg_Thumbnails_Thread()
{
    setObjectName(QStringLiteral("Thumbnails"));  // the system's name of the thread
}

namespace {

// Lowers the calling thread, and the decoding threads it starts from now on (which inherit its
// niceness), towards the background: while the probe measures on every core, the thumbnails
// take about a tenth of what they would (a niceness of 10 weighs a tenth of the default)
// instead of an equal share of every core, and so slow the measuring far less; alone they run
// at full speed. Linux keeps a niceness per thread.
void YieldToMeasuring()
{
    constexpr int BackgroundNice = 10;
    ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), BackgroundNice);
}

}  // namespace

void ffmpeg_Thumbnails_Thread::run()
{
    // Every way out of run() ends with the release of Ended.
    struct EndMark {
        std::atomic<bool>& Flag;
        ~EndMark() { Flag.store(true, std::memory_order_release); }
    } End{Ended};
    if (Owner->FrameCount == 0 || StopRequested.load(std::memory_order_acquire))
        return;
    YieldToMeasuring();
    auto Worker = std::make_unique<ffmpeg_FrameEngine>();
    Engine = Worker.get();
    Engine->OutputKind = ffmpeg_FrameEngine::Output_Jpeg;
    Engine->FileName = LocalFileBytes(FileName);
    Engine->OutputWidth = ffmpeg_Thumbnails::Size;
    Engine->OutputHeight = ffmpeg_Thumbnails::Size;
    Engine->DecoderThreads = 0;  // frame threading keeps the pictures in order
    Engine->Open();

    // Only this thread writes the table and the count; readers see an entry complete once its
    // pointer, then the count, have been stored. Entry i is the i-th picture the decoder gives,
    // the probe's record i: a damaged packet that gives no picture has no record and no entry
    // either. A picture that could not be made into a JPEG keeps the placeholder (a null
    // entry) and the worker goes on.
    uint32_t Made = 0;
    while (Made < Owner->FrameCount) {
        Engine->NextPicture();
        if (!Engine->PictureDecoded)
            break;
        if (Engine->JpegData) {
            auto* Jpeg =
                new QByteArray(reinterpret_cast<const char*>(Engine->JpegData), Engine->JpegSize);
            Owner->JpegTable[Made].store(Jpeg, std::memory_order_release);
        }
        Owner->CreatedCount.store(++Made, std::memory_order_release);
        if (Made % 10 == 0) {
            // Orders the count before the flag, for an owner that reads the count after
            // setting the flag.
            std::atomic_thread_fence(std::memory_order_seq_cst);
            if (StopRequested.load(std::memory_order_acquire))
                break;
            QThread::yieldCurrentThread();
        }
    }
    Engine->Release();
    Engine = nullptr;
}

ffmpeg_Thumbnails::ffmpeg_Thumbnails() = default;

ffmpeg_Thumbnails::~ffmpeg_Thumbnails()
{
    StopWorker();
    FreeTable();
}

void ffmpeg_Thumbnails::StopWorker()
{
    if (!Thread)
        return;
    Thread->StopRequested.store(true);
    Thread->wait();
    // Pairs with the worker's last store, Ended: all it wrote is visible from here on (true
    // once wait() has returned, unless the thread could not be started at all).
    Thread->Ended.load(std::memory_order_acquire);
    delete Thread;
    Thread = nullptr;
}

void ffmpeg_Thumbnails::FreeTable()
{
    if (JpegTable) {
        for (uint32_t Frame = 0; Frame < FrameCount; ++Frame)
            delete JpegTable[Frame].load(std::memory_order_acquire);
        delete[] JpegTable;
        JpegTable = nullptr;
    }
    FrameCount = 0;
    CreatedCount.store(0, std::memory_order_release);
}

void ffmpeg_Thumbnails::Start(uint32_t FrameCount_, FileRecord* Record)
{
    StopWorker();  // a running worker still writes the table
    FreeTable();
    FileName = Record ? Record->FileName : QString();
    if (FrameCount_ > 0) {
        JpegTable = new (std::nothrow) std::atomic<QByteArray*>[FrameCount_];
        if (JpegTable) {
            FrameCount = FrameCount_;
            for (uint32_t Frame = 0; Frame < FrameCount; ++Frame)
                JpegTable[Frame].store(nullptr, std::memory_order_relaxed);
        }
    }
    Thread = new ffmpeg_Thumbnails_Thread;
    Thread->Owner = this;
    Thread->FileName = FileName;
    // Idle priority (SCHED_IDLE on Linux, inherited by the decoder's own threads): the
    // thumbnails take the cores that measuring and drawing leave free, so the window measures
    // a file about as fast as the probe alone and stays responsive.
    Thread->start(QThread::IdlePriority);
}

QPixmap& ffmpeg_Thumbnails::GetThumbnail(uint32_t Frame, int Slot)
{
    Q_ASSERT(Slot >= 0 && Slot < SlotCount);
    QPixmap& Pixmap = Pixmaps[qBound(0, Slot, SlotCount - 1)];
    if (JpegTable && Frame < FrameCount) {
        const QByteArray* Jpeg = JpegTable[Frame].load(std::memory_order_acquire);
        if (Jpeg && Pixmap.loadFromData(*Jpeg))
            return Pixmap;
    }
    if (Placeholder.isNull())
        Placeholder = QPixmap(QStringLiteral(":/icon/logo.jpg"))
                          .scaled(Size, Size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    Pixmap = Placeholder;
    return Pixmap;
}
