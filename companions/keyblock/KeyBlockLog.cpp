/*
 * Declares the logging category "kv.keyblock" that key blocking logs under.
 */
#include "KeyBlockLog.h"

Q_LOGGING_CATEGORY(kvKeyBlock, "kv.keyblock")
