/*
 * Builds a decoy and a file that refers to it, then detects whether anything opened the decoy. The
 * table gives each list's name, format and decoy, and the format decides how the list is made. An
 * OpenWatch has to be constructed after the decoy exists and before the reader under test runs,
 * because inotify reports only what happens while the watch stands.
 */
#include "ListFiles.h"

#include "ProcessRunner.h"

#include <fstream>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// The three texts name decoy.mp4 literally, so they must agree with the Decoy column of ListFiles.
const char* const ConcatList = "ffconcat version 1.0\nfile decoy.mp4\n";
const char* const HlsPlaylist =
    "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\ndecoy.mp4\n"
    "#EXT-X-ENDLIST\n";
const char* const DashManifest =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" "
    "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\" type=\"static\" "
    "mediaPresentationDuration=\"PT1S\" minBufferTime=\"PT1S\">\n"
    "<Period><AdaptationSet mimeType=\"video/mp4\"><Representation id=\"1\" bandwidth=\"1000\">"
    "<BaseURL>decoy.mp4</BaseURL></Representation></AdaptationSet></Period>\n</MPD>\n";

// The MP4 format is forced and does not hang on the name. At 25 frames a second, "25" gives the
// one second that the playlist and the manifest state.
bool Clip(const std::string& Folder, const std::string& Name, const std::string& Frames)
{
    return MakeWithFfmpeg(Folder, {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v",
                                   Frames, "-c:v", "mpeg4", "-f", "mp4", Name});
}

}  // namespace

const std::vector<ListFile>& ListFiles()
{
    static const std::vector<ListFile> All = {
        {"list.mkv", "concat", "decoy.mp4"},
        {"concat list.mov", "concat", "decoy.mp4"},
        {"playlist.m3u8", "hls", "decoy.mp4"},
        {"playlist.mp4", "hls", "decoy.mp4"},
        {"playlist.mov", "hls", "decoy.mp4"},
        {"manifest.mkv", "dash", "decoy.mp4"},
        // A single picture whose name is a sequence pattern: the sequence's first file is
        // the decoy.
        {"frame%03d.png", "image2", "frame001.png"},
    };
    return All;
}

bool MakeListFile(const std::string& Folder, const ListFile& List)
{
    const std::string Format = List.Format;
    // The decoy is made first. For the list, "-update 1" makes ffmpeg take frame%03d.png as a
    // literal file name; without it the pattern would be expanded and no file of that name made.
    if (Format == "image2")
        return MakeWithFfmpeg(Folder, {"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1",
                                       List.Decoy}) &&
               MakeWithFfmpeg(Folder, {"-f", "lavfi", "-i", "testsrc=size=64x48", "-frames:v", "1",
                                       "-f", "image2", "-update", "1", List.Name});
    if (!Clip(Folder, List.Decoy, "25"))
        return false;
    // Whatever is neither concat nor hls gets the DASH text, so a new format in the table needs
    // its own branch here.
    const char* Text = Format == "concat" ? ConcatList
                       : Format == "hls"  ? HlsPlaylist
                                          : DashManifest;
    std::ofstream Out(Folder + "/" + List.Name, std::ios::binary);
    Out << Text;
    // Flushing first brings a failed write into the result, as buffered text may not have reached
    // the file yet.
    return bool(Out.flush());
}

OpenWatch::OpenWatch(const std::string& Path) : Descriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (Descriptor >= 0)
        Watch = inotify_add_watch(Descriptor, Path.c_str(), IN_OPEN);
}

OpenWatch::~OpenWatch()
{
    if (Descriptor >= 0)
        ::close(Descriptor);
}

// Empties the queue and keeps the answer in Seen, so later calls stay true although the events are
// gone. The descriptor is non-blocking: with nothing queued, read fails at once and ends the loop.
bool OpenWatch::Opened()
{
    // Events of opens that have already returned are queued: reading them needs no wait.
    alignas(inotify_event) char Buffer[4096];
    ssize_t Read;
    while (Descriptor >= 0 && (Read = ::read(Descriptor, Buffer, sizeof Buffer)) > 0) {
        for (char* P = Buffer; P < Buffer + Read;) {
            const auto* Event = reinterpret_cast<const inotify_event*>(P);
            if (Event->mask & IN_OPEN)
                Seen = true;
            // Events vary in size: Event->len bytes of name may follow the fixed part.
            P += sizeof(inotify_event) + Event->len;
        }
    }
    return Seen;
}
