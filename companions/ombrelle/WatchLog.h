#pragma once
// The logging category of the folder watcher.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(kvWatch)
