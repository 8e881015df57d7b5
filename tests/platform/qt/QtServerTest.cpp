// The Qt window server on Qt's offscreen platform: the model's windows become
// real widgets, and what a user does to those widgets arrives at the model as
// the messages the target platform sends. Drops and frame drags go through
// Qt's window-system interface, the way a desktop's events come in.
#include <gtest/gtest.h>
#include <qpa/qplatformdrag.h>
#include <qpa/qwindowsysteminterface.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QWindow>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/qt/QtWindowServer.h"
#include "platform/qt/Widgets.h"
#include "platform/win/Drop.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"
#include "tests/platform/win/ListBoxRules.h"

using namespace win;

namespace {

struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

struct SeenDrop {
  HWND hwnd = 0;
  std::vector<std::string> paths;
  POINT point;
  BOOL inClient = FALSE;
};

constexpr UINT kNextId = 11;
constexpr UINT kListId = 12;
constexpr UINT kMemoId = 13;

// The main window's layout: a sizeable, always-on-top tool window of 169 x 100
// at 152, 585, with a button and the list below the button row, and a memo.
class QtServer : public ::testing::Test {
 protected:
  void SetUp() override {
    int argc = 0;
    server_ = std::make_unique<qtserver::QtWindowServer>(argc, nullptr);
    ASSERT_EQ(GetWindowServer(), server_.get());
    proc_ = MakeWindowProc([this](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
      seen_.push_back({h, msg, w, l});
      if (msg == WM_DROPFILES) ReadDrop(h, static_cast<HDROP>(w));
      if (msg == WM_GETMINMAXINFO) {  // the main window's smallest outer size
        reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = {169, 100};
        return 0;
      }
      return DefWindowProc(h, msg, w, l);
    });
    form_ = MakeForm(WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    next_ = MakeChild(WindowClass::Button, "次", {0, 0, 33, 25}, kNextId);
    list_ = MakeChild(WindowClass::ListBox, "", {0, 24, 161, 73}, kListId, WS_VSCROLL);
    for (const char* item : {"a.mid", "b.mid", "c.txt"}) ListBoxInsert(list_, ListBoxCount(list_), item);
    Settle();
    seen_.clear();
  }

  void TearDown() override {
    for (HWND h : EnumWindows()) DestroyWindow(h);
    server_.reset();
    EXPECT_EQ(GetWindowServer(), nullptr);
    FreeObjectInstance(proc_);
  }

  HWND MakeForm(DWORD exStyle) {
    CreateParams p;
    p.windowClass = WindowClass::Form;
    p.text = "Orvella 1.33";
    p.bounds = {152, 585, 152 + 169, 585 + 100};
    p.style = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE;
    p.exStyle = exStyle;
    p.proc = proc_;
    p.font = {"ＭＳ Ｐゴシック", 12, SHIFTJIS_CHARSET};
    return CreateWindow(p);
  }

  HWND MakeChild(WindowClass cls, const std::string& text, RECT bounds, UINT id, DWORD style = 0) {
    CreateParams p;
    p.windowClass = cls;
    p.parent = form_;
    p.text = text;
    p.bounds = bounds;
    p.style = WS_CHILD | WS_VISIBLE | style;
    p.id = id;
    p.proc = proc_;
    p.font = {"ＭＳ Ｐゴシック", 11, SHIFTJIS_CHARSET};
    p.itemHeight = 11;
    return CreateWindow(p);
  }

  // Lets Qt deliver what is pending (expose, geometry, queued calls).
  void Settle() {
    for (int i = 0; i < 5; ++i) server_->ProcessEvents(false);
  }

  qtserver::ListBoxWidget* List() { return dynamic_cast<qtserver::ListBoxWidget*>(W(list_)); }
  template <typename T = QWidget>
  T* W(HWND h) {
    T* widget = qobject_cast<T*>(server_->WidgetOf(h));
    EXPECT_NE(widget, nullptr) << "no widget of the right kind for window " << h;
    return widget;
  }

  std::vector<Seen> Messages(UINT msg) const {
    std::vector<Seen> out;
    for (const Seen& s : seen_) {
      if (s.msg == msg) out.push_back(s);
    }
    return out;
  }

  void ReadDrop(HWND h, HDROP drop) {
    SeenDrop d;
    d.hwnd = h;
    UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      std::string path(DragQueryFile(drop, i, nullptr, 0), '\0');
      DragQueryFile(drop, i, path.data(), static_cast<UINT>(path.size() + 1));
      d.paths.push_back(path);
    }
    d.inClient = DragQueryPoint(drop, &d.point);
    DragFinish(drop);
    drops_.push_back(d);
  }

