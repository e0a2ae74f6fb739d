#pragma once
// A console's program-wide state on private folders: a temporary program folder and
// configuration folder, the clock held still, and the operator's answers recorded.
#include "Clock.h"
#include "CommUtils.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class ConsoleFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgramDir(programDir.path());
        QDir().mkpath(programDir.path() + "/data");
        Clock::setFixed(QDateTime(QDate(2026, 3, 5), QTime(10, 0, 0)));
        CommUtilsStart();
    }
    void TearDown() override
    {
        CommUtilsEnd();
        Clock::setSource({});
        SetProgramDir(QString());
    }

    kvtest::TempConfigHome config;
    QTemporaryDir programDir;
    kvtest::MessageRecorder operatorAnswers;
};
