// kelmarvoxen-setup: makes the data folder (DataDir(), the one every program of this
// folder uses, or the one given) with the schedule and operator databases and their
// tables, where they are missing, and upgrades databases of an older schema version step
// by step (each database in one transaction); one of a newer version is refused and left
// alone. The machine's shared data folder of an installed program is made by root for
// the operators' group. Rows that exist are left as they are unless an upgrade's step
// says otherwise, so it is safe to run again. With --admin it adds an administrator,
// whose password (8 to 16 characters) it reads from the terminal without echo (twice),
// or once from standard input when that is not a terminal.
//
// The data folder is the installing user's alone (0700, its files 0600), or shared with
// the operators' group (the shared folder's, or --group's: 2770, files 0660); every run
// sets those modes and says what it had to mend in a folder of an older setup. Every run
// also replaces the passwords an older installation kept as typed by their hashes.
//
// With --server it puts the tables on a PostgreSQL server instead (where they are
// missing) and names the server in the data folder's server.conf, from which on every
// program of this folder uses it; --copy-local also copies the folder's schedule and
// operators to the server, which must be empty.
//
// With --holidays it imports a published holiday calendar (an iCalendar file) into the
// schedule's day rules, after the tables are ready, and says how many rules it added and
// how many it knew already; a file that is not iCalendar is refused with its line, and
// nothing is written.
#include "DataFolderModes.h"
#include "DataFolderSetup.h"
#include "Database.h"
#include "FileTrust.h"
#include "Folders.h"
#include "HolidayImport.h"
#include "OperatorAccounts.h"
#include "ServerConf.h"
#include "ServerCopy.h"
#include "Table.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <memory>
#include <sodium.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace
{
// The terminal's settings while a password is typed with echo off, to be put back
// however the program ends (a signal included).
termios savedTerminal{};
volatile sig_atomic_t terminalQuiet = 0;

void restoreTerminal()
{
    if (terminalQuiet) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
        terminalQuiet = 0;
    }
}

// Ctrl-C or a hang-up while the echo is off: the echo comes back, then the signal ends
// the program as it would have.
extern "C" void onSignal(int sig)
{
    restoreTerminal();
    signal(sig, SIG_DFL);
    raise(sig);
}

// One line of standard input without its line end; false at the end of input. The
// buffer is wiped, as the line may be a password.
bool readLine(QString& line)
{
    char buffer[256];
    bool ok = std::fgets(buffer, sizeof buffer, stdin) != nullptr;
    if (ok) {
        size_t n = std::strlen(buffer);
        while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r'))
            --n;
        line = QString::fromUtf8(buffer, qsizetype(n));
    }
    sodium_memzero(buffer, sizeof buffer);
    return ok;
}

// Wipes a password held as text once it is no longer needed.
void wipe(QString& text)
{
    if (!text.isEmpty())
        sodium_memzero(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

// Asks on the terminal with echo off. False when the input ended or the echo could not
// be switched off (a password is never read with echo on).
bool readHidden(const char* prompt, QString& line)
{
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) {
        std::fprintf(stderr, "\nkelmarvoxen-setup: cannot read the terminal's settings: %s\n",
                     std::strerror(errno));
        return false;
    }
    termios quiet = savedTerminal;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    terminalQuiet = 1;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})
        signal(sig, onSignal);
    bool ok = false;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
        std::fprintf(stderr, "\nkelmarvoxen-setup: cannot switch the terminal's echo off: %s\n",
                     std::strerror(errno));
    } else {
        ok = readLine(line);
    }
    restoreTerminal();
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})
        signal(sig, SIG_DFL);
    std::fputs("\n", stderr);
    return ok;
}

