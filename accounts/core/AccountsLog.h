#pragma once
// The logging category of the operator accounts.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(kvAccounts)
