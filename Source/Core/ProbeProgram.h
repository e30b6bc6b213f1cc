// Running our probe for a producer of an open file. GUI thread only.
#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

// Our probe: FERRITE_PRIVATE_PROBE relative to the application's folder when installed
// (bin/../lib/ferrite/ffprobe), else the ffprobe beside the application (the build folder).
QString ProbePath();

// The folder of FileName (absolute) and its last path component.
QString FolderOf(const QString& FileName);
QString BareNameOf(const QString& FileName);

// Creates a process for the probe (no parent), connects it to Receiver's ProcessMessage,
// ProcessError, ProcessFinished and ProcessFailed slots, and starts it in the folder of
// FileName with Arguments. The caller owns the process.
template <typename Producer>
QProcess* StartProbe(const QString& FileName, const QStringList& Arguments, Producer* Receiver)
{
    auto* Process = new QProcess;
    QObject::connect(Process, &QProcess::readyReadStandardOutput, Receiver,
                     &Producer::ProcessMessage);
    QObject::connect(Process, &QProcess::readyReadStandardError, Receiver, &Producer::ProcessError);
    QObject::connect(Process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                     Receiver, &Producer::ProcessFinished);
    QObject::connect(Process, &QProcess::errorOccurred, Receiver, &Producer::ProcessFailed);
    Process->setWorkingDirectory(FolderOf(FileName));
    Process->start(ProbePath(), Arguments, QIODevice::ReadWrite);
    return Process;
}

// Kills a running probe, waits for it and deletes it; Process becomes null. Receiver is
// disconnected first, so a killed probe does not report back into it.
void StopProbe(QProcess*& Process, QObject* Receiver);
