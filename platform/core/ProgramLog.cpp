/*
 * Installs a Qt message handler that first passes every message to the handler it replaced. It
 * then appends warnings, errors and fatal messages to program.log as one line each: level,
 * category and text. The file sits in the as-played log's folder, so it follows
 * PlayLog::SetFolder().
 */
#include "ProgramLog.h"

#include "LogFile.h"
#include "PlayLog.h"

namespace
{

struct TProgramLogState {
    TLogFile file{QStringLiteral("program.log")};
    QtMessageHandler previousHandler = nullptr;
};

TProgramLogState& state()
{
    static TProgramLogState s;
    return s;
}

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The earlier handler runs first and gets even debug and info messages.
    if (QtMessageHandler previous = state().previousHandler)
        previous(type, context, message);
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    const char* level = type == QtWarningMsg    ? "warning"
                        : type == QtCriticalMsg ? "error"
                                                : "fatal";
    // A message logged without a category is filed as default.
    const QString category = context.category ? QString::fromLatin1(context.category) : "default";
    state().file.Write(PlayLog::Folder(),
                       TLogFile::Line(QStringLiteral("%1 %2: %3").arg(level, category, message)));
}

} // namespace

namespace ProgramLog
{

QString FileName()
{
    return state().file.FileName(PlayLog::Folder());
}

void SetMaxBytes(qint64 bytes)
{
    state().file.SetMaxBytes(bytes);
}

void InstallMessageHandler()
{
    QtMessageHandler previous = qInstallMessageHandler(messageHandler);
    // A second call would make the handler its own predecessor and recurse endlessly; the check
    // keeps the first one.
    if (previous != messageHandler)
        state().previousHandler = previous;
}

} // namespace ProgramLog
