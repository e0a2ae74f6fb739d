/*
 * Implements TTable, which reads one table of a local file or a server into memory and writes
 * changes back one row at a time. open reads the field list from the catalogue, builds the field
 * definitions and key order, and then calls load. load runs one SELECT that takes in the filter
 * and the master link and orders by key then rowid; it keeps each row's rowid in m_rowIds
 * alongside the rows. append or edit fill m_pending and mark m_modified through setFieldValue, and
 * post writes only the marked fields and then reloads. The filter, the master link and refresh all
 * go through load again, so the view is always one fresh query.
 */
#include "Table.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace
{
TFieldDef fieldDefOf(const QString& table, const QString& name, const QString& declaredType)
{
    static const QRegularExpression sized(R"(CHAR\s*\(\s*(\d+)\s*\))",
                                          QRegularExpression::CaseInsensitiveOption);
    TFieldDef def;
    def.name = name;
    const QString type = declaredType.toUpper();
    // Any type containing INT, such as INTEGER or SMALLINT, counts as SmallInt.
    if (type.contains("INT")) {
        def.kind = TFieldKind::SmallInt;
    } else if (type == "TIME") {
        def.kind = TFieldKind::Time;
    } else {
        def.kind = TFieldKind::Text;
        // A text type without a CHAR(n) part keeps the default size; the server spells an
        // unbounded text VARCHAR(0), which gives size 0.
        const auto match = sized.match(type);
        if (match.hasMatch())
            def.size = match.captured(1).toInt();
        // The server folds unquoted names to lower case.
        for (const auto& [byteTable, byteField] : GbByteSizedColumns)
            if (table.compare(byteTable, Qt::CaseInsensitive) == 0 &&
                name.compare(byteField, Qt::CaseInsensitive) == 0)
                def.sizeInGbBytes = true;
    }
    return def;
}

// Compares a loaded value with a wanted one for findKey. A null matches only a null. SmallInt
// fields compare as integers, so "7" and 7 are equal. Every other kind compares as exact text,
// letter case counting.
bool sameValue(const TFieldDef& def, const QVariant& stored, const QVariant& wanted)
{
    if (stored.isNull() || wanted.isNull())
        return stored.isNull() && wanted.isNull();
    if (def.kind == TFieldKind::SmallInt)
        return stored.toLongLong() == wanted.toLongLong();
    return stored.toString() == wanted.toString();
}
} // namespace

QString TTable::quoted(const QString& identifier) const
{
    return m_db.quoted(identifier);
}

void TTable::requireActive() const
{
    if (!active())
        throw EDatabaseError("Table is not open");
}

// Finds the database file that holds the table and opens it; a name that no file is known for
// raises before anything is opened.
void TTable::open(const QString& dataDir, const QString& tableName)
{
    const QString file = TDatabase::fileOfTable(tableName);
    if (file.isEmpty())
        throw EDatabaseError("Table does not exist: " + tableName);
    open(TDatabase::open(dataDir, file), tableName);
}

// Drops whatever was open first, so a failure further down leaves the table inactive rather than
// half showing the old table.
void TTable::open(const TDatabase& db, const QString& tableName)
{
    close();
    const QString name = TDatabase::canonicalTableName(tableName);
    if (name.isEmpty() || !db.isOpen())
        throw EDatabaseError("Table does not exist: " + tableName + " in " + db.path());
    m_db = db;
    m_table = name;

    // Each query must run on the connection of the database the table belongs to.
    QSqlQuery info(m_db.connection());
    if (m_db.isServer()) {
        // The server's own row number (rowid) is the store's, not a field. A time of day
        // is text of the domain time_of_day.
        info.prepare("SELECT c.column_name AS name, "
                     "CASE WHEN c.domain_name = 'time_of_day' THEN 'TIME' "
                     "WHEN c.data_type = 'smallint' THEN 'SMALLINT' "
                     "ELSE 'VARCHAR(' || coalesce(c.character_maximum_length, 0) || ')' END "
                     "AS type, coalesce((SELECT k.n FROM unnest(i.indkey) WITH ORDINALITY "
                     "AS k(attnum, n) WHERE k.attnum = c.ordinal_position), 0) AS pk "
                     "FROM information_schema.columns c "
                     "LEFT JOIN pg_index i ON i.indrelid = to_regclass(c.table_name) "
                     "AND i.indisprimary "
                     "WHERE c.table_schema = current_schema() AND c.table_name = ? "
                     "AND c.column_name <> 'rowid' ORDER BY c.ordinal_position");
        // The catalogue holds the folded lower-case name, so the canonical name is lowered before
        // it is bound.
        info.addBindValue(name.toLower());
    } else {
        info.prepare("PRAGMA table_info(" + quoted(name) + ")");
    }
    if (!info.exec())
        m_db.raise("Cannot read the fields of " + name, info.lastError());
    QList<TFieldDef> defs;
    // A map keyed by place in the key, so values() comes out in key order. Example: key (b, a)
    // gives b the place 1 and a the place 2, and m_keyFields becomes [b, a] whatever the column
    // order is.
    QMap<int, QString> keyByPosition;
    while (info.next()) {
        defs.append(fieldDefOf(name, info.value("name").toString(), info.value("type").toString()));
        const int pk = info.value("pk").toInt();
        if (pk > 0)
            keyByPosition.insert(pk, defs.last().name);
    }
    // One question to the catalogue: a table that is not there has no fields.
    if (defs.isEmpty())
        throw EDatabaseError("Table does not exist: " + tableName + " in " + db.path());
    setFieldDefs(defs);
    m_keyFields = keyByPosition.values();
    m_state = TDataSetState::Browse;
    // Loads with no row to keep and makes the first row current.
    load(-1, 0);
}

