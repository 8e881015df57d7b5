// The track bar (a slider): its range and position.
#include <algorithm>

#include "platform/win/Window.h"
#include "platform/win/WindowRecords.h"

namespace win {

namespace {

using Record = detail::WindowRecord;
using detail::Find;
using detail::M;
using detail::Server;

}  // namespace

// ----------------------------------------------------------------- track bar

namespace {
// Null both when Find gives no record and when the window is of another class; the setters below
// turn that into FALSE.
Record* FindTrackBar(HWND hwnd) {
  Record* r = Find(hwnd);
  return (r != nullptr && r->info.windowClass == WindowClass::TrackBar) ? r : nullptr;
}
void TellTrackBar(HWND hwnd, const Record& r) {
  if (WindowServer* s = Server()) s->TrackBarChanged(hwnd, r.info.rangeMin, r.info.rangeMax, r.info.position);
}
}  // namespace

BOOL TrackBarSetRange(HWND hwnd, int minimum, int maximum) {
  Record* r = FindTrackBar(hwnd);
  if (r == nullptr) return FALSE;
  // An inverted range collapses onto its minimum: 5 to 2 becomes 5 to 5. This must precede the
  // clamp, as std::clamp is undefined when its low bound exceeds its high one.
  maximum = std::max(minimum, maximum);
  const int position = std::clamp(r->info.position, minimum, maximum);
  if (r->info.rangeMin == minimum && r->info.rangeMax == maximum && r->info.position == position) return TRUE;
  r->info.rangeMin = minimum;
  r->info.rangeMax = maximum;
  r->info.position = position;
  TellTrackBar(hwnd, *r);
  return TRUE;
}

BOOL TrackBarSetPosition(HWND hwnd, int position) {
  Record* r = FindTrackBar(hwnd);
  if (r == nullptr) return FALSE;
  // Relies on rangeMin never exceeding rangeMax. In a range of 0 to 10, 15 is stored as 10; a
  // second 15 then succeeds without telling the server.
  position = std::clamp(position, r->info.rangeMin, r->info.rangeMax);
  if (r->info.position == position) return TRUE;
  r->info.position = position;
  TellTrackBar(hwnd, *r);
  return TRUE;
}

// A 0 may be a real position or mean that the window is no track bar.
int TrackBarGetPosition(HWND hwnd) {
  const Record* r = FindTrackBar(hwnd);
  return r == nullptr ? 0 : r->info.position;
}

}  // namespace win
