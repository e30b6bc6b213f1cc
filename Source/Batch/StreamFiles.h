// The file each video stream being decoded comes from, so that the libraries' messages from
// any thread that decodes it name the file: every decoder's opaque is the stream it decodes
// (OpenVideoDecoder, MediaInput.h), its frame threads' copies too.
//
// Threads: safe from any thread.
#pragma once

#include <string>

class StreamFiles {
public:
    // Names File as the file of Stream while this lives.
    StreamFiles(const void* Stream, const std::string& File);
    ~StreamFiles();
    StreamFiles(const StreamFiles&) = delete;
    StreamFiles& operator=(const StreamFiles&) = delete;

    // The file of Stream; empty when none is named.
    static std::string Find(const void* Stream);

    // The files of every stream named, for a message that names no object: the file when
    // there is one, "(one of the files being measured: A, B)" when there are more, empty
    // when none.
    static std::string Any();

private:
    const void* const Stream;
};
