// Snapshots: one frame written as PNG (8 or 16 bits, as the frame carries), TIFF (16 bits kept) or
// the raw PGM/PPM that `zyncam grab` writes, chosen by the file name's suffix.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

#include "frame.h"

namespace snapshot {

// The suffixes a snapshot can have, the first the default.
const QStringList& suffixes();
// "SERIAL_MODE_yyyyMMdd-HHmmss-zzz.SUFFIX", the mode made safe for a file name.
QString fileName(std::uint32_t serial, const QString& mode, const QDateTime& when, const QString& suffix);
// Writes the frame to path; false with the reason when the suffix is unknown or the write fails.
bool save(const Frame& frame, const QString& path, QString* error);

}  // namespace snapshot