void TTable::close()
{
    if (!active())
        return;
    // Marks the table inactive first and then drops the row ids, the database handle and the rows,
    // and tells listeners once at the end.
    m_state = TDataSetState::Inactive;
    m_rowIds.clear();
    m_db = TDatabase();
    clearRows();
    notifyCurrent();
}

QVariant TTable::masterValue() const
{
    // Gives a null value when there is no master, when it is inactive, or when the QPointer has
    // gone null because the master was destroyed; load then binds that null, which selects no
    // rows.
    if (!m_master || !m_master->active())
        return {};
    return m_master->value(m_master->recNo(), m_masterField);
}

// Re-reads the view and makes current the row whose rowid is keepRowId, or the row at fallbackRow
// when that row is gone or -1 was passed. Example: with keepRowId 42 now fifth in key order, row 4
// becomes current.
void TTable::load(qint64 keepRowId, int fallbackRow)
{
    QStringList columns;
    // Calculated fields are not stored, so they are left out; each loaded row therefore holds only
    // the stored fields, in field order.
    for (const auto& def : m_fields)
        if (!def.calculated)
            columns.append(quoted(def.name));
    QString sql = "SELECT rowid, " + columns.join(", ") + " FROM " + quoted(m_table);

    QStringList where;
    QVariantList binds;
    // The conditions take part only while filtering is on; setFilter can keep conditions that stay
    // idle until then.
    if (m_filtered) {
        for (const auto& c : m_filter) {
            where.append(quoted(m_fields[fieldIndex(c.field)].name) + " = ?");
            binds.append(c.value);
        }
    }
    if (m_master) {
        // The link value that was used is remembered, so followMaster can skip a reload when the
        // master's value has not changed.
        m_linkValue = masterValue();
        // No master row: no detail rows (a NULL never equals anything).
        where.append(quoted(m_detailField) + " = ?");
        binds.append(m_linkValue);
    }
    if (!where.isEmpty())
        sql += " WHERE " + where.join(" AND ");
    QStringList order;
    for (const auto& key : m_keyFields)
        order.append(quoted(key));
    // rowid comes last, so rows with equal keys, and every row of a table without a key, keep the
    // order they were added in.
    order.append("rowid");
    sql += " ORDER BY " + order.join(", ");

    QSqlQuery q(m_db.connection());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        m_db.raise("Cannot read " + m_table, q.lastError());
    for (const auto& b : binds)
        q.addBindValue(b);
    if (!q.exec())
        m_db.raise("Cannot read " + m_table, q.lastError());

    // Column 0 of the result is rowid, so stored field i is read from column i + 1.
    const int stored = int(columns.size());
    QList<QVariantList> rows;
    QList<qint64> ids;
    int keep = -1;
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        // Notes where the row to keep lands in the new order.
        if (id == keepRowId)
            keep = int(ids.size());
        ids.append(id);
        QVariantList row;
        row.reserve(stored);
        for (int i = 0; i < stored; ++i)
            row.append(q.value(i + 1));
        rows.append(std::move(row));
    }
    m_rowIds = std::move(ids);
    setRows(std::move(rows), keep >= 0 ? keep : fallbackRow);
    notifyCurrent();
}

void TTable::refresh()
{
    requireActive();
    // Pending changes are posted first, and a failing post raises before anything is read again.
    checkBrowseMode();
    // The rows come afresh, so a server that went away and came back is met on a new
    // connection.
    m_db = m_db.reconnected();
    // The rowid of the current row is kept so it stays current after the reload; its old index is
    // the fallback if it is gone.
    const qint64 id = m_current >= 0 ? m_rowIds.value(m_current, -1) : -1;
    load(id, m_current);
}