  // A drag from a file manager entering the form at `at` (client
  // coordinates) and dropped there; returns whether the drop was taken.
  bool DragAndDrop(const QList<QUrl>& urls, QPoint at, Qt::DropAction* taken = nullptr) {
    QMimeData mime;
    mime.setUrls(urls);
    return DragAndDrop(mime, at, taken);
  }
  bool DragAndDrop(QMimeData& mime, QPoint at, Qt::DropAction* taken = nullptr) {
    QWindow* window = W(form_)->windowHandle();
    // Shift held: the source proposes a move, as file managers do then.
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QWindowSystemInterface::handleDrag(window, &mime, at, offered, Qt::LeftButton, Qt::ShiftModifier);
    QPlatformDropQtResponse r =
        QWindowSystemInterface::handleDrop(window, &mime, at, offered, Qt::LeftButton, Qt::ShiftModifier);
    if (taken != nullptr) *taken = r.acceptedAction();
    Settle();
    return r.isAccepted();
  }

  std::unique_ptr<qtserver::QtWindowServer> server_;
  WNDPROC proc_ = 0;
  HWND form_ = 0, next_ = 0, list_ = 0;
  std::vector<Seen> seen_;
  std::vector<SeenDrop> drops_;
};

TEST_F(QtServer, FormIsAToolWindowOnTopWhoseClientAreaTheListFills) {
  QWidget* form = W(form_);
  ASSERT_TRUE(form->isWindow());
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Orvella 1.33"));
  const Qt::WindowFlags flags = form->windowFlags();
  // An ordinary top-level window, so that the task bar lists it.
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window);
  EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  // Outer 169 x 100 less the designed frame (4 + 4 wide, 23 + 4 high) is the
  // client area; the desktop's own frame goes around it, at 152, 585.
  EXPECT_EQ(form->size(), QSize(161, 73));
  EXPECT_EQ(form->frameGeometry().topLeft(), QPoint(152, 585));
  // The procedure's smallest outer size, less the same frame, is what the
  // window manager is told.
  EXPECT_EQ(form->minimumSize(), QSize(161, 73));
  QWidget* list = W(list_);
  EXPECT_EQ(list->geometry(), QRect(0, 24, 161, 49));
  EXPECT_EQ(list->geometry().bottomRight() + QPoint(1, 1), QPoint(form->width(), form->height()))
      << "a dead band right of or below the list";
  EXPECT_EQ(W<QPushButton>(next_)->text(), QString::fromUtf8("次"));
  EXPECT_EQ(W(next_)->geometry(), QRect(0, 0, 33, 25));
  EXPECT_EQ(List()->count(), 3);
  EXPECT_EQ(form->font().pixelSize(), 12);
}

TEST_F(QtServer, SwitchingAlwaysOnTopMakesANewWidgetWithoutTheHint) {
  QPointer<QWidget> old = W(form_);
  DestroyWindow(form_);
  form_ = MakeForm(WS_EX_TOOLWINDOW);
  Settle();
  EXPECT_TRUE(old.isNull()) << "the old widget outlived its record";
  QWidget* form = W(form_);
  EXPECT_FALSE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(form->windowFlags() & Qt::WindowType_Mask, Qt::Window);
  EXPECT_EQ(form->minimumSize(), QSize(161, 73));
  EXPECT_TRUE(form->isVisible());
}

TEST_F(QtServer, ModelChangesReachTheWidgets) {
  SetWindowText(form_, "リセット中です");
  MoveWindow(form_, 200, 100, 300, 200);
  MoveWindow(list_, 0, 24, 292, 149);
  ListBoxInsert(list_, 1, "x.lzh");
  ListBoxSetSelection(list_, 2);
  Settle();
  QWidget* form = W(form_);
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("リセット中です"));
  EXPECT_EQ(form->size(), QSize(292, 173));
  EXPECT_EQ(form->frameGeometry().topLeft(), QPoint(200, 100));
  auto* list = List();
  EXPECT_EQ(list->geometry(), QRect(0, 24, 292, 149));
  EXPECT_EQ(list->Text(1), "x.lzh");
  EXPECT_EQ(list->currentRow(), 2);
  // None of it was the user's doing: only the model's own WM_MOVE and WM_SIZE.
  EXPECT_EQ(Messages(WM_COMMAND).size(), 0u);
  EXPECT_EQ(Messages(WM_SIZE).size(), 2u);  // the form's and the list's
  ListBoxClear(list_);
  EXPECT_EQ(list->count(), 0);
  EXPECT_EQ(Messages(WM_COMMAND).size(), 0u);
}

