#pragma once
// The logging category of the table store.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(kvStore)