void TTable::checkBrowseMode()
{
    if (m_state == TDataSetState::Edit || m_state == TDataSetState::Insert)
        post();
}

// Changes only the pending copy and marks the field; nothing reaches the database before post.
void TTable::setFieldValue(int index, const QVariant& value)
{
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        throw EDatabaseError(m_table + ": not in edit or insert mode");
    if (m_fields[index].calculated)
        throw EDatabaseError(m_table + ": field " + m_fields[index].name + " is calculated");
    m_pending[index] = value;
    m_modified.setBit(index);
}

void TTable::append()
{
    requireActive();
    checkBrowseMode();
    // Counts the stored fields, because the pending row has one slot for each of them.
    int stored = 0;
    for (const auto& def : m_fields)
        stored += def.calculated ? 0 : 1;
    m_pending = QVariantList(stored);
    m_modified = QBitArray(stored);
    // Remembers the row that was current, which cancel and post return to when the new row is not
    // kept.
    m_insertReturn = m_current;
    // The new row takes the position one past the last loaded row.
    m_current = recordCount();
    m_state = TDataSetState::Insert;
    if (m_master) {
        const int link = fieldIndex(m_detailField);
        m_pending[link] = masterValue();
        // The link field is marked as modified, so the INSERT carries it even when the caller sets
        // nothing.
        m_modified.setBit(link);
    }
    notifyCurrent();
}

void TTable::edit()
{
    requireActive();
    // Calling edit while already editing or inserting keeps the pending changes.
    if (m_state == TDataSetState::Edit || m_state == TDataSetState::Insert)
        return;
    if (isEmpty())
        throw EDatabaseError(m_table + ": no row to edit");
    m_pending = m_rows[m_current];
    // Starts with no field marked, so an update writes only what the caller changes.
    m_modified = QBitArray(int(m_pending.size()));
    setState(TDataSetState::Edit);
}

void TTable::post()
{
    requireActive();
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        return;
    QStringList columns;
    QVariantList values;
    // Only marked fields are written; unmarked fields of a new row get the database's defaults.
    for (int i = 0; i < m_modified.size(); ++i) {
        if (!m_modified.testBit(i))
            continue;
        columns.append(quoted(m_fields[i].name));
        // StoredValue turns the value into its stored form for that field.
        values.append(StoredValue(m_fields[i], m_pending[i]));
    }

    QSqlQuery q(m_db.connection());
    const bool inserting = m_state == TDataSetState::Insert;
    // The server prepares a statement with its table locked: a refusal there (a lock
    // held by another client) is the write's reason, not the run that would follow.
    bool prepared = false;
    if (inserting) {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks.append("?");
        // The server tells the new row's number through RETURNING.
        prepared = q.prepare((columns.isEmpty()
                                  ? "INSERT INTO " + quoted(m_table) + " DEFAULT VALUES"
                                  : "INSERT INTO " + quoted(m_table) + " (" + columns.join(", ") +
                                        ") VALUES (" + marks.join(", ") + ")") +
                             (m_db.isServer() ? " RETURNING rowid" : ""));
    } else {
        // An edit that changed nothing goes back to browsing without asking the database.
        if (columns.isEmpty()) {
            m_pending.clear();
            setState(TDataSetState::Browse);
            return;
        }
        // Joining with " = ?, " and adding a final " = ?" gives one placeholder per column.
        // Example: [a, b] becomes "a = ?, b = ? WHERE rowid = ?", and the rowid is bound last to
        // match.
        prepared = q.prepare("UPDATE " + quoted(m_table) + " SET " + columns.join(" = ?, ") +
                             " = ? WHERE rowid = ?");
        values.append(m_rowIds[m_current]);
    }
    if (!prepared)
        m_db.raise("Cannot save the row of " + m_table, q.lastError());
    for (const auto& v : values)
        q.addBindValue(v);
    if (!q.exec())
        m_db.raise("Cannot save the row of " + m_table, q.lastError());
    // No row updated means another user deleted the row after it was loaded.
    if (!inserting && q.numRowsAffected() == 0)
        throw EDatabaseError(m_table + ": the row no longer exists");

    qint64 id = m_rowIds.value(m_current, -1);
    if (inserting)
        id = m_db.isServer() ? (q.next() ? q.value(0).toLongLong() : -1)
                             : q.lastInsertId().toLongLong();
    const int fallback = inserting ? m_insertReturn : m_current;
    // The query is finished before the reload, so its result does not stay open on the connection.
    q.finish();
    m_pending.clear();
    m_state = TDataSetState::Browse;
    // Reloads keeping the written row current, even when its key moved it to another position.
    load(id, fallback);
}

