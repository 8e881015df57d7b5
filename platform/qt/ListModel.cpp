/*
 * Turns a list box's change notices into Qt row signals, with rows_ as the count the views rely
 * on. Appends gather in pending_ until Flush; a removal, change or insertion elsewhere flushes
 * first, so its row number fits.
 */
#include "platform/qt/ListModel.h"

#include "platform/qt/QtText.h"
#include "platform/win/Window.h"

namespace qtserver {

ListModel::ListModel(win::HWND hwnd, int rows, QObject* parent)
    : QAbstractListModel(parent), hwnd_(hwnd), rows_(rows) {}

int ListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant ListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_) return {};
  switch (role) {
    case Qt::DisplayRole: return QName(win::ListBoxGetItem(hwnd_, index.row()));
    case Qt::ToolTipRole: return QName(win::ListBoxGetTip(hwnd_, index.row()));
    default: return {};
  }
}

void ListModel::Inserted(int row) {
  // With rows_ 5 and pending_ 2, only row 7 extends the batch.
  if (row == rows_ + pending_) {
    // Only the batch's first entry queues a Flush; if another call flushes earlier, the queued one
    // finds pending_ 0 and returns.
    if (pending_++ == 0) QMetaObject::invokeMethod(this, &ListModel::Flush, Qt::QueuedConnection);
    return;
  }
  Flush();
  beginInsertRows(QModelIndex(), row, row);
  ++rows_;
  endInsertRows();
}

void ListModel::Removed(int row) {
  Flush();
  if (row < 0 || row >= rows_) return;
  beginRemoveRows(QModelIndex(), row, row);
  --rows_;
  endRemoveRows();
}

void ListModel::Changed(int row) {
  Flush();
  if (row < 0 || row >= rows_) return;
  const QModelIndex at = index(row);
  emit dataChanged(at, at, {Qt::DisplayRole, Qt::ToolTipRole});
}

void ListModel::Cleared() {
  beginResetModel();
  // Untold entries are dropped unannounced, since the reset makes views reread everything.
  rows_ = 0;
  pending_ = 0;
  endResetModel();
}

void ListModel::Flush() {
  if (pending_ == 0) return;
  // The last row is inclusive: rows_ 5 and pending_ 3 announce 5 to 7.
  beginInsertRows(QModelIndex(), rows_, rows_ + pending_ - 1);
  rows_ += pending_;
  pending_ = 0;
  endInsertRows();
}

}  // namespace qtserver
