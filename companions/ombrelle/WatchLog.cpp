/*
 * Defines kvWatch, the folder watcher's logging category "kv.ombrelle".
 */
#include "WatchLog.h"

Q_LOGGING_CATEGORY(kvWatch, "kv.ombrelle")
