#include "BuildInfo.h"

#include <QLocale>

QString ProgramVersion()
{
    return QStringLiteral(KV_VERSION);
}

QDate BuildDate()
{
    // The compiler's date, "Mmm dd yyyy" (the day padded with a blank).
    return QLocale::c().toDate(QString::fromLatin1(__DATE__).simplified(), "MMM d yyyy");
}

QString VersionText()
{
    return QStringLiteral("版本：%1　构建日期：%2")
        .arg(ProgramVersion(), BuildDate().toString(Qt::ISODate));
}
