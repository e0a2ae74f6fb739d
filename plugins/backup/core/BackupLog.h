#pragma once
// The logging category of the backup tool.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(kvBackup)
