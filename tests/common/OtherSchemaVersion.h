#pragma once
// A database of the data folder as a program of another build meets it: one schema
// version older than this build's (this build has one more step), or one newer (its
// recorded version raised), for as long as the object lives. SQLite files only.
#include "SchemaVersion.h"

#include <QSqlQuery>
#include <optional>

namespace kvtest
{

class OtherSchemaVersion
{
public:
    OtherSchemaVersion(const QString& dataDir, const QString& file, bool older)
        : m_dataDir(dataDir), m_file(file), m_current(CurrentSchemaVersion(file))
    {
        if (older)
            m_step.emplace(file, "CREATE TABLE Newer (A INTEGER)",
                           "CREATE TABLE Newer (A INTEGER)");
        else
            record(m_current + 1);
    }
    ~OtherSchemaVersion()
    {
        if (!m_step)
            record(m_current);
    }
    OtherSchemaVersion(const OtherSchemaVersion&) = delete;
    OtherSchemaVersion& operator=(const OtherSchemaVersion&) = delete;

    // What a program says: run the setup, or install a newer build.
    const char* refusal() const { return m_step ? "请先运行 kelmarvoxen-setup" : "比本程序的第"; }
    // The version the file records, which a refusing program leaves as it was.
    int stored() const
    {
        return StoredSchemaVersion(TDatabase::openLocal(m_dataDir, m_file), m_file);
    }
    int expectedStored() const { return m_step ? m_current : m_current + 1; }

private:
    void record(int version) const
    {
        QSqlQuery(TDatabase::openLocal(m_dataDir, m_file).connection())
            .exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
    }

    QString m_dataDir;
    QString m_file;
    int m_current;
    std::optional<TExtraSchemaStep> m_step;
};

} // namespace kvtest
