#include "FfmpegReference.h"

#include "ProcessRunner.h"

#include <fstream>
#include <sstream>

std::vector<std::map<std::string, std::string>>
FrameTagsOf(const std::string& Folder, const std::string& Graph, const std::string& Prefix)
{
    const ProcessResult R = RunProcess("/usr/bin/ffprobe",
                                       {"-v", "error", "-f", "lavfi", "-i", Graph, "-show_entries",
                                        "frame_tags", "-of", "default"},
                                       Folder);
    std::vector<std::map<std::string, std::string>> Frames;
    if (R.ExitCode != 0)
        return Frames;
    std::istringstream Lines(R.Out);
    const std::string Tag = "TAG:lavfi." + Prefix;
    for (std::string Line; std::getline(Lines, Line);) {
        if (Line == "[FRAME]") {
            Frames.emplace_back();
        } else if (!Frames.empty() && Line.compare(0, Tag.size(), Tag) == 0) {
            const size_t Equals = Line.find('=');
            Frames.back()[Line.substr(Tag.size(), Equals - Tag.size())] = Line.substr(Equals + 1);
        }
    }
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
    while (In.read(Frame.data(), std::streamsize(FrameBytes)))
        Frames.push_back(Frame);
    return Frames;
}