TEST_F(QtServer, ClickKeyResizeAndMoveArriveAsMessages) {
  QTest::mouseClick(W(next_), Qt::LeftButton);
  ASSERT_EQ(Messages(WM_COMMAND).size(), 1u);
  Seen click = Messages(WM_COMMAND)[0];
  EXPECT_EQ(click.hwnd, form_);
  EXPECT_EQ(click.wParam, MAKEWPARAM(kNextId, BN_CLICKED));
  EXPECT_EQ(click.lParam, static_cast<LPARAM>(next_));

  W(list_)->setFocus();
  QTest::keyClick(W(list_), Qt::Key_Escape);
  ASSERT_EQ(Messages(WM_KEYDOWN).size(), 1u) << "a key reported once, not again by each parent";
  EXPECT_EQ(Messages(WM_KEYDOWN)[0].hwnd, list_);
  EXPECT_EQ(Messages(WM_KEYDOWN)[0].wParam, WPARAM{27});
  ASSERT_EQ(Messages(WM_KEYUP).size(), 1u);
  EXPECT_EQ(Messages(WM_KEYUP)[0].wParam, WPARAM{27});

  // The user drags the frame: the desktop gives the window a new client area.
  QWindow* window = W(form_)->windowHandle();
  const QRect client = window->geometry();
  QWindowSystemInterface::handleGeometryChange<QWindowSystemInterface::SynchronousDelivery>(
      window, QRect(client.topLeft(), QSize(292, 173)));
  Settle();
  ASSERT_EQ(Messages(WM_SIZE).size(), 1u);
  EXPECT_EQ(Messages(WM_SIZE)[0].lParam, MAKELPARAM(292, 173));
  RECT bounds;
  GetWindowBounds(form_, &bounds);
  EXPECT_EQ(bounds.right - bounds.left, 300);
  EXPECT_EQ(bounds.bottom - bounds.top, 200);
  EXPECT_EQ(bounds.left, 152);
  EXPECT_EQ(bounds.top, 585);

  QWindowSystemInterface::handleGeometryChange<QWindowSystemInterface::SynchronousDelivery>(
      window, QRect(client.topLeft() + QPoint(40, -30), QSize(292, 173)));
  Settle();
  GetWindowBounds(form_, &bounds);
  EXPECT_EQ(bounds.left, 192);
  EXPECT_EQ(bounds.top, 555);
  EXPECT_EQ(Messages(WM_MOVE).size(), 1u);
  EXPECT_EQ(Messages(WM_SIZE).size(), 1u) << "a move is no resize";
}

TEST_F(QtServer, UserSelectionIsReportedAndTheProgramsIsNot) {
  auto* list = List();
  auto clickRow = [&](int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->RowRect(row).center());
  };
  // Getting the focus (by Tab, say) makes the view move its current entry:
  // that is no selection of the user's.
  W(form_)->activateWindow();
  list->setFocus(Qt::TabFocusReason);
  Settle();
  ASSERT_TRUE(list->hasFocus());
  EXPECT_EQ(Messages(WM_COMMAND).size(), 0u);
  EXPECT_EQ(ListBoxGetSelection(list_), -1);
  clickRow(1);
  ASSERT_EQ(Messages(WM_COMMAND).size(), 1u);
  EXPECT_EQ(Messages(WM_COMMAND)[0].wParam, MAKEWPARAM(kListId, LBN_SELCHANGE));
  EXPECT_EQ(ListBoxGetSelection(list_), 1);
  clickRow(1);  // the entry clicked again (a piece played once more)
  EXPECT_EQ(Messages(WM_COMMAND).size(), 2u);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(Messages(WM_COMMAND).size(), 3u);
  EXPECT_EQ(ListBoxGetSelection(list_), 2);
  QTest::mouseClick(list->viewport(), Qt::RightButton, {}, list->RowRect(0).center());
  EXPECT_EQ(Messages(WM_COMMAND).size(), 3u) << "a right click selects nothing";

  ListBoxSetSelection(list_, 0);
  ListBoxSetSelection(list_, -1);
  EXPECT_EQ(list->currentRow(), -1);
  EXPECT_EQ(list->SelectedRow(), -1);
  EXPECT_EQ(Messages(WM_COMMAND).size(), 3u);
}

