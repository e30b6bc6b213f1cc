// Starting our probe, which sits in the application's own folder.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Creates a process for the probe (no parent) and starts it in the folder of FileName with
// Arguments; the caller connects its signals first through Connect, so no signal is missed.
template <typename ConnectFunction>
QProcess* StartProbe(const QString& FileName, const QStringList& Arguments, ConnectFunction Connect);

QString ProbePath();

// The folder of FileName (absolute) and its last path component.
QString FolderOf(const QString& FileName);
QString BareNameOf(const QString& FileName);

#include <QCoreApplication>
#include <QFileInfo>

template <typename ConnectFunction>
QProcess* StartProbe(const QString& FileName, const QStringList& Arguments, ConnectFunction Connect)
{
    auto* Process = new QProcess;
    Connect(Process);
    Process->setWorkingDirectory(FolderOf(FileName));
    Process->start(ProbePath(), Arguments, QIODevice::ReadWrite);
    return Process;
}
