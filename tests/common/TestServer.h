#pragma once
// The PostgreSQL server of the tests (started by ./test, its connection string in
// KV_TEST_PG) and a schema of its own for each test, so that tests running side by
// side never see each other's rows. Header only: for the tests that link the store.
#include "DataFolderSetup.h"
#include "Database.h"
#include "ServerConf.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <gtest/gtest.h>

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

} // namespace kvtest
