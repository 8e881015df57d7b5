/*
 * Checks how a string list turns comma text into items and back, and how Assign refuses a source
 * of another class. Tables of cases go through two small helpers, one parsing text into a fresh
 * list and one building text from items, and the writing cases are fed back through the parser.
 * The code page is shared state, so the test that switches it sets UTF-8 again at its end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/Exception.h"
#include "platform/vcl/Strings.h"
#include "platform/win/CodePage.h"

namespace {

using Items = std::vector<std::string>;

Items Read(const std::string& text) {
  vcl::TStringList list;
  list.Add("stale");  // reading replaces what was there
  list.SetCommaText(text);
  return list.Items();
}

std::string Write(const Items& items) { return vcl::TStringList(items).CommaText(); }

// A comma between items keeps an empty one, but a trailing comma adds none: ",a" gives two items
// and "a," gives one. Blanks also separate, quotes protect both, and a NUL ends the text.
TEST(CommaText, Reading) {
  struct Case {
    std::string text;
    Items items;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"a", {"a"}},
      {"a,b", {"a", "b"}},
      {"a,,b", {"a", "", "b"}},
      {",a", {"", "a"}},
      {"a,", {"a"}},
      {"a b", {"a", "b"}},
      {"  a ,\t b  ", {"a", "b"}},
      {"\"a b\",c", {"a b", "c"}},
      {"\"a,b\"", {"a,b"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\"\"", {""}},
      {"\"\",\"\"", {"", ""}},
      {"\"a\"b,c", {"a", "b", "c"}},
      {"\"open", {"open"}},
      {std::string("a\0,b", 4), {"a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.text), c.items) << "[" << c.text << "]";
}

TEST(CommaText, Writing) {
  struct Case {
    Items items;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"", ""}, ","},
      {{"", "a"}, ",a"},
      {{"a", "b"}, "a,b"},
      {{"a b", "c"}, "\"a b\",c"},
      {{"a,b"}, "\"a,b\""},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"tab\there"}, "\"tab\there\""},
      {{"C:\\P\\TEST\\a.mid"}, "C:\\P\\TEST\\a.mid"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Write(c.items), c.text) << "[" << c.text << "]";
    // Two empty items are written as ",", which does not read back as two because a trailing comma
    // adds no item.
    if (c.items.size() != 2 || !c.items[0].empty() || !c.items[1].empty()) {
      EXPECT_EQ(Read(c.text), c.items) << "round trip of [" << c.text << "]";
    }
  }
}

TEST(CommaText, Cp932TextIsCarriedUnchanged) {
  win::SetACP(win::CP_SHIFTJIS);
  // 表 (0x95 0x5C) and ソ (0x83 0x5C) end in a backslash byte; the full-width
  // blank (0x81 0x40) is a character, not a separator.
  const std::string hyo = "\x95\x5C", so = "\x83\x5C", wideBlank = "\x81\x40";
  EXPECT_EQ(Read(hyo + "," + so + wideBlank + so), (Items{hyo, so + wideBlank + so}));
  EXPECT_EQ(Read("\"" + hyo + " " + so + "\""), (Items{hyo + " " + so}));
  EXPECT_EQ(Write({hyo, so + wideBlank}), hyo + "," + so + wideBlank);
  EXPECT_EQ(Write({hyo + " x"}), "\"" + hyo + " x\"");
  // A failed EXPECT does not leave the test, so this line is still reached and later tests get
  // UTF-8.
  win::SetACP(win::CP_UTF8);
}

class TFoo : public vcl::TPersistent {};

TEST(Assign, ClassesThatDoNotFitRaiseTheAssignmentError) {
  vcl::TStringList list({"a"});
  TFoo foo;
  struct Case {
    vcl::TPersistent* dest;
    const vcl::TPersistent* source;
    std::string message;
  } cases[] = {
      {&list, &foo, "TFoo を TStringList に代入できません"},
      {&foo, &list, "TStringList を TFoo に代入できません"},
      {&list, nullptr, "nil を TStringList に代入できません"},
  };
  for (const auto& c : cases) {
    try {
      c.dest->Assign(c.source);
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const vcl::EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  // The refused assignments must leave the destination's items untouched.
  EXPECT_EQ(list.Items(), Items{"a"});
  vcl::TStringList copy({"x", "y"});
  copy.Assign(&list);
  EXPECT_EQ(copy.Items(), Items{"a"});
}

}  // namespace
