#pragma once
// Files written whole or not at all: the bytes go to a temporary file beside the target,
// which replaces the target only when every byte was written.
#include <QByteArray>
#include <QString>

// Replaces fileName with bytes. False when any step failed (the folder cannot take a
// new file, the disk is full, a size limit, the rename); the old file, if any, is then
// left as it was and the cause is logged.
bool WriteWholeFile(const QString& fileName, const QByteArray& bytes);
