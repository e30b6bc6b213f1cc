/*
 * Reads and writes whole files through binary streams, so that line ends and zero bytes pass
 * through unchanged.
 */
#include "FileBytes.h"

#include <fstream>
#include <iterator>

std::string ReadFileBytes(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& Path, const std::string& Bytes)
{
    std::ofstream(Path, std::ios::binary) << Bytes;
}
