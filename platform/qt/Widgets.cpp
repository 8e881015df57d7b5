#include "platform/qt/Widgets.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTextBoundaryFinder>
#include <algorithm>

#include "platform/qt/ElidePath.h"
#include "platform/qt/QtText.h"

namespace qtserver {

namespace {

constexpr const char* kHandleProperty = "orvellaHwnd";

// How a list box draws its entries: every entry has the record's item
// height (when it gives one), and an entry wider than its row loses the
// start of its text rather than its end (ElidePathStart), so that entries
// holding long paths that begin alike can still be told apart. Only the
// drawing changes: the entry's text stays whole.
class ListEntryDelegate : public QStyledItemDelegate {
 public:
  ListEntryDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), height_(height) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (height_ > 0) size.setHeight(height_);
    // Without a horizontal scroll bar an entry is as wide as the list (the
    // view makes every row as wide as its widest hint, or the viewport), so
    // that a long one is drawn elided within it rather than cut off.
    const auto* view = qobject_cast<const QAbstractScrollArea*>(option.widget);
    if (view != nullptr && view->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) size.setWidth(1);
    return size;
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem shown = Shown(option, index);
    const QWidget* widget = shown.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &shown, painter, widget);
  }
  // The entry's look for `option` (the view's, with the entry's rectangle),
  // with the text as it is drawn.
  QStyleOptionViewItem Shown(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem shown = option;
    initStyleOption(&shown, index);
    const QWidget* widget = shown.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // The style draws the text inside this rectangle, less a margin on each
    // side, and would cut whatever does not fit at its end.
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &shown, widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    shown.text = ElidePathStart(shown.text, shown.fontMetrics, textRect.width() - 2 * margin);
    shown.textElideMode = Qt::ElideLeft;
    return shown;
  }

 private:
  int height_;
};

// Qt's word wrap lays out a run without a place to break in time that grows
// with the square of its length: 50,000 such characters take a few times as
// long as with wrapping anywhere, a megabyte about a minute. Below this
// length the difference is a few milliseconds per line.
constexpr qsizetype kLongestRunForWordWrap = 4096;

// True when the text holds more than kLongestRunForWordWrap characters in a
// row with no line break opportunity among them. Only lines longer than
// that can hold one, so ordinary texts are not looked at closely.
bool HasLongUnbreakableRun(const QString& text) {
  qsizetype lineStart = 0;
  while (lineStart < text.size()) {
    qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
    if (lineEnd < 0) lineEnd = text.size();
    if (lineEnd - lineStart > kLongestRunForWordWrap) {
      const QStringView line = QStringView(text).mid(lineStart, lineEnd - lineStart);
      QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, line.data(), line.size());
      qsizetype last = 0;
      for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary()) {
        if (at - last > kLongestRunForWordWrap) return true;
        last = at;
      }
    }
    lineStart = lineEnd + 1;
  }
  return false;
}

}  // namespace

void SetHandle(QObject* object, win::HWND hwnd) {
  object->setProperty(kHandleProperty, static_cast<uint>(hwnd));
}

win::HWND HandleProperty(const QObject* object) {
  if (object == nullptr) return 0;
  QVariant v = object->property(kHandleProperty);
  return v.isValid() ? static_cast<win::HWND>(v.toUInt()) : 0;
}

