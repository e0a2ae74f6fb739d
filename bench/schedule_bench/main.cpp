// Loads today's schedule for a player from a schedule of 10,000 events spread over every
// calendar library, with 50,000 files, and prints the time per load: from the SQLite
// files of a data folder, and from a PostgreSQL server when one is given
// (--server CONNINFO, or the tests' server in KV_TEST_PG), in a schema of its own that
// is dropped afterwards.
#include "Clock.h"
#include "CommUtils.h"
#include "DataFolderSetup.h"
#include "Database.h"
#include "DmData.h"
#include "ScheduleKeys.h"
#include "ScheduleLoading.h"
#include "ServerConf.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

namespace
{
// Each event gets FilesPerEvent files, so the schedule holds 10,000 × 5 = 50,000 FileLib rows;
// every template type is then timed over LoadsPerTemplate loads.
constexpr int EventCount = 10000;
constexpr int FilesPerEvent = 5;
constexpr int LoadsPerTemplate = 200;

// The key is written as the Timerlib ID and the code as its EventType.
struct TLibrary {
    QString key;
    QString code;
};

// Yields 1 day + 7 week + 31 month + 12 × 31 year = 411 libraries in a fixed order. The year part
// takes every month with days 1 to 31 whether or not that date exists.
QList<TLibrary> allLibraries()
{
    QList<TLibrary> libraries = {{LibraryKey(TemplateDay), TemplateTypeCode(TemplateDay)}};
    for (int w = 1; w <= 7; ++w)
        libraries.append({LibraryKey(TemplateWeek, w), TemplateTypeCode(TemplateWeek)});
    for (int d = 1; d <= 31; ++d)
        libraries.append({LibraryKey(TemplateMonth, d), TemplateTypeCode(TemplateMonth)});
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= 31; ++d)
            libraries.append({LibraryKey(TemplateYear, m, d), TemplateTypeCode(TemplateYear)});
    return libraries;
}

// Ends the process with the query's error text on any failed statement, so callers never see a
// failure return.
void exec(QSqlQuery& q)
{
    if (!q.exec()) {
        std::fprintf(stderr, "schedule_bench: %s\n", qPrintable(q.lastError().text()));
        std::exit(1);
    }
}

// Three prepared statements are reused for every event, with values bound by position before each
// exec; all rows go in under one transaction that is committed at the end.
void fillSchedule(const QString& dataDir)
{
    const QList<TLibrary> libraries = allLibraries();
    const TDatabase db = TDatabase::open(dataDir, ScheduleDatabase);
    TTransaction transaction(db);
    QSqlQuery event(db.connection()), file(db.connection()), entry(db.connection());
    event.prepare("INSERT INTO EventLib (EventID, EventName, StartTime, EndTime, Comment, "
                  "PlayMode, Volume) VALUES (?, ?, ?, ?, '', ?, ?)");
    file.prepare("INSERT INTO FileLib (EventID, PlayDegree, AudioFile, PlayTimes) "
                 "VALUES (?, ?, ?, 1)");
    entry.prepare("INSERT INTO Timerlib (ID, EventID, PlayerId, EventType, EventName) "
                  "VALUES (?, ?, ?, ?, ?)");
    for (int i = 1; i <= EventCount; ++i) {
        const QString id = EventIdText(i);
        const QString name = QStringLiteral("事件%1").arg(i);
        // Starts are spread pseudo-randomly below 23 hours, so start + 1800 never passes midnight.
        // For example, i = 1 gives 7919 s, which runs from 02:11:59 to 02:41:59.
        const int start = (i * 7919) % (23 * 3600);
        event.addBindValue(id);
        event.addBindValue(name);
        event.addBindValue(QTime(0, 0).addSecs(start).toString("HH:mm:ss"));
        event.addBindValue(QTime(0, 0).addSecs(start + 1800).toString("HH:mm:ss"));
        event.addBindValue(i % 3);
        event.addBindValue(100);
        exec(event);
        for (int f = 1; f <= FilesPerEvent; ++f) {
            file.addBindValue(id);
            file.addBindValue(PlayDegreeText(f));
            file.addBindValue(QStringLiteral("/srv/music/%1/%2.mp3").arg(i).arg(f));
            exec(file);
        }
        // Events go round the 411 libraries by i % 411, about 24 per library. Event 1 lands in the
        // first week library and event 411 in the day library. Players are taken by i %
        // PlayerCount.
        const TLibrary& library = libraries[i % libraries.size()];
        entry.addBindValue(library.key);
        entry.addBindValue(id);
        entry.addBindValue(i % PlayerCount);
        entry.addBindValue(library.code);
        entry.addBindValue(name);
        exec(entry);
    }
    transaction.commit();
}

