#pragma once
// A read-only grid over a data set's model, for the windows of the designer and the
// accounts library.
class QTableView;
class TDataSetModel;

// Shows the model in the view as a read-only grid that selects whole rows; selecting a
// row moves the data set there, and the data set's moves select the row.
void LinkGrid(QTableView* view, TDataSetModel* model);