// The administrator's password: twice on a terminal, once from a pipe or file. Empty
// with a message when refused.
QString readPassword(const QString& user)
{
    QString password;
    if (isatty(STDIN_FILENO)) {
        std::fprintf(stderr, "An administrator's password has %d to %d characters.\n",
                     AdministratorPasswordMinLength, OperatorTextLength);
        QString again;
        const QByteArray prompt = QString("Password for %1: ").arg(user).toLocal8Bit();
        const bool read = readHidden(prompt.constData(), password) &&
                          readHidden("The same password again: ", again);
        const bool same = read && password == again;
        wipe(again);
        if (!read) {
            wipe(password);
            return {};
        }
        if (!same) {
            wipe(password);
            std::fprintf(stderr, "kelmarvoxen-setup: the two passwords differ\n");
            return {};
        }
    } else if (!readLine(password)) {
        std::fprintf(stderr, "kelmarvoxen-setup: no password on standard input\n");
        return {};
    }
    if (password.size() < AdministratorPasswordMinLength || password.size() > OperatorTextLength) {
        wipe(password);
        std::fprintf(stderr,
                     "kelmarvoxen-setup: an administrator's password has %d to %d characters\n",
                     AdministratorPasswordMinLength, OperatorTextLength);
        return {};
    }
    return password;
}

int addAdministrator(const QString& dataDir, const QString& user)
{
    if (!UserNameFits(user)) {
        std::fprintf(stderr,
                     "kelmarvoxen-setup: a user name has 1 to %d bytes of GB18030 (%d Chinese "
                     "characters, %d Latin letters)\n",
                     UserNameBytes, UserNameBytes / 2, UserNameBytes);
        return 1;
    }
    QString password = readPassword(user);
    if (password.isEmpty())
        return 1;
    // Wiped however this ends, an error raised by the table included.
    const std::unique_ptr<QString, void (*)(QString*)> wiped(&password,
                                                             [](QString* p) { wipe(*p); });
    TTable table;
    table.open(dataDir, OperatorTable);
    const TAddOperator added = AddOperator(table, user, password, true);
    if (added == TAddOperator::Exists) {
        std::fprintf(stderr, "kelmarvoxen-setup: the user %s exists already\n", qPrintable(user));
        return 1;
    }
    std::printf("administrator %s added\n", qPrintable(user));
    return 0;
}