// An entry wider than the list is drawn with its start cut off, so that long
// paths that begin alike can be told apart; the entry keeps its text, and
// its tooltip is the whole path until the program sets another.
TEST_F(QtServer, AnEntryWiderThanTheListLosesItsStartAndItsTipIsTheWholePath) {
  const std::string path = "/home/user/music/日本の歌/第一集/曲.mid";
  ListBoxInsert(list_, 0, path);
  Settle();
  auto* list = dynamic_cast<qtserver::ListBoxWidget*>(server_->WidgetOf(list_));
  ASSERT_NE(list, nullptr);
  const QString whole = QString::fromStdString(path);
  const QString shown = list->ShownText(0);
  EXPECT_TRUE(shown.startsWith(QString::fromUtf8("…/"))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QString::fromUtf8("/曲.mid"))) << shown.toStdString();
  EXPECT_LE(list->fontMetrics().horizontalAdvance(shown), list->viewport()->width());
  EXPECT_EQ(list->Text(0), whole);
  EXPECT_EQ(list->Tip(0), whole);
  EXPECT_EQ(list->ShownText(1), "a.mid");
  EXPECT_EQ(list->Tip(1), "a.mid");

  ListBoxSetTip(list_, 0, "曲名\n" + path);
  Settle();
  EXPECT_EQ(list->Tip(0), QString::fromStdString("曲名\n" + path));

  MoveWindow(list_, 0, 24, 900, 73);  // wide enough: drawn whole
  Settle();
  EXPECT_EQ(list->ShownText(0), whole);
}

// A list box window changed through the model, read back from its widget.
class WidgetList : public testing_support::ListBoxUnderTest {
 public:
  WidgetList(HWND list, qtserver::QtWindowServer* server) : list_(list), server_(server) {}
  ~WidgetList() override { DestroyWindow(list_); }
  bool Insert(int index, const std::string& item) override {
    return ListBoxInsert(list_, index, item) != FALSE;
  }
  bool Delete(int index) override { return ListBoxDelete(list_, index) != FALSE; }
  bool Put(int index, const std::string& item) override {
    return ListBoxSetItem(list_, index, item) != FALSE;
  }
  bool Select(int index) override { return ListBoxSetSelection(list_, index) != FALSE; }
  void Clear() override { ListBoxClear(list_); }
  bool SetTip(int index, const std::string& tip) override {
    return ListBoxSetTip(list_, index, tip) != FALSE;
  }
  std::vector<std::string> Tips() const override {
    std::vector<std::string> tips;
    qtserver::ListBoxWidget* w = Widget();
    for (int i = 0; w != nullptr && i < w->count(); ++i) tips.push_back(w->Tip(i).toStdString());
    return tips;
  }
  std::vector<std::string> Items() const override {
    std::vector<std::string> items;
    qtserver::ListBoxWidget* w = Widget();
    for (int i = 0; w != nullptr && i < w->count(); ++i) items.push_back(w->Text(i).toStdString());
    return items;
  }
  // What the user sees selected: the current row, when it is selected.
  int Selection() const override {
    qtserver::ListBoxWidget* w = Widget();
    return w == nullptr ? -1 : w->SelectedRow();
  }

 private:
  qtserver::ListBoxWidget* Widget() const {
    return dynamic_cast<qtserver::ListBoxWidget*>(server_->WidgetOf(list_));
  }
  HWND list_;
  qtserver::QtWindowServer* server_;
};

TEST_F(QtServer, ListBoxIndexRulesAsTheWidgetShowsThem) {
  testing_support::RunListBoxRules(
      [this] {
        return std::make_unique<WidgetList>(
            MakeChild(WindowClass::ListBox, "", {0, 24, 161, 73}, kListId + 1), server_.get());
      },
      [this] { Settle(); });
}

TEST_F(QtServer, PopupMenuOpensAtThePointAndAChoiceArrives) {
  const std::vector<MenuEntry> entries = {
      {21, "常に一番上に表示", true}, {22, "終了"}, {23, "-"}, {24, "GSReset", false, false}};
  TrackPopupMenu(entries, {152, 585}, form_);
  Settle();
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->geometry().topLeft(), QPoint(152, 585));
  const QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), 4);
  EXPECT_TRUE(actions[0]->isChecked());
  EXPECT_FALSE(actions[1]->isChecked());
  EXPECT_TRUE(actions[2]->isSeparator());
  EXPECT_FALSE(actions[3]->isEnabled());
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(actions[1]).center());
  Settle();
  ASSERT_EQ(Messages(WM_COMMAND).size(), 1u);
  EXPECT_EQ(Messages(WM_COMMAND)[0].hwnd, form_);
  EXPECT_EQ(Messages(WM_COMMAND)[0].wParam, MAKEWPARAM(22, 0));
  EXPECT_EQ(Messages(WM_COMMAND)[0].lParam, 0);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(QtServer, ClosingTheWindowAsksTheModel) {
  W(form_)->close();
  ASSERT_EQ(Messages(WM_CLOSE).size(), 1u);
  EXPECT_EQ(Messages(WM_CLOSE)[0].hwnd, form_);
  EXPECT_FALSE(IsWindow(form_)) << "DefWindowProc destroys the window on WM_CLOSE";
}

