/*
 * Keeps rows in memory with a cursor over them. TField is only a data set and a field index, and
 * it reads through TDataSet::value. Stored fields come first in m_fields and calculated fields
 * after m_storedCount, each with its function in m_calcs at the same offset. In Edit or Insert
 * state the current row reads from m_pending. Every move first calls checkBrowseMode, and
 * notifications are held while the disable counter is above zero.
 */
#include "DataSet.h"

#include "Database.h"

#include <QStringEncoder>

namespace
{
// Characters as the databases count them (SQLite's length(), a server's VARCHAR(n)):
// code points, a character outside the Basic Multilingual Plane counting once.
int characterLength(const QString& text)
{
    // An emoji is two UTF-16 units but counts as 1 here.
    return int(QStringView(text).toUcs4().size());
}

QString fieldError(const TFieldDef& def, const QString& what)
{
    return QStringLiteral("Field %1: %2").arg(def.name, what);
}
} // namespace

// For example, "ab中" is 4 bytes: one for each Latin letter and two for the Chinese character.
int GbByteLength(const QString& text)
{
    QStringEncoder encoder("GB18030");
    const QByteArray bytes = encoder.encode(text);
    return int(bytes.size());
}

QVariant StoredValue(const TFieldDef& def, const QVariant& value)
{
    // NULL passes through for every kind, and a kind not matched below is returned unchanged.
    if (value.isNull())
        return QVariant();
    switch (def.kind) {
    case TFieldKind::Text: {
        const QString text = value.toString();
        if (def.size <= 0)
            return text;
        // With size 4 counted in GB18030 bytes, "中文" (4) passes and "中文a" (5) raises; counted in
        // characters, "中文a" would be 3 and pass.
        const int length = def.sizeInGbBytes ? GbByteLength(text) : characterLength(text);
        if (length > def.size)
            throw EDatabaseError(
                fieldError(def, QStringLiteral("text longer than %1 %2")
                                    .arg(def.size)
                                    .arg(def.sizeInGbBytes ? QStringLiteral("bytes of GB18030")
                                                           : QStringLiteral("characters"))));
        return text;
    }
    case TFieldKind::SmallInt: {
        // Blank text becomes NULL rather than an error.
        if (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty())
            return QVariant();
        bool ok = false;
        // Text is trimmed first, so " 12 " gives 12. The range is checked on the 64-bit value, so
        // 40000 raises instead of wrapping.
        const qlonglong n = value.typeId() == QMetaType::QString
                                ? value.toString().trimmed().toLongLong(&ok)
                                : value.toLongLong(&ok);
        if (!ok || n < -32768 || n > 32767)
            throw EDatabaseError(
                fieldError(def, "'" + value.toString() + "' is not a 16-bit integer"));
        return int(n);
    }
    case TFieldKind::Time: {
        QTime time;
        if (value.typeId() == QMetaType::QTime) {
            time = value.toTime();
        } else {
            const QString text = value.toString().trimmed();
            if (text.isEmpty())
                return QVariant();
            // The format requires seconds, so "09:05" is rejected.
            time = QTime::fromString(text, "HH:mm:ss");
        }
        if (!time.isValid())
            throw EDatabaseError(
                fieldError(def, "'" + value.toString() + "' is not a time of day"));
        // Always stored as text, so QTime(9, 5) gives "09:05:00".
        return time.toString("HH:mm:ss");
    }
    }
    return value;
}

// TField

const QString& TField::name() const
{
    return m_dataSet->m_fields[m_index].name;
}

QVariant TField::value() const
{
    // Always reads the current row, which in Edit or Insert state means the pending values.
    return m_dataSet->value(m_dataSet->m_current, m_index);
}

bool TField::isNull() const
{
    return value().isNull();
}

QString TField::asString() const
{
    const QVariant v = value();
    return v.isNull() ? QString() : v.toString();
}

int TField::asInteger() const
{
    const QVariant v = value();
    if (v.isNull())
        return 0;
    bool ok = false;
    // Text is trimmed and parsed, and anything that does not parse raises with the field's name.
    const int n =
        v.typeId() == QMetaType::QString ? v.toString().trimmed().toInt(&ok) : v.toInt(&ok);
    if (!ok)
        throw EDatabaseError("'" + v.toString() + "' is not a valid integer value for field " +
                             name());
    return n;
}

QTime TField::asTime() const
{
    const QVariant v = value();
    if (v.isNull())
        return QTime(0, 0);
    const QTime time = QTime::fromString(v.toString().trimmed(), "HH:mm:ss");
    if (!time.isValid())
        throw EDatabaseError("'" + v.toString() + "' is not a valid time for field " + name());
    return time;
}

void TField::setAsString(const QString& value)
{
    // Every setter goes through the virtual setFieldValue; the base version raises, so only a
    // subclass that overrides it can write.
    m_dataSet->setFieldValue(m_index, value);
}

void TField::setAsInteger(int value)
{
    m_dataSet->setFieldValue(m_index, value);
}

void TField::setAsTime(const QTime& value)
{
    m_dataSet->setFieldValue(m_index, value);
}

void TField::clear()
{
    m_dataSet->setFieldValue(m_index, QVariant());
}

// TDataSet

