/*
 * Shows a data set as a read-only table model. The grid columns are mapped once to field indexes,
 * and the row count is cached. Both are refreshed under a full model reset whenever the data set's
 * rows change, and each cell reads the data set's value for its row and field.
 */
#include "DataSetModel.h"

TDataSetModel::TDataSetModel(TDataSet* dataSet, QList<TGridColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), m_dataSet(dataSet), m_columns(std::move(columns))
{
    // A column whose field is missing maps to -1 and shows empty cells. m_dataSet is a QPointer,
    // so a deleted data set gives 0 rows.
    auto resolve = [this] {
        m_rowCount = m_dataSet ? m_dataSet->recordCount() : 0;
        m_fieldIndexes.clear();
        for (const auto& c : m_columns)
            m_fieldIndexes.append(m_dataSet ? m_dataSet->fieldIndex(c.field) : -1);
    };
    resolve();
    // A full reset, because counts and contents may all differ. The cache is rebuilt between begin
    // and end so that views read the new count only after the reset begins.
    connect(dataSet, &TDataSet::rowsChanged, this, [this, resolve] {
        beginResetModel();
        resolve();
        endResetModel();
    });
}

int TDataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

int TDataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const
{
    if (!m_dataSet || !index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(m_columns.value(index.column()).alignment);
    if (role != Qt::DisplayRole)
        return {};
    const QVariant v = m_dataSet->value(index.row(), m_fieldIndexes.value(index.column(), -1));
    // NULL shows as an empty string.
    return v.isNull() ? QVariant(QString()) : v;
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Rows are numbered from 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    return m_columns.value(section).title;
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

int TDataSetModel::columnOf(const QString& field) const
{
    // Searches the grid's columns, so a field the data set has but the grid does not show gives
    // -1.
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
