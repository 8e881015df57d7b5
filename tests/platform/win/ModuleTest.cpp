/*
 * Checks loading libraries by bare name, looking up their entries, and finding files by name. Test
 * copies of one library report a number telling which folder they came from, so a test can see
 * which one won: 1 for the search folder, 2 for the executable's folder. The search folders are
 * state kept between calls and used by both LoadLibrary and SearchPath, so a test that sets them
 * sets an empty list again. The file searches also depend on the process's current folder and
 * PATH, which are swapped only while a body runs.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/win/Module.h"
#include "platform/win/Paths.h"
#include "tests/support/TempFolder.h"

namespace {

using testing_support::TempFolder;

// Gives -1 when the entry is missing, so a wrong library fails the comparison instead of calling
// through null.
int OriginOf(win::HMODULE module) {
  using Fn = int (*)();
  auto fn = reinterpret_cast<Fn>(win::GetProcAddress(module, "ModuleOrigin"));
  return fn != nullptr ? fn() : -1;
}

std::string AppDir() { return win::ExtractFilePath(win::GetModuleFileName(nullptr)); }

TEST(Module, ExecutablePathIsTheRunningProgram) {
  const std::string exe = win::GetModuleFileName(nullptr);
  EXPECT_TRUE(win::IsAbsolutePath(exe));
  EXPECT_EQ(win::ExtractFileName(exe), "test_win");
}

TEST(Module, BareNameIsFoundInTheExecutablesFolderRegardlessOfCase) {
  win::HMODULE module = win::LoadLibrary("winmodtest.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(OriginOf(module), 2);
  // The path carries the spelling on disk, not the lower-case one asked for.
  EXPECT_EQ(win::GetModuleFileName(module), AppDir() + "WinModTest.DLL");
  EXPECT_EQ(win::GetProcAddress(module, "NoSuchEntry"), nullptr);
  EXPECT_TRUE(win::FreeLibrary(module));
}

TEST(Module, SearchFoldersComeBeforeTheExecutablesFolder) {
  win::SetLibrarySearchFolders({WIN_MODULE_SEARCH_DIR});
  win::HMODULE module = win::LoadLibrary("WINMODTEST.DLL");
  // Reset before the first assertion: a failing ASSERT leaves the test at once and would let the
  // folder leak into later tests.
  win::SetLibrarySearchFolders({});
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(OriginOf(module), 1);
  EXPECT_EQ(win::GetModuleFileName(module), std::string(WIN_MODULE_SEARCH_DIR) + "/WinModTest.DLL");
  win::FreeLibrary(module);
}

TEST(Module, SystemSearchIsTheLastResort) {
  win::HMODULE module = win::LoadLibrary("libm.so.6");
  ASSERT_NE(module, nullptr);
  const std::string path = win::GetModuleFileName(module);
  EXPECT_TRUE(win::IsAbsolutePath(path)) << path;
  EXPECT_EQ(win::ExtractFileName(path), "libm.so.6");
  EXPECT_NE(win::GetProcAddress(module, "cos"), nullptr);
  win::FreeLibrary(module);
}

TEST(Module, UnknownLibraryLoadsNothing) {
  EXPECT_EQ(win::LoadLibrary("NOSUCH32.DLL"), nullptr);
  EXPECT_EQ(win::LoadLibrary(""), nullptr);
  EXPECT_EQ(win::GetProcAddress(nullptr, "x"), nullptr);
  EXPECT_FALSE(win::FreeLibrary(nullptr));
}

// Runs `body` with the current folder and PATH changed, restoring both.
template <typename Body>
void WithCwdAndPath(const std::string& cwd, const std::string& path, Body body) {
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  const char* oldPath = std::getenv("PATH");
  // Copied, because setenv may invalidate the pointer getenv gave.
  const std::string savedPath = oldPath != nullptr ? oldPath : "";
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
  ::setenv("PATH", path.c_str(), 1);
  // An ASSERT failing inside the body returns only from the body, so the restoring below still
  // runs.
  body();
  ::setenv("PATH", savedPath.c_str(), 1);
  ASSERT_EQ(::chdir(old), 0);
}

TEST(SearchPath, ExecutablesFolderThenCurrentFolderThenPath) {
  TempFolder cwd, onPath, other;
  cwd.File("here.dat");
  cwd.File("both.dat");
  onPath.File("both.dat");
  onPath.File("Stub.EXE");
  onPath.Folder("afolder");
  // The empty folder stands first on PATH, so the search has to go on past it.
  WithCwdAndPath(cwd.Path(), other.Path() + ":" + onPath.Path(), [&] {
    EXPECT_EQ(win::SearchPath("test_win"), AppDir() + "test_win");
    EXPECT_EQ(win::SearchPath("here.dat"), cwd / "here.dat");
    EXPECT_EQ(win::SearchPath("both.dat"), cwd / "both.dat");
    EXPECT_EQ(win::SearchPath("stub.exe"), onPath / "Stub.EXE");
    EXPECT_EQ(win::SearchPath("afolder"), "");
    EXPECT_EQ(win::SearchPath("kmtarsef.exe"), "");
    EXPECT_EQ(win::SearchPath("./here.dat"), cwd / "here.dat");
  });
}

TEST(SearchPath, SearchFoldersComeFirst) {
  TempFolder cwd, first;
  cwd.File("sfx16.dat");
  first.File("SFX16.DAT");
  win::SetLibrarySearchFolders({first.Path()});
  // The search folder wins although its file differs in case and the current folder has the exact
  // spelling.
  WithCwdAndPath(cwd.Path(), "", [&] { EXPECT_EQ(win::SearchPath("sfx16.dat"), first / "SFX16.DAT"); });
  win::SetLibrarySearchFolders({});
}

TEST(SearchPath, OfNamesDifferingInCaseTheSmallestIsChosen) {
  TempFolder cwd;
  cwd.File("Stub.EXE");
  cwd.File("STUB.exe");
  cwd.File("stub.Exe");
  WithCwdAndPath(cwd.Path(), "", [&] {
    // No file has this exact spelling, so byte order decides: capitals sort before small letters,
    // which puts "STUB.exe" before "Stub.EXE" and "stub.Exe". An exact match, as on the next line,
    // comes before that order.
    EXPECT_EQ(win::SearchPath("stub.exe"), cwd / "STUB.exe");
    EXPECT_EQ(win::SearchPath("stub.Exe"), cwd / "stub.Exe");
  });
}

}  // namespace
