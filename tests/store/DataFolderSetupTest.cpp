/*
 * Tests how a data folder is prepared, both through the library calls in this process and through
 * the kelmarvoxen-setup program run as a child process. Small helpers list a database's tables or
 * indexes from sqlite_master, read and set permission bits, hold the umask at zero for a test, and
 * run the program while collecting its output. The tests cover several cases: creating both
 * databases, rerunning without losing rows, owner-only or group-shared modes, and mending modes
 * left by an older setup. They also check refusing a file that is no database or a schema newer
 * than the program's, upgrading a first-version folder, and splitting SQL scripts at semicolons.
 */
#include "DataFolderSetup.h"
#include "ChildProcess.h"
#include "DataFolderModes.h"
#include "Query.h"
#include "ScheduleRows.h"
#include "ServerConf.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <grp.h>
#include <sys/stat.h>

namespace
{
// Returns the names of one kind of schema object, such as "table" or "index", in one database file
// of the folder, sorted by name so the results compare as plain lists; the LIKE filter keeps
// SQLite's own sqlite_ objects out.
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

mode_t modeOf(const QString& path)
{
    struct stat st {
    };
    // lstat reports the path itself rather than a symlink's target; EXPECT rather than ASSERT lets
    // the test go on, and the zeroed struct then yields mode 0.
    EXPECT_EQ(lstat(QFile::encodeName(path).constData(), &st), 0) << qPrintable(path);
    // Keeps the permission bits plus setuid, setgid and sticky and drops the file-type bits, e.g.
    // a directory's 040700 becomes 0700.
    return st.st_mode & 07777;
}

void setMode(const QString& path, mode_t mode)
{
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0) << qPrintable(path);
}

// A umask that keeps nothing back, for the length of a test.
class OpenUmask
{
public:
    // umask returns the previous mask, which the destructor puts back; with a zero mask, created
    // modes come only from what the setup code asks for.
    OpenUmask() : m_old(umask(0)) {}
    ~OpenUmask() { umask(m_old); }

private:
    mode_t m_old;
};

// Returns the program's exit code; the output is decoded from UTF-8 only when the caller passes
// somewhere to put it.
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
    // The folder sits two levels below an existing directory, so setup must create the missing
    // parents; the returned list holds one entry per created database.
    const QStringList created = SetupDataFolder(dataDir);
    EXPECT_EQ(created.size(), 2);
    EXPECT_EQ(namesIn(dataDir, ScheduleDatabase, "table"),
              QStringList({"DayRule", "EventLib", "FileLib", "Timerlib"}));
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
    // The field is named in lower case here, so field lookup is expected to ignore case.
    op.fieldByName("user").setAsString("admin");
    op.fieldByName("Pass").setAsString(QString(97, '$')); // an Argon2id string
    op.post();
    // Finding the row by "admin" shows that User is the table's key.
    EXPECT_TRUE(op.findKey({"admin"}));
}

TEST(DataFolderSetup, RunningTheProgramAgainKeepsTheRowsItFound)
{
    QTemporaryDir tmp;
    const QString dataDir = tmp.path() + "/data";
    QString output;
    ASSERT_EQ(runSetup({"--data-dir", dataDir}, &output), 0) << qPrintable(output);
    // On the first run the output names the database it created.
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
    // On the second run nothing is reported as created, and the counts below show the rows written
    // between runs survived.
    EXPECT_FALSE(output.contains("created")) << qPrintable(output);
    EXPECT_EQ(kvtest::rowCount(dataDir, "EventLib"), 1);
    EXPECT_EQ(kvtest::rowCount(dataDir, "FileLib"), 1);
    EXPECT_EQ(kvtest::rowCount(dataDir, "Operator"), 1);
}

