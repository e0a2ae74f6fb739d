#pragma once
// Helpers shared by the tests: fixture paths, a private configuration folder, and a
// recorder that stands in for the operator at message boxes.
#include "MsgBox.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>

namespace kvtest
{

QString fixture(const QString& name);

// An empty file at dir/relative, its folders made; gives its path.
QString makeEmptyFile(const QString& dir, const QString& relative);

// Copies the built program folder's programs and shared libraries (not its data) into
// dir, so that a test runs the console from a program folder of its own.
bool copyProgramFolder(const QString& dir);

// A private XDG configuration folder for the lifetime of the object.
class TempConfigHome
{
public:
    TempConfigHome();
    ~TempConfigHome();
    QString path() const { return m_dir.path(); }
    // The console's own folder inside it (…/Kelmarvoxen/), created.
    QString appDir() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
    bool m_hadOld;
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

} // namespace kvtest
