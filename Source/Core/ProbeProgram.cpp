#include "ProbeProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString ProbePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/ffprobe");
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
