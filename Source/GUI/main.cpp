#include "CommandLine.h"
#include "FerriteVersion.h"
#include "LocalFiles.h"
#include "MainWindow.h"

#include <QApplication>
#include <QFile>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A command line refused: why, then the usage, on standard error; exit status 2.
int Refuse(const std::string& Why)
{
    std::fprintf(stderr, "ferrite: %s\n%s", Why.c_str(), FerriteUsage);
    return 2;
}

}  // namespace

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
    QString Error;
    // The command line is judged before QApplication, which aborts without a display.
    const std::vector<const char*> Arguments = WithoutQtOptions(argc, argv);
    const QString Refused = CommandLineError(Arguments);
    if (!Refused.isEmpty())
        return Refuse(QFile::encodeName(Refused).toStdString());
    const std::string Profile = ProfileToUse(int(Arguments.size()), Arguments.data(), Error);
    ChosenProfile Chosen;
    std::string Unusable;
    if (!Profile.empty() && !ChooseProfile(Profile, Chosen, Unusable))
        return Refuse(Unusable);

    QApplication Application(argc, argv);  // takes Qt's own options out of argv
    QApplication::setApplicationVersion(QStringLiteral(FERRITE_VERSION));
    // The desktop entry the window belongs to, for its icon in the shell.
    QGuiApplication::setDesktopFileName(QStringLiteral("ferrite"));
    KeepFileNameBytes();  // names of any bytes open, before the first one is read
    const QString File = FileToOpen(argc, argv, Error);
    if (!Error.isEmpty())
        return Refuse(QFile::encodeName(Error).toStdString());
    MainWindow Window;
    if (!Profile.empty())
        Window.UseProfile(Chosen);
    Window.show();
    if (!File.isEmpty())
        Window.OpenPath(File);
    return Application.exec();
}
