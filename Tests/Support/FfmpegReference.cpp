/*
 * Runs ffprobe or ffmpeg as a child process and turns what it produces into one entry per frame.
 * Tags are parsed from ffprobe's text output, and the untimed form merely drops the times from the
 * timed one. Samples take the way through a raw file left in the folder, which is cut into equal
 * frames. A failed run gives an empty result.
 */
#include "FfmpegReference.h"

#include "ProcessRunner.h"

#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

std::vector<TimedTags> TimedFrameTagsOf(const std::string& Folder, const std::string& Graph,
                                        const std::string& Prefix)
{
    const ProcessResult R = RunProcess("/usr/bin/ffprobe",
                                       {"-v", "error", "-f", "lavfi", "-i", Graph, "-show_entries",
                                        "frame=pts_time:frame_tags", "-of", "default"},
                                       Folder);
    std::vector<TimedTags> Frames;
    if (R.ExitCode != 0)
        return Frames;
    std::istringstream Lines(R.Out);
    const std::string Tag = "TAG:lavfi." + Prefix, Time = "pts_time=";
    for (std::string Line; std::getline(Lines, Line);) {
        // Each [FRAME] line opens an entry that the lines after it fill, so lines before the first
        // one are ignored.
        if (Line == "[FRAME]") {
            Frames.emplace_back();
        } else if (!Frames.empty() && Line.compare(0, Time.size(), Time) == 0) {
            Frames.back().Time = std::strtod(Line.c_str() + Time.size(), nullptr);
            // strtod makes 0 of "N/A", which would pass for a real time, so NaN replaces it.
            if (Line == Time + "N/A")
                Frames.back().Time = std::numeric_limits<double>::quiet_NaN();
        } else if (!Frames.empty() && Line.compare(0, Tag.size(), Tag) == 0) {
            // With Prefix "signalstats.", the line "TAG:lavfi.signalstats.YMIN=16" has its name
            // from 22 up to the '=' at 26, which gives Tags["YMIN"] = "16".
            const size_t Equals = Line.find('=');
            Frames.back().Tags[Line.substr(Tag.size(), Equals - Tag.size())] =
                Line.substr(Equals + 1);
        }
    }
    return Frames;
}

std::vector<std::map<std::string, std::string>>
FrameTagsOf(const std::string& Folder, const std::string& Graph, const std::string& Prefix)
{
    std::vector<std::map<std::string, std::string>> Frames;
    for (TimedTags& Frame : TimedFrameTagsOf(Folder, Graph, Prefix))
        Frames.push_back(std::move(Frame.Tags));
    return Frames;
}

std::vector<std::string> RawFramesOf(const std::string& Folder, const std::string& Name,
                                     const std::string& PlanarFormat, size_t FrameBytes)
{
    std::vector<std::string> Frames;
    const std::string RawName = Name + "." + PlanarFormat + ".raw";
    if (!MakeWithFfmpeg(Folder, {"-i", Name, "-f", "rawvideo", "-pix_fmt", PlanarFormat,
                                 "-sws_flags", "neighbor", RawName}))
        return Frames;
    std::ifstream In(Folder + "/" + RawName, std::ios::binary);
    std::string Frame(FrameBytes, '\0');
    // A read that comes up short fails the stream, so an incomplete frame at the end is dropped.
    // FrameBytes must be above zero, or the loop would not end.
    while (In.read(Frame.data(), std::streamsize(FrameBytes)))
        Frames.push_back(Frame);
    return Frames;
}
