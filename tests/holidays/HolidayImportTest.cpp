// The import of a holiday calendar into the schedule, on SQLite and on the server, by
// the library and by the setup program: a file imported again adds nothing, a stored
// rule is never written over, and a refused file writes nothing.
#include "HolidayImport.h"
#include "ChildProcess.h"
#include "ScheduleRows.h"

#include <QFile>
#include <gtest/gtest.h>

namespace
{
QString fixturePath(const char* name)
{
    return QStringLiteral(KV_FIXTURES_DIR "/holidays/") + name;
}

const char* const brokenFiles[] = {"broken-missing-end.ics", "broken-garbage-line.ics",
                                   "broken-bad-date.ics", "broken-not-utf8.ics",
                                   "broken-no-vcalendar.ics"};

using HolidayImport = kvtest::BackendTest;
} // namespace

TEST_P(HolidayImport, TheSameFileTwiceAddsNothingAndAStoredRuleStaysAsTheOperatorLeftIt)
{
    const TDatabase schedule = TDatabase::open(dataDir, ScheduleDatabase);
    const QString school = fixturePath("school-2026-2027.ics");
    const THolidayImport first = ImportHolidays(schedule, school);
    EXPECT_EQ(first.added, 5);
    EXPECT_EQ(first.known, 0);
    QList<TDayRule> rules = ReadDayRules(schedule);
    ASSERT_EQ(rules.size(), 5);
    // Read back as the calendar gave them, each under a number of its own.
    const QList<TDayRule> read = ReadHolidayCalendar([&] {
        QFile f(school);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }());
    for (int i = 0; i < rules.size(); ++i) {
        TDayRule stored = rules[i];
        EXPECT_FALSE(stored.RuleID.isEmpty());
        stored.RuleID.clear();
        EXPECT_EQ(stored, read[i]) << i;
    }

    // The operator renames the national day and moves it for one player.
    TDayRule changed = rules[0];
    changed.Name = "国庆长假";
    changed.PlayerId = 1;
    UpdateDayRule(schedule, changed);
    const THolidayImport again = ImportHolidays(schedule, school);
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.known, 5);
    rules = ReadDayRules(schedule);
    ASSERT_EQ(rules.size(), 5);
    EXPECT_EQ(rules[0], changed);
}

TEST_P(HolidayImport, ARefusedFileWritesNothing)
{
    const TDatabase schedule = TDatabase::open(dataDir, ScheduleDatabase);
    ASSERT_EQ(ImportHolidays(schedule, fixturePath("school-2026-2027.ics")).added, 5);
    // Each of these begins with a good event that is not stored yet.
    for (const char* name : brokenFiles) {
        SCOPED_TRACE(name);
        EXPECT_THROW(ImportHolidays(schedule, fixturePath(name)), EHolidayCalendar);
        EXPECT_EQ(ReadDayRules(schedule).size(), 5);
    }
    // A file that cannot be read is no calendar fault, and writes nothing either.
    EXPECT_THROW(ImportHolidays(schedule, tmp.path() + "/missing.ics"), EKvError);
    EXPECT_THROW(ImportHolidays(schedule, tmp.path()), EKvError);
    EXPECT_EQ(ReadDayRules(schedule).size(), 5);
}

TEST_P(HolidayImport, TheSetupProgramImportsAndRefusesWithTheLine)
{
    const auto runSetup = [&](const QString& file) {
        QByteArray output;
        const int code = kvtest::runProgram(KV_BIN_DIR "/kelmarvoxen-setup",
                                            {"--data-dir", dataDir, "--holidays", file}, &output,
                                            60000, false, true);
        return std::make_pair(code, QString::fromUtf8(output));
    };
    const QString school = fixturePath("school-2026-2027.ics");
    auto [code, output] = runSetup(school);
    ASSERT_EQ(code, 0) << output.toStdString();
    EXPECT_TRUE(output.contains("5 day rules added, 0 known already")) << output.toStdString();
    std::tie(code, output) = runSetup(school);
    ASSERT_EQ(code, 0) << output.toStdString();
    EXPECT_TRUE(output.contains("0 day rules added, 5 known already")) << output.toStdString();

    std::tie(code, output) = runSetup(fixturePath("broken-missing-end.ics"));
    EXPECT_NE(code, 0);
    EXPECT_TRUE(output.contains("nothing was imported: 第 13 行: ")) << output.toStdString();
    std::tie(code, output) = runSetup(tmp.path() + "/missing.ics");
    EXPECT_NE(code, 0);
    EXPECT_TRUE(output.contains("missing.ics")) << output.toStdString();
    EXPECT_EQ(kvtest::rowCount(dataDir, "DayRule"), 5);
}

KV_BOTH_BACKENDS(HolidayImport);
