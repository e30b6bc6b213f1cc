#include "CommandLine.h"
#include "FerriteVersion.h"
#include "LocalFiles.h"
#include "MainWindow.h"

#include <QApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char* argv[])
{
    // --help and --version print and exit before Qt looks for a display.
    switch (EarlyOption(argc, argv)) {
    case EarlyAnswer::Help:
        std::fputs(FerriteUsage, stdout);
        return 0;
    case EarlyAnswer::Version:
        std::printf("ferrite %s\n", FERRITE_VERSION);
        return 0;
    case EarlyAnswer::None:
        break;
    }
    QApplication Application(argc, argv);  // takes Qt's own options out of argv
    QApplication::setApplicationVersion(QStringLiteral(FERRITE_VERSION));
    // The desktop entry the window belongs to, for its icon in the shell.
    QGuiApplication::setDesktopFileName(QStringLiteral("ferrite"));
    KeepFileNameBytes();  // names of any bytes open, before the first one is read
    QString Error;
    const QString File = FileToOpen(argc, argv, Error);
    if (!Error.isEmpty()) {
        std::fprintf(stderr, "ferrite: %s\nTry 'ferrite --help'.\n",
                     QFile::encodeName(Error).constData());
        return 2;
    }
    const std::string Profile = ProfileToUse(argc, argv, Error);
    ChosenProfile Chosen;
    std::string Refused;
    if (!Error.isEmpty() || (!Profile.empty() && !ChooseProfile(Profile, Chosen, Refused))) {
        std::fprintf(stderr, "ferrite: %s\nTry 'ferrite --help'.\n",
                     Error.isEmpty() ? Refused.c_str() : QFile::encodeName(Error).constData());
        return 2;
    }
    MainWindow Window;
    if (!Profile.empty())
        Window.UseProfile(Chosen);
    Window.show();
    if (!File.isEmpty())
        Window.OpenPath(File);
    return Application.exec();
}
