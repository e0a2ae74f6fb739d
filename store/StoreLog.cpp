#include "StoreLog.h"

// Defines the logging category "kv.store" under which the table store's messages are logged.
Q_LOGGING_CATEGORY(kvStore, "kv.store")
