/*
 * Compares an expected message sequence with a recorded one and turns the first difference into a
 * readable report. SameSequence walks both until Matches fails or one runs out, then prints the
 * steps around that point side by side. Describe writes each step and takes the message's name
 * from MessageName. Nothing is kept between calls.
 */
#include "tests/sequences/MessageSequence.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace sequences {

namespace {

struct Named {
  win::UINT msg;
  const char* name;
};

constexpr Named kNames[] = {
    {win::WM_NULL, "WM_NULL"},
    {win::WM_CREATE, "WM_CREATE"},
    {win::WM_DESTROY, "WM_DESTROY"},
    {win::WM_MOVE, "WM_MOVE"},
    {win::WM_SIZE, "WM_SIZE"},
    {win::WM_ACTIVATE, "WM_ACTIVATE"},
    {win::WM_SETFOCUS, "WM_SETFOCUS"},
    {win::WM_KILLFOCUS, "WM_KILLFOCUS"},
    {win::WM_ENABLE, "WM_ENABLE"},
    {win::WM_SETTEXT, "WM_SETTEXT"},
    {win::WM_CLOSE, "WM_CLOSE"},
    {win::WM_QUIT, "WM_QUIT"},
    {win::WM_SHOWWINDOW, "WM_SHOWWINDOW"},
    {win::WM_NCDESTROY, "WM_NCDESTROY"},
    {win::WM_KEYDOWN, "WM_KEYDOWN"},
    {win::WM_KEYUP, "WM_KEYUP"},
    {win::WM_COMMAND, "WM_COMMAND"},
    {win::WM_SYSCOMMAND, "WM_SYSCOMMAND"},
    {win::WM_DROPFILES, "WM_DROPFILES"},
};

// The order of the arguments matters: an expected step without wParam accepts whatever was seen,
// but one with a wParam needs a seen value equal to it.
bool Matches(const Step& expected, const Step& seen) {
  return expected.who == seen.who && expected.msg == seen.msg &&
         (!expected.wParam || (seen.wParam && *expected.wParam == *seen.wParam));
}

}  // namespace

std::string MessageName(win::UINT msg) {
  for (const Named& n : kNames) {
    if (n.msg == msg) return n.name;
  }
  char text[32];
  // WM_USER itself is not in the table, so it prints as "WM_USER+0". Offset 0x3ff is the last one
  // named this way, and from 0x400 on the number is shown in hex.
  if (msg >= win::WM_USER && msg < win::WM_USER + 0x400) {
    std::snprintf(text, sizeof text, "WM_USER+%u", msg - win::WM_USER);
  } else {
    std::snprintf(text, sizeof text, "0x%04x", msg);
  }
  return text;
}

std::string Describe(const Step& step) {
  std::string text = step.who + " " + MessageName(step.msg);
  if (step.wParam) {
    char w[32];
    std::snprintf(w, sizeof w, " wParam=0x%llx", static_cast<unsigned long long>(*step.wParam));
    text += w;
  }
  return text;
}

::testing::AssertionResult SameSequence(const char* expectedName, const char* actualName,
                                        const Sequence& expected, const Sequence& actual) {
  std::size_t first = 0;
  while (first < expected.size() && first < actual.size() && Matches(expected[first], actual[first])) ++first;
  // A sequence that is only the beginning of the other still fails, because both must be used up.
  if (first == expected.size() && first == actual.size()) return ::testing::AssertionSuccess();

  // Two steps before the first difference and three from it on.
  constexpr std::size_t kBefore = 2;
  constexpr std::size_t kAfter = 3;
  // The test keeps the unsigned subtraction from wrapping near the start. With first = 5 and sizes
  // 10 and 7, from is 3 and to is 8: steps 4 to 8 are printed, after "3 equal steps" and before "2
  // more".
  const std::size_t from = first > kBefore ? first - kBefore : 0;
  const std::size_t to = std::min(std::max(expected.size(), actual.size()), first + kAfter);
  // Starting at the heading's length keeps width - 8 below from wrapping. Only the expected column
  // is measured, since nothing is lined up after the seen one.
  std::size_t width = std::string("expected").size();
  for (std::size_t i = from; i < to && i < expected.size(); ++i)
    width = std::max(width, Describe(expected[i]).size());

  std::ostringstream out;
  out << actualName << " differs from " << expectedName << " at step " << first + 1 << " (expected "
      << expected.size() << " steps, saw " << actual.size() << "):\n";
  out << "       " << std::string("expected") << std::string(width - 8 + 3, ' ') << "seen\n";
  if (from > 0) out << "       ... " << from << " equal steps\n";
  for (std::size_t i = from; i < to; ++i) {
    const std::string e = i < expected.size() ? Describe(expected[i]) : "(end)";
    const std::string a = i < actual.size() ? Describe(actual[i]) : "(end)";
    char index[32];
    // Marker, four-digit number and two spaces fill seven characters, the same as the indent of
    // the heading.
    std::snprintf(index, sizeof index, "%s%4zu  ", i == first ? ">" : " ", i + 1);
    out << index << e << std::string(width - std::min(width, e.size()) + 3, ' ') << a << "\n";
  }
  const std::size_t longest = std::max(expected.size(), actual.size());
  if (to < longest) out << "       ... " << longest - to << " more\n";
  return ::testing::AssertionFailure() << out.str();
}

}  // namespace sequences
