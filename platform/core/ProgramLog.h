#pragma once
// The program's own log, where developers and installers read what went wrong inside:
// the warnings and errors of every logging category (kv.console, kv.sound, …) in their
// English category and text, one line each with the clock seam's time, in program.log
// beside the as-played log (PlayLog::Folder()), rotated as TLogFile does. The as-played
// log keeps to what was heard, in Chinese.
//
// A note on threads: as for the as-played log.
#include <QString>
#include <QtGlobal>

namespace ProgramLog
{
QString FileName();
// The size at which the file is rotated; 1 MiB unless changed.
void SetMaxBytes(qint64 bytes);

// Sends the program's warnings and errors (qWarning, qCWarning, …) to this log as well
// as to the handler before it (the standard error stream).
void InstallMessageHandler();
} // namespace ProgramLog
