/*
 * Defines the core services' logging category, "kv.core".
 */
#include "CoreLog.h"

Q_LOGGING_CATEGORY(kvCore, "kv.core")
