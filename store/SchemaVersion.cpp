/*
 * Keeps each database's schema version and brings it up to date. Version 1 is a full script per
 * database, and each later version is a numbered pair of step scripts from the resources, one for
 * SQLite and one for a server, followed by steps registered at run time through TExtraSchemaStep.
 * StoredSchemaVersion reads SQLite's user_version or the server's SchemaVersion row, and otherwise
 * decides from the first table's presence. CheckSchemaVersion refuses any mismatch, while
 * UpgradeSchema runs the script and the missing steps and then records the current version.
 */
#include "SchemaVersion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

// Q_INIT_RESOURCE cannot be used inside a namespace, hence this function outside the anonymous
// one.
static void initStoreResources()
{
    Q_INIT_RESOURCE(store);
}

namespace
{
// The table of each database that version 1 always had: a database holding it but
// recording no version is version 1.
struct TFirstTable {
    const QString* file;
    const char* table;
};
// These are also the only databases with schema steps: firstTable raises for any other file.
const TFirstTable FirstTables[] = {
    {&ScheduleDatabase, "EventLib"},
    {&OperatorDatabase, "Operator"},
};

QString baseName(const QString& databaseFile)
{
    // Strips every extension; the result names the resource folders and the server's SchemaVersion
    // Part.
    return QFileInfo(databaseFile).completeBaseName();
}

QString readResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The numbered step files of one back end's folder, by number.
QMap<int, QString> stepFiles(const QString& folder)
{
    // Only names like "002-add-rules.sql" count, keyed by their three digits; other files are
    // ignored.
    static const QRegularExpression numbered(QStringLiteral("^(\\d{3})-.+\\.sql$"));
    QMap<int, QString> steps;
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        const auto match = numbered.match(name);
        if (match.hasMatch())
            steps.insert(match.captured(1).toInt(), readResource(folder + "/" + name));
    }
    return steps;
}

QList<TSchemaStep> builtInSteps(const QString& databaseFile)
{
    initStoreResources();
    const QString base = baseName(databaseFile);
    const QMap<int, QString> local = stepFiles(":/store/sql/" + base);
    const QMap<int, QString> server = stepFiles(":/store/sql/server/" + base);
    QList<TSchemaStep> steps;
    // Steps must run from 2 without gaps: local 002, 003 and 005 raise at version 4. Each also
    // needs a server step with the same number.
    int expected = 2;
    for (auto it = local.begin(); it != local.end(); ++it, ++expected) {
        if (it.key() != expected || !server.contains(it.key()))
            throw EDatabaseError(QStringLiteral("The schema steps of %1 are incomplete at "
                                                "version %2")
                                     .arg(databaseFile, QString::number(expected)));
        steps.append({it.key(), it.value(), server.value(it.key())});
    }
    // Every local step matched a server one, so a size difference means the server has numbers
    // SQLite lacks.
    if (server.size() != local.size())
        throw EDatabaseError(QStringLiteral("The schema steps of %1 for a server have no "
                                            "SQLite counterpart")
                                 .arg(databaseFile));
    return steps;
}

QHash<QString, QList<TSchemaStep>>& extraSteps()
{
    // Built on first use, so TExtraSchemaStep objects constructed during static initialisation
    // find it ready.
    static QHash<QString, QList<TSchemaStep>> steps;
    return steps;
}

const char* firstTable(const QString& databaseFile)
{
    for (const auto& t : FirstTables)
        if (*t.file == databaseFile)
            return t.table;
    throw EDatabaseError("No schema for " + databaseFile);
}

// How the operator knows the database: its file, or the server's part of it.
QString shownName(const TDatabase& db, const QString& databaseFile)
{
    return db.isServer() ? QStringLiteral("%1 (服务器 %2)").arg(databaseFile, db.path())
                         : db.path();
}

void exec(const TDatabase& db, const QString& sql, const QString& doing,
          const QVariantList& values = {})
{
    QSqlQuery q(db.connection());
    bool ok = false;
    // Without values the SQL runs directly; with them it is prepared and the values are bound
    // positionally.
    if (values.isEmpty()) {
        ok = q.exec(sql); // a server prepares no statement that makes a table
    } else {
        ok = q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        ok = ok && q.exec();
    }
    if (!ok)
        db.raise(doing, q.lastError());
}

void runScript(const TDatabase& db, const QString& script, const QString& doing)
{
    // Statements run one at a time, and the first failure raises before any later statement runs.
    for (const QString& statement : SqlStatements(script)) {
        QSqlQuery q(db.connection());
        if (!q.exec(statement))
            db.raise(doing, q.lastError());
    }
}

void recordVersion(const TDatabase& db, const QString& databaseFile, int version)
{
    const QString doing = "Cannot record the schema version of " + shownName(db, databaseFile);
    if (!db.isServer()) {
        exec(db, QStringLiteral("PRAGMA user_version = %1").arg(version), doing);
        return;
    }
    // On a server, databases share one SchemaVersion table, with one row per base name that the
    // upsert below replaces.
    exec(db,
         "CREATE TABLE IF NOT EXISTS SchemaVersion (Part VARCHAR(16) COLLATE \"C\" PRIMARY KEY, "
         "Version INTEGER NOT NULL)",
         doing);
    exec(db,
         "INSERT INTO SchemaVersion (Part, Version) VALUES (?, ?) "
         "ON CONFLICT (Part) DO UPDATE SET Version = excluded.Version",
         doing, {baseName(databaseFile), version});
}
} // namespace

QString SchemaScript(const QString& databaseFile, bool server)
{
    initStoreResources();
    return readResource(QStringLiteral(":/store/sql/") + (server ? "server/" : "") +
                        baseName(databaseFile) + ".sql");
}