TEST_F(QtServer, DroppedFileUrlsArriveAsOneDropWithPathsAndClientPoint) {
  DragAcceptFiles(form_, TRUE);
  EXPECT_TRUE(W(form_)->acceptDrops());
  const QList<QUrl> urls = {QUrl::fromLocalFile("/tmp/曲 1.mid"), QUrl::fromLocalFile("/tmp/songs/"),
                            QUrl("https://example.org/x.mid"), QUrl::fromLocalFile("/tmp/b.lzh")};
  Qt::DropAction taken = Qt::IgnoreAction;
  // Over the list box, which does not take drops itself: the form does.
  EXPECT_TRUE(DragAndDrop(urls, QPoint(20, 40), &taken));
  EXPECT_EQ(taken, Qt::CopyAction) << "a move would let the file manager delete the files";
  ASSERT_EQ(drops_.size(), 1u);
  EXPECT_EQ(drops_[0].hwnd, form_);
  EXPECT_EQ(drops_[0].paths, (std::vector<std::string>{"/tmp/曲 1.mid", "/tmp/songs", "/tmp/b.lzh"}));
  EXPECT_EQ(drops_[0].point.x, 20);
  EXPECT_EQ(drops_[0].point.y, 40);
  EXPECT_TRUE(drops_[0].inClient);
  EXPECT_EQ(OpenDropCount(), 0);

  // A list box that takes drops itself gets those over it, in its own client
  // coordinates (inside its frame); the form keeps those elsewhere.
  DragAcceptFiles(list_, TRUE);
  auto* list = List();
  const QPoint inList = list->viewport()->mapFrom(W(form_), QPoint(20, 40));
  EXPECT_TRUE(DragAndDrop({QUrl::fromLocalFile("/tmp/c.mid")}, QPoint(20, 40)));
  EXPECT_TRUE(DragAndDrop({QUrl::fromLocalFile("/tmp/d.mid")}, QPoint(150, 10)));
  ASSERT_EQ(drops_.size(), 3u);
  EXPECT_EQ(drops_[1].hwnd, list_);
  EXPECT_EQ(drops_[1].point.x, inList.x());
  EXPECT_EQ(drops_[1].point.y, inList.y());
  EXPECT_LT(inList.y(), 16);
  EXPECT_EQ(drops_[2].hwnd, form_);
  DragAcceptFiles(list_, FALSE);
  drops_.resize(1);

  // Nothing for a drag of web addresses only, and nothing once drops are off.
  EXPECT_FALSE(DragAndDrop({QUrl("https://example.org/")}, QPoint(5, 5)));
  DragAcceptFiles(form_, FALSE);
  EXPECT_FALSE(W(form_)->acceptDrops());
  EXPECT_FALSE(DragAndDrop(urls, QPoint(20, 40)));
  EXPECT_EQ(drops_.size(), 1u);
  EXPECT_EQ(Messages(WM_DROPFILES).size(), 3u);
}

// File names need not be UTF-8 (old unpackers leave CP932 bytes on disk): a
// file URL's percent-encoded bytes are exactly the path's bytes, and the list
// shows a name that is not UTF-8 decoded as CP932.
TEST_F(QtServer, NamesThatAreNotUtf8ArriveAsTheirBytesAndAreShownAsCp932) {
  DragAcceptFiles(form_, TRUE);
  QMimeData mime;  // as a file manager sends it
  mime.setData("text/uri-list",
               "file:///tmp/%95%5C.mid\r\nfile:///tmp/%E6%9B%B2%20x/%FF/\r\nfile:///tmp/a%25b%22c.lzh\r\n");
  EXPECT_TRUE(DragAndDrop(mime, QPoint(20, 40)));
  ASSERT_EQ(drops_.size(), 1u);
  EXPECT_EQ(drops_[0].paths,
            (std::vector<std::string>{"/tmp/\x95\x5C.mid", "/tmp/曲 x/\xFF", "/tmp/a%b\"c.lzh"}));

  ListBoxInsert(list_, 0, "sub/\x95\x5C.mid");
  ListBoxSetItem(list_, 1, "\x82\xA0.txt");
  ListBoxInsert(list_, 2, "曲.mid");
  Settle();
  auto* list = List();
  EXPECT_EQ(list->Text(0), QString::fromUtf8("sub/表.mid"));
  EXPECT_EQ(list->Text(1), QString::fromUtf8("あ.txt"));
  EXPECT_EQ(list->Text(2), QString::fromUtf8("曲.mid"));
}

