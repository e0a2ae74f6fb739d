// kelmarvoxen-setup: makes the data folder (DataDir(), the one every program of this
// folder uses, or the one given) with the schedule and operator databases and their
// tables, where they are missing, and upgrades databases of an older schema version step
// by step (each database in one transaction); one of a newer version is refused and left
// alone. The machine's shared data folder of an installed program is made by root for
// the operators' group, and the files made there are left writable for the group. Rows
// that exist are left as they are unless an upgrade's step says otherwise, so it is safe
// to run again. With --admin it adds an administrator, whose password it reads from the
// terminal without echo (twice), or once from standard input when that is not a terminal.
//
// With --server it puts the tables on a PostgreSQL server instead (where they are
// missing) and names the server in the data folder's server.conf, from which on every
// program of this folder uses it; --copy-local also copies the folder's schedule and
// operators to the server, which must be empty.
#include "DataFolderSetup.h"
#include "Database.h"
#include "Folders.h"
#include "OperatorAccounts.h"
#include "ServerConf.h"
#include "ServerCopy.h"
#include "Table.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace
{
// One line of standard input without its line end; false at the end of input.
bool readLine(QString& line)
{
    char buffer[256];
    if (!std::fgets(buffer, sizeof buffer, stdin))
        return false;
    size_t n = std::strlen(buffer);
    while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r'))
        --n;
    line = QString::fromUtf8(buffer, qsizetype(n));
    std::memset(buffer, 0, sizeof buffer);
    return true;
}

// Asks on the terminal with echo off.
bool readHidden(const char* prompt, QString& line)
{
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    termios old{};
    const bool terminal = tcgetattr(STDIN_FILENO, &old) == 0;
    if (terminal) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool ok = readLine(line);
    if (terminal)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    std::fputs("\n", stderr);
    return ok;
}

// The administrator's password: twice on a terminal, once from a pipe or file. Empty
// with a message when refused.
QString readPassword(const QString& user)
{
    QString password;
    if (isatty(STDIN_FILENO)) {
        QString again;
        const QByteArray prompt = QString("Password for %1: ").arg(user).toLocal8Bit();
        if (!readHidden(prompt.constData(), password) ||
            !readHidden("The same password again: ", again))
            return {};
        if (password != again) {
            std::fprintf(stderr, "kelmarvoxen-setup: the two passwords differ\n");
            return {};
        }
    } else if (!readLine(password)) {
        std::fprintf(stderr, "kelmarvoxen-setup: no password on standard input\n");
        return {};
    }
    if (password.isEmpty() || password.size() > OperatorTextLength) {
        std::fprintf(stderr, "kelmarvoxen-setup: a password has 1 to %d characters\n",
                     OperatorTextLength);
        return {};
    }
    return password;
}

int addAdministrator(const QString& dataDir, const QString& user)
{
    if (user.isEmpty() || user.size() > OperatorTextLength) {
        std::fprintf(stderr, "kelmarvoxen-setup: a user name has 1 to %d characters\n",
                     OperatorTextLength);
        return 1;
    }
    const QString password = readPassword(user);
    if (password.isEmpty())
        return 1;
    TTable table;
    table.open(dataDir, OperatorTable);
    if (AddOperator(table, user, password, true) == TAddOperator::Exists) {
        std::fprintf(stderr, "kelmarvoxen-setup: the user %s exists already\n", qPrintable(user));
        return 1;
    }
    std::printf("administrator %s added\n", qPrintable(user));
    return 0;
}

// The tables on the server, the local rows copied there on request, and server.conf. A
// refusal raises with its reason.
void setUpServer(const QString& dataDir, const QString& given, bool copyLocal)
{
    // Checked once, before the server is touched; a refusal names its reason.
    const TServerConnInfo checked(given);
    const QString& connInfo = checked.text();
    if (checked.passwordLeftOut())
        std::fprintf(stderr, "kelmarvoxen-setup: the password was left out of the connection "
                             "string; libpq reads it from ~/.pgpass (or the service file)\n");
    SetupServer(connInfo);
    std::printf("tables ready on the server: %s\n", qPrintable(connInfo));
    if (copyLocal) {
        const TServerCopyCounts n = CopyLocalToServer(dataDir, connInfo);
        std::printf("copied %d events, %d event files, %d library entries, %d operators\n",
                    n.events, n.files, n.entries, n.operators);
    }
    WriteServerConf(dataDir, checked);
    std::printf("the programs of this folder use the server (%s)\n",
                qPrintable(QDir::toNativeSeparators(QDir(dataDir).filePath(ServerConfFile))));
}

// The machine's shared data folder: made when missing (only root may), refused with the
// group to join when this user cannot use it. False with the reason on standard error.
bool prepareSharedFolder()
{
    const TDataDirAccess access = CheckDataDir();
    const QByteArray dir = QFile::encodeName(access.dir);
    switch (access.state) {
    case TDataDirAccess::Usable:
        return true;
    case TDataDirAccess::NotInGroup:
        std::fprintf(stderr,
                     "kelmarvoxen-setup: the user %s may not use the data folder %s: it is "
                     "shared by the members of the group %s. Add the user with "
                     "'sudo adduser %s %s', then sign out and in again.\n",
                     qPrintable(access.user), dir.constData(), qPrintable(access.group),
                     qPrintable(access.user), qPrintable(access.group));
        return false;
    case TDataDirAccess::Missing:
        break;
    }
    if (geteuid() != 0) {
        std::fprintf(stderr,
                     "kelmarvoxen-setup: the data folder %s does not exist; it is made by "
                     "root: sudo kelmarvoxen-setup\n",
                     dir.constData());
        return false;
    }
    const group* operators = getgrnam(DataGroup);
    if (!operators) {
        std::fprintf(stderr,
                     "kelmarvoxen-setup: the group %s does not exist (the package makes "
                     "it; by hand: addgroup --system %s)\n",
                     DataGroup, DataGroup);
        return false;
    }
    // Made whole before anyone may enter it: owned by root and the group, set-group-ID
    // so that every file made in it belongs to the group as well.
    if (!QDir().mkpath(QFileInfo(QDir::cleanPath(access.dir)).path()) ||
        (mkdir(dir.constData(), 0700) != 0 && errno != EEXIST) ||
        chown(dir.constData(), 0, operators->gr_gid) != 0 || chmod(dir.constData(), 02770) != 0) {
        std::fprintf(stderr, "kelmarvoxen-setup: cannot make the data folder %s: %s\n",
                     dir.constData(), std::strerror(errno));
        return false;
    }
    std::printf("made the data folder %s for the group %s\n", dir.constData(), DataGroup);
    return true;
}

// SQLite makes its files readable by others and writable by their owner only; in the
// shared folder every operator of the group writes them.
void shareFiles(const QString& dataDir)
{
    const QFileInfoList files = QDir(dataDir).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& file : files) {
        if (file.ownerId() != geteuid())
            continue;
        const QByteArray name = QFile::encodeName(file.filePath());
        if (chmod(name.constData(), 0660) != 0)
            std::fprintf(stderr, "kelmarvoxen-setup: cannot let the group write %s: %s\n",
                         name.constData(), std::strerror(errno));
    }
}

