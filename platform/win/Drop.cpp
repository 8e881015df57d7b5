// Drop handles: each delivered drop is an entry of a table until DragFinish.
#include "platform/win/Drop.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/win/Context.h"
#include "platform/win/Messages.h"
#include "platform/win/Window.h"

namespace win {

namespace {

using DropData = detail::OpenDrop;

detail::DropTable& D() { return Context::Current().Drops(); }

const DropData* Find(HDROP drop) {
  const auto it = D().open.find(drop);
  // The pointer goes stale once DragFinish erases the entry; adding other drops leaves it valid,
  // as map nodes do not move.
  return it == D().open.end() ? nullptr : &it->second;
}

}  // namespace

UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size) {
  const DropData* d = Find(drop);
  if (d == nullptr) return 0;
  // Tested before the range check, which would turn this index away as past the end.
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(d->paths.size());
  if (index >= d->paths.size()) return 0;
  const std::string& path = d->paths[index];
  if (buffer == nullptr) return static_cast<UINT>(path.size());
  if (size == 0) return 0;
  // Keeps one byte for the NUL: a 10-byte path with size 4 copies 3 bytes and returns 3. Size 0
  // has left above, as size - 1 would wrap round.
  const std::size_t n = std::min<std::size_t>(path.size(), size - 1);
  std::memcpy(buffer, path.data(), n);
  buffer[n] = '\0';
  return static_cast<UINT>(n);
}

BOOL DragQueryPoint(HDROP drop, POINT* point) {
  const DropData* d = Find(drop);
  if (d == nullptr || point == nullptr) return FALSE;
  *point = d->point;
  return d->inClient ? TRUE : FALSE;
}

void DragFinish(HDROP drop) { D().open.erase(drop); }

bool DeliverDrop(HWND hwnd, const std::vector<std::string>& paths, POINT clientPoint) {
  if (paths.empty() || !AcceptsDrops(hwnd)) return false;
  RECT client;
  GetClientRect(hwnd, &client);
  DropData d;
  d.paths = paths;
  d.point = clientPoint;
  // Right and bottom are exclusive: with left 0 and right 100, x = 99 is inside and 100 is not.
  d.inClient = clientPoint.x >= client.left && clientPoint.x < client.right && clientPoint.y >= client.top &&
               clientPoint.y < client.bottom;
  const HDROP drop = D().next++;
  // Stored before the send, because the window's procedure looks the handle up while SendMessage
  // runs.
  D().open.emplace(drop, std::move(d));
  SendMessage(hwnd, WM_DROPFILES, static_cast<WPARAM>(drop), 0);
  return true;
}

int OpenDropCount() { return static_cast<int>(D().open.size()); }

}  // namespace win