TEST_F(QtServer, DropsStillArriveAfterTheFormIsRecreated) {
  DragAcceptFiles(form_, TRUE);
  DestroyWindow(form_);
  form_ = MakeForm(WS_EX_TOOLWINDOW);
  EXPECT_FALSE(DragAndDrop({QUrl::fromLocalFile("/tmp/a.mid")}, QPoint(3, 3)))
      << "a new window takes no drops";
  DragAcceptFiles(form_, TRUE);
  EXPECT_TRUE(DragAndDrop({QUrl::fromLocalFile("/tmp/a.mid")}, QPoint(3, 3)));
  ASSERT_EQ(drops_.size(), 1u);
  EXPECT_EQ(drops_[0].hwnd, form_);
}

TEST_F(QtServer, MemoWrapsScrollsAndReportsTheUsersEdits) {
  CreateParams p;
  p.windowClass = WindowClass::Memo;
  p.parent = form_;
  p.text = "一行目\r\n二行目";
  p.bounds = {0, 0, 100, 60};
  p.style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE;
  p.id = kMemoId;
  p.proc = proc_;
  HWND memo = CreateWindow(p);
  auto* edit = W<QPlainTextEdit>(memo);
  EXPECT_EQ(edit->toPlainText(), QString::fromUtf8("一行目\n二行目"));
  EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(edit->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  // A file dragged over the memo goes to the form, not into the text.
  DragAcceptFiles(form_, TRUE);
  EXPECT_TRUE(DragAndDrop({QUrl::fromLocalFile("/tmp/a.mid")}, QPoint(30, 30)));
  ASSERT_EQ(drops_.size(), 1u);
  EXPECT_EQ(drops_[0].hwnd, form_);
  EXPECT_EQ(drops_[0].point.x, 30);
  EXPECT_EQ(edit->toPlainText(), QString::fromUtf8("一行目\n二行目"));
  SetWindowText(memo, "別の文");
  EXPECT_EQ(edit->toPlainText(), QString::fromUtf8("別の文"));
  EXPECT_EQ(Messages(WM_COMMAND).size(), 0u);

  edit->setFocus();
  edit->moveCursor(QTextCursor::End);
  QTest::keyClicks(edit, "ab");
  EXPECT_EQ(GetWindowText(memo), "別の文ab");
  ASSERT_EQ(Messages(WM_COMMAND).size(), 2u);
  EXPECT_EQ(Messages(WM_COMMAND)[1].wParam, MAKEWPARAM(kMemoId, EN_CHANGE));
  EXPECT_EQ(edit->textCursor().position(), 5) << "the model's echo of the edit must not reset the text";
}

// Lines wrap at word boundaries; a text holding a long run with no place to
// break (a megabyte of one letter, a rule of dashes) wraps anywhere instead,
// since Qt's word wrap lays such a run out in time that grows with its
// square (a minute for the megabyte). Japanese may break between any two
// characters, so even one long line of it keeps the word wrap. The whole
// text is shown each time, and a change back from the long run must not lay
// that run out once more with word wrap.
TEST_F(QtServer, MemoWrapsAtWordsUnlessALongRunHasNoPlaceToBreak) {
  // Only a hang detector: each text is shown well within a second or two.
  std::mutex mutex;
  std::condition_variable cv;
  bool finished = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return finished; })) {
      std::fprintf(stderr, "the memo has been laying its text out for 60 s\n");
      std::abort();
    }
  });
  struct Row {
    const char* what;
    std::string text;
    QTextOption::WrapMode mode;
  };
  std::string japanese;
  while (japanese.size() < 60000) japanese += "日本語の文章です。改行のない長い行、";
  std::string words;
  while (words.size() < 50000) words += "The quick brown fox jumps over the lazy dog. ";
  const std::string readme = "Orvella readme\r\n\r\nDrop MIDI files or archives on the window.\r\n";
  const Row rows[] = {
      {"an English readme", readme, QTextOption::WrapAtWordBoundaryOrAnywhere},
      {"one megabyte of one letter", std::string(1 << 20, 'y'), QTextOption::WrapAnywhere},
      {"the readme again", readme, QTextOption::WrapAtWordBoundaryOrAnywhere},
      {"one long line of Japanese", japanese, QTextOption::WrapAtWordBoundaryOrAnywhere},
      {"one long line of words", words, QTextOption::WrapAtWordBoundaryOrAnywhere},
      {"a rule of dashes in a readme", readme + std::string(20000, '-') + "\r\nend\r\n",
       QTextOption::WrapAnywhere},
  };
  CreateParams p;
  p.windowClass = WindowClass::Memo;
  p.parent = form_;
  p.text = rows[1].text;  // made with the long run already in it
  p.bounds = {0, 0, 160, 90};
  p.style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY;
  p.proc = proc_;
  HWND memo = CreateWindow(p);
  auto* edit = W<QPlainTextEdit>(memo);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->wordWrapMode(), QTextOption::WrapAnywhere) << "made with the long run";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SetWindowText(memo, row.text);
    Settle();
    EXPECT_EQ(edit->wordWrapMode(), row.mode);
    const QTextDocument* doc = edit->document();
    EXPECT_EQ(edit->toPlainText().size(), QString::fromStdString(row.text).replace("\r\n", "\n").size());
    // The first line is laid out whole, in many rows none wider than the memo.
    QTextLayout* layout = doc->firstBlock().layout();
    ASSERT_NE(layout, nullptr);
    ASSERT_GT(layout->lineCount(), 0);
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    EXPECT_EQ(last.textStart() + last.textLength(), doc->firstBlock().length() - 1);
    for (int i = 0; i < layout->lineCount(); ++i) {
      if (layout->lineAt(i).naturalTextWidth() > edit->viewport()->width()) {
        ADD_FAILURE() << "row " << i << " is " << layout->lineAt(i).naturalTextWidth() << " wide";
        break;
      }
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    finished = true;
  }
  cv.notify_one();
  watchdog.join();
}

