#pragma once
// Helpers shared by the tests: fixture paths, a private configuration folder, and a
// recorder that stands in for the operator at message boxes.
#include "MsgBox.h"

#include <QList>
#include <QMessageLogger>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

namespace kvtest
{

QString fixture(const QString& name);

// An empty file at dir/relative, its folders made; gives its path.
QString makeEmptyFile(const QString& dir, const QString& relative);

// Copies the built program folder's programs and shared libraries (not its data) into
// dir, so that a test runs the console from a program folder of its own.
bool copyProgramFolder(const QString& dir);

// Sets (or, with a null value, unsets) an environment variable for the lifetime of
// the object.
class EnvOverride
{
public:
    EnvOverride(const char* name, const QByteArray& value);
    ~EnvOverride();
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    const char* m_name;
    QByteArray m_old;
    bool m_hadOld;
};

// A private XDG configuration folder for the lifetime of the object.
class TempConfigHome
{
public:
    TempConfigHome();
    QString path() const { return m_dir.path(); }
    // The console's own folder inside it (…/Kelmarvoxen/), created.
    QString appDir() const;

private:
    QTemporaryDir m_dir;
    EnvOverride m_env;
};

// While it lives, no file of the process may grow beyond bytes, as on a full disk: a
// write past the limit fails (SIGXFSZ is ignored meanwhile). ok() tells whether the
// limit is in force.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = SIG_ERR;
    bool m_ok = false;
};

struct RecordedMessage {
    QString title;
    MsgIcon icon;
    QString text;
    MsgButtons buttons;
};

// Records every message box; answers Yes (or the queued answers, in order).
class MessageRecorder
{
public:
    MessageRecorder();
    ~MessageRecorder();
    QList<RecordedMessage> messages;
    QList<MsgAnswer> answers; // taken from the front; Yes/Ok when empty
};

// Records the lines logged while it lives (every category, every level), in place of
// the test program's own output of them.
class LogRecorder
{
public:
    LogRecorder();
    ~LogRecorder();
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;
    // The lines that hold text.
    QStringList lines(const QString& text) const;

private:
    QtMessageHandler m_old;
};

} // namespace kvtest
