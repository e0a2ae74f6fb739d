// The backup tool's work: databases copied through the online backup while another
// connection writes, failures that leave nothing behind, and the dated folder.
#include "Backup.h"
#include "Clock.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

namespace
{

// A raw connection for the test's own reads and writes.
class TConn
{
public:
    // The 5-second busy timeout lets this connection's statements wait for locks held by the
    // backup instead of failing at once. An open failure is only recorded as a test failure.
    explicit TConn(const QString& path)
    {
        EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &m_db), SQLITE_OK);
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~TConn() { sqlite3_close(m_db); }
    void exec(const QString& sql)
    {
        char* message = nullptr;
        // ASSERT_EQ inside a void member returns from exec only, not from the test, so a failed
        // statement records a failure with SQLite's message and the test goes on.
        ASSERT_EQ(sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message),
                  SQLITE_OK)
            << (message ? message : "") << " in " << qPrintable(sql);
        sqlite3_free(message);
    }
    // Returns the first column of the first row as text. A failed prepare, or a statement with no
    // row, gives "error: " plus SQLite's message, so comparisons with expected values fail
    // visibly.
    QString value(const QString& sql)
    {
        sqlite3_stmt* statement = nullptr;
        QString text;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            text = QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        else
            text = QStringLiteral("error: ") + sqlite3_errmsg(m_db);
        // sqlite3_finalize accepts the null statement left by a failed prepare.
        sqlite3_finalize(statement);
        return text;
    }

private:
    sqlite3* m_db = nullptr;
};

// A schedule database in WAL mode, as the store keeps it, with rows over many pages.
void makeSchedule(const QString& path, int rows)
{
    TConn db(path);
    // WAL mode lets the writer in the concurrency test commit while the backup reads, and it sets
    // up the later check that the copy comes out in delete mode.
    db.exec("PRAGMA journal_mode=WAL");
    db.exec("CREATE TABLE EventLib (EventID INTEGER PRIMARY KEY, EventName TEXT)");
    db.exec("BEGIN");
    // Each row carries 200 copies of one letter, cycling a to z, so a large row count spreads over
    // many database pages and the backup takes several steps.
    for (int i = 0; i < rows; ++i)
        db.exec(QStringLiteral("INSERT INTO EventLib (EventName) VALUES ('%1')")
                    .arg(QString(200, QChar('a' + i % 26))));
    db.exec("COMMIT");
}

class BackupTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(BackupTest, ACopyTakenWhileAnotherConnectionWritesHoldsEveryRow)
{
    constexpr int rows = 2000;
    makeSchedule(path("schedule.db"), rows);
    TConn writer(path("schedule.db"));
    int written = 0;
    int steps = 0;
    QString error;
    // The callback gets the fraction done after each step. Before completion, on every second call
    // and at most 10 times, the writer inserts a row, so the copy must include rows committed
    // while it was being taken.
    const bool ok = BackupDatabase(
        path("schedule.db"), path("copy.db"),
        [&](double done) {
            // The console writes between the backup's steps (not after the last one).
            if (done < 1.0 && ++steps % 2 == 0 && written < 10) {
                writer.exec("INSERT INTO EventLib (EventName) VALUES ('written meanwhile')");
                ++written;
            }
        },
        error, 4);
    ASSERT_TRUE(ok) << qPrintable(error);
    ASSERT_GT(written, 0) << "nothing was written while the backup ran";
    writer.exec("INSERT INTO EventLib (EventName) VALUES ('after the backup')");

    // Neither the temporary .part file nor a WAL side file may remain next to the finished copy.
    EXPECT_FALSE(QFileInfo::exists(path("copy.db.part")));
    EXPECT_FALSE(QFileInfo::exists(path("copy.db-wal")));
    TConn copy(path("copy.db"));
    EXPECT_EQ(copy.value("PRAGMA integrity_check"), "ok");
    // Every row committed during the backup is present (2000 plus written), and the row inserted
    // after BackupDatabase returned is absent.
    EXPECT_EQ(copy.value("SELECT count(*) FROM EventLib").toInt(), rows + written);
    EXPECT_EQ(copy.value("SELECT count(*) FROM EventLib WHERE EventName = 'after the backup'"),
              "0");
    // The source is in WAL mode, but the copy must come out in delete mode.
    EXPECT_EQ(copy.value("PRAGMA journal_mode"), "delete");
}

