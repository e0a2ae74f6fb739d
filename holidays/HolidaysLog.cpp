/*
 * Defines the kv.holidays logging category used by the holiday calendar import.
 */
#include "HolidaysLog.h"

Q_LOGGING_CATEGORY(kvHolidays, "kv.holidays")
