// The widget that shows each kind of window record: a form is a real
// top-level window, a button a QPushButton, a list box a single-selection
// QListView over the record's entries (ListModel.h), a memo a QPlainTextEdit, a track bar a horizontal
// QSlider, a static control a QLabel. A widget made here carries the record's look (text, flags, items,
// scroll bars); the server connects what it reports and keeps the map from handles to widgets.
#pragma once

#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QWidget>
#include <functional>
#include <string>

#include "platform/qt/ListModel.h"
#include "platform/win/Window.h"

namespace qtserver {

// The handle a widget (or a list's or memo's viewport) shows, kept as a
// property of the object; 0 for none.
void SetHandle(QObject* object, win::HWND hwnd);
win::HWND HandleProperty(const QObject* object);

// Window flags of a form: every form is a normal top-level window (Qt::Window,
// so that the task bar lists it, a tool window too); the caption, close box
// and min/max buttons follow the style bits; WS_EX_TOPMOST keeps it above the
// other windows.
Qt::WindowFlags FormFlags(win::DWORD style, win::DWORD exStyle);

// The text of a memo as Qt shows it: line breaks are "\n" (a "\r\n" pair
// counts as one break).
QString MemoText(const std::string& text);

// A list box as the target platform has it: only the user's input selects.
// A left click on an entry reports a selection even when the entry was
// already selected (a second click on the playing entry plays it again); the
// keyboard or dragging with the button held reports when the current entry
// changed; other buttons select nothing. The view's own moves of the current
// entry (when it gets the focus, or entries go) are not the user's.
//
// An entry wider than its row is drawn with its start elided
// (ElidePathStart); its tooltip is the record's tip for it. The view reads
// the entries from the record (ListModel), so that a list of many entries
// costs no more than the rows on screen; every row is one line of the same
// height.
class ListBoxWidget : public QListView {
 public:
  // The list box of record `hwnd`, holding `rows` entries now.
  ListBoxWidget(win::HWND hwnd, int rows, QWidget* parent);

  std::function<void(int)> onUserSelect;

  ListModel* Entries() const { return entries_; }
  // The entries as the view has them (the ones added at the end included).
  int count() const;
  QString Text(int row) const;
  QString Tip(int row) const;
  // The current entry (-1 for none); the selected one, -1 when nothing is.
  int currentRow() const { return currentIndex().row(); }
  int SelectedRow() const;
  // Where entry `row` is in the viewport.
  QRect RowRect(int row) const;
  void ScrollToRow(int row);

  // The text entry `row` is drawn with at the list's present width ("" for
  // no such entry).
  QString ShownText(int row) const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Selected(int index) {
    if (onUserSelect) onUserSelect(index);
  }
  QModelIndex Row(int row) const;

  ListModel* entries_;
};

// Selects entry `index` of a list (none when out of range) without telling
// anyone, and scrolls it into view.
void SelectRow(ListBoxWidget* list, int index);

// The widgets of the records, not yet shown. A form is top-level; the others
// are children of `parent`.
QWidget* MakeFormWidget(const win::WindowInfo& info);
QPushButton* MakeButtonWidget(const win::WindowInfo& info, QWidget* parent);
ListBoxWidget* MakeListBoxWidget(const win::WindowInfo& info, QWidget* parent);
QPlainTextEdit* MakeMemoWidget(const win::WindowInfo& info, QWidget* parent);
QSlider* MakeTrackBarWidget(const win::WindowInfo& info, QWidget* parent);
QLabel* MakeStaticWidget(const win::WindowInfo& info, QWidget* parent);
// Puts a record's range and position on its slider without telling anyone.
void SetSliderState(QSlider* slider, int minimum, int maximum, int position);

// Replaces a memo's text (the caller blocks its signals when the program,
// not the user, changes it). Lines wrap at word boundaries, or anywhere when
// the text holds a run of some thousands of characters with no place to
// break, which word wrap would take seconds or minutes to lay out.
void SetMemoText(QPlainTextEdit* memo, const QString& text);
// Gives a widget its font; a memo's tab stops are eight character cells of it.
void SetWidgetFont(QWidget* widget, const QFont& font);

}  // namespace qtserver
