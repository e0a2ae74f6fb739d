/*
 * Defines the console's logging category, named kv.console, that the header declares.
 */
#include "ConsoleLog.h"

Q_LOGGING_CATEGORY(kvConsole, "kv.console")
