#pragma once
// The process-wide sound output: PulseAudio, whether or not a server answers at the
// start (without one it offers the default output and waits for the server to come).
// Tests install their own output before anything opens a card.
#include "SoundOutput.h"

#include <memory>

// Chooses on first use and keeps the choice; main thread.
std::shared_ptr<TSoundOutput> SoundOutput();
// Replaces the output (tests); nullptr makes the next SoundOutput() choose again.
void SetSoundOutput(std::shared_ptr<TSoundOutput> output);
