// The curves of the plot groups of the sound (PlotGroups.h, GroupSound): which of the audio
// layout's columns each draws, in curve order.
#pragma once

#include "AudioMeasures.h"
#include "PlotGroups.h"

#include <vector>

// The columns (ColumnNames order) the curves of a group of kind Sound draw for Layout: each
// channel's PEAK then RMS, each pair's phase, or each stream's loudness; none for Sound_None.
inline std::vector<int> SoundCurveColumns(const AudioLayout& Layout, GroupSound Sound)
{
    std::vector<int> Columns;
    switch (Sound) {
    case Sound_Levels:
        for (int C = 1; C <= Layout.ChannelCount(); ++C)
            for (AudioChannelMeasure M : {Audio_PEAK, Audio_RMS})
                Columns.push_back(AudioChannelColumn(C, M));
        break;
    case Sound_Phase:
        for (int P = 0; P < int(Layout.Pairs().size()); ++P)
            Columns.push_back(AudioPhaseColumn(Layout, P));
        break;
    case Sound_Loudness:
        for (int S = 0; S < int(Layout.Streams.size()); ++S)
            Columns.push_back(AudioLoudColumn(Layout, S));
        break;
    case Sound_None:
        break;
    }
    return Columns;
}
