/*
 * Builds the words for a measurement that came out short: ShortDetail joins the reason, which
 * FewerFramesText can supply, with the text of the gaps, and stays empty without either.
 */
#include "ShortDetail.h"

#include "FrameGaps.h"

std::string ShortDetail(long long Frames, const std::string& Why,
                        const std::vector<SuspectRun>& Gaps)
{
    std::string Reasons = Why;
    if (!Gaps.empty())
        Reasons += (Reasons.empty() ? "" : "; ") + GapsText(Gaps);
    if (Reasons.empty())
        return {};
    return "cut short or damaged: " + std::to_string(Frames) + " frames measured, " + Reasons;
}

std::string FewerFramesText(long long Frames, long long Counted)
{
    return std::to_string(Frames) + " of the " + std::to_string(Counted) +
           " frames the container holds";
}
