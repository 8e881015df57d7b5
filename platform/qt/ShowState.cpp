/*
 * Carries show states both ways between the model's records and the widgets. ShowStateChanged
 * ignores its state arguments and reads the record afresh, then ApplyShowState puts it on the
 * widget. OnWindowStateChange takes the widget's state back to the model, comparing through the
 * same ShownState so that the server's own changes do not return as reports.
 */
#include "platform/qt/ShowState.h"

#include "platform/qt/FontPreload.h"
#include "platform/qt/QtWindowServer.h"

namespace qtserver {

bool ApplicationIconic() {
  win::WindowInfo app;
  return win::GetWindowInfo(win::ApplicationWindow(), &app) && app.showState == win::SW_SHOWMINIMIZED;
}

int ShownState(const win::WindowInfo& form) {
  return ApplicationIconic() ? win::SW_SHOWMINIMIZED : form.showState;
}

void QtWindowServer::ShowStateChanged(win::HWND hwnd, bool /*visible*/, int /*showState*/) {
  win::WindowInfo info;
  if (!win::GetWindowInfo(hwnd, &info)) return;
  if (info.windowClass != win::WindowClass::Utility) {
    if (QWidget* widget = WidgetOf(hwnd)) ApplyShowState(info, widget);
    return;
  }
  // The application window: its state is shown on every visible form.
  if (hwnd != win::ApplicationWindow()) return;
  for (auto& [formHandle, widget] : widgets_) {
    if (widget == nullptr || !widget->isWindow()) continue;
    win::WindowInfo form;
    // Hidden forms can wait: ApplyShowState asks ShownState again when they are shown.
    if (win::GetWindowInfo(formHandle, &form) && form.visible) ApplyShowState(form, widget);
  }
}

void QtWindowServer::ApplyShowState(const win::WindowInfo& info, QWidget* widget) {
  if (!widget->isWindow()) {
    widget->setVisible(info.visible);
    return;
  }
  if (!info.visible) {
    widget->hide();
    return;
  }
  switch (ShownState(info)) {
    case win::SW_SHOWMINIMIZED: widget->showMinimized(); break;
    case win::SW_SHOWMAXIMIZED: widget->showMaximized(); break;
    default: {
      // Read before showNormal() changes both; a form that was already normal keeps its place.
      const bool wasNormal = widget->isVisible() && widget->windowState() == Qt::WindowNoState;
      widget->showNormal();
      if (!wasNormal) ApplyBounds(info.handle, widget);
      break;
    }
  }
  LoadFontsWhileMapping();
}

void QtWindowServer::OnWindowStateChange(win::HWND hwnd, QWidget* form) {
  if (!form->isVisible()) return;
  const Qt::WindowStates state = form->windowState();
  // Qt can set both flags at once; minimized then wins.
  const int showState = (state & Qt::WindowMinimized)   ? win::SW_SHOWMINIMIZED
                        : (state & Qt::WindowMaximized) ? win::SW_SHOWMAXIMIZED
                                                        : win::SW_SHOWNORMAL;
  win::WindowInfo info;
  if (!win::GetWindowInfo(hwnd, &info)) return;
  // With the application iconic, a maximized form's widget is minimized and equals ShownState, so
  // its record stays maximized for the restore.
  if (showState == ShownState(info)) return;  // what the server itself shows
  Report([hwnd, showState] { win::ReportShowState(hwnd, showState); });
}

}  // namespace qtserver
