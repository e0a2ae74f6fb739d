/*
 * Defines the kvAudio logging category for the audio engine, named kv.audio.
 */
#include "AudioLog.h"

Q_LOGGING_CATEGORY(kvAudio, "kv.audio")
