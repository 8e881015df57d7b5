// The entries of a list box as a Qt item model. It keeps no copy of them:
// the window record holds the entries and their tips, and the model reads
// an entry's text (and tooltip) from it only when a view asks, which is for
// the rows on screen. What it keeps is how many rows its views know of.
//
// Entries added at the end are told to the views in one batch, when the
// event loop next runs or before anything else is done with the rows, so
// that filling a list of many entries costs its views one insertion.
#pragma once

#include <QAbstractListModel>

#include "platform/win/WinTypes.h"

namespace qtserver {

class ListModel : public QAbstractListModel {
 public:
  // The model of list box `hwnd`, which holds `rows` entries now.
  ListModel(win::HWND hwnd, int rows, QObject* parent);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  // The entry's text (Qt::DisplayRole) and its tip (Qt::ToolTipRole).
  QVariant data(const QModelIndex& index, int role) const override;

  // The record gained an entry at `row` / lost the entry at `row` / changed
  // the text of the entry at `row` / lost all its entries.
  void Inserted(int row);
  void Removed(int row);
  void Changed(int row);
  void Cleared();
  // Tells the views of the entries added at the end that they have not seen
  // yet.
  void Flush();

 private:
  win::HWND hwnd_;
  int rows_;         // the rows the views know of
  int pending_ = 0;  // entries added after those, not yet told
};

}  // namespace qtserver
