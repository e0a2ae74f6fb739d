#pragma once
// The logging category of the core services.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(kvCore)
