// Whole files as bytes, for tests that make, damage and compare fixtures.
#pragma once

#include <string>

// The bytes of the file at Path; empty when it cannot be read.
std::string ReadFileBytes(const std::string& Path);

// Replaces the file at Path by Bytes.
void WriteFileBytes(const std::string& Path, const std::string& Bytes);