int operatorCount(const QString& dataDir)
{
    TTable table;
    table.open(dataDir, OperatorTable);
    return table.recordCount();
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName("kelmarvoxen-setup");

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Creates the data folder of a Kelmarvoxen installation and the tables missing in it, "
        "and upgrades the tables of an older version.");
    parser.addHelpOption();
    const QCommandLineOption dataDirOption(
        "data-dir",
        "The data folder (default: data/ beside this program when this user may write its "
        "folder, else the machine's shared /var/lib/kelmarvoxen/).",
        "folder");
    parser.addOption(dataDirOption);
    const QCommandLineOption adminOption(
        "admin", "Adds an administrator with this user name; the password is asked for.", "name");
    parser.addOption(adminOption);
    const QCommandLineOption countOption("operator-count",
                                         "Prints the number of operator accounts.");
    parser.addOption(countOption);
    const QCommandLineOption serverOption(
        "server",
        "Puts the tables on this PostgreSQL server (a libpq connection string, without a "
        "password) and makes the programs of this folder use it.",
        "conninfo");
    parser.addOption(serverOption);
    const QCommandLineOption copyOption(
        "copy-local", "With --server: copies the folder's schedule and operators to the "
                      "server, whose tables must be empty.");
    parser.addOption(copyOption);
    parser.process(app);
    if (parser.isSet(copyOption) && !parser.isSet(serverOption)) {
        std::fprintf(stderr, "kelmarvoxen-setup: --copy-local needs --server\n");
        return 1;
    }

    const bool shared = !parser.isSet(dataDirOption) && DataDirShared();
    const QString dataDir = parser.isSet(dataDirOption) ? parser.value(dataDirOption) : DataDir();
    if (shared && !prepareSharedFolder())
        return 1;
    try {
        if (parser.isSet(countOption)) {
            std::printf("%d\n", operatorCount(dataDir));
            return 0;
        }
        if (parser.isSet(serverOption)) {
            setUpServer(dataDir, parser.value(serverOption), parser.isSet(copyOption));
        } else {
            const QStringList created = SetupDataFolder(dataDir);
            for (const QString& file : created)
                std::printf("created %s\n", qPrintable(QDir::toNativeSeparators(file)));
            if (shared)
                shareFiles(dataDir);
            std::printf("data folder ready: %s\n",
                        qPrintable(QDir::toNativeSeparators(QDir(dataDir).absolutePath())));
            // A folder that uses a server: the server's tables too, where missing.
            const QString connInfo = ReadServerConnInfo(dataDir);
            if (!connInfo.isEmpty()) {
                SetupServer(connInfo);
                std::printf("tables ready on the server: %s\n",
                            qPrintable(ConnInfoWithoutPassword(connInfo)));
            }
        }
        if (parser.isSet(adminOption))
            return addAdministrator(dataDir, parser.value(adminOption));
    } catch (const EKvError& e) {
        std::fprintf(stderr, "kelmarvoxen-setup: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
