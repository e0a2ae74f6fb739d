#include "CommUtils.h"

#include <QLocale>

TDateParts DatePartsOf(const QDate& date)
{
    // Qt counts Monday as 1 and Sunday as 7; the library keys count Sunday as 1.
    return {int16_t(date.dayOfWeek() % 7 + 1), int16_t(date.day()), int16_t(date.month()),
            int16_t(date.year())};
}

namespace
{

// A number that is not negative as "%.2d" writes it (two digits at least); the readouts
// ask for these texts several times a second, which printf's format parser makes dear.
void AppendTwoDigits(QString& text, qint64 value)
{
    if (value >= 0 && value < 10)
        text += QLatin1Char('0');
    text += QString::number(value);
}

} // namespace

QString TimeText(const QTime& time)
{
    QString text;
    text.reserve(8);
    AppendTwoDigits(text, time.hour());
    text += QLatin1Char(':');
    AppendTwoDigits(text, time.minute());
    text += QLatin1Char(':');
    AppendTwoDigits(text, time.second());
    return text;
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
    QString text;
    text.reserve(5);
    AppendTwoDigits(text, seconds / 60);
    text += QLatin1Char(':');
    AppendTwoDigits(text, seconds % 60);
    return text;
}

const QString AppTitle = QStringLiteral("计算机多路Corvanta");
