// The option set: its reset values, copying onto another set, and refusing
// other classes.
#include <gtest/gtest.h>

#include "archives/ARCHIVES.h"

namespace {

TEST(ArchiverOptions, StartsWithEverySwitchNotGiven) {
  TArchiverOptions options;
// ARCHIVER_SWITCHES applies one of three macros to each switch, according to whether it holds a
// number, a string or a list. A switch added to that list is thus checked here without a change to
// the test.
#define EXPECT_INT(Name) EXPECT_EQ(options.Name(), -1) << #Name;
#define EXPECT_STR(Name) EXPECT_EQ(options.Name(), UnsetStr) << #Name;
#define EXPECT_LIST(Name) EXPECT_EQ(options.Name()->Count(), 0) << #Name;
  ARCHIVER_SWITCHES(EXPECT_INT, EXPECT_STR, EXPECT_LIST)
#undef EXPECT_INT
#undef EXPECT_STR
#undef EXPECT_LIST
  EXPECT_EQ(options.UserOptions(), "");
  EXPECT_EQ(options.UserFileList(), "");
  EXPECT_EQ(options.ResFileName(), "");
  EXPECT_EQ(options.PackFilter(), pfArchiver);
  // All three usages are set: 1 + 2 + 4 = 7. ruOnRemoveItem alone is 4, as the copying test shows.
  EXPECT_EQ(options.ResFileUsage().Bits(), 7);
  // One NUL character, which differs from the empty string, so a switch given with an empty value
  // can be told from one not given.
  EXPECT_EQ(UnsetStr, std::string(1, '\0'));
}

TEST(ArchiverOptions, SetDefaultsResetsEveryProperty) {
  TArchiverOptions options;
  options.Setx(1);
  // 0 and, for jz, the empty string are given values too, so the reset has to turn them back into
  // -1 and UnsetStr.
  options.Setgw(0);
  options.Setw("/W");
  options.Setjz("");
  options.jx()->Add("A");
  options.SetUserOptions("-u");
  options.SetPackFilter(pfComponent);
  options.SetResFileUsage(TResFileUsage{ruOnPack});
  options.SetDefaults();
  EXPECT_EQ(options.x(), -1);
  EXPECT_EQ(options.gw(), -1);
  EXPECT_EQ(options.w(), UnsetStr);
  EXPECT_EQ(options.jz(), UnsetStr);
  EXPECT_EQ(options.jx()->Count(), 0);
  EXPECT_EQ(options.UserOptions(), "");
  EXPECT_EQ(options.PackFilter(), pfArchiver);
  EXPECT_EQ(options.ResFileUsage(), (TResFileUsage{ruOnPack, ruOnUnpack, ruOnRemoveItem}));
}

TEST(ArchiverOptions, AssignCopiesEveryPropertyAndTheListItems) {
  TArchiverOptions source;
  int value = 0;
// Counting up gives each number switch a different value, and the string switches carry their own
// name, so two properties mixed up in copying would be noticed.
#define SET_INT(Name) source.Set##Name(static_cast<std::int8_t>(value++));
#define SET_STR(Name) source.Set##Name(#Name "-value");
// The comma joins both calls into a single statement.
#define SET_LIST(Name) source.Name()->Add("first"), source.Name()->Add("second");
  ARCHIVER_SWITCHES(SET_INT, SET_STR, SET_LIST)
#undef SET_INT
#undef SET_STR
#undef SET_LIST
  source.SetUserOptions("-opt");
  source.SetUserFileList("tail");
  source.SetPackFilter(pfComponent);
  source.SetResFileName("/T/LIST.TXT");
  source.SetResFileUsage(TResFileUsage{ruOnRemoveItem});

  TArchiverOptions target;
  // Taken before the copy, to show afterwards that Assign fills the target's own list instead of
  // replacing it.
  vcl::TStringList* targetList = target.jx();
  target.Assign(&source);

  // The count restarts because the macro visits the switches in the same order, so the numbers
  // match those set above.
  value = 0;
#define CHECK_INT(Name) EXPECT_EQ(target.Name(), value++) << #Name;
#define CHECK_STR(Name) EXPECT_EQ(target.Name(), #Name "-value");
#define CHECK_LIST(Name) EXPECT_EQ(target.Name()->CommaText(), "first,second");
  ARCHIVER_SWITCHES(CHECK_INT, CHECK_STR, CHECK_LIST)
#undef CHECK_INT
#undef CHECK_STR
#undef CHECK_LIST
  EXPECT_EQ(target.UserOptions(), "-opt");
  EXPECT_EQ(target.UserFileList(), "tail");
  EXPECT_EQ(target.PackFilter(), pfComponent);
  EXPECT_EQ(target.ResFileName(), "/T/LIST.TXT");
  EXPECT_EQ(target.ResFileUsage().Bits(), 4);

  // The target keeps its own list: changing the source's list later leaves it alone.
  EXPECT_EQ(target.jx(), targetList);
  source.jx()->Add("third");
  EXPECT_EQ(target.jx()->Count(), 2);
}

TEST(ArchiverOptions, AssignFromOrToAnotherClassIsRefused) {
  TArchiverOptions options;
  vcl::TStringList list;
  try {
    options.Assign(&list);
    FAIL() << "no error";
  } catch (const vcl::EConvertError& e) {
    // The message names the source class first and then the target; the second half swaps the
    // roles and expects the names swapped.
    EXPECT_EQ(e.Message(), "TStringList を TArchiverOptions に代入できません");
  }
  try {
    list.Assign(&options);
    FAIL() << "no error";
  } catch (const vcl::EConvertError& e) {
    EXPECT_EQ(e.Message(), "TArchiverOptions を TStringList に代入できません");
  }
}

}  // namespace
