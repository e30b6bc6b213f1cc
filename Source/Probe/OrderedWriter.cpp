#include "OrderedWriter.h"

#include "FrameDescribe.h"
#include "FrameMeasurer.h"
#include "MeasuresFile.h"
#include "MemoryAllowance.h"
#include "SeamOwnership.h"

void MeasureFrame(MeasuredFrame& Frame, FrameMeasurer& Measurer, bool Extra)
{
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
    }
    SetFrameTimes(D, Stream, Start, Output.Written() + (Holding ? 1 : 0));
    Text.clear();
    AppendFrameRecord(D, Frame.Stats, Text);
    if (!WithExtra) {
        Output.Write(Text);
        return;
    }
    WriteHeld(&Frame.Extra.Fields);
    HeldText.swap(Text);
    Held = Frame.Extra;
    Holding = true;
}

void OrderedWriter::Finish()
{
    WriteHeld(nullptr);
    Output.Flush();
}

void OrderedWriter::Refuse(const std::string& Reason)
{
    if (IsSeamMismatchText(Reason))
        Holding = false;
    else
        WriteHeld(nullptr);
    Output.Refuse(Reason);
}

void OrderedWriter::WriteHeld(const FieldSums* Next)
{
    if (!Holding)
        return;
    Holding = false;
    JudgeFields(Held, Next && Next->Compared ? Next : nullptr);
    HeldText += ExtraLine(Held);
    HeldText += '\n';
    Output.Write(HeldText);
}
