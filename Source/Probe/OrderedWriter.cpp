/*
 * Turns measured frames into output records in frame order. MeasureFrame runs on the measuring
 * threads; Write then takes the frames one by one. Without extra measures or sound a record goes
 * straight out; otherwise it is held until the next frame, completed by WriteHeld and, with sound,
 * queued in Unsounded until the stage returns its line. Finish and Refuse empty these two waiting
 * places.
 */
#include "OrderedWriter.h"

#include "AudioStage.h"

#include "FrameDescribe.h"
#include "FrameMeasurer.h"
#include "MeasuresFile.h"
#include "MemoryAllowance.h"
#include "SeamOwnership.h"

#include <cmath>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The duration of a frame without one of its own: one frame at the stream's rate.
double FrameDuration(const FrameDescription& D, const AVStream* Stream)
{
    // The average rate is tried before the other one: 25/1 gives 0.04 s. A result of 0 makes the
    // last frame's sound interval empty.
    if (D.DurationTime > 0)
        return D.DurationTime;
    for (AVRational Rate : {Stream->avg_frame_rate, Stream->r_frame_rate})
        if (Rate.num > 0 && Rate.den > 0)
            return av_q2d(av_inv_q(Rate));
    return 0;
}

}  // namespace

void MeasureFrame(MeasuredFrame& Frame, FrameMeasurer& Measurer, bool Extra)
{
    // Running out of memory becomes a reason carried by the frame, so the run stops at that
    // frame's place in the order and the exception does not leave the measuring thread.
    try {
        if (!Measurer.Measure(Frame.Current.get(), Frame.Previous.get(), Frame.Stats,
                              Extra ? &Frame.Extra : nullptr))
            Frame.Unmeasurable = UnmeasurableFrame(Frame.Current.get());
    } catch (const std::bad_alloc&) {
        Frame.Unmeasurable = OutOfMemoryText;
    }
    Frame.Current.reset();
    Frame.Previous.reset();
}

void OrderedWriter::Write(MeasuredFrame& Frame)
{
    if (!Frame.Unmeasurable.empty()) {
        Refuse(Frame.Unmeasurable);
        return;
    }
    if (Output.Stopped())
        return;
    FrameDescription& D = Frame.Description;
    if (!StartKnown) {
        Start = TimeZero(Stream, D.BestEffort);
        StartKnown = true;
        if (Sound)
            Sound->SetTimeZero(double(Start) * av_q2d(Stream->time_base));
    }
    // The frame's place counts the records still waiting: 10 written, 3 in Unsounded and 1 held
    // give 14.
    SetFrameTimes(D, Stream, Start,
                  Output.Written() + (long long)Unsounded.size() + (Holding ? 1 : 0));
    Text.clear();
    AppendFrameRecord(D, Frame.Stats, Text);
    if (!WithExtra && !Sound) {
        Output.Write(Text);
        return;
    }
    const double Time = D.PtsTimeKnown ? D.PtsTime : NaN;
    // Has to come before the Held members are replaced below: it finishes the frame before, using
    // this one's sums and time.
    WriteHeld(&Frame.Extra.Fields, Time);
    HeldText.swap(Text);
    Held = Frame.Extra;
    HeldTime = Time;
    HeldDuration = FrameDuration(D, Stream);
    Holding = true;
}

void OrderedWriter::FollowSound(std::mutex& RunLock)
{
    if (Sound)
        Sound->OnProgress([this, &RunLock] {
            std::lock_guard<std::mutex> Guard(RunLock);
            WriteSounded();
            Output.Flush();
        });
}

void OrderedWriter::Finish(std::unique_lock<std::mutex>& Guard)
{
    WriteHeld(nullptr, NaN);
    if (Sound && !SoundFinished) {
        SoundFinished = true;
        const bool Stop = Output.Stopped();
        // The callback set in FollowSound takes this same lock, so waiting for the stage with it
        // held could block both.
        Guard.unlock();
        if (Stop)
            Sound->Cancel();
        else
            Sound->Finish();
        Guard.lock();
        WriteSounded();
        // The summary is written only when no record is left waiting and at least one was written.
        if (Unsounded.empty() && Output.Written() > 0)
            for (const std::string& Line : Sound->SummaryLines())
                Output.WriteText(Line + '\n');
    }
    Output.Flush();
}

void OrderedWriter::Refuse(const std::string& Reason)
{
    if (IsSeamMismatchText(Reason)) {
        Holding = false;
        Unsounded.clear();  // the run that goes on from here writes them
    } else {
        // The held frame joins the queue first, then records whose sound is ready get their real
        // lines, and the rest get NaN in each column. Output.Refuse comes last, since nothing is
        // written after it.
        WriteHeld(nullptr, NaN);
        WriteSounded();
        const std::string NotMeasured =
            Sound ? AudioLine(std::vector<double>(size_t(Sound->Layout().ColumnCount()), NaN))
                  : std::string();
        for (const std::string& Record : Unsounded)
            WriteWithSound(Record, NotMeasured);
        Unsounded.clear();
    }
    Output.Refuse(Reason);
}

void OrderedWriter::WriteHeld(const FieldSums* Next, double NextTime)
{
    if (!Holding)
        return;
    Holding = false;
    if (WithExtra) {
        JudgeFields(Held, Next && Next->Compared ? Next : nullptr);
        HeldText += ExtraLine(Held);
        HeldText += '\n';
    }
    if (!Sound) {
        Output.Write(HeldText);
        return;
    }
    // Frames at 2.00 and 2.04 ask for [2.00, 2.04). One request goes with one queued record, which
    // is how WriteSounded pairs lines with records.
    AskSound(HeldTime, std::isfinite(NextTime) ? NextTime : HeldTime + HeldDuration);
    Unsounded.push_back(std::move(HeldText));
    HeldText.clear();
    WriteSounded();
}

void OrderedWriter::AskSound(double Begin, double End)
{
    // A frame without a time, or one that is not after the frame before, holds no sound; so
    // does one whose interval goes back.
    if (!std::isfinite(Begin))
        Begin = AskedEnd;
    if (!std::isfinite(End) || End < Begin)
        End = Begin;
    Sound->Ask(Begin, End);
    AskedEnd = End;
}

void OrderedWriter::WriteSounded()
{
    std::string Line;
    // The queue is tested first: without sound it stays empty, and the null Sound is not touched.
    while (!Unsounded.empty() && Sound->TakeLine(Line)) {
        WriteWithSound(Unsounded.front(), Line);
        Unsounded.pop_front();
    }
}

void OrderedWriter::WriteWithSound(const std::string& Record, const std::string& Line)
{
    std::string Text;
    if (!HeaderWritten) {
        const AudioLayout& Layout = Sound->Layout();
        for (size_t K = 0; K < Layout.Streams.size(); ++K)
            Text += AudioStreamLine(int(K) + 1, Layout.Streams[K]) + '\n';
        HeaderWritten = true;
    }
    Text += Record;
    Text += Line;
    Text += '\n';
    Output.Write(Text);
}
