#pragma once
// A read-only grid's view of a data set: the listed fields as columns, every row of the
// view, the data set's current row as the grid's current row. While the data set's
// controls are disabled (a batch of updates), the grid does not follow.
#include "DataSet.h"

#include <QAbstractTableModel>
#include <QPointer>

struct TGridColumn {
    QString field;
    QString title;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

class TDataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    TDataSetModel(TDataSet* dataSet, QList<TGridColumn> columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    TDataSet* dataSet() const { return m_dataSet; }
    // The column of a field, matched without regard to case; -1 when not shown.
    int columnOf(const QString& field) const;

private:
    QPointer<TDataSet> m_dataSet;
    QList<TGridColumn> m_columns;
    QList<int> m_fieldIndexes;
    int m_rowCount = 0; // as the grid was last told
};
