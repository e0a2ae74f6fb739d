/*
 * Ties a read-only QTableView to a data set's model, with single whole-row selection, and keeps
 * the view's current row and the data set's current row in step in both directions. Moves of the
 * data set and resets of the model select the matching row in the view. A row chosen in the view
 * moves the data set, but only while it is browsing.
 */
#include "DataGrid.h"

#include "DataSetModel.h"

#include <QItemSelectionModel>
#include <QTableView>

void LinkGrid(QTableView* view, TDataSetModel* model)
{
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    TDataSet* dataSet = model->dataSet();
    // Clears the selection when there is no current row or it lies past the model's rows.
    // Otherwise it keeps the view's column, taking column 0 when there is none, and only sets the
    // index when the row differs, which stops the two connections from feeding each other.
    auto showCurrent = [view, model, dataSet] {
        const int row = dataSet->recNo();
        if (row < 0 || row >= model->rowCount()) {
            view->selectionModel()->clearSelection();
            return;
        }
        const QModelIndex index = model->index(row, qMax(0, view->currentIndex().column()));
        if (view->currentIndex().row() != row)
            view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
    };
    QObject::connect(dataSet, &TDataSet::currentChanged, view, showCurrent);
    QObject::connect(model, &QAbstractItemModel::modelReset, view, showCurrent);
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, dataSet,
                     [dataSet](const QModelIndex& current) {
                         // The recNo check stops an echo of a move the data set made itself, and
                         // the Browse check keeps a pending edit or insert from being moved away
                         // from.
                         if (current.isValid() && current.row() != dataSet->recNo() &&
                             dataSet->state() == TDataSetState::Browse)
                             dataSet->moveTo(current.row());
                     });
    // Selects the data set's current row at once, before any signal comes.
    showCurrent();
}
