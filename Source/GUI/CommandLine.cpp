#include "CommandLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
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

// Qt's own options, as Qt 5 takes them out of argv (QGuiApplication's, those of the X11
// platform, QApplication's): those that take the next argument as their value, and the others.
constexpr const char* QtOptionsWithValue =
    " platform platformpluginpath platformtheme plugin qwindowgeometry geometry qwindowtitle"
    " title qwindowicon icon session display name visual cmap style stylesheet ";
constexpr const char* QtFlags =
    " reverse testability widgetcount nograb dograb sync qmljsdebugger ";

// How many arguments from Argv[Index] on are a Qt option, with one dash or two, and its value
// (the next argument, or after "="): 0 when it is none.
int QtOptionLength(int Argc, const char* const* Argv, int Index)
{
    const char* Argument = Argv[Index];
    if (Argument[0] != '-')
        return 0;
    const std::string Given = Argument + (Argument[1] == '-' ? 2 : 1);
    const size_t Equals = Given.find('=');
    const std::string Word = Given.substr(0, Equals);
    if (Word.empty() || Word.find(' ') != std::string::npos)
        return 0;
    const std::string Name = ' ' + Word + ' ';  // as it stands in the lists
    if (std::strstr(QtFlags, Name.c_str()))
        return 1;
    if (!std::strstr(QtOptionsWithValue, Name.c_str()))
        return 0;
    return Equals != std::string::npos || Index + 1 >= Argc ? 1 : 2;
}

}  // namespace

std::vector<const char*> WithoutQtOptions(int Argc, const char* const* Argv)
{
    std::vector<const char*> Left(Argv, Argv + std::min(Argc, 1));
    int Index = 1;
    for (; Index < Argc && !Is(Argv[Index], "--"); ++Index) {
        const int Length = QtOptionLength(Argc, Argv, Index);
        if (Length == 0)
            Left.push_back(Argv[Index]);
        else
            Index += Length - 1;
    }
    Left.insert(Left.end(), Argv + Index, Argv + Argc);  // from "--" on, names
    return Left;
}

QString CommandLineError(const std::vector<const char*>& Arguments)
{
    QString Error;
    FileToOpen(int(Arguments.size()), Arguments.data(), Error);
    if (Error.isEmpty())
        ProfileToUse(int(Arguments.size()), Arguments.data(), Error);
    return Error;
}

EarlyAnswer EarlyOption(int Argc, const char* const* Argv)
{
    for (int Index = 1; Index < Argc; ++Index) {
        // Whatever follows "--" is a file name, so "ferrite -- --help" yields None here and
        // FileToOpen then takes "--help" as the file.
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
