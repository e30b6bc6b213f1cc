// Files that are lists of other files rather than videos (a concatenation list, playlists, an
// image-sequence name), each naming a decoy video beside it, and a watch on the decoy: a
// reader that follows the list opens the decoy, one that refuses the list never does.
#pragma once

#include <string>
#include <vector>

struct ListFile {
    const char* Name;    // the list's file name, which may pretend to be a video
    const char* Format;  // the container format the libraries find in it
    const char* Decoy;   // the file the list names
};

// Every list file with its decoy.
const std::vector<ListFile>& ListFiles();

// Makes the decoy (a 25-frame clip, with Debian's ffmpeg) and then the list in Folder.
bool MakeListFile(const std::string& Folder, const ListFile& List);

// Watches one file for being opened (inotify), by this process or any other, from its
// construction on.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& Path);
    ~OpenWatch();
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool Watching() const { return Descriptor >= 0 && Watch >= 0; }
    // True once the file has been opened since the watch began.
    bool Opened();

private:
    int Descriptor = -1;
    int Watch = -1;
    bool Seen = false;
};
