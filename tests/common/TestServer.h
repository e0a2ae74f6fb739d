#pragma once
// The PostgreSQL server of the tests (started by ./test, its connection string in
// KV_TEST_PG) and a schema of its own for each test, so that tests running side by
// side never see each other's rows. Header only: for the tests that link the store.
#include "ChildProcess.h"
#include "DataFolderSetup.h"
#include "Database.h"
#include "ServerConf.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <gtest/gtest.h>

#include <csignal>

namespace kvtest
{

// The server's connection string; empty when there is none.
inline QString testServer()
{
    return qEnvironmentVariable("KV_TEST_PG");
}

// Under ./test (KV_TEST_SERVICES set) a missing server is a failure, elsewhere a skip.
#define KV_REQUIRE_TEST_SERVER()                                                             \
    do {                                                                                     \
        if (kvtest::testServer().isEmpty()) {                                                \
            if (qEnvironmentVariableIsSet("KV_TEST_SERVICES"))                               \
                FAIL() << "KV_TEST_PG is not set: the test server did not start";            \
            GTEST_SKIP() << "no PostgreSQL test server (KV_TEST_PG)";                        \
        }                                                                                    \
    } while (0)

// A schema of its own on the test server, empty, with the tables set up on request;
// connInfo() reaches it. Dropped at the end.
class ServerSchema
{
public:
    ServerSchema()
    {
        static int counter = 0;
        m_name = QStringLiteral("kvt_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        exec("CREATE SCHEMA " + m_name);
    }
    ~ServerSchema()
    {
        try {
            exec("SET client_min_messages = warning; DROP SCHEMA " + m_name + " CASCADE");
        } catch (const EKvError& e) {
            ADD_FAILURE() << "the test schema stays: " << e.message().toStdString();
        }
    }
    ServerSchema(const ServerSchema&) = delete;
    ServerSchema& operator=(const ServerSchema&) = delete;

    QString connInfo() const
    {
        return testServer() + " options='-c search_path=" + m_name +
               " -c client_min_messages=warning'";
    }
    const QString& name() const { return m_name; }
    // The statement on the test server's own database, as another client would run it.
    static void exec(const QString& sql)
    {
        const TDatabase db = TDatabase::openServer(testServer());
        QSqlQuery q(db.connection());
        if (!q.exec(sql))
            db.raise(sql, q.lastError());
    }

private:
    QString m_name;
};

// A cluster of its own (scripts/test-postgres), which a test stops, starts and freezes
// while the shared test server goes on serving the other tests. Stopped and removed at
// the end.
class OwnCluster
{
public:
    explicit OwnCluster(const QString& tag)
        : m_folder(QStringLiteral("/tmp/kv-pg%1.%2").arg(tag).arg(QCoreApplication::applicationPid()))
    {
        QByteArray output;
        if (runProgram(Script, {"init", m_folder}, &output) == 0)
            m_connInfo = QString::fromUtf8(output).trimmed();
    }
    ~OwnCluster()
    {
        freeze(false);
        control("stop");
        QDir(m_folder).removeRecursively();
    }
    OwnCluster(const OwnCluster&) = delete;
    OwnCluster& operator=(const OwnCluster&) = delete;

    // Empty when the cluster could not be made.
    const QString& connInfo() const { return m_connInfo; }
    // "stop" (clients are cut off) or "start".
    bool control(const char* what) const
    {
        return runProgram(Script, {QString::fromLatin1(what), m_folder}) == 0;
    }
    // A frozen server's system still takes connections and what is sent on them, which
    // nobody answers: as a server host behind a cut network. The server process and
    // every process it started (those serving the connections made before) stop.
    bool freeze(bool frozen) const
    {
        QFile pidFile(m_folder + "/data/postmaster.pid");
        if (!pidFile.open(QIODevice::ReadOnly))
            return false;
        const pid_t pid = pid_t(pidFile.readLine().trimmed().toInt());
        if (pid <= 0 || ::kill(pid, frozen ? SIGSTOP : SIGCONT) != 0)
            return false;
        for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
            QFile stat("/proc/" + entry + "/stat");
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // pid (name) state ppid …: the name may hold blanks, so count from its end.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields[1].toInt() == pid)
                ::kill(pid_t(entry.toInt()), frozen ? SIGSTOP : SIGCONT);
        }
        return true;
    }

private:
    static constexpr const char* Script = KV_SOURCE_DIR "/scripts/test-postgres";
    QString m_folder;
    QString m_connInfo;
};

} // namespace kvtest
