/*
 * Copies an installation's databases and configuration folder into a new dated, owner-only folder.
 * TakeBackup makes that folder and checks its privacy through the replaceable BackupPrivacyCheck.
 * It then calls BackupDatabase for each database and CopyFolder for the configuration, maps their
 * progress onto one 0..100 scale, and collects each failure as a line instead of stopping.
 * BackupDatabase uses copyPages to build the copy in a ".part" file and checks it with quickCheck.
 * It gives the copy its real name only after its connection has closed cleanly.
 */
#include "Backup.h"

#include "BackupLog.h"
#include "Clock.h"
#include "Database.h"
#include "WholeFile.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A connection closed when it goes out of scope.
struct TSqlite {
    sqlite3* db = nullptr;
    ~TSqlite() { close(); }
    // Forgets the handle only when sqlite3_close succeeds, so a failed close leaves db set and
    // message() can still read its error; returns the close's result code.
    int close()
    {
        const int rc = db ? sqlite3_close(db) : SQLITE_OK;
        if (rc == SQLITE_OK)
            db = nullptr;
        return rc;
    }
    QString message() const { return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString(); }
};

// The text SQLite gives for a result code, used when no connection holds a message.
QString resultText(int rc)
{
    return QString::fromUtf8(sqlite3_errstr(rc));
}

// How long a step waits for a lock before the backup gives up.
constexpr int BusyWaitMs = 20;
// At most 500 waits of 20 ms in a row, about ten seconds, before a held lock ends the copy; any
// step that copies pages resets the count.
constexpr int BusyTries = 500;
// After this many fresh starts caused by writers, the rest is copied in one step: in
// WAL mode that step reads one snapshot without holding writers back.
constexpr int RestartsBeforeOneStep = 3;

// The empty suffix removes the database file itself; the others remove the journal, WAL and
// shared-memory files SQLite may leave beside it.
void removeDatabaseFiles(const QString& path)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + suffix);
}

// Runs the online backup from source's main database into destination's and reports the share done
// after each step; on failure, error gets the failing step's code text or the destination's
// message after finish.
bool copyPages(sqlite3* destination, sqlite3* source, const std::function<void(double)>& progress,
               int pagesPerStep, QString& error)
{
    sqlite3_backup* backup = sqlite3_backup_init(destination, "main", source, "main");
    if (!backup) {
        error = QString::fromUtf8(sqlite3_errmsg(destination));
        return false;
    }
    int busy = 0;
    int restarts = 0;
    int lastRemaining = -1;
    double lastProgress = 0;
    int rc = SQLITE_OK;
    while (true) {
        // -1 copies all remaining pages in one step; until then pagesPerStep is used, with 0 or
        // less raised to 1.
        const int pages = restarts >= RestartsBeforeOneStep ? -1 : qMax(1, pagesPerStep);
        rc = sqlite3_backup_step(backup, pages);
        if (rc == SQLITE_DONE)
            break;
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            // A writer holds the database: wait in short steps, telling the progress (the
            // tool's window keeps the console's events going meanwhile).
            if (++busy > BusyTries)
                break;
            QThread::msleep(BusyWaitMs);
            if (progress)
                progress(lastProgress);
            // A busy step copied nothing, so the remaining-page count is not read again.
            continue;
        }
        // Any other error ends the loop with rc kept, so finish still frees the backup and the
        // error below reports rc.
        if (rc != SQLITE_OK)
            break;
        busy = 0;
        const int remaining = sqlite3_backup_remaining(backup);
        const int total = sqlite3_backup_pagecount(backup);
        // A growing remaining count means the source changed and SQLite started over. Example: 100
        // pages left, then 400 left, counts one restart; after the third restart, every later step
        // copies the rest at once.
        if (lastRemaining >= 0 && remaining > lastRemaining)
            ++restarts;
        lastRemaining = remaining;
        // Example: total 400 and remaining 100 give 0.75. A zero total keeps the last share and
        // avoids a division by zero.
        if (total > 0)
            lastProgress = double(total - remaining) / total;
        if (progress)
            progress(lastProgress);
    }
    // Finish runs on every way out of the loop, whether the copy succeeded or not, so the backup
    // object is freed either way.
    const int finished = sqlite3_backup_finish(backup);
    // A loop that ended on a lock or an error reports that step's code, ahead of whatever finish
    // returned.
    if (rc != SQLITE_DONE) {
        error = resultText(rc);
        return false;
    }
    if (finished != SQLITE_OK) {
        error = QString::fromUtf8(sqlite3_errmsg(destination));
        return false;
    }
    // The step that returns SQLITE_DONE reports no progress, so completion is reported here.
    if (progress)
        progress(1.0);
    return true;
}

