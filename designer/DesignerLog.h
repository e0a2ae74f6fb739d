#pragma once
// The logging category of the schedule designer.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(kvDesigner)
