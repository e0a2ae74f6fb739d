#pragma once
// The as-played log: what the console played, refused and met, one line each, for an
// operator or installer who needs to know why a bell stayed silent. Lines carry the
// clock seam's time and are appended to kelmarvoxen.log in the state folder
// ($XDG_STATE_HOME/Kelmarvoxen/, normally ~/.local/state/Kelmarvoxen/). When the file
// passes its size limit it becomes kelmarvoxen.log.1 (older ones move to .2 and .3, the
// oldest is dropped), so the log never holds more than four files of the limit.
//
// A note on threads: every function may be called from any thread but the sound
// server's callback; a line is written whole before the call returns.
#include <QString>
#include <QtGlobal>

namespace PlayLog
{
// The folder and the current file.
QString Folder();
QString FileName();
// Points the log at another folder (tests); an empty text returns to the state folder.
void SetFolder(const QString& folder);
// The size at which the file is rotated; 1 MiB unless changed.
void SetMaxBytes(qint64 bytes);
constexpr int KeptFiles = 3;

// One line: the time, then the text. A line that cannot be written is reported once on
// the standard error stream and otherwise dropped: logging never stops the console.
void Write(const QString& text);

// The lines the console writes. player is 0-based.
void EventStarted(int player, const QString& eventName, const QString& start,
                  const QString& end);
void EventEnded(int player, const QString& eventName);
void FileStarted(int player, const QString& path);
void FileRefused(int player, const QString& path, const QString& reason);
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
void CardLost(int player, const QString& card, const QString& reason);
void CardRegained(int player, const QString& card);
void TimedMode(int player, bool on);
// The shutdown program asked the system to power the machine off.
void PoweringOff();

// Sends the program's warnings and errors (qWarning, qCWarning, …) to this log as
// well as to the standard error stream.
void InstallMessageHandler();
} // namespace PlayLog
