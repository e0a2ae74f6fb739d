/*
 * Builds the fixed-width texts of library keys, template codes, event ids and play degrees with
 * zero-padded printf formats. LibraryOfDate picks which date part each template type passes to
 * LibraryKey.
 */
#include "ScheduleKeys.h"

QString LibraryKey(int templateType, int first, int second)
{
    QString key;
    switch (templateType) {
    case TemplateDay:
        key = QStringLiteral("Day00");
        break;
    case TemplateWeek:
        // weekDay 9 gives 9 % 8 = 1 and "Week01", upper-cased below to WEEK01.
        key = QString::asprintf("Week%.2d", first % 8);
        break;
    case TemplateMonth:
        key = QString::asprintf("Month%.2d", first % 32);
        break;
    case TemplateYear:
        // Month 12, day 25 gives "Year1225", upper-cased below to YEAR1225.
        key = QString::asprintf("Year%.2d%.2d", first % 13, second % 32);
        break;
    default:
        break;
    }
    return key.trimmed().toUpper();
}

QString TemplateTypeCode(int templateType)
{
    return QString::asprintf("%.2d", templateType);
}

TLibraryRef LibraryOfDate(int templateType, int weekDay, int day, int month)
{
    // Week keys use the weekday, Year keys the month with the day as second part, and Day and
    // Month keys the day.
    const int first = templateType == TemplateWeek   ? weekDay
                      : templateType == TemplateYear ? month
                                                     : day;
    return {LibraryKey(templateType, first, day), TemplateTypeCode(templateType)};
}

QString EventIdText(int number)
{
    // Pads to eight digits: 42 gives "00000042".
    return QString::asprintf("%.8d", number);
}

QString PlayDegreeText(int number)
{
    return QString::asprintf("%.4d", number);
}
