/*
 * Reads a calendar file, turns it into day rules, and stores in one transaction those whose UID
 * the schedule lacks. It counts the other rules as known. The file is parsed before the
 * transaction begins, so a faulty file raises before anything is written.
 */
#include "HolidayImport.h"
#include "HolidaysLog.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace
{
// The file's bytes, at most one past the largest calendar read.
QByteArray readCalendarFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        throw EKvError(QStringLiteral("%1 不是一个文件").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EKvError(QStringLiteral("无法读取 %1: %2").arg(path, file.errorString()));
    // One byte more than the limit is read, so a larger file arrives longer than MaxCalendarBytes
    // instead of cut down to a size that looks valid.
    const QByteArray bytes = file.read(MaxCalendarBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw EKvError(QStringLiteral("无法读取 %1: %2").arg(path, file.errorString()));
    return bytes;
}
} // namespace

THolidayImport ImportHolidays(const TDatabase& schedule, const QString& icsPath)
{
    THolidayImport result;
    const QList<TDayRule> rules = ReadHolidayCalendar(readCalendarFile(icsPath), &result.skipped);
    TTransaction transaction(schedule);
    QSet<QString> stored;
    for (const TDayRule& rule : ReadDayRules(schedule))
        if (!rule.Uid.isEmpty())
            stored.insert(rule.Uid);
    for (const TDayRule& rule : rules) {
        if (stored.contains(rule.Uid)) {
            ++result.known;
            continue;
        }
        InsertDayRule(schedule, rule);
        // A second rule with the same UID in this import then counts as known instead of being
        // inserted twice.
        stored.insert(rule.Uid);
        ++result.added;
    }
    transaction.commit();
    qCInfo(kvHolidays).noquote() << "Imported the holiday calendar" << icsPath << "into"
                                 << schedule.path() << ":" << result.added << "rules added,"
                                 << result.known << "known," << result.skipped.size()
                                 << "events left out";
    return result;
}
