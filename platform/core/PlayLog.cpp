#include "PlayLog.h"

#include "Clock.h"
#include "Numerals.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QtGlobal>
#include <cstdio>

namespace
{

struct TLogState {
    QMutex lock;
    QString folder; // empty: the state folder
    qint64 maxBytes = 1024 * 1024;
    QFile file;
    bool reportedFailure = false;
    QtMessageHandler previousHandler = nullptr;
};

TLogState& state()
{
    static TLogState s;
    return s;
}

QString stateFolder()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + "/.local/state";
    return base + "/Kelmarvoxen";
}

QString folderLocked(const TLogState& s)
{
    return s.folder.isEmpty() ? stateFolder() : s.folder;
}

QString fileNameLocked(const TLogState& s)
{
    return folderLocked(s) + "/kelmarvoxen.log";
}

// Moves .2 to .3, .1 to .2 and the current file to .1; the old .3 is dropped.
void rotateLocked(TLogState& s)
{
    s.file.close();
    const QString name = fileNameLocked(s);
    QFile::remove(name + "." + QString::number(PlayLog::KeptFiles));
    for (int i = PlayLog::KeptFiles - 1; i >= 1; --i)
        QFile::rename(name + "." + QString::number(i), name + "." + QString::number(i + 1));
    QFile::rename(name, name + ".1");
}

void reportFailureLocked(TLogState& s, const QString& why)
{
    if (s.reportedFailure)
        return;
    s.reportedFailure = true;
    std::fprintf(stderr, "kelmarvoxen: cannot write the log %s: %s\n",
                 qPrintable(fileNameLocked(s)), qPrintable(why));
}

void writeLocked(TLogState& s, const QByteArray& line)
{
    const QString name = fileNameLocked(s);
    if (s.file.isOpen() && s.file.fileName() != name)
        s.file.close();
    if (s.file.isOpen() && s.file.size() + line.size() > s.maxBytes && s.file.size() > 0)
        rotateLocked(s);
    if (!s.file.isOpen()) {
        QDir().mkpath(folderLocked(s));
        s.file.setFileName(name);
        if (!s.file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            reportFailureLocked(s, s.file.errorString());
            return;
        }
        if (s.file.size() > 0 && s.file.size() + line.size() > s.maxBytes) {
            rotateLocked(s);
            s.file.setFileName(name);
            if (!s.file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
                reportFailureLocked(s, s.file.errorString());
                return;
            }
        }
    }
    if (s.file.write(line) != line.size())
        reportFailureLocked(s, s.file.errorString());
    else
        s.reportedFailure = false;
}

QString playerText(int player)
{
    return PlayerName(player);
}

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (QtMessageHandler previous = state().previousHandler)
        previous(type, context, message);
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    const char* level = type == QtWarningMsg ? "警告" : "错误";
    const QString category = context.category ? QString::fromLatin1(context.category) : "default";
    PlayLog::Write(QStringLiteral("%1 %2: %3").arg(level, category, message));
}

} // namespace

namespace PlayLog
{

QString Folder()
{
    TLogState& s = state();
    QMutexLocker lock(&s.lock);
    return folderLocked(s);
}

QString FileName()
{
    TLogState& s = state();
    QMutexLocker lock(&s.lock);
    return fileNameLocked(s);
}

void SetFolder(const QString& folder)
{
    TLogState& s = state();
    QMutexLocker lock(&s.lock);
    s.file.close();
    s.folder = folder;
    s.reportedFailure = false;
}

void SetMaxBytes(qint64 bytes)
{
    TLogState& s = state();
    QMutexLocker lock(&s.lock);
    s.maxBytes = qMax<qint64>(256, bytes);
}

void Write(const QString& text)
{
    // One line each, whatever the text holds.
    QString flat = text;
    flat.replace(u'\n', u' ').replace(u'\r', u' ');
    const QByteArray line =
        (Clock::now().toString("yyyy-MM-dd HH:mm:ss.zzz") + "  " + flat + "\n").toUtf8();
    TLogState& s = state();
    QMutexLocker lock(&s.lock);
    writeLocked(s, line);
}

void EventStarted(int player, const QString& eventName, const QString& start, const QString& end)
{
    Write(QStringLiteral("事件开始 %1 「%2」 %3-%4").arg(playerText(player), eventName, start, end));
}

void EventEnded(int player, const QString& eventName)
{
    Write(QStringLiteral("事件结束 %1 「%2」").arg(playerText(player), eventName));
}

void FileStarted(int player, const QString& path)
{
    Write(QStringLiteral("文件开始 %1 %2").arg(playerText(player), path));
}

void FileRefused(int player, const QString& path, const QString& reason)
{
    Write(QStringLiteral("文件拒绝 %1 %2: %3").arg(playerText(player), path, reason));
}

void FileMissing(int player, const QString& path)
{
    Write(QStringLiteral("文件缺失 %1 %2：文件不存在").arg(playerText(player), path));
}

void EventSilent(int player, const QString& eventName, const QString& start, const QString& end,
                 const QString& why)
{
    Write(QStringLiteral("事件无声 %1 「%2」 %3-%4：%5")
              .arg(playerText(player), eventName, start, end, why));
}

void EventMoved(int player, const QString& eventName, const QString& start, const QString& at)
{
    Write(QStringLiteral("事件顺延 %1 「%2」 原定%3开始，时钟拨快跳过了这一时刻，改在%4开始")
              .arg(playerText(player), eventName, start, at));
}

void EventNotStarted(int player, const QString& eventName, const QString& start, const QString& end,
                     const QString& why)
{
    Write(QStringLiteral("事件未播放 %1 「%2」 %3-%4：%5")
              .arg(playerText(player), eventName, start, end, why));
}

void CardLost(int player, const QString& card, const QString& reason)
{
    Write(QStringLiteral("声卡丢失 %1 %2: %3").arg(playerText(player), card, reason));
}

void CardRegained(int player, const QString& card)
{
    Write(QStringLiteral("声卡恢复 %1 %2").arg(playerText(player), card));
}

void TimedMode(int player, bool on)
{
    Write(QStringLiteral("%1 %2").arg(on ? QStringLiteral("定时开启") : QStringLiteral("定时停止"),
                                      playerText(player)));
}

void PoweringOff()
{
    Write(QStringLiteral("定时关机 本机正在关机"));
}

void InstallMessageHandler()
{
    TLogState& s = state();
    QtMessageHandler previous = qInstallMessageHandler(messageHandler);
    if (previous != messageHandler)
        s.previousHandler = previous;
}

} // namespace PlayLog
