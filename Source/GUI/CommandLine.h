// The window's command line: ferrite [--help | --version] [--profile PROFILE] [FILE...]. The first
// FILE is opened as the Open dialog opens a file; a statistics file stands for its video.
#pragma once

#include <QString>

#include <string>
#include <vector>

extern const char* const FerriteUsage;

// What is answered before the application exists, so without a display: --help (-h) and
// --version anywhere before "--". Qt's own options are still in Argv then.
enum class EarlyAnswer { None, Help, Version };
EarlyAnswer EarlyOption(int Argc, const char* const* Argv);

// Argv without Qt's own options and their values (-platform NAME, --style=NAME, -reverse, ...:
// those QGuiApplication and QApplication take out of it, with one dash or two), so that the
// command line can be judged before the application, which needs a display, exists.
std::vector<const char*> WithoutQtOptions(int Argc, const char* const* Argv);

// Why the command line is refused (an unknown option, a --profile without a name), judged on
// WithoutQtOptions' arguments; empty when it is not refused.
QString CommandLineError(const std::vector<const char*>& Arguments);

// The file to open, after QApplication has taken its own options out of Argv and after
// KeepFileNameBytes: the first argument that is not an option, absolute, decoded as
// QFile::decodeName so that QFile::encodeName gives its bytes back unchanged. Empty when no
// file is named. Error is set (and the result empty) for an unknown option.
QString FileToOpen(int Argc, const char* const* Argv, QString& Error);

// The profile named by --profile PROFILE (the last one, before "--"), its bytes; empty when
// none is named. Error is set for a --profile without a name.
std::string ProfileToUse(int Argc, const char* const* Argv, QString& Error);
