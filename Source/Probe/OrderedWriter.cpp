#include "OrderedWriter.h"

#include "FrameDescribe.h"
#include "FrameMeasurer.h"
#include "MemoryAllowance.h"

void MeasureFrame(MeasuredFrame& Frame, FrameMeasurer& Measurer)
{
    try {
        if (!Measurer.Measure(Frame.Current.get(), Frame.Previous.get(), Frame.Stats))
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
        Output.Refuse(Frame.Unmeasurable);
        return;
    }
    if (Output.Stopped())
        return;
    FrameDescription& D = Frame.Description;
    if (!StartKnown) {
        Start = TimeZero(Stream, D.BestEffort);
        StartKnown = true;
    }
    SetFrameTimes(D, Stream, Start, Output.Written());
    Text.clear();
    AppendFrameRecord(D, Frame.Stats, Text);
    Output.Write(Text);
}
