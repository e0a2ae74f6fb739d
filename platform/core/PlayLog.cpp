/*
 * Formats each as-played event as one Chinese line and appends it to kelmarvoxen.log through one
 * TLogFile held in a function-local static state. Every line passes through Write(), which works
 * out the folder on each call and hands the timestamped line to the file. SetFolder() closes the
 * file and replaces the folder under the same mutex that Folder() reads it under. With no folder
 * set, the folder is the XDG state folder plus a program subfolder.
 */
#include "PlayLog.h"

#include "LogFile.h"
#include "Numerals.h"

#include <QDir>
#include <QMutex>

namespace
{

struct TLogState {
    QMutex lock;
    // Read and written only under lock; empty means stateFolder() is used.
    QString folder; // empty: the state folder
    TLogFile file{QStringLiteral("kelmarvoxen.log")};
};

TLogState& state()
{
    // Built on first use, so no order of static initialisation across files matters.
    static TLogState s;
    return s;
}

QString stateFolder()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored, since the XDG base directory rules accept only
    // absolute paths.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + "/.local/state";
    return base + "/Kelmarvoxen";
}

QString playerText(int player)
{
    return PlayerName(player);
}

} // namespace

namespace PlayLog
{

QString Folder()
{
    TLogState& s = state();
    QMutexLocker lock(&s.lock);
    return s.folder.isEmpty() ? stateFolder() : s.folder;
}

QString FileName()
{
    return state().file.FileName(Folder());
}

void SetFolder(const QString& folder)
{
    TLogState& s = state();
    QMutexLocker lock(&s.lock);
    // The file is closed while the lock is held, before the folder changes.
    s.file.Close();
    s.folder = folder;
}

void SetMaxBytes(qint64 bytes)
{
    state().file.SetMaxBytes(bytes);
}

void Write(const QString& text)
{
    // The folder is worked out for each line, so a SetFolder() counts from the next line on.
    state().file.Write(Folder(), TLogFile::Line(text));
}

void EventStarted(int player, const QString& eventName, const QString& start, const QString& end)
{
    Write(QStringLiteral("事件开始 %1 「%2」 %3-%4").arg(playerText(player), eventName, start, end));
}

void EventEnded(int player, const QString& eventName)
{
    Write(QStringLiteral("事件结束 %1 「%2」").arg(playerText(player), eventName));
}

void FileStarted(int player, const QString& path, bool allCall)
{
    // Without allCall, %3 takes an empty text and the line ends at the path.
    Write(QStringLiteral("文件开始 %1 %2%3")
              .arg(playerText(player), path, allCall ? QStringLiteral("（全呼广播）") : QString()));
}

void FileRefused(int player, const QString& path)
{
    Write(QStringLiteral("文件拒绝 %1 %2：无法打开或解码，原因见程序日志")
              .arg(playerText(player), path));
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

void CardLost(int player, const QString& card)
{
    Write(QStringLiteral("声卡丢失 %1 %2：声卡已断开或声音服务器未响应，等待恢复")
              .arg(playerText(player), card));
}

void CardRegained(int player, const QString& card)
{
    Write(QStringLiteral("声卡恢复 %1 %2").arg(playerText(player), card));
}

void TimedMode(int player, bool on, bool atStart)
{
    // The mode's word comes first, then the player, then the start-up note or nothing.
    Write(QStringLiteral("%1 %2%3").arg(
        on ? QStringLiteral("定时开启") : QStringLiteral("定时停止"), playerText(player),
        atStart ? QStringLiteral("（程序启动，自动启动）") : QString()));
}

void ProgramExit()
{
    Write(QStringLiteral("程序退出 操作员退出程序"));
}

void ProgramEnded(int signal)
{
    Write(QStringLiteral("程序退出 系统要求结束程序（信号 %1）").arg(signal));
}

void PoweringOff()
{
    Write(QStringLiteral("定时关机 本机正在关机"));
}

} // namespace PlayLog
