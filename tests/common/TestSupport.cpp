/*
 * Implements the shared test helpers, most of them scoped guards: the constructor changes
 * process-wide state (an environment variable, the file size limit and SIGXFSZ handling, the
 * message box hook, the Qt message handler), and the destructor puts back what it saw. Guards of
 * the same kind that overlap must therefore end in reverse order.
 */
#include "TestSupport.h"

#include <QDir>
#include <QMutex>
#include <gtest/gtest.h>

namespace kvtest
{

QString fixture(const QString& name)
{
    return QStringLiteral(KV_FIXTURES_DIR "/") + name;
}

QString makeEmptyFile(const QString& dir, const QString& relative)
{
    const QString path = dir + "/" + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        ADD_FAILURE() << "cannot write " << qPrintable(path);
    return path;
}

bool copyProgramFolder(const QString& dir)
{
    const QDir bin(QStringLiteral(KV_BIN_DIR));
    const QFileInfoList files = bin.entryInfoList({"kelmarvoxen*", "*.so", "ombrelle", "feradyne"},
                                                  QDir::Files | QDir::Executable);
    // ok starts false when the folder cannot be made or nothing matched, and each copy is run
    // before the && so that one failed copy does not skip the rest.
    bool ok = QDir().mkpath(dir) && !files.isEmpty();
    for (const QFileInfo& file : files)
        ok = QFile::copy(file.filePath(), dir + "/" + file.fileName()) && ok;
    return ok;
}

// Both the old value and whether it was set are kept, because an empty value and an unset variable
// differ.
EnvOverride::EnvOverride(const char* name, const QByteArray& value)
    : m_name(name), m_old(qgetenv(name)), m_hadOld(qEnvironmentVariableIsSet(name))
{
    // A null QByteArray unsets the variable, while an empty but non-null one sets it to the empty
    // string.
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

EnvOverride::~EnvOverride()
{
    if (m_hadOld)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}

// m_env can take m_dir.path() here because m_dir is declared before m_env and so is built first.
TempConfigHome::TempConfigHome() : m_env("XDG_CONFIG_HOME", m_dir.path().toUtf8()) {}

QString TempConfigHome::appDir() const
{
    const QString dir = m_dir.path() + "/Kelmarvoxen/";
    QDir().mkpath(dir);
    return dir;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    if (getrlimit(RLIMIT_FSIZE, &m_saved) != 0)
        return;
    // Left at its default, SIGXFSZ ends the process on a write past the limit; while it is
    // ignored, the write fails instead.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = m_saved;
    // Only the soft limit is lowered, and the hard limit is kept, so the destructor can raise it
    // back.
    small.rlim_cur = bytes;
    m_ok = setrlimit(RLIMIT_FSIZE, &small) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (m_ok)
        setrlimit(RLIMIT_FSIZE, &m_saved);
    // m_oldHandler stays SIG_ERR when getrlimit or signal failed, and then no handler is put back.
    if (m_oldHandler != SIG_ERR)
        std::signal(SIGXFSZ, m_oldHandler);
}

MessageRecorder::MessageRecorder()
{
    SetMessageBoxHook(
        [this](const QString& title, MsgIcon icon, const QString& text, MsgButtons buttons) {
            messages.append({title, icon, text, buttons});
            // With answers {No}, the first box gets No; later boxes get Yes for YesNo and Ok
            // otherwise.
            if (!answers.isEmpty())
                return answers.takeFirst();
            return buttons == MsgButtons::YesNo ? MsgAnswer::Yes : MsgAnswer::Ok;
        });
}

MessageRecorder::~MessageRecorder()
{
    SetMessageBoxHook({});
}

namespace
{
// Lines come from every thread that logs (the sound server's watch thread, the decode
// workers).
QMutex loggedLinesMutex;

QStringList& loggedLines()
{
    static QStringList lines;
    return lines;
}
} // namespace

LogRecorder::LogRecorder()
{
    {
        QMutexLocker lock(&loggedLinesMutex);
        loggedLines().clear();
    }
    // A lambda with no captures converts to the plain function pointer that QtMessageHandler
    // needs. The old handler is never called, so nothing is printed while the recorder lives.
    m_old = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        QMutexLocker lock(&loggedLinesMutex);
        loggedLines().append(text);
    });
}

LogRecorder::~LogRecorder()
{
    qInstallMessageHandler(m_old);
}

QStringList LogRecorder::lines(const QString& text) const
{
    QMutexLocker lock(&loggedLinesMutex);
    // filter matches substrings case-sensitively.
    return loggedLines().filter(text);
}

} // namespace kvtest
