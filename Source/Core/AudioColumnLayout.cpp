#include "AudioColumnLayout.h"

#include <algorithm>

namespace {

// The channel counts of the streams, found depth first: the streams of Channels channels in
// all, Streams of them, whose pairs are those of Names. Same rates, so that two mono streams
// pair as a file's do. Steps bounds the search on names no layout gives.
bool Split(AudioLayout& Trial, int Channels, int Streams, const std::vector<std::string>& Names,
           long& Steps)
{
    if (--Steps < 0)
        return false;
    if (Streams == 0)
        return Channels == 0 && Trial.ColumnNames() == Names;
    for (int C = Channels - (Streams - 1); C >= 1; --C) {
        AudioStreamInfo Stream;
        Stream.SampleRate = 1;
        Stream.Channels = C;
        Trial.Streams.push_back(Stream);
        if (Split(Trial, Channels - C, Streams - 1, Names, Steps))
            return true;
        Trial.Streams.pop_back();
    }
    return false;
}

}  // namespace

bool AudioLayoutFromColumns(const std::vector<std::string>& Names, AudioLayout& Layout)
{
    Layout = AudioLayout();
    const int Channels = int(std::count_if(Names.begin(), Names.end(), [](const std::string& N) {
        return N.size() > 5 && N.compare(N.size() - 4, 4, "PEAK") == 0;
    }));
    const int Streams = int(std::count_if(Names.begin(), Names.end(), [](const std::string& N) {
        return N.compare(0, 5, "ALOUD") == 0;
    }));
    if (Channels == 0 || Streams == 0 || Streams > Channels)
        return false;
    AudioLayout Trial;
    long Steps = 100000;
    if (!Split(Trial, Channels, Streams, Names, Steps))
        return false;
    for (AudioStreamInfo& S : Trial.Streams)
        S.SampleRate = 0;
    Layout = std::move(Trial);
    return true;
}