TEST(DataFolderSetup, TheFolderAndItsFilesAreTheOwnersAloneWhateverTheUmask)
{
    const OpenUmask open;
    QTemporaryDir tmp;
    const QString dataDir = tmp.path() + "/new/data";
    QString output;
    ASSERT_EQ(runSetup({"--data-dir", dataDir}, &output), 0) << qPrintable(output);
    // A fresh folder made under a zero umask should need no mending, because setup gives the modes
    // directly.
    EXPECT_FALSE(output.contains("mended")) << qPrintable(output);
    EXPECT_EQ(modeOf(dataDir), 0700u);
    // A connection of the programs makes the journals; SQLite gives them the file's mode.
    TTable events;
    // Holding this table open keeps a connection alive, so the -wal and -shm files still exist
    // when their modes are checked below.
    events.open(dataDir, "EventLib");
    kvtest::addEvent(dataDir, "00000001", "早操", "08:00:00", "08:30:00");
    for (const QString& file : {"schedule.db", "operator.db", "schedule.db-wal", "schedule.db-shm"})
        EXPECT_EQ(modeOf(dataDir + "/" + file), 0600u) << qPrintable(file);

    // The same in the program's own process (the library's setup).
    const QString other = tmp.path() + "/other";
    // The same modes must come from the in-process setup call, again under the zero umask.
    SetupDataFolder(other, QString());
    EXPECT_EQ(modeOf(other), 0700u);
    EXPECT_EQ(modeOf(other + "/operator.db"), 0600u);
}

TEST(DataFolderSetup, AFolderOfAnOlderSetupIsMendedAndSaidSo)
{
    QTemporaryDir tmp;
    const QString dataDir = tmp.path() + "/data";
    SetupDataFolder(dataDir, QString());
    {
        QFile conf(dataDir + "/server.conf");
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("host=/nowhere dbname=kv\n");
    }
    // As an older setup left it: SQLite's and the system's defaults.
    setMode(dataDir, 0755);
    for (const char* file : {"schedule.db", "operator.db", "server.conf"})
        setMode(dataDir + "/" + file, 0644);
    // Returns one description per changed path: here the folder and its three files, with the
    // folder listed first.
    const QStringList mended = SetDataFolderModes(dataDir, QString());
    EXPECT_EQ(mended.size(), 4) << qPrintable(mended.join('\n'));
    EXPECT_TRUE(mended.value(0).contains("mode 0700, was 0755")) << qPrintable(mended.value(0));
    for (const char* file : {"schedule.db", "operator.db", "server.conf"})
        EXPECT_EQ(modeOf(dataDir + "/" + file), 0600u) << file;
    EXPECT_EQ(modeOf(dataDir), 0700u);
    // A second call finds every mode already right, so it reports nothing.
    EXPECT_TRUE(SetDataFolderModes(dataDir, QString()).isEmpty()) << "nothing left to mend";

    // The setup program says what it mended.
    QFile::remove(dataDir + "/server.conf");
    setMode(dataDir + "/operator.db", 0644);
    QString output;
    // Only operator.db was loosened again, so the program's output must name exactly that file
    // with its new and old modes.
    ASSERT_EQ(runSetup({"--data-dir", dataDir}, &output), 0) << qPrintable(output);
    EXPECT_TRUE(output.contains("mended " + dataDir + "/operator.db: mode 0600, was 0644"))
        << qPrintable(output);
    EXPECT_EQ(modeOf(dataDir + "/operator.db"), 0600u);
}

