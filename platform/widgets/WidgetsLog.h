#pragma once
// The logging category of the shared widgets.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(kvWidgets)
