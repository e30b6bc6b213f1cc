/*
 * Maps each stream's address to its file name in one process-wide table, with a mutex held around
 * every access; an entry lasts as long as the object that made it.
 */
#include "StreamFiles.h"

#include <map>
#include <mutex>

namespace {

std::mutex Lock;
std::map<const void*, std::string> Files;

}  // namespace

StreamFiles::StreamFiles(const void* S, const std::string& File) : Stream(S)
{
    std::lock_guard<std::mutex> Guard(Lock);
    Files[Stream] = File;
}

StreamFiles::~StreamFiles()
{
    std::lock_guard<std::mutex> Guard(Lock);
    Files.erase(Stream);
}

std::string StreamFiles::Find(const void* Stream)
{
    std::lock_guard<std::mutex> Guard(Lock);
    const auto It = Files.find(Stream);
    return It == Files.end() ? std::string() : It->second;
}

std::string StreamFiles::Any()
{
    std::lock_guard<std::mutex> Guard(Lock);
    if (Files.size() == 1)
        return Files.begin()->second;
    std::string Names;
    // Names come in order of stream address, not of opening, so B may precede A.
    for (const auto& Entry : Files)
        Names += (Names.empty() ? "" : ", ") + Entry.second;
    return Names.empty() ? Names : "(one of the files being measured: " + Names + ")";
}
