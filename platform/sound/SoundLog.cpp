/*
 * Defines the kv.sound logging category that the header declares.
 */
#include "SoundLog.h"

Q_LOGGING_CATEGORY(kvSound, "kv.sound")
