/*
 * Defines the kvBackup logging category, named kv.backup, for the backup code's messages.
 */
#include "BackupLog.h"

Q_LOGGING_CATEGORY(kvBackup, "kv.backup")
