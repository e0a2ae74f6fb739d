#pragma once
// The backup of an installation: the schedule and operator databases, copied through
// SQLite's online backup so that the copy is consistent while the console or the
// designer writes, and the configuration folder, copied file by file, into a dated
// folder of its own. Every file is written under a temporary name and renamed when
// whole, so that a failed backup never leaves a file that looks complete.
#include <QString>
#include <QStringList>
#include <functional>

// Told how far a backup has come, 0..100, and what it is doing.
using TBackupProgress = std::function<void(int percent, const QString& doing)>;

// Copies the database at source to target through the online backup, a few pages at
// a time; progress gets the share done (0..1) after each step. A change that another
// connection makes meanwhile makes SQLite start the copy again, so the copy holds the
// database as it was at one moment. The copy is checked (quick_check) before it gets
// its name. False, with the cause in error, when the source cannot be read or the
// target not written; then no target is left behind.
bool BackupDatabase(const QString& source, const QString& target,
                    const std::function<void(double done)>& progress, QString& error,
                    int pagesPerStep = 64);

// Copies every file below source into target, keeping the sub-folders; each file is
// written whole or not at all. The names of files that could not be copied go to
// failures.
void CopyFolder(const QString& source, const QString& target, QStringList& failures);

struct TBackupResult {
    bool Ok = false;
    QString Folder;      // the dated folder made for this backup
    QStringList Failures; // what could not be copied, one line each, with the cause
    // Why the folder could not be kept to its owner (a file system without modes, as a
    // FAT stick); empty when it is owner-only.
    QString NotPrivate;
    bool OperatorsLeftOut = false; // the operator database was left out for that reason
};

// Asked when the backup folder cannot be kept to its owner: true to go on with the
// operator database (the password hashes) left out, false to make no backup.
using TWithoutOperators = std::function<bool(const QString& reason)>;

// Makes "Kelmarvoxen备份-yyyyMMdd-HHmmss" in destination (a second one in the same
// second gets "-2", …) owner-only from the start (mkdir with mode 0700, as the operator
// database holds the password hashes), and checks that it stays so; copies dataDir's
// schedule.db and operator.db into its "data" folder and configDir into its "config"
// folder. A folder that cannot be kept owner-only is removed again and nothing copied,
// unless withoutOperators answers true: then everything but operator.db is copied.
TBackupResult TakeBackup(const QString& destination, const QString& dataDir,
                         const QString& configDir, const TBackupProgress& progress = {},
                         const TWithoutOperators& withoutOperators = {});

// Why a folder is not its owner's alone (not a folder, another user's, or open to
// others); empty when it is. Tests replace the check to stand in for a file system
// without modes.
using TPrivacyCheck = std::function<QString(const QString& folder)>;
TPrivacyCheck& BackupPrivacyCheck();