TEST_F(BackupTest, AFailedCopyLeavesNothingBehind)
{
    makeSchedule(path("schedule.db"), 10);
    QFile junk(path("junk.db"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 8192 bytes of 'x' make a file that exists but is not a database.
    junk.write(QByteArray(8192, 'x'));
    junk.close();
    const struct {
        const char* name;
        QString source;
        QString target;
    } cases[] = {
        {"missing source", path("none.db"), path("copy.db")},
        {"not a database", path("junk.db"), path("copy.db")},
        {"target folder missing", path("schedule.db"), path("no/such/folder/copy.db")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        // Each case must return false, fill in the error text, and leave neither the target nor
        // its .part file behind.
        EXPECT_FALSE(BackupDatabase(c.source, c.target, {}, error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(c.target));
        EXPECT_FALSE(QFileInfo::exists(c.target + ".part"));
    }
}

TEST_F(BackupTest, TakeBackupFillsADatedFolderOfItsOwn)
{
    // The fixed clock makes the date-and-time stamp in the folder name predictable, as the
    // expected paths below show.
    Clock::setFixed(QDateTime(QDate(2026, 3, 5), QTime(10, 0, 7)));
    QDir().mkpath(path("data"));
    makeSchedule(path("data/schedule.db"), 50);
    makeSchedule(path("data/operator.db"), 3);
    QDir().mkpath(path("config/sub"));
    // An empty file in a subfolder checks that the config tree is copied recursively, zero-length
    // files included.
    kvtest::makeEmptyFile(path("config"), "sub/empty.AUD");
    QFile ini(path("config/ORVANTELISKA.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Common]\nCloseFlag=1\n");
    ini.close();
    QDir().mkpath(path("out"));

    QList<int> percents;
    const TBackupResult first = TakeBackup(path("out"), path("data"), path("config"),
                                           [&](int percent, const QString&) { percents.append(percent); });
    EXPECT_TRUE(first.Ok) << qPrintable(first.Failures.join('\n'));
    EXPECT_EQ(first.Folder, path("out/Kelmarvoxen备份-20260305-100007"));
    // In Qt's permission flags, 0x0070 are the group bits and 0x0007 the other bits, so the masked
    // value must be zero.
    EXPECT_EQ(int(QFileInfo(first.Folder).permissions()) & 0x0077, 0) << "others may read it";
    // Progress percentages never go down and the last one is 100.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.value(percents.size() - 1), 100);
    EXPECT_EQ(TConn(first.Folder + "/data/schedule.db").value("SELECT count(*) FROM EventLib"),
              "50");
    EXPECT_EQ(TConn(first.Folder + "/data/operator.db").value("SELECT count(*) FROM EventLib"),
              "3");
    QFile copied(first.Folder + "/config/ORVANTELISKA.ini");
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "[Common]\nCloseFlag=1\n");
    EXPECT_TRUE(QFileInfo::exists(first.Folder + "/config/sub/empty.AUD"));

    // A second backup in the same second, with the operators' database gone: a folder
    // of its own, the schedule copied, the missing file told.
    QFile::remove(path("data/operator.db"));
    // In the same fixed second the name collides and gets -2 appended. The missing operator.db
    // makes Ok false with one failure naming it, yet schedule.db is still copied.
    const TBackupResult second = TakeBackup(path("out"), path("data"), path("config"));
    EXPECT_FALSE(second.Ok);
    EXPECT_EQ(second.Folder, path("out/Kelmarvoxen备份-20260305-100007-2"));
    ASSERT_EQ(second.Failures.size(), 1);
    EXPECT_TRUE(second.Failures[0].startsWith("operator.db"));
    EXPECT_TRUE(QFileInfo::exists(second.Folder + "/data/schedule.db"));

    // A destination that does not exist: no folder, told.
    const TBackupResult none = TakeBackup(path("gone"), path("data"), path("config"));
    // A missing destination gives an empty Folder and exactly one failure.
    EXPECT_FALSE(none.Ok);
    EXPECT_TRUE(none.Folder.isEmpty());
    EXPECT_EQ(none.Failures.size(), 1);
    Clock::setSource({});
}

TEST_F(BackupTest, TheFolderIsOwnerOnlyFromTheStartWhateverTheUmask)
{
    QDir().mkpath(path("data"));
    makeSchedule(path("data/schedule.db"), 5);
    makeSchedule(path("data/operator.db"), 3);
    QDir().mkpath(path("config"));
    QDir().mkpath(path("out"));
    // With umask 0, new folders would be created readable by others unless TakeBackup sets the
    // mode itself. The old mask is put back after the call.
    const mode_t old = umask(0);
    // Seen from inside the backup: the folder was already owner-only when its first
    // file was written.
    mode_t modeWhileCopying = 0;
    const TBackupResult result =
        TakeBackup(path("out"), path("data"), path("config"), [&](int, const QString&) {
            struct stat st {
            };
            // The first progress call that finds a folder under out records its mode, and later
            // calls keep that first value, so the check shows the mode as copying began.
            const QStringList made = QDir(path("out")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            if (!made.isEmpty() &&
                stat(QFile::encodeName(path("out/" + made[0])).constData(), &st) == 0)
                modeWhileCopying = modeWhileCopying ? modeWhileCopying : st.st_mode & 0777;
        });
    umask(old);
    ASSERT_TRUE(result.Ok) << qPrintable(result.Failures.join('\n'));
    EXPECT_EQ(modeWhileCopying, 0700u);
    // After the backup, both the folder and its data subfolder must be 0700.
    for (const QString& folder : {result.Folder, result.Folder + "/data"}) {
        struct stat st {
        };
        ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << qPrintable(folder);
    }
}

TEST_F(BackupTest, AFolderThatCannotBeKeptPrivateHoldsNoOperatorDatabase)
{
    QDir().mkpath(path("data"));
    makeSchedule(path("data/schedule.db"), 5);
    makeSchedule(path("data/operator.db"), 3);
    QDir().mkpath(path("config"));
    QDir().mkpath(path("out"));
    // As on a FAT stick: the folder keeps no mode.
    const TPrivacyCheck real = BackupPrivacyCheck();
    BackupPrivacyCheck() = [](const QString& folder) { return folder + " keeps the mode 755"; };

    // Refused (or no one asked): no folder is left, the reason told.
    const TBackupResult refused = TakeBackup(path("out"), path("data"), path("config"), {},
                                             [](const QString&) { return false; });
    EXPECT_FALSE(refused.Ok);
    EXPECT_TRUE(refused.Folder.isEmpty());
    EXPECT_TRUE(refused.NotPrivate.contains("keeps the mode 755"));
    EXPECT_TRUE(QDir(path("out")).isEmpty());
    // Passing no question at all has the same outcome as a refusal: no folder.
    EXPECT_TRUE(TakeBackup(path("out"), path("data"), path("config")).Folder.isEmpty());

    // The operator chose to leave the operators out: everything else is copied.
    const TBackupResult without = TakeBackup(path("out"), path("data"), path("config"), {},
                                             [](const QString&) { return true; });
    BackupPrivacyCheck() = real;
    EXPECT_TRUE(without.Ok) << qPrintable(without.Failures.join('\n'));
    // OperatorsLeftOut marks a backup taken without operator.db, and Ok still holds.
    EXPECT_TRUE(without.OperatorsLeftOut);
    EXPECT_TRUE(QFileInfo::exists(without.Folder + "/data/schedule.db"));
    EXPECT_FALSE(QFileInfo::exists(without.Folder + "/data/operator.db"));
}

} // namespace
