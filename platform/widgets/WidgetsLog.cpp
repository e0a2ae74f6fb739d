/*
 * Defines the kvWidgets logging category, named kv.widgets, that the header declares.
 */
#include "WidgetsLog.h"

Q_LOGGING_CATEGORY(kvWidgets, "kv.widgets")
