#pragma once
// The as-played log: what the console played, refused and met, one line each, in
// Chinese, for an operator or installer who needs to know why a bell stayed silent.
// Lines carry the clock seam's time and are appended to kelmarvoxen.log in the state
// folder ($XDG_STATE_HOME/Kelmarvoxen/, normally ~/.local/state/Kelmarvoxen/), rotated
// as TLogFile does. Why a file or card failed, in the words of the library that failed,
// goes to the program's own log beside it (ProgramLog.h).
//
// A note on threads: every function may be called from any thread but the sound
// server's callback; a line is written whole before the call returns.
#include "LogFile.h"

#include <QString>
#include <QtGlobal>

namespace PlayLog
{
// The folder (also the program log's) and the current file.
QString Folder();
QString FileName();
// Points the log at another folder (tests); an empty text returns to the state folder.
void SetFolder(const QString& folder);
// The size at which the file is rotated; 1 MiB unless changed.
void SetMaxBytes(qint64 bytes);
constexpr int KeptFiles = TLogFile::KeptFiles;

// One line: the time, then the text. A line that cannot be written is reported once on
// the standard error stream and otherwise dropped: logging never stops the console.
void Write(const QString& text);

// The lines the console writes. player is 0-based.
void EventStarted(int player, const QString& eventName, const QString& start,
                  const QString& end);
void EventEnded(int player, const QString& eventName);
// allCall: the file was started by the all-call broadcast.
void FileStarted(int player, const QString& path, bool allCall = false);
void FileRefused(int player, const QString& path);
// A file of the player's that is not on disk.
void FileMissing(int player, const QString& path);
// An event whose start came and that sounded nothing: why.
void EventSilent(int player, const QString& eventName, const QString& start, const QString& end,
                 const QString& why);
// An event whose start time the clock's change forward skipped starts at the change.
void EventMoved(int player, const QString& eventName, const QString& start, const QString& at);
// An event that did not start because another took its place: why.
void EventNotStarted(int player, const QString& eventName, const QString& start, const QString& end,
                     const QString& why);
void CardLost(int player, const QString& card);
void CardRegained(int player, const QString& card);
// atStart: switched on as the program started (the player's start mode 自动启动).
void TimedMode(int player, bool on, bool atStart = false);
// The operator ended the program (退出, answered with Yes).
void ProgramExit();
// The system ended the program (log-out, shutdown) with the signal.
void ProgramEnded(int signal);
// The shutdown program asked the system to power the machine off.
void PoweringOff();
} // namespace PlayLog
