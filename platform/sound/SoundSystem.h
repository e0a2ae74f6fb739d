#pragma once
// The process-wide sound output: PulseAudio when a server answers, otherwise the silent
// back end in real time with a single card named NoSoundCardName, so that the console
// still starts and runs. Tests install their own output before anything opens a card.
#include "SoundOutput.h"

#include <memory>

// The description of the only card when no sound server answers.
extern const QString NoSoundCardName;

// Chooses on first use and keeps the choice; main thread.
std::shared_ptr<TSoundOutput> SoundOutput();
// Replaces the output (tests); nullptr makes the next SoundOutput() choose again.
void SetSoundOutput(std::shared_ptr<TSoundOutput> output);