void TTable::cancel()
{
    // The position is restored before the state check; it only happens while inserting, because
    // the new row's position does not exist among the loaded rows.
    if (m_state == TDataSetState::Insert)
        m_current = m_insertReturn;
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        return;
    m_pending.clear();
    setState(TDataSetState::Browse);
}

void TTable::deleteRecord()
{
    requireActive();
    // Deleting an unsaved new row only discards it.
    if (m_state == TDataSetState::Insert) {
        cancel();
        return;
    }
    // Pending edits of the current row are dropped, not posted, before the row is deleted.
    cancel();
    if (isEmpty())
        throw EDatabaseError(m_table + ": no row to delete");
    QSqlQuery q(m_db.connection());
    if (!q.prepare("DELETE FROM " + quoted(m_table) + " WHERE rowid = ?"))
        m_db.raise("Cannot delete the row of " + m_table, q.lastError());
    q.addBindValue(m_rowIds[m_current]);
    if (!q.exec())
        m_db.raise("Cannot delete the row of " + m_table, q.lastError());
    q.finish();
    // The rows after the deleted one move up one place, so keeping the same index makes the next
    // row current; when the last row was deleted, where current ends up is left to setRows.
    load(-1, m_current);
}

bool TTable::findKey(const QVariantList& keyValues)
{
    requireActive();
    if (m_keyFields.isEmpty())
        throw EDatabaseError(m_table + " has no primary key");
    // Fewer values than key fields search on the leading fields only. Example: key (a, b) with [x]
    // compares field a alone.
    if (keyValues.isEmpty() || keyValues.size() > m_keyFields.size())
        throw EDatabaseError(m_table + ": wrong number of key values");
    // Pending changes are posted first, so the search runs over rows as stored.
    checkBrowseMode();
    QList<int> indexes;
    QVariantList wanted;
    for (int k = 0; k < keyValues.size(); ++k) {
        indexes.append(fieldIndex(m_keyFields[k]));
        wanted.append(StoredValue(m_fields[indexes.last()], keyValues[k]));
    }
    // A linear search over the loaded rows, so only rows that pass the filter and the master link
    // can be found, and the first match in key order wins.
    for (int row = 0; row < m_rows.size(); ++row) {
        bool match = true;
        for (int k = 0; k < indexes.size() && match; ++k)
            match = sameValue(m_fields[indexes[k]], m_rows[row][indexes[k]], wanted[k]);
        if (match) {
            moveTo(row);
            return true;
        }
    }
    return false;
}

void TTable::setFilter(const QList<TFilterCondition>& conditions)
{
    // Every condition is checked before anything changes, so a bad field leaves the old filter in
    // place.
    for (const auto& c : conditions) {
        const int index = fieldIndex(c.field);
        if (index < 0 || m_fields[index].calculated)
            throw EDatabaseError(m_table + ": cannot filter on field '" + c.field + "'");
    }
    m_filter = conditions;
    // New conditions are read again only while filtering is on; otherwise they are only stored.
    if (m_filtered && active()) {
        checkBrowseMode();
        load(-1, 0);
    }
}

void TTable::setFiltered(bool on)
{
    // Setting the same state again causes no reload.
    if (m_filtered == on)
        return;
    m_filtered = on;
    if (active()) {
        checkBrowseMode();
        load(-1, 0);
    }
}

void TTable::setMasterSource(TTable* master, const QString& masterField, const QString& detailField)
{
    // The links to an earlier master are dropped first, so it no longer drives this table.
    disconnect(m_masterRows);
    disconnect(m_masterCurrent);
    m_master = master;
    m_masterField = masterField;
    m_detailField = detailField;
    if (master) {
        // The detail field can only be checked against the loaded fields, so an inactive table
        // takes any name until it loads.
        if (active() && fieldIndex(detailField) < 0)
            throw EDatabaseError(m_table + ": no field '" + detailField + "'");
        // Both the master's reloads and its moves lead to followMaster.
        m_masterRows = connect(master, &TDataSet::rowsChanged, this, &TTable::followMaster);
        m_masterCurrent = connect(master, &TDataSet::currentChanged, this, &TTable::followMaster);
    }
    if (active())
        load(-1, 0);
}

void TTable::followMaster()
{
    if (!active())
        return;
    const QVariant value = masterValue();
    // A master move to a row with the same link value needs no reload.
    if (value == m_linkValue)
        return;
    // A pending detail row belongs to the master row that was left: it is dropped, as
    // raising here would reach the master's caller through a signal.
    cancel();
    load(-1, 0);
}
