#pragma once
// A console's program-wide state on private folders: a temporary program folder and
// configuration folder, the clock held still, the operator's answers recorded, and two
// silent sound cards whose clock the test moves.
#include "Clock.h"
#include "CommUtils.h"
#include "ConsoleApp.h"
#include "TestSupport.h"
#include "sound/NullSoundOutput.h"
#include "sound/SoundSystem.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class ConsoleFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sound = std::make_shared<TNullSoundOutput>(QStringList{"Card1", "Card2"},
                                                   TNullSoundOutput::Manual);
        SetSoundOutput(sound);
        SetProgramDir(programDir.path());
        QDir().mkpath(programDir.path() + "/data");
        Clock::setFixed(QDateTime(QDate(2026, 3, 5), QTime(10, 0, 0)));
        app = std::make_unique<TConsoleApp>();
    }
    void TearDown() override
    {
        app.reset();
        Clock::setSource({});
        SetProgramDir(QString());
        SetSoundOutput(nullptr);
    }

    kvtest::TempConfigHome config;
    QTemporaryDir programDir;
    kvtest::MessageRecorder operatorAnswers;
    std::shared_ptr<TNullSoundOutput> sound;
    // The console's state: its settings from the configuration file, cards, operator.
    std::unique_ptr<TConsoleApp> app;
};