Qt::WindowFlags FormFlags(win::DWORD style, win::DWORD exStyle) {
  // A tool window is an ordinary top-level window here, not a utility
  // window held by the application's hidden window: the task bar and the
  // window switcher show it under the program's name and icon (on the target
  // platform the application's own window stands there for it). Its tool
  // look is the frame's buttons below.
  Qt::WindowFlags flags = Qt::Window;
  if ((style & win::WS_CAPTION) == 0) {
    flags |= Qt::FramelessWindowHint;
  } else {
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (style & win::WS_SYSMENU) flags |= Qt::WindowCloseButtonHint;
    if (style & win::WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    if (style & win::WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
  }
  if (exStyle & win::WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
  return flags;
}

QString MemoText(const std::string& text) {
  QString s = Q(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

ListBoxWidget::ListBoxWidget(win::HWND hwnd, int rows, QWidget* parent)
    : QListView(parent), entries_(new ListModel(hwnd, rows, this)) {
  setModel(entries_);
}

QModelIndex ListBoxWidget::Row(int row) const {
  entries_->Flush();
  return entries_->index(row);
}

int ListBoxWidget::count() const {
  entries_->Flush();
  return entries_->rowCount();
}

QString ListBoxWidget::Text(int row) const { return Row(row).data(Qt::DisplayRole).toString(); }

QString ListBoxWidget::Tip(int row) const { return Row(row).data(Qt::ToolTipRole).toString(); }

int ListBoxWidget::SelectedRow() const {
  const QModelIndex current = currentIndex();
  return current.isValid() && selectionModel()->isSelected(current) ? current.row() : -1;
}

QRect ListBoxWidget::RowRect(int row) const { return visualRect(Row(row)); }

void ListBoxWidget::ScrollToRow(int row) { scrollTo(Row(row)); }

void ListBoxWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  QListView::mousePressEvent(event);
  const QModelIndex at = indexAt(event->position().toPoint());
  if (at.isValid()) Selected(at.row());
}

void ListBoxWidget::mouseMoveEvent(QMouseEvent* event) {
  const int before = currentRow();
  QListView::mouseMoveEvent(event);
  if ((event->buttons() & Qt::LeftButton) && currentRow() != before && currentRow() >= 0)
    Selected(currentRow());
}

void ListBoxWidget::keyPressEvent(QKeyEvent* event) {
  const int before = currentRow();
  QListView::keyPressEvent(event);
  if (currentRow() != before && currentRow() >= 0) Selected(currentRow());
}

QString ListBoxWidget::ShownText(int row) const {
  const QModelIndex entry = Row(row);
  const auto* delegate = dynamic_cast<const ListEntryDelegate*>(itemDelegate());
  if (!entry.isValid() || delegate == nullptr) return {};
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = visualRect(entry);
  return delegate->Shown(option, entry).text;
}

void SelectRow(ListBoxWidget* list, int index) {
  QSignalBlocker block(list);
  if (index < 0 || index >= list->count()) {
    list->selectionModel()->clear();
  } else {
    const QModelIndex at = list->Entries()->index(index);
    list->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    list->scrollTo(at);
  }
}

QWidget* MakeFormWidget(const win::WindowInfo& info) {
  auto* form = new QWidget(nullptr, FormFlags(info.style, info.exStyle));
  form->setAttribute(Qt::WA_QuitOnClose, false);
  form->setWindowTitle(QName(info.text));
  return form;
}

QPushButton* MakeButtonWidget(const win::WindowInfo& info, QWidget* parent) {
  auto* button = new QPushButton(Q(info.text), parent);
  button->setAutoDefault(false);
  return button;
}

ListBoxWidget* MakeListBoxWidget(const win::WindowInfo& info, QWidget* parent) {
  auto* list = new ListBoxWidget(info.handle, static_cast<int>(info.items.size()), parent);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setTextElideMode(Qt::ElideLeft);
  list->setHorizontalScrollBarPolicy((info.style & win::WS_HSCROLL) ? Qt::ScrollBarAsNeeded
                                                                    : Qt::ScrollBarAlwaysOff);
  list->setItemDelegate(new ListEntryDelegate(info.itemHeight, list));
  // Every entry is one line in the list's font: the view lays out the first
  // and places the others by their number, rather than asking each of them.
  // With a horizontal scroll bar the widest entry sets its range, so there
  // each entry is measured.
  list->setUniformItemSizes(info.itemHeight > 0 || (info.style & win::WS_HSCROLL) == 0);
  SelectRow(list, info.selected);
  return list;
}

void SetWidgetFont(QWidget* widget, const QFont& font) {
  widget->setFont(font);
  // Text files expect a tab stop every eight character cells.
  if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
    memo->setTabStopDistance(8 * QFontMetricsF(memo->font()).horizontalAdvance(QLatin1Char(' ')));
  }
}

QPlainTextEdit* MakeMemoWidget(const win::WindowInfo& info, QWidget* parent) {
  auto* memo = new QPlainTextEdit(parent);
  const bool wrap = (info.style & (win::ES_AUTOHSCROLL | win::WS_HSCROLL)) == 0;
  memo->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  memo->setVerticalScrollBarPolicy((info.style & win::WS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                  : Qt::ScrollBarAlwaysOff);
  memo->setHorizontalScrollBarPolicy((info.style & win::WS_HSCROLL) ? Qt::ScrollBarAlwaysOn
                                                                    : Qt::ScrollBarAlwaysOff);
  memo->setReadOnly((info.style & win::ES_READONLY) != 0);
  QSignalBlocker block(memo);
  SetMemoText(memo, MemoText(info.text));
  return memo;
}

QSlider* MakeTrackBarWidget(const win::WindowInfo& info, QWidget* parent) {
  auto* slider = new QSlider(Qt::Horizontal, parent);
  // A click on the track moves by a tenth of the range, as the keys do.
  slider->setTracking(true);
  SetSliderState(slider, info.rangeMin, info.rangeMax, info.position);
  return slider;
}

void SetSliderState(QSlider* slider, int minimum, int maximum, int position) {
  QSignalBlocker block(slider);
  slider->setRange(minimum, maximum);
  slider->setPageStep(std::max(1, (maximum - minimum) / 10));
  slider->setSingleStep(std::max(1, (maximum - minimum) / 100));
  if (!slider->isSliderDown()) slider->setValue(position);
}

QLabel* MakeStaticWidget(const win::WindowInfo& info, QWidget* parent) {
  auto* label = new QLabel(Q(info.text), parent);
  label->setTextFormat(Qt::PlainText);  // a title from a file is shown as it is, never as markup
  Qt::Alignment align = Qt::AlignLeft;
  if (info.style & win::SS_CENTER) align = Qt::AlignHCenter;
  if (info.style & win::SS_RIGHT) align = Qt::AlignRight;
  label->setAlignment(align | Qt::AlignVCenter);
  return label;
}

void SetMemoText(QPlainTextEdit* memo, const QString& text) {
  const QTextOption::WrapMode mode =
      HasLongUnbreakableRun(text) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
  if (memo->wordWrapMode() != mode) {
    // Emptied first: a change of mode lays the old text out again, and the
    // old text may be the long run that word wrap must not see.
    memo->clear();
    memo->setWordWrapMode(mode);
  }
  memo->setPlainText(text);
}

}  // namespace qtserver
