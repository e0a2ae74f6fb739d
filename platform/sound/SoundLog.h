#pragma once
// The logging category of the sound-output layer.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(kvSound)
