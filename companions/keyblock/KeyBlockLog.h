#pragma once
// The logging category of key blocking.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(kvKeyBlock)