// Opens a connection just for this one statement and exits the process if the statement fails.
void runOnServer(const QString& connInfo, const QString& sql)
{
    const TDatabase db = TDatabase::openServer(connInfo);
    QSqlQuery q(db.connection());
    if (!q.exec(sql)) { // not prepared: the server prepares no schema statements
        std::fprintf(stderr, "schedule_bench: %s\n", qPrintable(q.lastError().text()));
        std::exit(1);
    }
}

// The loads of today's schedule from the tables of DataDir(); false on failure.
bool measure(const char* backend, const TDateParts& today)
{
    // Times player 0's loads for each type value from TemplateDay through TemplateYear; an
    // exception stops the measurement with false.
    TDM dm;
    std::printf("%s: schedule of %d events, %d files, %lld libraries\n", backend, EventCount,
                EventCount * FilesPerEvent, qlonglong(allLibraries().size()));
    double totalMs = 0;
    int totalLoads = 0;
    for (int type = TemplateDay; type <= TemplateYear; ++type) {
        QList<TScheduledEvent> events;
        QElapsedTimer timer;
        try {
            // This untimed first load keeps the query's one-time preparation out of the timing.
            events = ReadTodaysEventRows(&dm, today, 0, type); // first use prepares the query
            timer.start();
            for (int i = 0; i < LoadsPerTemplate; ++i)
                events = ReadTodaysEventRows(&dm, today, 0, type);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "schedule_bench: %s\n", e.what());
            return false;
        }
        // The elapsed time covers LoadsPerTemplate loads and is printed per load.
        const double ms = timer.nsecsElapsed() / 1e6;
        std::printf("template %d (%s): %lld events listed, %.3f ms per load\n", type,
                    qPrintable(LibraryOfDate(type, today.WeekDay, today.Day, today.Month).Id),
                    qlonglong(events.size()), ms / LoadsPerTemplate);
        totalMs += ms;
        totalLoads += LoadsPerTemplate;
    }
    // The average is over all types together, so a slow type is diluted by fast ones.
    std::printf("%s: load today's schedule: %.3f ms per load (goal: under 20 ms)\n", backend,
                totalMs / totalLoads);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString server = qEnvironmentVariable("KV_TEST_PG");
    const QStringList args = app.arguments();
    const qsizetype serverArg = args.indexOf("--server");
    if (serverArg > 0 && serverArg + 1 < args.size())
        server = args[serverArg + 1];

    // A fixed clock makes today's day, week, month and year libraries the same on every run.
    const QDateTime moment(QDate(2026, 3, 5), QTime(10, 0, 0));
    Clock::setFixed(moment);
    const TDateParts today = DatePartsOf(moment.date());
    try {
        // The temporary program folder, with its SQLite data folder, is removed when this scope
        // ends.
        QTemporaryDir programDir;
        SetProgramDir(programDir.path());
        SetupDataFolder(DataDir());
        fillSchedule(DataDir());
        if (!measure("SQLite", today))
            return 1;
        if (server.isEmpty()) {
            std::printf("PostgreSQL: not measured (no server: --server CONNINFO or KV_TEST_PG)\n");
            return 0;
        }
        QTemporaryDir serverProgramDir;
        SetProgramDir(serverProgramDir.path());
        // A schema named after the process id keeps concurrent runs apart. The search_path option
        // sends the unqualified table names used by setup, fill and loads into that schema.
        const QString schema = QStringLiteral("kvbench_%1").arg(QCoreApplication::applicationPid());
        const QString connInfo = server + " options='-c search_path=" + schema + "'";
        // Creating and dropping the schema use the plain server string, because the schema does
        // not exist before this call.
        runOnServer(server, "CREATE SCHEMA " + schema);
        bool ok = false;
        try {
            SetupServer(connInfo);
            WriteServerConf(DataDir(), TServerConnInfo(connInfo));
            fillSchedule(DataDir());
            // Refreshes the planner's statistics on the freshly filled tables before timing.
            runOnServer(connInfo, "ANALYZE");
            ok = measure("PostgreSQL", today);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "schedule_bench: %s\n", e.what());
        }
        // Reached whether measuring succeeded or threw, since the inner catch swallows exceptions,
        // so the schema is dropped in both cases.
        runOnServer(server, "DROP SCHEMA " + schema + " CASCADE");
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "schedule_bench: %s\n", e.what());
        return 1;
    }
}