void TDataSet::setFieldDefs(QList<TFieldDef> stored)
{
    // Calculated fields are kept, in their order, at the end. This way each m_calcs slot still
    // lines up with field index minus m_storedCount.
    const QList<TFieldDef> calculated = m_fields.mid(m_storedCount);
    m_fields = std::move(stored);
    m_storedCount = int(m_fields.size());
    m_fields.append(calculated); // calculated fields outlive the stored ones they read
}

void TDataSet::addCalcField(const QString& name, TCalcFunction calc)
{
    TFieldDef def;
    def.name = name;
    def.calculated = true;
    // Matching ignores letter case. A repeated calculated name replaces its function, and a stored
    // name raises.
    const int existing = fieldIndex(name);
    if (existing >= 0) {
        if (!m_fields[existing].calculated)
            throw EDatabaseError("Field " + name + " is stored; it cannot be calculated");
        // With 5 stored fields, the calculated field at index 6 uses m_calcs[1].
        m_calcs[existing - m_storedCount] = std::move(calc);
        return;
    }
    m_fields.append(def);
    m_calcs.append(std::move(calc));
}

int TDataSet::fieldIndex(const QString& name) const
{
    // A linear search where the first match wins: "NAME" finds "Name".
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TField TDataSet::fieldByName(const QString& name)
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw EDatabaseError(QStringLiteral("%1: field '%2' not found")
                                 .arg(objectName().isEmpty() ? "Data set" : objectName(), name));
    return TField(this, index);
}

QVariant TDataSet::value(int row, int field) const
{
    // A bad index gives an invalid QVariant, so a grid column with an unknown field shows empty.
    if (field < 0 || field >= m_fields.size())
        return {};
    if (field >= m_storedCount)
        return m_calcs[field - m_storedCount] ? m_calcs[field - m_storedCount](*this, row)
                                              : QString();
    if (m_state == TDataSetState::Edit || m_state == TDataSetState::Insert) {
        // Pending values stand only for the current row; other rows read what is stored.
        if (row == m_current)
            return m_pending.value(field);
    }
    if (row < 0 || row >= m_rows.size())
        return {};
    return m_rows[row].value(field);
}

QVariant TDataSet::value(int row, const QString& field) const
{
    return value(row, fieldIndex(field));
}

void TDataSet::setFieldValue(int, const QVariant&)
{
    throw EDatabaseError("Data set is read-only");
}

void TDataSet::setRows(QList<QVariantList> rows, int current)
{
    m_rows = std::move(rows);
    // With 10 rows, current 15 becomes 9 and -3 becomes 0; with no rows it is -1.
    m_current = m_rows.isEmpty() ? -1 : qBound(0, current, int(m_rows.size()) - 1);
    m_eof = m_bof = m_rows.isEmpty();
    notifyRows();
}

void TDataSet::clearRows()
{
    m_rows.clear();
    m_pending.clear();
    m_current = -1;
    m_eof = m_bof = true;
    notifyRows();
}

void TDataSet::setState(TDataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    notifyCurrent();
}

void TDataSet::first()
{
    // Here a subclass can post or refuse before the cursor moves. bof is true after first() even
    // when there are rows.
    checkBrowseMode();
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
    notifyCurrent();
}

void TDataSet::next()
{
    checkBrowseMode();
    // At the last row the cursor stays, eof is set and no signal is sent. A loop "while (!eof()) {
    // …; next(); }" therefore visits each row once.
    if (m_current + 1 < m_rows.size()) {
        ++m_current;
        m_bof = m_eof = false;
        notifyCurrent();
    } else {
        m_eof = true;
    }
}

void TDataSet::prior()
{
    checkBrowseMode();
    if (m_current > 0) {
        --m_current;
        m_bof = m_eof = false;
        notifyCurrent();
    } else {
        m_bof = true;
    }
}

void TDataSet::last()
{
    checkBrowseMode();
    // With no rows this gives -1, and eof and bof are both true.
    m_current = int(m_rows.size()) - 1;
    m_eof = true;
    m_bof = m_rows.isEmpty();
    notifyCurrent();
}

void TDataSet::moveTo(int row)
{
    checkBrowseMode();
    m_current = m_rows.isEmpty() ? -1 : qBound(0, row, int(m_rows.size()) - 1);
    // Unlike first and last, both flags end up false unless there are no rows.
    m_bof = m_eof = m_rows.isEmpty();
    notifyCurrent();
}

void TDataSet::notifyRows()
{
    // While disabled only a flag is set; enableControls sends the signal later.
    if (m_disabled > 0)
        m_rowsChangedWhileDisabled = true;
    else
        emit rowsChanged();
}

void TDataSet::notifyCurrent()
{
    if (m_disabled > 0)
        m_currentChangedWhileDisabled = true;
    else
        emit currentChanged();
}

void TDataSet::disableControls()
{
    ++m_disabled;
}

void TDataSet::enableControls()
{
    // An enable with no matching disable is ignored, and only the outermost enable sends signals.
    // A row change also sends currentChanged, so grids and detail tables both follow, each signal
    // at most once.
    if (m_disabled == 0 || --m_disabled > 0)
        return;
    if (m_rowsChangedWhileDisabled)
        emit rowsChanged();
    if (m_rowsChangedWhileDisabled || m_currentChangedWhileDisabled)
        emit currentChanged();
    m_rowsChangedWhileDisabled = m_currentChangedWhileDisabled = false;
}