// The standard error report has the error icon and OK; a warning has no icon.
TEST_F(QtServer, MessageBoxesShowTheIconOfTheirKind) {
  struct Row {
    UINT type;
    QMessageBox::Icon icon;
  };
  for (Row row : {Row{MB_OK | MB_ICONERROR, QMessageBox::Critical}, Row{MB_OK, QMessageBox::NoIcon}}) {
    QMessageBox::Icon shownIcon = QMessageBox::Question;
    QString shownTitle, shownText;
    int buttons = 0;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      shownIcon = box->icon();
      shownTitle = box->windowTitle();
      shownText = box->text();
      buttons = static_cast<int>(box->buttons().size());
      QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_EQ(MessageBox(form_, "ﾌｧｲﾙ /x は開けません.", "orvella", row.type), IDOK);
    EXPECT_EQ(shownIcon, row.icon);
    EXPECT_EQ(shownTitle, "orvella");
    EXPECT_EQ(shownText, QString::fromUtf8("ﾌｧｲﾙ /x は開けません."));
    EXPECT_EQ(buttons, 1);
  }
}

// The file dialog shows every column of its list whole (the name, the size,
// the type and the date), and fits on the screen.
TEST_F(QtServer, FileDialogShowsEveryColumnWhole) {
  const QString folder = QDir::temp().filePath(QString("orvella_dialog_%1").arg(::getpid()));
  QDir().mkpath(folder);
  for (const char* name :
       {"default-GM.sf2", "a rather long SoundFont name of a collection.sf2", "sine.dls"}) {
    QFile file(folder + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("RIFF\x04\x10\0\0sfbk", 12) + QByteArray(4096, 'x'));
  }
  std::vector<std::pair<int, int>> columns;  // shown width, width the contents need
  bool fits = false;
  bool whole = false;
  QElapsedTimer clock;
  clock.start();
  std::function<void()> look = [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    auto* tree = dialog != nullptr ? dialog->findChild<QTreeView*>() : nullptr;
    // Judged once every row has its size, type and date.
    bool filled = tree != nullptr && tree->isVisible() && tree->model()->rowCount(tree->rootIndex()) == 3;
    for (int row = 0; filled && row < 3; ++row)
      for (int c = 1; c < 4; ++c)
        filled = filled && !tree->model()->index(row, c, tree->rootIndex()).data().toString().isEmpty();
    if (filled) {
      columns.clear();
      whole = true;
      for (int c = 0; c < tree->header()->count(); ++c) {
        columns.emplace_back(tree->header()->sectionSize(c),
                             static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(c));
        whole = whole && columns.back().first >= columns.back().second;
      }
      fits = dialog->screen()->availableGeometry().contains(dialog->frameGeometry());
    }
    if ((whole && fits) || clock.elapsed() > 5000) {
      if (dialog != nullptr) dialog->reject();
      return;
    }
    QTimer::singleShot(20, look);
  };
  QTimer::singleShot(0, look);
  OpenFileRequest request;
  request.title = "サウンドフォント";
  request.folder = folder.toStdString();
  request.filters = {{"サウンドフォント (*.sf2;*.sf3;*.dls)", "*.sf2;*.sf3;*.dls"}};
  std::string chosen;
  EXPECT_FALSE(server_->OpenFileDialog(form_, request, chosen));
  QDir(folder).removeRecursively();
  ASSERT_EQ(columns.size(), 4u) << "the dialog's list did not show the folder";
  for (std::size_t c = 0; c < columns.size(); ++c)
    EXPECT_GE(columns[c].first, columns[c].second) << "column " << c << " is cut";
  EXPECT_TRUE(fits);
}

