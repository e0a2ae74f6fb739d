/*
 * Defines the kv.accounts logging category used by the accounts code.
 */
#include "AccountsLog.h"

Q_LOGGING_CATEGORY(kvAccounts, "kv.accounts")
