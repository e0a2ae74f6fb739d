#include "ChildProcess.h"
#include "DataFolderSetup.h"
#include "Query.h"
#include "ScheduleRows.h"

#include <QDir>
#include <QSqlQuery>

namespace
{
QStringList namesIn(const QString& dataDir, const QString& file, const QString& type)
{
    TQuery q(dataDir, file);
    q.setSql("SELECT name FROM sqlite_master WHERE type = :_Type AND name NOT LIKE 'sqlite_%' "
             "ORDER BY name");
    q.setParam("_Type", type);
    q.open();
    QStringList names;
    for (q.first(); !q.eof(); q.next())
        names.append(q.fieldByName("name").asString());
    return names;
}

int runSetup(const QStringList& args, QString* output = nullptr)
{
    QByteArray said;
    const int code =
        kvtest::runProgram(KV_BIN_DIR "/kelmarvoxen-setup", args, &said, 30000, false, true);
    if (output)
        *output = QString::fromUtf8(said);
    return code;
}
} // namespace

TEST(DataFolderSetup, AnEmptyFolderGetsBothDatabasesWithTheirTablesAndIndexes)
{
    QTemporaryDir tmp;
    const QString dataDir = tmp.path() + "/new/data";
    const QStringList created = SetupDataFolder(dataDir);
    EXPECT_EQ(created.size(), 2);
    EXPECT_EQ(namesIn(dataDir, ScheduleDatabase, "table"),
              QStringList({"EventLib", "FileLib", "Timerlib"}));
    EXPECT_EQ(namesIn(dataDir, ScheduleDatabase, "index"),
              QStringList({"TableFilelibIndex1", "TimerlibEntry"}));
    EXPECT_EQ(namesIn(dataDir, OperatorDatabase, "table"), QStringList({"Operator"}));

    TTable op;
    op.open(dataDir, "Operator.DB");
    QStringList fields;
    for (const auto& def : op.fieldDefs())
        fields.append(def.name);
    EXPECT_EQ(fields, QStringList({"User", "Pass", "Name", "Popedom"}));
    op.append();
    op.fieldByName("user").setAsString("admin");
    op.fieldByName("Pass").setAsString(QString(97, '$')); // an Argon2id string
    op.post();
    EXPECT_TRUE(op.findKey({"admin"}));
}

TEST(DataFolderSetup, RunningTheProgramAgainKeepsTheRowsItFound)
{
    QTemporaryDir tmp;
    const QString dataDir = tmp.path() + "/data";
    QString output;
    ASSERT_EQ(runSetup({"--data-dir", dataDir}, &output), 0) << qPrintable(output);
    EXPECT_TRUE(output.contains("schedule.db")) << qPrintable(output);
    kvtest::addEvent(dataDir, "00000001", "早操", "08:00:00", "08:30:00");
    kvtest::addFile(dataDir, "00000001", "0001", "/m/a.mp3");
    {
        TTable op;
        op.open(dataDir, "Operator");
        op.append();
        op.fieldByName("User").setAsString("admin");
        op.post();
    }

    ASSERT_EQ(runSetup({"--data-dir", dataDir}, &output), 0) << qPrintable(output);
    EXPECT_FALSE(output.contains("created")) << qPrintable(output);
    TTable events, files, op;
    events.open(dataDir, "EventLib");
    files.open(dataDir, "FileLib");
    op.open(dataDir, "Operator");
    EXPECT_EQ(events.recordCount(), 1);
    EXPECT_EQ(files.recordCount(), 1);
    EXPECT_EQ(op.recordCount(), 1);
}

TEST(DataFolderSetup, AFileThatIsNoDatabaseFailsAndIsLeftAsItWas)
{
    QTemporaryDir tmp;
    QDir().mkpath(tmp.path() + "/data");
    QFile junk(tmp.path() + "/data/schedule.db");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    const QByteArray bytes(5000, 'k');
    junk.write(bytes);
    junk.close();
    QString output;
    EXPECT_EQ(runSetup({"--data-dir", tmp.path() + "/data"}, &output), 1);
    EXPECT_TRUE(output.contains("schedule.db")) << qPrintable(output);
    ASSERT_TRUE(junk.open(QIODevice::ReadOnly));
    EXPECT_EQ(junk.readAll(), bytes);
}

TEST(DataFolderSetup, ScriptsSplitAtSemicolonsOutsideQuotesAndComments)
{
    EXPECT_EQ(SqlStatements("CREATE TABLE a (x CHECK (x <> ';'));\n-- a; comment\nPRAGMA b;  "),
              QStringList({"CREATE TABLE a (x CHECK (x <> ';'))", "PRAGMA b"}));
}

TEST(DataFolderSetup, TheProgramRefusesASchemaNewerThanItsOwnAndLeavesItAsItWas)
{
    QTemporaryDir tmp;
    const QString dataDir = tmp.path() + "/data";
    SetupDataFolder(dataDir);
    const int newer = CurrentSchemaVersion(ScheduleDatabase) + 1;
    QSqlQuery(TDatabase::openLocal(dataDir, ScheduleDatabase).connection())
        .exec(QStringLiteral("PRAGMA user_version = %1").arg(newer));
    QString output;
    EXPECT_EQ(runSetup({"--data-dir", dataDir}, &output), 1);
    EXPECT_TRUE(output.contains("比本程序的第")) << qPrintable(output);
    EXPECT_EQ(
        StoredSchemaVersion(TDatabase::openLocal(dataDir, ScheduleDatabase), ScheduleDatabase),
        newer);
}
