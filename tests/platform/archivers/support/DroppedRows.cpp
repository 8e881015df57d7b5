/*
 * Runs table rows against TArchiveFile and GetArchiverType the way a user's dropped archive would
 * be handled. The unpacking helpers copy a fixture into a fresh temporary folder under the row's
 * or fixture's file name, set the options, call Unpack, then compare a snapshot of the result with
 * what is expected. SetFileName comes before the options and Unpack, and LastCmdLine and Output
 * are read only afterwards. A failed ASSERT leaves the whole helper, so later rows don't run,
 * while a failed EXPECT lets them continue.
 */
#include "tests/platform/archivers/support/DroppedRows.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>

#include "platform/vcl/Strings.h"
#include "tests/platform/archivers/support/LibraryRows.h"

namespace archiver_test {

Tree DroppedTree() {
  return {{"song.mid", kSong}, {"readme.txt", kReadme}, {"sub", "<dir>"},
          {"sub/b.mid", kB},   {"sub/deep", "<dir>"},   {"sub/deep/long.mid", kLongContent}};
}

// Takes the tree by value, so adding the entry leaves the caller's tree unchanged.
Tree WithEmpty(Tree tree) {
  tree["empty"] = "<dir>";
  return tree;
}

void ExpectDropsUnpack(const std::vector<DropRow>& rows) {
  for (const DropRow& row : rows) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "dropped").c_str(), 0755), 0);
    // The archive sits in its own folder beside TEST, so the snapshot of TEST holds only what
    // Unpack wrote.
    std::string dropped = dir / ("dropped/" + std::string(row.dropped));
    WriteFile(dropped, ReadFile(Fixture(row.fixture)));
    std::string work = dir / "TEST/";
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);

    TArchiveFile file(nullptr);
    file.SetFileName(dropped);
    ASSERT_EQ(file.ArchiverType(), row.type) << row.dropped;
    file.Options()->Setx(1);
    file.SetOutputSize(8192);
    int32_t result = file.Unpack(0, work, nullptr);
    EXPECT_EQ(result, 0) << row.dropped << ": " << file.LastCmdLine() << "\n" << file.Output().c_str();

    Tree got = Snapshot(dir / "TEST");
    // The shortcut's contents are replaced by their digest, so a row expecting it must give the
    // digest too. The count check matters because operator[] on a missing key would insert an
    // empty entry and break the comparison.
    if (got.count("testshortcut.lnk")) got["testshortcut.lnk"] = Digest(got["testshortcut.lnk"]);
    EXPECT_EQ(got, row.expected) << row.dropped << " via " << file.LastCmdLine() << " gave\n" << Show(got);
  }
}

void ExpectManifestDropsUnpack(const std::vector<ManifestDropRow>& rows) {
  // Level-0 and level-1 LZH headers and ARJ keep local time; the fixtures
  // were made in UTC.
  setenv("TZ", "UTC", 1);
  // tzset makes the C library take up the new TZ value, which then stays in force for the rest of
  // the process.
  tzset();
  for (const ManifestDropRow& row : rows) {
    SCOPED_TRACE(row.dropped);
    Scratch dir;
    const std::string dropped = dir.Root() + row.dropped;
    WriteFile(dropped, ReadFile(Fixtures() + row.fixture));
    const std::string work = dir.Root() + "TEST/";
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);

    TArchiveFile file(nullptr);
    file.SetFileName(dropped);
    ASSERT_EQ(file.ArchiverType(), row.type);
    file.Options()->Setx(1);
    file.SetOutputSize(8192);
    int32_t result = file.Unpack(0, work, nullptr);
    EXPECT_EQ(result, 0) << file.LastCmdLine() << "\n" << file.Output().c_str();
    // The match is exact, including the two spaces after -x1 and the space at the end.
    EXPECT_EQ(file.LastCmdLine(), "x -+ -x1  \"" + dropped + "\" \"" + work + "\" ");
    EXPECT_EQ(Digests(Snapshot(work)), ReadManifest(Fixtures() + row.manifest));
  }
}

// Asks for the same three names from each fixture, so the row's expected tree settles which of
// them must come out and under what path.
void ExpectNamedMembersThroughAResponseFile(const std::vector<NamedDropRow>& rows) {
  for (const auto& row : rows) {
    TempDir dir;
    std::string dropped = dir / row.dropped;
    WriteFile(dropped, ReadFile(Fixture(row.fixture)));
    TArchiveFile file(nullptr);
    file.SetFileName(dropped);
    file.Options()->Setx(0);
    file.Options()->SetResFileName(dir / "names.txt");
    file.Options()->SetResFileUsage({ruOnUnpack});
    file.SetOutputSize(8192);
    vcl::TStringList names;
    names.Add("曲/ソング.mid");
    names.Add("song.mid");
    names.Add("test.txt");
    EXPECT_EQ(file.Unpack(0, dir / "TEST/", &names), 0) << row.dropped << "\n" << file.Output().c_str();
    // Finding the quoted @ path shows that the names went through the response file and not
    // straight onto the command line.
    EXPECT_NE(file.LastCmdLine().find("\"@" + (dir / "names.txt") + "\""), std::string::npos)
        << file.LastCmdLine();
    // Unlike the other unpacking helpers, this one never creates TEST, so the folder must come
    // from the unpacking itself.
    Tree got = Snapshot(dir / "TEST");
    EXPECT_EQ(got, row.expected) << row.dropped << " gave\n" << Show(got);
  }
}

void ExpectDroppedProbes(const std::vector<DroppedProbeRow>& rows) {
  for (const auto& row : rows) {
    EXPECT_EQ(GetArchiverType(Fixture(row.fixture), false), row.type) << row.fixture;
  }
}

// The victim folder lies next to TEST, so a member named ../victim/file.txt would overwrite it if
// its path were followed.
void ExpectHostileDropsStayInTheWorkFolder(const std::vector<const char*>& fixtures) {
  for (const char* fixture : fixtures) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "victim").c_str(), 0755), 0);
    WriteFile(dir / "victim/file.txt", "victim");
    std::string name = fixture;
    // Keeps what follows the first slash: zip/a.zip becomes a.zip. Without a slash, npos + 1 wraps
    // to 0 and the whole name is kept.
    std::string dropped = dir / name.substr(name.find('/') + 1);
    WriteFile(dropped, ReadFile(Fixture(fixture)));
    ASSERT_EQ(mkdir((dir / "TEST").c_str(), 0755), 0);
    TArchiveFile file(nullptr);
    file.SetFileName(dropped);
    file.Options()->Setx(1);
    file.SetOutputSize(8192);
    // The exact code is required, so an archive that fails for another reason doesn't pass as a
    // refusal.
    EXPECT_EQ(file.Unpack(0, dir / "TEST/", nullptr), ARCHIVER_ERROR_UNSAFE) << fixture;
    EXPECT_EQ(Snapshot(dir / "victim"), (Tree{{"file.txt", "victim"}})) << fixture;
    EXPECT_NE(std::string(file.Output().c_str()).find("refused"), std::string::npos) << fixture;
  }
}

}  // namespace archiver_test
