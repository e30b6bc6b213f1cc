#include "ProbeProgram.h"

#include <QDir>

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
