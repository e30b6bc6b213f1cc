#include "ProbeProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString ProbePath()
{
    // Installed, the probe sits in a private folder relative to the application's; in the
    // build folder it sits beside the application. The second is never taken from a bin/
    // folder, where an ffprobe beside us is the system's and measures differently.
    const QString Folder = QCoreApplication::applicationDirPath();
    const QString Private = QDir::cleanPath(Folder + QStringLiteral("/" FERRITE_PRIVATE_PROBE));
    if (QFileInfo(Private).isFile())
        return Private;
    if (QFileInfo(Folder).fileName() == QLatin1String("bin"))
        return Private;  // missing: starting it fails and the window says so
    return Folder + QStringLiteral("/ffprobe");
}

QString FolderOf(const QString& FileName)
{
    return QFileInfo(FileName).absolutePath();
}

QString BareNameOf(const QString& FileName)
{
    return QFileInfo(FileName).fileName();
}

void StopProbe(QProcess*& Process, QObject* Receiver)
{
    if (!Process)
        return;
    Process->disconnect(Receiver);
    if (Process->state() != QProcess::NotRunning) {
        Process->kill();
        Process->waitForFinished(-1);
    }
    delete Process;
    Process = nullptr;
}