// While a message box or a file dialog is open, messages posted then (the
// end of a piece, from the audio thread) and before it are dispatched by its
// loop, as on the target platform; a quit request waits for the outer loop.
TEST_F(QtServer, ModalDialogsDispatchPostedMessages) {
  for (const char* kind : {"box", "dialog"}) {
    SCOPED_TRACE(kind);
    seen_.clear();
    PostMessage(form_, WM_USER + 2, 1, 0);  // queued before the dialog opens
    bool bothSeenWhileOpen = false;
    std::thread poster([this] { PostMessage(form_, WM_USER + 2, 2, 0); });
    poster.join();
    PostQuitMessage(3);
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
      int seen = 0;
      for (const auto& m : seen_) seen += m.msg == WM_USER + 2 ? 1 : 0;
      QWidget* modal = QApplication::activeModalWidget();
      if (seen == 2 && modal != nullptr) {
        bothSeenWhileOpen = true;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) QTest::keyClick(box, Qt::Key_Return);
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        check.stop();
      }
    });
    check.start(20);
    // Never left open when the check fails; stopped with the test, so that it
    // closes no dialog of a later test.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] {
      if (QWidget* modal = QApplication::activeModalWidget())
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    });
    giveUp.start(3000);
    if (std::string(kind) == "box") {
      MessageBox(form_, "text", "orvella", MB_OK);
    } else {
      OpenFileRequest request;
      request.title = "open";
      std::string path;
      GetOpenFileName(form_, request, path);
    }
    EXPECT_TRUE(bothSeenWhileOpen);
    MSG msg;
    ASSERT_FALSE(GetMessage(&msg));  // the quit request was left for the loop
    EXPECT_EQ(msg.wParam, WPARAM{3});
  }
}

// The save dialog is one for saving, in the folder asked for, with the
// proposed name filled in; accepted, it gives that file's whole path.
TEST_F(QtServer, SaveDialogProposesTheNameInTheFolder) {
  const QString folder = QDir::temp().filePath(QString("orvella_save_dialog_%1").arg(::getpid()));
  QDir().mkpath(folder);
  bool saving = false;
  bool tried = false;
  QElapsedTimer clock;
  clock.start();
  // Accepts the dialog once it is up; one that will not close on that (no
  // name in it) is cancelled after a while. The timer is the test's own, so
  // that no look of it is left for a later test.
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog != nullptr && dialog->isVisible()) {
      if (clock.elapsed() > 5000) {
        dialog->reject();
        timer.stop();
        return;
      }
      if (!tried) {
        tried = true;
        saving = dialog->acceptMode() == QFileDialog::AcceptSave;
        static_cast<QDialog*>(dialog)->accept();  // the file dialog's own accept
      }
    } else if (tried || clock.elapsed() > 5000) {
      timer.stop();
    }
  });
  timer.start(20);
  SaveFileRequest request;
  request.title = "WAVで保存";
  request.folder = folder.toStdString() + "/";
  request.filters = {{"WAVファイル (*.wav)", "*.wav"}};
  request.fileName = "Song.wav";
  request.extension = "wav";
  std::string chosen;
  const bool accepted = server_->SaveFileDialog(form_, request, chosen);
  QDir(folder).removeRecursively();
  EXPECT_TRUE(saving);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(chosen, folder.toStdString() + "/Song.wav");
}

TEST_F(QtServer, PostedMessageFromAnotherThreadWakesAWaitingLoop) {
  std::thread poster([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PostMessage(form_, WM_USER + 1, 7, 0);
  });
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg));  // waits in the server until woken
  poster.join();
  EXPECT_EQ(msg.message, WM_USER + 1);
  EXPECT_EQ(msg.wParam, WPARAM{7});
}

}  // namespace