TEST(DataFolderSetup, AnOperatorsGroupSharesTheFolder)
{
    // Changing the group to one the user is not in requires root, so other users skip the test.
    if (geteuid() != 0)
        GTEST_SKIP() << "giving the folder to a group the user is not in needs root";
    // The group with id 1 is used only as some group other than the test's own.
    const group* daemon = getgrgid(1);
    ASSERT_TRUE(daemon);
    const QString name = QString::fromLocal8Bit(daemon->gr_name);
    const OpenUmask open;
    QTemporaryDir tmp;
    const QString dataDir = tmp.path() + "/data";
    QString output;
    ASSERT_EQ(runSetup({"--data-dir", dataDir, "--group", name}, &output), 0) << qPrintable(output);
    struct stat st {
    };
    ASSERT_EQ(stat(QFile::encodeName(dataDir).constData(), &st), 0);
    // Setgid on the folder (02770) makes new files take the folder's group; the group may read,
    // write and enter.
    EXPECT_EQ(st.st_mode & 07777, 02770u);
    EXPECT_EQ(st.st_gid, 1u);
    ASSERT_EQ(stat(QFile::encodeName(dataDir + "/operator.db").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(st.st_gid, 1u);

    // server.conf, writable by the operators' group, is read when the group is the
    // installation's, and refused otherwise.
    {
        QFile conf(dataDir + "/server.conf");
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("host=/nowhere dbname=kv\n");
    }
    // With the group given, the mended server.conf becomes writable by that group.
    SetDataFolderModes(dataDir, name);
    // A group-writable server.conf is refused while the process has no operators group set, and is
    // read once SetOperatorsGroup names that same group.
    EXPECT_THROW(ReadServerConnInfo(dataDir), EDatabaseError);
    SetOperatorsGroup(name);
    EXPECT_EQ(ReadServerConnInfo(dataDir), "host=/nowhere dbname=kv");
    // Writable by every user: refused whatever the group.
    setMode(dataDir + "/server.conf", 0666);
    // A world-writable file is refused even with the group set.
    EXPECT_THROW(ReadServerConnInfo(dataDir), EDatabaseError);
    FollowDataFolderGroup();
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
    // Exit code 1 means failure; the output must name the offending file, and the check below
    // confirms all 5000 bytes are untouched.
    EXPECT_EQ(runSetup({"--data-dir", tmp.path() + "/data"}, &output), 1);
    EXPECT_TRUE(output.contains("schedule.db")) << qPrintable(output);
    ASSERT_TRUE(junk.open(QIODevice::ReadOnly));
    EXPECT_EQ(junk.readAll(), bytes);
}

TEST(DataFolderSetup, ScriptsSplitAtSemicolonsOutsideQuotesAndComments)
{
    // The semicolon inside quotes stays, the comment line is dropped along with its semicolon, and
    // the trailing spaces after the last statement yield no empty statement.
    EXPECT_EQ(SqlStatements("CREATE TABLE a (x CHECK (x <> ';'));\n-- a; comment\nPRAGMA b;  "),
              QStringList({"CREATE TABLE a (x CHECK (x <> ';'))", "PRAGMA b"}));
}

TEST(DataFolderSetup, TheProgramRefusesASchemaNewerThanItsOwnAndLeavesItAsItWas)
{
    QTemporaryDir tmp;
    const QString dataDir = tmp.path() + "/data";
    SetupDataFolder(dataDir);
    // Writes a user_version one above the program's own; the program must exit with 1, and the
    // version read back afterwards shows it wrote nothing.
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

TEST(DataFolderSetup, TheProgramUpgradesAFolderOfTheFirstVersionKeepingItsRows)
{
    QTemporaryDir tmp;
    const QString dataDir = tmp.path() + "/data";
    SetupDataFolder(dataDir);
    kvtest::addEvent(dataDir, "00000001", "早操", "08:00:00", "08:30:00");
    kvtest::addEntry(dataDir, "DAY00", "00000001", 0, "00");
    {
        // As the first version's setup left it: no day rules, no version recorded.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "first-version");
        db.setDatabaseName(dataDir + "/schedule.db");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Dropping DayRule and zeroing user_version reproduce the first version's schema; the
        // later TTable open throws ESchemaVersion until setup upgrades it.
        EXPECT_TRUE(q.exec("DROP TABLE DayRule")) << qPrintable(q.lastError().text());
        EXPECT_TRUE(q.exec("PRAGMA user_version = 0"));
    }
    // Called only after the scope ends, because Qt wants every QSqlDatabase and QSqlQuery on a
    // connection destroyed before the connection is removed.
    QSqlDatabase::removeDatabase("first-version");
    TTable events;
    EXPECT_THROW(events.open(dataDir, "EventLib"), ESchemaVersion);

    QString output;
    // The upgrade brings back DayRule and keeps the event and the Timerlib entry written before.
    ASSERT_EQ(runSetup({"--data-dir", dataDir}, &output), 0) << qPrintable(output);
    EXPECT_EQ(namesIn(dataDir, ScheduleDatabase, "table"),
              QStringList({"DayRule", "EventLib", "FileLib", "Timerlib"}));
    EXPECT_EQ(kvtest::rowCount(dataDir, "EventLib"), 1);
    EXPECT_EQ(kvtest::rowCount(dataDir, "Timerlib"), 1);
}
