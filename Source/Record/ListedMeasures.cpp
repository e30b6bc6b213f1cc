/*
 * Joins a measures file to its companion: the rows come from the first, the audio streams and
 * summaries from the second. Rows are handed on as they are parsed, while the sound is gathered in
 * a local series and given to the caller only once the whole text has agreed with the companion.
 */
#include "ListedMeasures.h"

#include "StatsCompanion.h"

#include <vector>

bool ReadListedMeasures(const std::string& StatsPath,
                        const std::function<void(const MeasuresRowValues&)>& OnRow,
                        AudioSeries* Audio)
{
    if (Audio)
        *Audio = AudioSeries();
    std::string Text;
    // The digest is taken of the very text that is parsed below, so the rows come from the bytes
    // that were checked.
    if (!ReadMeasuresFile(MeasuresPath(StatsPath), Text) ||
        !CompanionListsFile(StatsPath, MeasuresFileSuffix, DigestMeasuresText(Text)))
        return false;
    return ReadListedMeasuresText(StatsPath, Text, OnRow, Audio);
}

bool ReadListedMeasuresText(const std::string& StatsPath, std::string_view Text,
                            const std::function<void(const MeasuresRowValues&)>& OnRow,
                            AudioSeries* Audio)
{
    if (Audio)
        *Audio = AudioSeries();
    AudioSeries Sound;
    const bool Listed = Audio && ReadCompanionAudio(StatsPath, Sound);
    bool SoundGood = Listed;
    std::vector<std::string> Columns;
    std::string Error;
    const bool Read = ReadMeasuresText(
        Text,
        [&](const MeasuresRowValues& Row) {
            OnRow(Row);
            // The row number must equal the frames gathered so far. With rows 0, 1, 3, the third
            // finds two frames, and the sound is dropped for good, while OnRow still gets every
            // row.
            SoundGood = SoundGood && Row.N == (long long)Sound.Frames() &&
                        Row.Audio.size() == Sound.Columns();
            if (SoundGood)
                Sound.AddFrame(Row.Audio);
        },
        Error, Listed ? &Columns : nullptr);
    // Compared in order as well as by name, because At finds a value by its column's position.
    if (Read && SoundGood && Columns == Sound.Layout.ColumnNames())
        *Audio = std::move(Sound);
    return Read;
}

bool ReadAudioSeries(const std::string& StatsPath, long long Frames, AudioSeries& Audio)
{
    if (ReadListedMeasures(
            StatsPath, [](const MeasuresRowValues&) {}, &Audio) &&
        (long long)Audio.Frames() == Frames && !Audio.Empty())
        return true;
    Audio = AudioSeries();
    return false;
}