// Splits at semicolons outside quotes and turns each comment into a newline: "A 'x;y'; -- c;"
// followed by a line "B" gives ["A 'x;y'", "B"].
QStringList SqlStatements(const QString& script)
{
    QStringList statements;
    QString current;
    const qsizetype n = script.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = script[i];
        if (c == '-' && i + 1 < n && script[i + 1] == '-') {
            const qsizetype end = script.indexOf('\n', i);
            i = end < 0 ? n : end;
            current += '\n';
        } else if (c == '\'' || c == '"') {
            qsizetype end = script.indexOf(c, i + 1);
            // An unclosed quote takes the rest of the script.
            end = end < 0 ? n - 1 : end;
            current += script.mid(i, end - i + 1);
            i = end;
        } else if (c == ';') {
            if (!current.trimmed().isEmpty())
                statements.append(current.trimmed());
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.trimmed().isEmpty())
        statements.append(current.trimmed());
    return statements;
}

QList<TSchemaStep> SchemaSteps(const QString& databaseFile)
{
    // The built-in steps are read from the resources once and kept.
    static const QHash<QString, QList<TSchemaStep>> builtIn = [] {
        QHash<QString, QList<TSchemaStep>> steps;
        for (const auto& t : FirstTables)
            steps.insert(*t.file, builtInSteps(*t.file));
        return steps;
    }();
    // Built-in steps come first and registered ones follow, numbered on from them.
    return builtIn.value(databaseFile) + extraSteps().value(databaseFile);
}

int CurrentSchemaVersion(const QString& databaseFile)
{
    // Two built-in steps and one registered step give version 4.
    return 1 + int(SchemaSteps(databaseFile).size());
}

int StoredSchemaVersion(const TDatabase& db, const QString& databaseFile)
{
    const QString doing = "Cannot read the schema version of " + shownName(db, databaseFile);
    QSqlQuery q(db.connection());
    if (db.isServer()) {
        if (db.hasTable("SchemaVersion")) {
            q.prepare("SELECT Version FROM SchemaVersion WHERE Part = ?");
            q.addBindValue(baseName(databaseFile));
            if (!q.exec())
                db.raise(doing, q.lastError());
            if (q.next())
                return q.value(0).toInt();
        }
    } else {
        if (!q.exec("PRAGMA user_version") || !q.next())
            db.raise(doing, q.lastError());
        // A user_version of 0 means nothing was recorded: a new file, or version 1.
        if (const int version = q.value(0).toInt(); version != 0)
            return version;
    }
    // With no record, the first table's presence means version 1 and its absence means 0, an empty
    // database.
    return db.hasTable(QLatin1String(firstTable(databaseFile))) ? 1 : 0;
}

void CheckSchemaVersion(const TDatabase& db, const QString& databaseFile)
{
    const int stored = StoredSchemaVersion(db, databaseFile);
    const int current = CurrentSchemaVersion(databaseFile);
    // An empty database passes, left for setup to create.
    if (stored == 0 || stored == current)
        return;
    const QString text =
        stored < current
            ? QStringLiteral("数据库 %1 的结构是第 %2 版,本程序使用第 %3 版。\n"
                             "请先运行 kelmarvoxen-setup 升级数据库,已有的数据会保留。")
            : QStringLiteral("数据库 %1 的结构是第 %2 版,比本程序的第 %3 版新,"
                             "是更新的 Kelmarvoxen 建立的。\n"
                             "本程序不能使用它,也不会改动它:请安装新版本的程序。");
    throw ESchemaVersion(
        text.arg(shownName(db, databaseFile), QString::number(stored), QString::number(current)));
}

int UpgradeSchema(const TDatabase& db, const QString& databaseFile)
{
    const int found = StoredSchemaVersion(db, databaseFile);
    const int current = CurrentSchemaVersion(databaseFile);
    // A newer stored version makes CheckSchemaVersion raise, so nothing is changed.
    if (found > current)
        CheckSchemaVersion(db, databaseFile); // raises
    const QString doing = "Cannot set up " + shownName(db, databaseFile);
    int version = found;
    // Runs the whole version 1 script for an empty database and also for one already at version 1.
    if (version <= 1) {
        const QString script = SchemaScript(databaseFile, db.isServer());
        if (script.isEmpty())
            throw EDatabaseError("No schema for " + databaseFile);
        runScript(db, script, doing);
        version = 1;
    }
    for (const TSchemaStep& step : SchemaSteps(databaseFile)) {
        // From found 2, with steps 2 to 4, only steps 3 and 4 run.
        if (step.version <= version)
            continue;
        runScript(db, db.isServer() ? step.server : step.local,
                  QStringLiteral("Cannot upgrade %1 to schema version %2")
                      .arg(shownName(db, databaseFile), QString::number(step.version)));
        version = step.version;
    }
    if (found != current)
        recordVersion(db, databaseFile, current);
    // Returns the version found before the upgrade, not the new one.
    return found;
}

TExtraSchemaStep::TExtraSchemaStep(const QString& databaseFile, const QString& local,
                                   const QString& server)
    : m_file(databaseFile)
{
    // The registered step takes the number after every step present, so the current version rises
    // by one.
    const int version = CurrentSchemaVersion(databaseFile) + 1;
    extraSteps()[databaseFile].append({version, local, server});
}

TExtraSchemaStep::~TExtraSchemaStep()
{
    // Removes the file's last registered step, which is this object's own when these objects are
    // destroyed in the reverse order of their construction.
    auto& steps = extraSteps()[m_file];
    if (!steps.isEmpty())
        steps.removeLast();
}
