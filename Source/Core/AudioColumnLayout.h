// The audio layout behind the sound's columns of a measures file: the streams and their
// channel counts that give exactly these column names (AudioLayout::ColumnNames), read back
// from the names alone when nothing else describes the streams.
#pragma once

#include "AudioMeasures.h"

#include <string>
#include <vector>

// The first layout, in the order of its streams' channel counts from the largest first
// stream down, whose ColumnNames are Names; false, Layout empty, when none is (names that
// no file of ours writes). The streams' rates, codecs and layouts are not known (0, "").
bool AudioLayoutFromColumns(const std::vector<std::string>& Names, AudioLayout& Layout);
