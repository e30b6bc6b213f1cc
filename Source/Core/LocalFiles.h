// Local file names, and whole-file reads and writes for the window and its producers. GUI
// thread only.
//
// A name on disk is a string of bytes that need not be valid in the locale's encoding. Qt
// keeps names as QString and converts them with the locale codec; its UTF-8 codec turns
// bytes that are not UTF-8 into U+FFFD, so such a file can be neither listed, opened nor
// handed to the probe. KeepFileNameBytes makes every byte of a name survive the round trip.
#pragma once

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <string>
#include <string_view>

class QUrl;

// Installs, once, a locale codec that reads UTF-8 and stores each byte that is not part of
// a valid sequence as the lone surrogate U+DC80 + (byte - 0x80), which it writes back as
// that byte; QFile::encodeName(QFile::decodeName(Bytes)) == Bytes then holds for any
// bytes. Nothing is changed when the locale's encoding is not UTF-8 (a single-byte
// encoding already keeps every byte).
void KeepFileNameBytes();

// The bytes of a local file name for the FFmpeg libraries, with native separators.
std::string LocalFileBytes(const QString& FileName);

// The local file of a file URL, keeping the bytes of a percent-encoded path that is not
// UTF-8 (QUrl::toLocalFile turns them into U+FFFD); empty when Url is not a local file.
QString LocalFileOfUrl(const QUrl& Url);

// Reads the file Path whole into Text, without ever waiting on it. Returns an empty string
// when it was read, else why it was not: "not a regular file" (a FIFO, a folder, a
// device: such a file is never opened), "too large to read" (over 2 GiB, more than one
// block of memory holds) or "cannot be read"; Text is then empty.
QString ReadWholeFile(const QString& Path, QByteArray& Text);

// Writes Pieces, one after the other, as the whole new content of the file Path (through a
// symbolic link, to the file it names): into a hidden file of the same folder, synced to
// disk, then renamed over Path, with the permissions of the file it replaces. Returns an
// empty string when the file is in place, else the system's reason (strerror's text, "No
// space left on device"); Path is then as it was and no partial file is left. Every short
// write, and the results of fsync and close, are checked: a full disk or a file size limit
// is not always told by the first failing call.
QString WriteWholeFile(const QString& Path, std::initializer_list<std::string_view> Pieces);
