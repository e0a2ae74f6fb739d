#pragma once
// Rows read from a table or a query, with a current row, navigation and fields read and
// written by name without regard to letter case. The base of TTable and TQuery.
#include <QList>
#include <QObject>
#include <QString>
#include <QTime>
#include <QVariant>
#include <functional>

enum class TFieldKind {
    Text,     // VARCHAR(n): at most n characters; unlimited when n is 0
    SmallInt, // signed 16-bit integer
    Time,     // time of day, "HH:MM:SS"
};

struct TFieldDef {
    QString name;
    TFieldKind kind = TFieldKind::Text;
    int size = 0;
    // The size of a text counts bytes of GB18030 instead of characters (a column of
    // GbByteSizedColumns, Table.h).
    bool sizeInGbBytes = false;
    bool calculated = false;
};

// The bytes of a text in GB18030 (two for a Chinese character, one for a Latin letter).
int GbByteLength(const QString& text);

// Checks a value for a field and brings it to its stored form (text, integer or
// "HH:MM:SS"; an empty text is NULL for integers and times). Raises EDatabaseError for a
// value that would not be stored as given: too long, out of range, not a number or time.
QVariant StoredValue(const TFieldDef& def, const QVariant& value);

enum class TDataSetState { Inactive, Browse, Edit, Insert };

class TDataSet;

// Computes the text of a calculated field for one row.
using TCalcFunction = std::function<QString(const TDataSet& dataSet, int row)>;

// One field of the current row.
class TField
{
public:
    const QString& name() const;
    bool isNull() const;
    // NULL reads as "", 0 and 00:00:00.
    QString asString() const;
    int asInteger() const; // raises when the value is not a whole number
    QTime asTime() const;  // raises when the value is not a time of day
    // Writing needs the data set in edit or insert state; values are checked at post.
    void setAsString(const QString& value);
    void setAsInteger(int value);
    void setAsTime(const QTime& value);
    void clear();

private:
    friend class TDataSet;
    TField(TDataSet* dataSet, int index) : m_dataSet(dataSet), m_index(index) {}
    QVariant value() const;
    TDataSet* m_dataSet;
    int m_index;
};

class TDataSet : public QObject
{
    Q_OBJECT
public:
    explicit TDataSet(QObject* parent = nullptr) : QObject(parent) {}

    bool active() const { return m_state != TDataSetState::Inactive; }
    TDataSetState state() const { return m_state; }

    // Counts and ends are those of the view (filter and detail link applied).
    int recordCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    // Moving first posts a pending row, as leaving a row does.
    void first();
    void next();
    void prior();
    void last();
    void moveTo(int row);
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    // The current row counted from 0; -1 when there is none.
    int recNo() const { return m_current; }

    // Raises when there is no such field.
    TField fieldByName(const QString& name);
    int fieldIndex(const QString& name) const; // -1 when missing
    const QList<TFieldDef>& fieldDefs() const { return m_fields; }
    // A stored or calculated field of any row of the view, for grids.
    QVariant value(int row, int field) const;
    QVariant value(int row, const QString& field) const;

    void addCalcField(const QString& name, TCalcFunction calc);

    // While disabled (counted), grids and detail tables do not follow; enabling again
    // tells them once that everything may have changed.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disabled > 0; }

signals:
    // The rows were read again: counts, contents and the current row may differ.
    void rowsChanged();
    // Another row became current, or the state changed.
    void currentChanged();

protected:
    // Called before a move; a table posts its pending row here.
    virtual void checkBrowseMode() {}
    virtual void setFieldValue(int index, const QVariant& value);

    void setFieldDefs(QList<TFieldDef> stored);
    // Replaces the rows; the current row becomes `current` (clamped).
    void setRows(QList<QVariantList> rows, int current);
    void clearRows();
    void setState(TDataSetState state);
    void notifyRows();
    void notifyCurrent();

    QList<TFieldDef> m_fields;
    QList<TCalcFunction> m_calcs; // parallel to the calculated fields at the end of m_fields
    QList<QVariantList> m_rows;   // stored fields only
    QVariantList m_pending;       // the row being edited or inserted
    int m_current = -1;
    TDataSetState m_state = TDataSetState::Inactive;

private:
    friend class TField;
    int m_storedCount = 0;
    bool m_eof = true;
    bool m_bof = true;
    int m_disabled = 0;
    bool m_rowsChangedWhileDisabled = false;
    bool m_currentChangedWhileDisabled = false;
};