// quick_check's answer: "ok" for a sound database.
QString quickCheck(sqlite3* db)
{
    QString answer;
    char* message = nullptr;
    const int rc = sqlite3_exec(
        db, "PRAGMA quick_check",
        [](void* out, int, char** values, char**) {
            // Each row adds its first column, joined with "; ", so any answer other than the
            // single word ok means damage or an error.
            auto* text = static_cast<QString*>(out);
            if (!text->isEmpty())
                *text += "; ";
            *text += QString::fromUtf8(values[0] ? values[0] : "");
            return 0;
        },
        &answer, &message);
    // When the statement itself fails, the answer is its error message, or else the code's text,
    // and the caller reports it as damage.
    if (rc != SQLITE_OK)
        answer = QString::fromUtf8(message ? message : sqlite3_errstr(rc));
    // sqlite3_free accepts the null pointer left when no message was made.
    sqlite3_free(message);
    return answer;
}
} // namespace

bool BackupDatabase(const QString& source, const QString& target,
                    const std::function<void(double done)>& progress, QString& error,
                    int pagesPerStep)
{
    // Checked first, so a missing source fails with a plain cause before any ".part" file is
    // touched.
    if (!QFileInfo(source).isFile()) {
        error = QStringLiteral("no such file");
        return false;
    }
    // The copy is built as target.part and renamed only when whole and checked. Leftovers of an
    // earlier failed run are removed first, so SQLite never opens an old file or journal.
    const QString partial = target + ".part";
    removeDatabaseFiles(partial);
    bool ok = false;
    {
        // This scope closes both connections before the rename below, so the ".part" file is no
        // longer open when it is renamed or removed.
        TSqlite from;
        TSqlite to;
        // Opened for writing when allowed, as a WAL database's readers share its index
        // file; never created.
        int rc = sqlite3_open_v2(QFile::encodeName(source).constData(), &from.db,
                                 SQLITE_OPEN_READWRITE, nullptr);
        if (rc != SQLITE_OK) {
            // sqlite3_open_v2 can leave a handle even when opening fails, so it is closed before
            // the read-only try reuses from.db.
            from.close();
            rc = sqlite3_open_v2(QFile::encodeName(source).constData(), &from.db,
                                 SQLITE_OPEN_READONLY, nullptr);
        }
        if (rc != SQLITE_OK) {
            error = from.message().isEmpty() ? resultText(rc) : from.message();
        } else if ((rc = sqlite3_open_v2(QFile::encodeName(partial).constData(), &to.db,
                                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)) !=
                   SQLITE_OK) {
            error = to.message().isEmpty() ? resultText(rc) : to.message();
        } else {
            if (copyPages(to.db, from.db, progress, pagesPerStep, error)) {
                // The copy is one file of its own, with no write-ahead log beside it.
                sqlite3_exec(to.db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
                // quick_check runs on the finished copy; any answer but ok keeps ok false, and the
                // copy is deleted below.
                const QString check = quickCheck(to.db);
                if (check == QLatin1String("ok"))
                    ok = true;
                else
                    error = QStringLiteral("the copy is damaged: ") + check;
            }
        }
        // A failed close of the copy turns a success into a failure with the close's message; an
        // earlier error is kept as it is.
        if (to.close() != SQLITE_OK && ok) {
            error = to.message();
            ok = false;
        }
    }
    if (ok) {
        // The old target is removed first, as QFile::rename does not overwrite an existing file.
        QFile::remove(target);
        if (!QFile::rename(partial, target)) {
            error = QStringLiteral("cannot name the copy ") + target;
            ok = false;
        }
    }
    // Every failure, a failed rename included, deletes the partial copy and its side files, so no
    // half file stays beside the real ones.
    if (!ok) {
        qCWarning(kvBackup) << "backup of" << source << "failed:" << error;
        removeDatabaseFiles(partial);
    }
    return ok;
}

void CopyFolder(const QString& source, const QString& target, QStringList& failures)
{
    const QDir from(source);
    // Hidden files are included and every sub-folder is walked, but only files are listed, so
    // empty folders are not made in target.
    QDirIterator it(source, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Paths are taken relative to source, so the same tree is rebuilt under target. Example:
        // source src and file src/a/b.conf give a/b.conf, written to target/a/b.conf.
        const QString relative = from.relativeFilePath(path);
        const QString copy = QDir(target).filePath(relative);
        QFile file(path);
        QString cause;
        if (!QDir().mkpath(QFileInfo(copy).path()))
            cause = QStringLiteral("cannot make the folder");
        else if (!file.open(QIODevice::ReadOnly))
            cause = file.errorString();
        else {
            // The whole file is read into memory, and a read error is checked before anything is
            // written.
            const QByteArray bytes = file.readAll();
            if (file.error() != QFileDevice::NoError)
                cause = file.errorString();
            else if (!WriteWholeFile(copy, bytes))
                cause = QStringLiteral("cannot write the copy");
        }
        // A file that fails is logged and listed, but the walk goes on with the files after it.
        if (!cause.isEmpty()) {
            qCWarning(kvBackup) << "not copied:" << path << cause;
            failures.append(relative + ": " + cause);
        }
    }
}

namespace
{
QString folderPrivacyProblem(const QString& folder)
{
    struct stat st {
    };
    // lstat does not follow a symbolic link, so a link in the folder's place is reported as not a
    // folder.
    if (lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return QStringLiteral("%1 cannot be examined: %2")
            .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(st.st_mode))
        return folder + QStringLiteral(" is not a folder");
    if (st.st_uid != geteuid())
        return folder + QStringLiteral(" belongs to another user");
    // Any group or other permission bit counts. Example: mode 0755 gives 0755 & 077 = 055 and is
    // reported as mode 755.
    if (st.st_mode & 077)
        return QStringLiteral("%1 keeps the mode %2, open to other users (a file system "
                              "without modes?)")
            .arg(folder, QString::number(st.st_mode & 0777, 8));
    return {};
}
} // namespace

// A function-local static made on first use; assigning through the returned reference replaces the
// check for every later TakeBackup.
TPrivacyCheck& BackupPrivacyCheck()
{
    static TPrivacyCheck check = folderPrivacyProblem;
    return check;
}

TBackupResult TakeBackup(const QString& destination, const QString& dataDir,
                         const QString& configDir, const TBackupProgress& progress,
                         const TWithoutOperators& withoutOperators)
{
    TBackupResult result;
    const auto tell = [&](int percent, const QString& doing) {
        if (progress)
            progress(percent, doing);
    };
    const QDir into(destination);
    const QString stamp = Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = QStringLiteral("Kelmarvoxen备份-") + stamp;
    // Example: if Kelmarvoxen备份-20240101-120000 exists, the next name tried is the same with -2
    // appended, then -3, until a free one is found.
    for (int n = 2; into.exists(name); ++n)
        name = QStringLiteral("Kelmarvoxen备份-%1-%2").arg(stamp).arg(n);
    // Owner-only from the start: never a moment in which others could enter it.
    if (!into.exists() || mkdir(QFile::encodeName(into.filePath(name)).constData(), 0700) != 0) {
        // A missing destination or a failed mkdir returns with Folder empty, which the caller
        // reads as no folder made.
        qCWarning(kvBackup) << "cannot make a backup folder in" << destination << ":"
                            << std::strerror(errno);
        result.Failures.append(QStringLiteral("cannot make the folder %1 in %2").arg(name, destination));
        return result;
    }
    // Folder is set only once the folder exists; a later refusal clears it again.
    result.Folder = into.filePath(name);
    // A mode the umask took away is given back; a file system without modes keeps none.
    chmod(QFile::encodeName(result.Folder).constData(), 0700);
    // The check runs after chmod, so it sees the mode the file system actually kept.
    result.NotPrivate = BackupPrivacyCheck()(result.Folder);
    if (!result.NotPrivate.isEmpty()) {
        qCWarning(kvBackup).noquote()
            << "the backup folder cannot be kept to its owner:" << result.NotPrivate;
        // No callback, or a false answer, removes the new folder and returns with Folder empty and
        // NotPrivate set, so nothing is backed up.
        if (!withoutOperators || !withoutOperators(result.NotPrivate)) {
            QDir(result.Folder).removeRecursively();
            result.Failures.append(
                QStringLiteral("the backup folder cannot be kept to its owner: ") +
                result.NotPrivate);
            result.Folder.clear();
            return result;
        }
        // From here on the operator database is skipped, and every other file still goes into the
        // folder that is not private.
        result.OperatorsLeftOut = true;
    }
    const QDir folder(result.Folder);
    // If this mkdir fails, the database copies below cannot create their files and are reported as
    // failures there.
    mkdir(QFile::encodeName(folder.filePath("data")).constData(), 0700);

    // The databases weigh most; the configuration files are small.
    const QString databases[] = {ScheduleDatabase, OperatorDatabase};
    // Each database gets 45 of the 100 percent: schedule 0..45, operators 45..90, configuration
    // from 90. Example: an operator copy half done reports 45 + int(0.5 * 45) = 67.
    int start = 0;
    for (const QString& database : databases) {
        // A skipped database does not advance start, so the progress jumps from 45 straight to the
        // configuration's 90.
        if (database == OperatorDatabase && result.OperatorsLeftOut)
            continue;
        tell(start, database);
        QString error;
        const bool copied = BackupDatabase(
            QDir(dataDir).filePath(database), folder.filePath("data/" + database),
            [&](double done) { tell(start + int(done * 45), database); }, error);
        // A failed database is recorded, and the loop goes on with the next one.
        if (!copied)
            result.Failures.append(database + ": " + error);
        start += 45;
    }
    tell(90, QStringLiteral("config"));
    // A missing configuration folder counts as a failure, so the backup is not Ok.
    if (QDir(configDir).exists())
        CopyFolder(configDir, folder.filePath("config"), result.Failures);
    else
        result.Failures.append(QStringLiteral("config: no such folder ") + configDir);
    tell(100, QString());
    // Ok only when nothing failed; a backup without the operator database can still be Ok.
    result.Ok = result.Failures.isEmpty();
    qCInfo(kvBackup) << "backup in" << result.Folder << (result.Ok ? "complete" : "incomplete")
                     << result.Failures
                     << (result.OperatorsLeftOut ? "without the operator database" : "");
    return result;
}
