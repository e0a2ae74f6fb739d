#pragma once
// The logging category of the console.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(kvConsole)
