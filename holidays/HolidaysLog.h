#pragma once
// The logging category of the holiday calendars' import.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(kvHolidays)
