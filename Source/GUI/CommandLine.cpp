#include "CommandLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

const char* const FerriteUsage =
    "Usage: ferrite [--profile PROFILE] [FILE]\n"
    "Opens FILE (a video, or its statistics file VIDEO.ferrite.csv) in Ferrite's window, as\n"
    "File > Open does; without FILE the window starts empty.\n"
    "  --profile PROFILE  find the suspect runs by the thresholds of the profile file PROFILE\n"
    "                 (default: $XDG_CONFIG_HOME/ferrite/profile.json when it is there)\n"
    "  -h, --help     print this text and exit\n"
    "  --version      print the version and exit\n"
    "  --             end of options: what follows is a file name\n"
    "Qt's own options (-platform NAME, -style NAME, ...) are accepted as well.\n";

namespace {

bool Is(const char* Argument, const char* Option)
{
    return std::strcmp(Argument, Option) == 0;
}

}  // namespace

EarlyAnswer EarlyOption(int Argc, const char* const* Argv)
{
    for (int Index = 1; Index < Argc; ++Index) {
        if (Is(Argv[Index], "--"))
            break;
        if (Is(Argv[Index], "--help") || Is(Argv[Index], "-h"))
            return EarlyAnswer::Help;
        if (Is(Argv[Index], "--version"))
            return EarlyAnswer::Version;
    }
    return EarlyAnswer::None;
}

QString FileToOpen(int Argc, const char* const* Argv, QString& Error)
{
    Error.clear();
    bool Options = true;
    for (int Index = 1; Index < Argc; ++Index) {
        const char* Argument = Argv[Index];
        if (Options && Is(Argument, "--")) {
            Options = false;
            continue;
        }
        if (Options && Is(Argument, "--profile")) {
            ++Index;  // its value, checked by ProfileToUse
            continue;
        }
        // A lone "-" is no option, but names no file the window can open either.
        if (Options && Argument[0] == '-') {
            Error = QStringLiteral("unknown option '%1'").arg(QString::fromLocal8Bit(Argument));
            return QString();
        }
        // The bytes as given; made absolute against the working folder, decoded the same way.
        const QString Name = QFile::decodeName(QByteArray(Argument));
        return QDir::cleanPath(QDir::current().absoluteFilePath(Name));
    }
    return QString();
}

std::string ProfileToUse(int Argc, const char* const* Argv, QString& Error)
{
    Error.clear();
    std::string Profile;
    for (int Index = 1; Index < Argc && !Is(Argv[Index], "--"); ++Index) {
        if (!Is(Argv[Index], "--profile"))
            continue;
        if (Index + 1 >= Argc || !*Argv[Index + 1]) {
            Error = QStringLiteral("--profile needs a file");
            return std::string();
        }
        Profile = Argv[++Index];
    }
    return Profile;
}