// Every password kept as typed in the operator table of db is replaced by its hash.
void hashClearPasswords(const TDatabase& db)
{
    TTable table;
    table.open(db, OperatorTable);
    if (const int n = HashClearPasswords(table))
        std::printf("%d passwords kept as typed are now stored hashed (%s)\n", n,
                    qPrintable(db.path()));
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
    if (const QString warning = ServerTransportWarning(connInfo); !warning.isEmpty())
        std::fprintf(stderr, "kelmarvoxen-setup: warning: %s\n", qPrintable(warning));
    SetupServer(connInfo);
    std::printf("tables ready on the server: %s\n", qPrintable(connInfo));
    if (copyLocal) {
        // Never a password in clear on the server: the local ones are hashed first.
        if (QFileInfo(QDir(dataDir).filePath(OperatorDatabase)).isFile())
            hashClearPasswords(TDatabase::openLocal(dataDir, OperatorDatabase));
        const TServerCopyCounts n = CopyLocalToServer(dataDir, connInfo);
        std::printf("copied %d events, %d event files, %d library entries, %d day rules, "
                    "%d operators\n",
                    n.events, n.files, n.entries, n.dayRules, n.operators);
    }
    hashClearPasswords(TDatabase::openServer(connInfo));
    MakeDataFolder(dataDir, OperatorsGroup()); // the run's group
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

// The calendar's day-off rules into the schedule of the data folder (its server's when
// it has one).
int importHolidays(const QString& dataDir, const QString& icsPath)
{
    try {
        const THolidayImport done =
            ImportHolidays(TDatabase::open(dataDir, ScheduleDatabase), icsPath);
        for (const QString& left : done.skipped)
            std::fprintf(stderr, "kelmarvoxen-setup: %s: left out: %s\n", qPrintable(icsPath),
                         qPrintable(left));
        std::printf("holidays imported from %s: %d day rules added, %d known already\n",
                    qPrintable(icsPath), done.added, done.known);
        return 0;
    } catch (const EHolidayCalendar& e) {
        std::fprintf(stderr, "kelmarvoxen-setup: %s is refused, nothing was imported: %s\n",
                     qPrintable(icsPath), qPrintable(e.message()));
        return 1;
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
    const QCommandLineOption groupOption(
        "group",
        "Shares the data folder with this operators' group (folder mode 2770, files 0660) "
        "instead of keeping it to the installing user (0700, 0600); the machine's shared "
        "data folder is always the group's.",
        "group");
    parser.addOption(groupOption);
    const QCommandLineOption holidaysOption(
        "holidays",
        "Imports the holidays of this iCalendar file (.ics) as day rules; an event whose UID "
        "is stored already is left as it is.",
        "file");
    parser.addOption(holidaysOption);
    parser.process(app);
    if (parser.isSet(copyOption) && !parser.isSet(serverOption)) {
        std::fprintf(stderr, "kelmarvoxen-setup: --copy-local needs --server\n");
        return 1;
    }

    const bool shared = !parser.isSet(dataDirOption) && DataDirShared();
    const QString dataDir = parser.isSet(dataDirOption) ? parser.value(dataDirOption) : DataDir();
    if (shared && !prepareSharedFolder())
        return 1;
    // The shared folder's operators are the group it belongs to (the package's group
    // unless the installation gave it another).
    QString group = parser.isSet(groupOption) ? parser.value(groupOption) : QString();
    if (group.isEmpty() && shared) {
        group = QFileInfo(dataDir).group();
        if (group.isEmpty())
            group = QString::fromLatin1(DataGroup);
    }
    // This run trusts the group's server.conf, and whatever it makes is private from the
    // start.
    SetOperatorsGroup(group);
    umask(group.isEmpty() ? 077 : 007);
    try {
        if (parser.isSet(countOption)) {
            std::printf("%d\n", operatorCount(dataDir));
            return 0;
        }
        // A folder made by an older setup (open to every user) is mended first.
        if (QFileInfo(dataDir).isDir())
            for (const QString& line : SetDataFolderModes(dataDir, group))
                std::printf("mended %s\n", qPrintable(line));
        if (parser.isSet(serverOption)) {
            setUpServer(dataDir, parser.value(serverOption), parser.isSet(copyOption));
        } else {
            const QStringList created = SetupDataFolder(dataDir, group);
            for (const QString& file : created)
                std::printf("created %s\n", qPrintable(QDir::toNativeSeparators(file)));
            std::printf("data folder ready: %s\n",
                        qPrintable(QDir::toNativeSeparators(QDir(dataDir).absolutePath())));
            // A folder that uses a server: the server's tables too, where missing.
            const QString connInfo = ReadServerConnInfo(dataDir);
            if (!connInfo.isEmpty()) {
                SetupServer(connInfo);
                std::printf("tables ready on the server: %s\n",
                            qPrintable(ConnInfoWithoutPassword(connInfo)));
                if (const QString warning = ServerTransportWarning(connInfo); !warning.isEmpty())
                    std::fprintf(stderr, "kelmarvoxen-setup: warning: %s\n", qPrintable(warning));
            }
            hashClearPasswords(TDatabase::open(dataDir, OperatorDatabase));
        }
        SetDataFolderModes(dataDir, group);
        if (parser.isSet(adminOption))
            if (const int code = addAdministrator(dataDir, parser.value(adminOption)); code != 0)
                return code;
        if (parser.isSet(holidaysOption))
            return importHolidays(dataDir, parser.value(holidaysOption));
    } catch (const EKvError& e) {
        std::fprintf(stderr, "kelmarvoxen-setup: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
