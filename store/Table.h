#pragma once
// One table of the data folder: its rows in the table's own order (its primary key, or
// the order of adding for a table without one), optionally narrowed to rows whose fields
// equal given values or that follow a master table's current row; rows are appended,
// edited, posted and deleted one at a time.
#include "DataSet.h"
#include "Database.h"

#include <QBitArray>
#include <QPointer>
#include <utility>

// The text columns whose VARCHAR(n) counts bytes of GB18030 rather than characters, as
// (table, field): the operator's user name, which the sign-in record TUserInfo carries in
// a field of 16 bytes and a NUL, so that every stored name fits it whole (eight Chinese
// characters, sixteen Latin letters). Every other text column counts characters.
inline const QList<std::pair<QString, QString>> GbByteSizedColumns = {
    {QStringLiteral("Operator"), QStringLiteral("User")},
};

// One condition of a filter: the field equals the value exactly, letter case counting.
// The value is bound, never written into the SQL.
struct TFilterCondition {
    QString field;
    QVariant value;
};

class TTable : public TDataSet
{
    Q_OBJECT
public:
    explicit TTable(QObject* parent = nullptr) : TDataSet(parent) {}

    // Raises when the database file or the table is missing or cannot be read. Table names
    // are those of the schedule and operator databases, with or without ".db".
    void open(const QString& dataDir, const QString& tableName);
    void open(const TDatabase& db, const QString& tableName);
    void close();
    const QString& tableName() const { return m_table; }
    const TDatabase& database() const { return m_db; }

    // Adds an empty row and makes it current; a detail table fills in its link field.
    void append();
    // Opens the current row; raises when there is none.
    void edit();
    // Writes the pending row, which then becomes current. Raises on a key violation or a
    // bad value and stays in its state, so that the caller cancels.
    void post();
    void cancel();
    // Removes the current row; the row after it becomes current. Raises when there is none.
    void deleteRecord();

    // Searches the view on the primary key (leading fields); true with the row current.
    bool findKey(const QVariantList& keyValues);

    void setFilter(const QList<TFilterCondition>& conditions);
    void setFiltered(bool on);
    bool filtered() const { return m_filtered; }

    // Shows only the rows whose detailField equals the master's masterField in its
    // current row, following the master as it moves; a null master ends the link.
    void setMasterSource(TTable* master, const QString& masterField, const QString& detailField);
    TTable* masterSource() const { return m_master; }

    // Reads the rows again, keeping the current row where it still exists.
    void refresh();

protected:
    void checkBrowseMode() override;
    void setFieldValue(int index, const QVariant& value) override;

private:
    void requireActive() const;
    void load(qint64 keepRowId, int fallbackRow);
    QVariant masterValue() const;
    void followMaster();
    QString quoted(const QString& identifier) const;

    TDatabase m_db;
    QString m_table;
    QList<qint64> m_rowIds;
    QStringList m_keyFields;
    QBitArray m_modified;
    int m_insertReturn = -1;
    QList<TFilterCondition> m_filter;
    bool m_filtered = false;
    QPointer<TTable> m_master;
    QString m_masterField;
    QString m_detailField;
    QVariant m_linkValue;
    QMetaObject::Connection m_masterRows;
    QMetaObject::Connection m_masterCurrent;
};
