#include "CommUtils.h"

#include <QLocale>

TDateParts DatePartsOf(const QDate& date)
{
    // Qt counts Monday as 1 and Sunday as 7; the library keys count Sunday as 1.
    return {int16_t(date.dayOfWeek() % 7 + 1), int16_t(date.day()), int16_t(date.month()),
            int16_t(date.year())};
}

QString TimeText(const QTime& time)
{
    return QString::asprintf("%.2d:%.2d:%.2d", time.hour(), time.minute(), time.second());
}

QString DateText(const QDate& date)
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    return QString::asprintf("%.4d年 %.2d月 %.2d日 ", date.year(), date.month(), date.day()) +
           chinese.toString(date, "ddd");
}

QString MinSecText(qint64 ms)
{
    const qint64 seconds = qMax<qint64>(0, ms) / 1000;
    return QString::asprintf("%.2lld:%.2lld", seconds / 60, seconds % 60);
}

const QString AppTitle = QStringLiteral("计算机多路Corvanta");
