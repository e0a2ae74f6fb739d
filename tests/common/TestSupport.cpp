#include "TestSupport.h"

#include <QDir>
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
    bool ok = QDir().mkpath(dir) && !files.isEmpty();
    for (const QFileInfo& file : files)
        ok = QFile::copy(file.filePath(), dir + "/" + file.fileName()) && ok;
    return ok;
}

TempConfigHome::TempConfigHome()
    : m_old(qgetenv("XDG_CONFIG_HOME")), m_hadOld(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
{
    qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
}

TempConfigHome::~TempConfigHome()
{
    if (m_hadOld)
        qputenv("XDG_CONFIG_HOME", m_old);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

QString TempConfigHome::appDir() const
{
    const QString dir = m_dir.path() + "/Kelmarvoxen/";
    QDir().mkpath(dir);
    return dir;
}

MessageRecorder::MessageRecorder()
{
    SetMessageBoxHook(
        [this](const QString& title, MsgIcon icon, const QString& text, MsgButtons buttons) {
            messages.append({title, icon, text, buttons});
            if (!answers.isEmpty())
                return answers.takeFirst();
            return buttons == MsgButtons::YesNo ? MsgAnswer::Yes : MsgAnswer::Ok;
        });
}

MessageRecorder::~MessageRecorder()
{
    SetMessageBoxHook({});
}

} // namespace kvtest
