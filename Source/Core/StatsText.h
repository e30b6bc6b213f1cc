// The statistics text for the window's Qt code: the record format of FrameRecord.h, with the
// file's header line as bytes.
#pragma once

#include "FrameRecord.h"

#include <QByteArray>

// The header line of a statistics file, without its line end.
inline QByteArray StatsFileHeader()
{
    return QByteArray::fromStdString(StatsHeader());
}
