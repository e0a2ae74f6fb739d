#pragma once
// The console's program-wide state on private folders, on the test services' sound
// server: player 1 set to card1 and player 2 to card2. Skipped when no server answers
// (fails when the run demands one, KV_SOUND_SERVER=1).
#include "CommUtils.h"
#include "TestSupport.h"
#include "cbDSMixer.h"
#include "sound/PulseSoundOutput.h"
#include "sound/SoundSystem.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class SoundServerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!TPulseSoundOutput::Connect()) {
            if (qEnvironmentVariable("KV_SOUND_SERVER") == "1")
                FAIL() << "KV_SOUND_SERVER=1 but no PulseAudio server answers";
            GTEST_SKIP() << "no sound server (run through ./test)";
        }
        // The console chooses its output as it does when it starts: the real server.
        SetSoundOutput(nullptr);
        SetProgramDir(programDir.path());
        QDir().mkpath(programDir.path() + "/data");
        CommUtilsStart();
        started = true;
        const QStringList cards = TcbDSMixer::DeviceNames();
        ASSERT_GE(cards.indexOf("Card1"), 0) << qPrintable(cards.join(", "));
        ASSERT_GE(cards.indexOf("Card2"), 0);
        PlayerSettings[0].Device = uint8_t(cards.indexOf("Card1"));
        PlayerSettings[1].Device = uint8_t(cards.indexOf("Card2"));
    }
    void TearDown() override
    {
        if (started)
            CommUtilsEnd();
        SetProgramDir(QString());
        SetSoundOutput(nullptr);
    }

    kvtest::TempConfigHome config;
    QTemporaryDir programDir;
    kvtest::MessageRecorder operatorAnswers;
    bool started = false;
};
