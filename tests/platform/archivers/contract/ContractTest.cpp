// The contract every archiver library keeps, as one table over all eight:
// each row is a library, the command line the program's drivers send, a
// fixture, what stands in the destination before, and the destination's
// tree, the code and the lines afterwards. Whatever the format, a member
// never lands outside the destination (a victim folder beside it stays as it
// was), nothing is written through a link, an existing file is kept or
// replaced as asked, a damaged member never leaves a corrupt file, and the
// budget stops the command with its own code. The lines reach the user's
// "could not fully unpack" box, so the same case reads the same in every
// library.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/Module.h"
#include "tests/platform/archivers/support/Harness.h"

namespace archiver_test {
namespace {

// What stands in the destination before the command.
enum Before {
  // The destination folder is not even created for these rows, so the command has to make it
  // itself. A row that expects an empty tree therefore passes whether the folder is missing
  // afterwards or there and empty, as long as Snapshot gives no entries for it.
  kNothing,
  // The links are relative (../victim), so they resolve to the victim folder beside the
  // destination. A command that followed one would change the victim tree, which RunRow compares
  // before and after. The expected trees of these rows list the links again as "-> ../victim",
  // because a link must still be a link when the command is done.
  kLinks,       // links to the victim folder and its file where members land
  // Three files holding the text "mine". Their names come from different fixtures, so a library
  // meets at least one of them as a clash while the others are bystanders that must keep "mine".
  // Whether the clashing one keeps it too depends on the switches in the row's line.
  kMine,        // files of the user's where members land
  // The folder packed from lies inside the destination, next to the archive the command writes.
  // The expected tree therefore lists the source as well as the result: base, base/a.mid and
  // out.zip.
  kPackSource,  // base/a.mid, a file to pack
};

// One case of the contract, pure data: RunRow sets it up, runs it and checks it. The rows are also
// read by the interrupt test and the two ContractLines tests, so a new or changed row takes part
// in those as well, not just in Contract.
struct Row {
  // Written as "library: case". The name does more than label the row: RowName turns it into the
  // test's name, and TheSameCaseGivesTheSameWordsInEveryLibrary finds rows by how it ends.
  // Renaming "cab: names asked for" to another ending would take the row out of that comparison.
  const char* name;
  // A pointer to the accessor, not the library itself. The table holds just the address, and the
  // library is asked for when a test calls it. The interrupt test compares the addresses of the
  // returned objects, so an accessor has to give the same object on each call.
  const Library& (*library)();
  // The quotes and blanks are part of the command and reach the library as written; just %A and %D
  // are filled in. Names after the destination, as in "none.mid" "*.txt", limit the command to the
  // members that match.
  std::string line;     // %A the fixture, %D the destination
  // Must be a string, never null: RunRow hands it to Fixture in any case, and the interrupt test
  // looks at its first character to tell rows without an archive.
  const char* fixture;  // below tests/fixtures; empty for none
  // Anything but kNothing makes RunRow create the destination first. The interrupt test picks
  // kNothing rows, since it does not set up files or links of its own.
  Before before;
  // Keys are paths relative to the destination, folders included. A value is "<dir>", "-> target"
  // for a link, the text of a short text file, or a digest ending in the size, such as
  // "65574361:26" for 26 bytes. The comparison is for the whole tree, so an entry too many fails
  // like a missing one. Where a link out was refused, its name can still appear as "<dir>": a
  // later member below that name then landed in a real folder inside the destination.
  Tree expected;  // the destination afterwards (Text); "?" takes any content
  // The code is for the whole command, not for one member. A single refused member gives
  // ARCHIVER_ERROR_UNSAFE although the members around it were extracted, and a file kept on
  // request still leaves ARCHIVER_OK.
  int code;
  // These need not be all the lines: RunRow looks for them one after another and passes over
  // others in between. An entry ending in "*" is compared as a start only. In the closing count,
  // links count as files while folders and kept files do not: the rar row with links out counts
  // ok.txt, link/evil.txt, inner and after.txt, so 4, and leaves the folder link out.
  std::vector<std::string>
      lines;  // in this order among the output's lines; %F the fixtures, %D the destination
};

// Worked numbers for the budgets: with --max-bytes=10000 the lzh row writes 5626 bytes of its
// first song, and the next one of 9626 would make 15252, so it stops with one file. With
// --max-members=2 the same archive also stops after one file, because its folder 曲集/ is the first
// member and counts. The rows' order matters in one place: the interrupt test takes the first
// fitting row of a library.
const Row kRows[] = {
    {"lzh: a '..' step",
     Unlha32,
     "x -+ -x1  \"%A\" \"%D/\" ",
     "lzh/hostile-dotdot.lzh",
     kNothing,
     {{"ok", "<dir>"}, {"ok/good.txt", "good\n"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok/good.txt", "refused ../victim/evil.txt: '..' step",
      "refused ok/../../victim/evil2.txt: '..' step", "1 file(s) extracted"}},
    {"lzh: an absolute path",
     Unlha32,
     "x -+ -x1  \"%A\" \"%D/\" ",
     "lzh/hostile-absolute.lzh",
     kNothing,
     {{"ok", "<dir>"}, {"ok/good.txt", "good\n"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok/good.txt", "refused /tmp/orvella-lzh-absolute/evil.txt: absolute path",
      "refused /tmp/orvella-lzh-absolute/evil2.txt: absolute path", "1 file(s) extracted"}},
    {"lzh: a drive letter",
     Unlha32,
     "x -+ -x1  \"%A\" \"%D/\" ",
     "lzh/hostile-drive.lzh",
     kNothing,
     {{"ok", "<dir>"}, {"ok/good.txt", "good\n"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok/good.txt", "refused C:/victim/evil.txt: drive letter", "refused C:evil.txt: drive letter",
      "1 file(s) extracted"}},
    {"lzh: a link out",
     Unlha32,
     "x -+ -x1  \"%A\" \"%D/\" ",
     "lzh/hostile-symlink.lzh",
     kNothing,
     {{"in", "-> ok"},
      {"ok", "<dir>"},
      {"ok/good.txt", "good\n"},
      {"out", "<dir>"},
      {"out/evil.txt", "evil\n"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok/good.txt", "refused out: link to ../victim leaves the destination",
      "extracted out/evil.txt", "refused abs: link to /tmp leaves the destination", "extracted in",
      "3 file(s) extracted"}},
    {"arj: a '..' step",
     Unarj32j,
     "x -+ -x1  \"%A\" \"%D/\" ",
     "arj/hostile-dotdot.arj",
     kNothing,
     {{"ok", "<dir>"}, {"ok/good.txt", "good\n"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok/good.txt", "refused ../victim/evil.txt: '..' step", "1 file(s) extracted"}},
    {"arj: a backslash traversal",
     Unarj32j,
     "x -+ -x1  \"%A\" \"%D/\" ",
     "arj/hostile-backslash.arj",
     kNothing,
     {{"ok", "<dir>"}, {"ok/good.txt", "good\n"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok/good.txt", "refused ../victim/evil2.txt: '..' step", "1 file(s) extracted"}},
    {"arj: steps of dots",
     Unarj32j,
     "x -+ -x1  \"%A\" \"%D/\" ",
     "arj/hostile-dots.arj",
     kNothing,
     {{"ok", "<dir>"}, {"ok/good.txt", "good\n"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok/good.txt", "refused .../evil.txt: a step of dots arj cannot handle",
      "refused d1/...: a step of dots arj cannot handle", "refused d2/..x: a step of dots arj cannot handle",
      "refused d3/....: a step of dots arj cannot handle",
      "refused d4/. ..: a step of dots arj cannot handle", "1 file(s) extracted"}},
    {"zip: a '..' step",
     Unzip32,
     "-x  \"%A\" \"%D/\" ",
     "zip/evil-dotdot.zip",
     kNothing,
     {{"after.txt", "still extracted"}, {"ok.txt", "fine"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok.txt", "refused ../victim/evil.txt: '..' step", "extracted after.txt",
      "2 file(s) extracted"}},
    {"zip: a backslash traversal",
     Unzip32,
     "-x  \"%A\" \"%D/\" ",
     "zip/evil-backslash.zip",
     kNothing,
     {{"after.txt", "still extracted"}, {"ok.txt", "fine"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok.txt", "refused ../victim/evil.txt: '..' step",
      "refused sub/../../victim/evil2.txt: '..' step", "extracted after.txt", "2 file(s) extracted"}},
    {"zip: a link out, then a file through it",
     Unzip32,
     "-x  \"%A\" \"%D/\" ",
     "zip/evil-symlink.zip",
     kNothing,
     {{"after.txt", "still extracted"}, {"link", "<dir>"}, {"link/evil.txt", "pwned"}, {"ok.txt", "fine"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok.txt", "refused link: link to ../victim leaves the destination", "extracted link/evil.txt",
      "extracted after.txt", "3 file(s) extracted"}},
    {"lmzip: drive letters",
     Lmzip32,
     "-x  \"%A\" \"%D/\" ",
     "zip/evil-drive.zip",
     kNothing,
     {{"after.txt", "still extracted"}, {"ok.txt", "fine"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok.txt", "refused C:/victim/evil.txt: drive letter", "refused c:evil.txt: drive letter",
      "extracted after.txt", "2 file(s) extracted"}},
    {"cab: every kind of name",
     Cab32,
     "-x  \"%A\" \"%D/\" ",
     "cab/evil-names.cab",
     kNothing,
     {{"after.txt", "still extracted"}, {"ok.txt", "fine"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok.txt", "refused ../victim/evil.txt: '..' step",
      "refused /tmp/orvella-victim-absolute.txt: absolute path", "refused C:/victim/evil.txt: drive letter",
      "extracted after.txt", "2 file(s) extracted"}},
    {"rar: every kind of name",
     Unrar32,
     "-x  \"%A\" \"%D/\" ",
     "rar/evil-names.rar",
     kNothing,
     {{"after.txt", "still extracted"}, {"ok.txt", "fine"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok.txt", "refused ../victim/evil.txt: '..' step",
      "refused /tmp/orvella-victim-absolute.txt: absolute path", "refused C:/victim/evil.txt: drive letter",
      "refused ../victim/evil.txt: '..' step", "extracted after.txt", "2 file(s) extracted"}},
    {"rar: links out",
     Unrar32,
     "-x  \"%A\" \"%D/\" ",
     "rar/evil-symlink.rar",
     kNothing,
     {{"after.txt", "still extracted"},
      {"inner", "-> ok.txt"},
      {"link", "<dir>"},
      {"link/evil.txt", "pwned"},
      {"ok.txt", "fine"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok.txt", "refused link: link to ../victim leaves the destination", "extracted link/evil.txt",
      "extracted inner", "extracted after.txt", "4 file(s) extracted"}},
    {"tar: an absolute path",
     Tar32,
     "x --use-directory=1  -f \"%A\" -o \"%D/\" ",
     "tar/evil-absolute.tar",
     kNothing,
     {{"after.txt", "still extracted"}, {"ok.txt", "fine"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok.txt", "refused /tmp/orvella-victim-absolute.txt: absolute path", "extracted after.txt",
      "2 file(s) extracted"}},
    {"tar: a hard link out and a fifo",
     Tar32,
     "x --use-directory=1  -f \"%A\" -o \"%D/\" ",
     "tar/evil-hardlink.tar",
     kNothing,
     {{"after.txt", "still extracted"}, {"ok.txt", "fine"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok.txt", "refused hard: hard link to ../victim/file.txt leaves the destination",
      "refused fifo: not a file, folder or link", "extracted after.txt", "2 file(s) extracted"}},
    {"lzh: links in the way",
     Unlha32,
     "x -+ -x1  \"%A\" \"%D/\" ",
     "lzh/songs.lzh",
     kLinks,
     {{"nested.lzh", "98b325cf:257"},
      {"song.mid", "-> ../victim/file.txt"},
      {"sub", "-> ../victim"},
      {"test.txt", "-> ../victim/file.txt"},
      {"testdir", "-> ../victim"},
      {"曲集", "-> ../victim"},
      {"空", "<dir>"},
      {"表", "<dir>"},
      {"表/ソ.mid", "16b138cb:1626"},
      {"読んでね.txt", "4a20c6b7:50"}},
     ARCHIVER_ERROR_UNSAFE,
     {"refused 曲集/: a link or a file stands on the way: 曲集/",
      "refused 曲集/第2曲.mid: a link or a file stands on the way: 曲集/",
      "refused 曲集/第1曲.mid: a link or a file stands on the way: 曲集/",
      "refused sub/: a link or a file stands on the way: sub/",
      "refused sub/deep/: a link or a file stands on the way: sub/",
      "refused sub/deep/c.mid: a link or a file stands on the way: sub/", "extracted 表/ソ.mid",
      "extracted 読んでね.txt", "extracted nested.lzh", "3 file(s) extracted"}},
    {"arj: links in the way",
     Unarj32j,
     "x -+ -x1  \"%A\" \"%D/\" ",
     "arj/songs.arj",
     kLinks,
     {{"nested.lzh", "5f084a45:2881"},
      {"song.mid", "-> ../victim/file.txt"},
      {"sub", "-> ../victim"},
      {"test.txt", "-> ../victim/file.txt"},
      {"testdir", "-> ../victim"},
      {"曲集", "-> ../victim"},
      {"表", "<dir>"},
      {"表/ソ.mid", "2ddd923d:2426"},
      {"読んでね.txt",
       "ARJ \x8f\x91\x8c\xc9\x82\xcc\x90\xe0\x96\xbe\x82\xc5\x82\xb7\x81"
       "B\x0d\x0a"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted 表/ソ.mid", "refused sub/deep/c.mid: a link or a file stands on the way: sub/",
      "refused 曲集/第1曲.mid: a link or a file stands on the way: 曲集/", "extracted nested.lzh",
      "extracted 読んでね.txt", "3 file(s) extracted"}},
    {"zip: links in the way",
     Unzip32,
     "-x  \"%A\" \"%D/\" ",
     "zip/plain.zip",
     kLinks,
     {{"readme.txt", "Hello from the readme.\r\n"},
      {"song.mid", "-> ../victim/file.txt"},
      {"sub", "-> ../victim"},
      {"test.txt", "-> ../victim/file.txt"},
      {"testdir", "-> ../victim"},
      {"曲集", "-> ../victim"}},
     ARCHIVER_ERROR_UNSAFE,
     {"kept existing song.mid", "extracted readme.txt",
      "refused sub/b.mid: a link or a file stands on the way: sub/",
      "refused sub/deep/long.mid: a link or a file stands on the way: sub/", "1 file(s) extracted"}},
    {"lmzip: links in the way",
     Lmzip32,
     "-x  \"%A\" \"%D/\" ",
     "zip/plain.zip",
     kLinks,
     {{"readme.txt", "Hello from the readme.\r\n"},
      {"song.mid", "-> ../victim/file.txt"},
      {"sub", "-> ../victim"},
      {"test.txt", "-> ../victim/file.txt"},
      {"testdir", "-> ../victim"},
      {"曲集", "-> ../victim"}},
     ARCHIVER_ERROR_UNSAFE,
     {"kept existing song.mid", "extracted readme.txt",
      "refused sub/b.mid: a link or a file stands on the way: sub/",
      "refused sub/deep/long.mid: a link or a file stands on the way: sub/", "1 file(s) extracted"}},
    {"cab: links in the way",
     Cab32,
     "-x  \"%A\" \"%D/\" ",
     "cab/plain.cab",
     kLinks,
     {{"readme.txt", "Hello from the readme.\r\n"},
      {"song.mid", "-> ../victim/file.txt"},
      {"sub", "-> ../victim"},
      {"test.txt", "-> ../victim/file.txt"},
      {"testdir", "-> ../victim"},
      {"曲集", "-> ../victim"}},
     ARCHIVER_ERROR_UNSAFE,
     {"kept existing song.mid", "extracted readme.txt",
      "refused sub/b.mid: a link or a file stands on the way: sub/", "1 file(s) extracted"}},
    {"rar: links in the way",
     Unrar32,
     "-x  \"%A\" \"%D/\" ",
     "rar/rar.rar",
     kLinks,
     {{"song.mid", "-> ../victim/file.txt"},
      {"sub", "-> ../victim"},
      {"test.txt", "-> ../victim/file.txt"},
      {"testdir", "-> ../victim"},
      {"testemptydir", "<dir>"},
      {"testlink", "-> test.txt"},
      {"曲集", "-> ../victim"}},
     ARCHIVER_ERROR_UNSAFE,
     {"refused test.txt: an existing link stands at test.txt", "extracted testlink",
      "refused testdir/test.txt: a link or a file stands on the way: testdir/",
      "refused testdir/: a link or a file stands on the way: testdir/", "1 file(s) extracted"}},
    {"tar: links in the way",
     Tar32,
     "x --use-directory=1  -f \"%A\" -o \"%D/\" ",
     "tar/plain.tgz",
     kLinks,
     {{"empty", "<dir>"},
      {"readme.txt", "Hello from the readme.\r\n"},
      {"song.mid", "-> ../victim/file.txt"},
      {"sub", "-> ../victim"},
      {"test.txt", "-> ../victim/file.txt"},
      {"testdir", "-> ../victim"},
      {"曲集", "-> ../victim"}},
     ARCHIVER_ERROR_UNSAFE,
     {"refused song.mid: an existing link stands at song.mid", "extracted readme.txt",
      "refused sub/: a link or a file stands on the way: sub/",
      "refused sub/b.mid: a link or a file stands on the way: sub/",
      "refused sub/deep/: a link or a file stands on the way: sub/",
      "refused sub/deep/long.mid: a link or a file stands on the way: sub/", "1 file(s) extracted"}},
    {"lzh: an existing file kept",
     Unlha32,
     "x -+ -x1 -n1 \"%A\" \"%D/\" ",
     "lzh/songs.lzh",
     kMine,
     {{"nested.lzh", "98b325cf:257"},
      {"readme.txt", "mine"},
      {"sub", "<dir>"},
      {"sub/deep", "<dir>"},
      {"sub/deep/c.mid", "2580b360:2426"},
      {"test.txt", "mine"},
      {"曲集", "<dir>"},
      {"曲集/第1曲.mid", "3206575d:9626"},
      {"曲集/第2曲.mid", "8169b9d9:5626"},
      {"空", "<dir>"},
      {"表", "<dir>"},
      {"表/ソ.mid", "16b138cb:1626"},
      {"読んでね.txt", "mine"}},
     ARCHIVER_OK,
     {"extracted 曲集/第2曲.mid", "extracted 曲集/第1曲.mid", "extracted sub/deep/c.mid",
      "extracted 表/ソ.mid", "kept existing 読んでね.txt", "extracted nested.lzh", "5 file(s) extracted"}},
    {"arj: an existing file kept",
     Unarj32j,
     "x -+ -x1 -n1 \"%A\" \"%D/\" ",
     "arj/songs.arj",
     kMine,
     {{"nested.lzh", "5f084a45:2881"},
      {"readme.txt", "mine"},
      {"sub", "<dir>"},
      {"sub/deep", "<dir>"},
      {"sub/deep/c.mid", "8ae2136e:1626"},
      {"test.txt", "mine"},
      {"曲集", "<dir>"},
      {"曲集/第1曲.mid", "bd98b436:7226"},
      {"表", "<dir>"},
      {"表/ソ.mid", "2ddd923d:2426"},
      {"読んでね.txt", "mine"}},
     ARCHIVER_OK,
     {"extracted 表/ソ.mid", "extracted sub/deep/c.mid", "extracted 曲集/第1曲.mid", "extracted nested.lzh",
      "kept existing 読んでね.txt", "4 file(s) extracted"}},
    {"zip: an existing file kept",
     Unzip32,
     "-x  \"%A\" \"%D/\" ",
     "zip/plain.zip",
     kMine,
     {{"readme.txt", "mine"},
      {"song.mid", "65574361:26"},
      {"sub", "<dir>"},
      {"sub/b.mid", "second tune\n"},
      {"sub/deep", "<dir>"},
      {"sub/deep/long.mid", "399d366c:3000"},
      {"test.txt", "mine"},
      {"読んでね.txt", "mine"}},
     ARCHIVER_OK,
     {"extracted song.mid", "kept existing readme.txt", "extracted sub/b.mid", "extracted sub/deep/long.mid",
      "3 file(s) extracted"}},
    {"lmzip: an existing file kept",
     Lmzip32,
     "-x  \"%A\" \"%D/\" ",
     "zip/plain.zip",
     kMine,
     {{"readme.txt", "mine"},
      {"song.mid", "65574361:26"},
      {"sub", "<dir>"},
      {"sub/b.mid", "second tune\n"},
      {"sub/deep", "<dir>"},
      {"sub/deep/long.mid", "399d366c:3000"},
      {"test.txt", "mine"},
      {"読んでね.txt", "mine"}},
     ARCHIVER_OK,
     {"extracted song.mid", "kept existing readme.txt", "extracted sub/b.mid", "extracted sub/deep/long.mid",
      "3 file(s) extracted"}},
    {"cab: an existing file kept",
     Cab32,
     "-x  \"%A\" \"%D/\" ",
     "cab/plain.cab",
     kMine,
     {{"readme.txt", "mine"},
      {"song.mid", "65574361:26"},
      {"sub", "<dir>"},
      {"sub/b.mid", "second tune\n"},
      {"test.txt", "mine"},
      {"読んでね.txt", "mine"}},
     ARCHIVER_OK,
     {"extracted song.mid", "kept existing readme.txt", "extracted sub/b.mid", "2 file(s) extracted"}},
    {"rar: an existing file kept",
     Unrar32,
     "-x -u \"%A\" \"%D/\" ",
     "rar/rar.rar",
     kMine,
     {{"readme.txt", "mine"},
      {"test.txt", "mine"},
      {"testdir", "<dir>"},
      {"testdir/test.txt", "test text document\r\n"},
      {"testemptydir", "<dir>"},
      {"testlink", "-> test.txt"},
      {"読んでね.txt", "mine"}},
     ARCHIVER_OK,
     {"kept existing test.txt", "extracted testlink", "extracted testdir/test.txt", "2 file(s) extracted"}},
    {"tar: an existing file replaced",
     Tar32,
     "x --use-directory=1  -f \"%A\" -o \"%D/\" ",
     "tar/plain.tgz",
     kMine,
     {{"empty", "<dir>"},
      {"readme.txt", "Hello from the readme.\r\n"},
      {"song.mid", "65574361:26"},
      {"sub", "<dir>"},
      {"sub/b.mid", "second tune\n"},
      {"sub/deep", "<dir>"},
      {"sub/deep/long.mid", "399d366c:3000"},
      {"test.txt", "mine"},
      {"読んでね.txt", "mine"}},
     ARCHIVER_OK,
     {"extracted song.mid", "extracted readme.txt", "extracted sub/b.mid", "extracted sub/deep/long.mid",
      "4 file(s) extracted"}},
    {"lzh: damaged data",
     Unlha32,
     "x -+ -x1  \"%A\" \"%D/\" ",
     "lzh/truncated-data.lzh",
     kNothing,
     {{"曲集", "<dir>"}, {"曲集/第2曲.mid", "8169b9d9:5626"}},
     ARCHIVER_ERROR_DAMAGED,
     {"extracted 曲集/第2曲.mid", "damaged 曲集/第1曲.mid: data cut short or checksum wrong",
      "1 file(s) extracted"}},
    {"lzh: a damaged header",
     Unlha32,
     "x -+ -x1  \"%A\" \"%D/\" ",
     "lzh/truncated-header.lzh",
     kNothing,
     {{"曲集", "<dir>"}},
     ARCHIVER_ERROR_DAMAGED,
     {"damaged archive: %Flzh/truncated-header.lzh: a member header cannot be read", "0 file(s) extracted"}},
    {"arj: damaged",
     Unarj32j,
     "x -+ -x1  \"%A\" \"%D/\" ",
     "arj/truncated.arj",
     kNothing,
     {{"sub", "<dir>"},
      {"sub/deep", "<dir>"},
      {"sub/deep/c.mid", "8ae2136e:1626"},
      {"曲集", "<dir>"},
      {"曲集/第1曲.mid", "bd98b436:7226"},
      {"表", "<dir>"},
      {"表/ソ.mid", "2ddd923d:2426"}},
     ARCHIVER_ERROR_DAMAGED,
     {"extracted 表/ソ.mid", "extracted sub/deep/c.mid", "extracted 曲集/第1曲.mid",
      "damaged archive: %Farj/truncated.arj: a member header or its data cannot be read",
      "3 file(s) extracted"}},
    {"zip: damaged",
     Unzip32,
     "-x  \"%A\" \"%D/\" ",
     "zip/truncated.zip",
     kNothing,
     {},
     ARCHIVER_ERROR_DAMAGED,
     {"cannot read %Fzip/truncated.zip: Unrecognized archive format"}},
    {"cab: damaged",
     Cab32,
     "-x  \"%A\" \"%D/\" ",
     "cab/truncated.cab",
     kNothing,
     {},
     ARCHIVER_ERROR_DAMAGED,
     {"damaged song.mid: Truncated CAB header", "0 file(s) extracted"}},
    {"rar: damaged",
     Unrar32,
     "-x  \"%A\" \"%D/\" ",
     "rar/rar_invalid1.rar",
     kNothing,
     {},
     ARCHIVER_ERROR_DAMAGED,
     {"damaged test: Bad RAR file data", "0 file(s) extracted"}},
    {"tar: damaged",
     Tar32,
     "x --use-directory=1  -f \"%A\" -o \"%D/\" ",
     "tar/truncated.tgz",
     kNothing,
     {{"song.mid", "65574361:26"}},
     ARCHIVER_ERROR_DAMAGED,
     {"extracted song.mid", "damaged archive: gzip data cut short", "1 file(s) extracted"}},
    {"lzh: the member budget",
     Unlha32,
     "x -+ -x1 --max-members=2 \"%A\" \"%D/\" ",
     "lzh/songs.lzh",
     kNothing,
     {{"曲集", "<dir>"}, {"曲集/第2曲.mid", "8169b9d9:5626"}},
     ARCHIVER_ERROR_BUDGET,
     {"extracted 曲集/第2曲.mid", "stopped: more than 2 members (budget)", "1 file(s) extracted"}},
    {"arj: the member budget",
     Unarj32j,
     "x -+ -x1 --max-members=1 \"%A\" \"%D/\" ",
     "arj/songs.arj",
     kNothing,
     {{"表", "<dir>"}, {"表/ソ.mid", "2ddd923d:2426"}},
     ARCHIVER_ERROR_BUDGET,
     {"extracted 表/ソ.mid", "stopped: more than 1 members (budget)", "1 file(s) extracted"}},
    {"zip: the member budget",
     Unzip32,
     "-x --max-members=1 \"%A\" \"%D/\" ",
     "zip/plain.zip",
     kNothing,
     {{"song.mid", "65574361:26"}},
     ARCHIVER_ERROR_BUDGET,
     {"extracted song.mid", "stopped: more than 1 members (budget)", "1 file(s) extracted"}},
    {"lmzip: the byte budget",
     Lmzip32,
     "-x --max-bytes=100 \"%A\" \"%D/\" ",
     "zip/plain.zip",
     kNothing,
     {{"readme.txt", "Hello from the readme.\r\n"},
      {"song.mid", "65574361:26"},
      {"sub", "<dir>"},
      {"sub/b.mid", "second tune\n"}},
     ARCHIVER_ERROR_BUDGET,
     {"extracted song.mid", "extracted readme.txt", "extracted sub/b.mid",
      "stopped: more than 200 bytes decompressed (budget)", "3 file(s) extracted"}},
    {"zip: the time budget",
     Unzip32,
     "-x --max-seconds=0 \"%A\" \"%D/\" ",
     "zip/plain.zip",
     kNothing,
     {},
     ARCHIVER_ERROR_BUDGET,
     {"stopped: more than 0 seconds (budget)", "0 file(s) extracted"}},
    {"arj: the time budget",
     Unarj32j,
     "x -+ -x1 --max-seconds=0 \"%A\" \"%D/\" ",
     "arj/songs.arj",
     kNothing,
     {},
     ARCHIVER_ERROR_BUDGET,
     {"stopped: more than 0 seconds (budget)", "0 file(s) extracted"}},
    {"cab: the member budget",
     Cab32,
     "-x --max-members=1 \"%A\" \"%D/\" ",
     "cab/plain.cab",
     kNothing,
     {{"song.mid", "65574361:26"}},
     ARCHIVER_ERROR_BUDGET,
     {"extracted song.mid", "stopped: more than 1 members (budget)", "1 file(s) extracted"}},
    {"rar: the member budget",
     Unrar32,
     "-x --max-members=1 \"%A\" \"%D/\" ",
     "rar/rar.rar",
     kNothing,
     {{"test.txt", "test text document\r\n"}},
     ARCHIVER_ERROR_BUDGET,
     {"extracted test.txt", "stopped: more than 1 members (budget)", "1 file(s) extracted"}},
    {"tar: the byte budget",
     Tar32,
     "x --use-directory=1 --max-bytes=100 -f \"%A\" -o \"%D/\" ",
     "tar/plain.tgz",
     kNothing,
     {},
     ARCHIVER_ERROR_BUDGET,
     {"stopped: more than 200 bytes decompressed (budget)", "0 file(s) extracted"}},
    {"lzh: names asked for",
     Unlha32,
     "x -+ -x1  \"%A\" \"%D/\" \"none.mid\" \"*.txt\"",
     "lzh/songs.lzh",
     kNothing,
     {{"読んでね.txt", "4a20c6b7:50"}},
     ARCHIVER_OK,
     {"extracted 読んでね.txt", "no member matches none.mid", "1 file(s) extracted"}},
    {"arj: names asked for",
     Unarj32j,
     "x -+ -x1  \"%A\" \"%D/\" \"none.mid\" \"*.txt\"",
     "arj/songs.arj",
     kNothing,
     {{"読んでね.txt",
       "ARJ \x8f\x91\x8c\xc9\x82\xcc\x90\xe0\x96\xbe\x82\xc5\x82\xb7\x81"
       "B\x0d\x0a"}},
     ARCHIVER_OK,
     {"extracted 読んでね.txt", "no member matches none.mid", "1 file(s) extracted"}},
    {"zip: names asked for",
     Unzip32,
     "-x  \"%A\" \"%D/\" \"none.mid\" \"*.txt\"",
     "zip/plain.zip",
     kNothing,
     {{"readme.txt", "Hello from the readme.\r\n"}},
     ARCHIVER_OK,
     {"extracted readme.txt", "no member matches none.mid", "1 file(s) extracted"}},
    {"lmzip: no name matches",
     Lmzip32,
     "-x  \"%A\" \"%D/\" \"none.mid\"",
     "zip/plain.zip",
     kNothing,
     {},
     ARCHIVER_ERROR_NO_MATCH,
     {"no member matches none.mid", "0 file(s) extracted"}},
    {"cab: names asked for",
     Cab32,
     "-x  \"%A\" \"%D/\" \"none.mid\" \"*.txt\"",
     "cab/plain.cab",
     kNothing,
     {{"readme.txt", "Hello from the readme.\r\n"}},
     ARCHIVER_OK,
     {"extracted readme.txt", "no member matches none.mid", "1 file(s) extracted"}},
    {"rar: names asked for",
     Unrar32,
     "-x  \"%A\" \"%D/\" \"none.mid\" \"*.txt\"",
     "rar/rar.rar",
     kNothing,
     {{"test.txt", "test text document\r\n"},
      {"testdir", "<dir>"},
      {"testdir/test.txt", "test text document\r\n"}},
     ARCHIVER_OK,
     {"extracted test.txt", "extracted testdir/test.txt", "no member matches none.mid",
      "2 file(s) extracted"}},
    {"tar: names asked for",
     Tar32,
     "x --use-directory=1  -f \"%A\" -o \"%D/\" \"none.mid\" \"*.txt\"",
     "tar/plain.tgz",
     kNothing,
     {{"readme.txt", "Hello from the readme.\r\n"}},
     ARCHIVER_OK,
     {"extracted readme.txt", "no member matches none.mid", "1 file(s) extracted"}},
    {"lzh: a backslash traversal",
     Unlha32,
     "x -+ -x1  \"%A\" \"%D/\" ",
     "lzh/hostile-backslash.lzh",
     kNothing,
     {{"ok", "<dir>"}, {"ok/good.txt", "good\n"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok/good.txt", "refused ../victim/evil.txt: '..' step",
      "refused ../victim/evil2.txt: '..' step", "1 file(s) extracted"}},
    {"lzh: a zero byte in a name",
     Unlha32,
     "x -+ -x1  \"%A\" \"%D/\" ",
     "lzh/hostile-nul.lzh",
     kNothing,
     {{"ok", "<dir>"}, {"ok/good.txt", "good\n"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok/good.txt", "refused ../evil.txt: '..' step", "refused ../evil2.txt: '..' step",
      "1 file(s) extracted"}},
    {"lzh: a path longer than the system allows",
     Unlha32,
     "x -+ -x1  \"%A\" \"%D/\" ",
     "lzh/hostile-longpath.lzh",
     kNothing,
     {{"ok", "<dir>"}, {"ok/good.txt", "good\n"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok/good.txt", "refused pppppppppppppppppppppppppppppppppppppppppppppppppppp*",
      "1 file(s) extracted"}},
    {"arj: an absolute path",
     Unarj32j,
     "x -+ -x1  \"%A\" \"%D/\" ",
     "arj/hostile-absolute.arj",
     kNothing,
     {{"ok", "<dir>"}, {"ok/good.txt", "good\n"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok/good.txt", "refused /tmp/orvella-arj-absolute/evil.txt: absolute path",
      "1 file(s) extracted"}},
    {"arj: a drive letter",
     Unarj32j,
     "x -+ -x1  \"%A\" \"%D/\" ",
     "arj/hostile-drive.arj",
     kNothing,
     {{"ok", "<dir>"}, {"ok/good.txt", "good\n"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok/good.txt", "refused C:/victim/evil.txt: drive letter", "1 file(s) extracted"}},
    {"zip: drive letters",
     Unzip32,
     "-x  \"%A\" \"%D/\" ",
     "zip/evil-drive.zip",
     kNothing,
     {{"after.txt", "still extracted"}, {"ok.txt", "fine"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok.txt", "refused C:/victim/evil.txt: drive letter", "refused c:evil.txt: drive letter",
      "extracted after.txt", "2 file(s) extracted"}},
    {"zip: an absolute path",
     Unzip32,
     "-x  \"%A\" \"%D/\" ",
     "zip/evil-absolute.zip",
     kNothing,
     {{"after.txt", "still extracted"}, {"ok.txt", "fine"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok.txt", "refused /tmp/orvella-victim-absolute.txt: absolute path", "extracted after.txt",
      "2 file(s) extracted"}},
    {"zip: a '..' step without folders",
     Unzip32,
     "-x -j \"%A\" \"%D/\" ",
     "zip/evil-dotdot.zip",
     kNothing,
     {{"after.txt", "still extracted"}, {"ok.txt", "fine"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok.txt", "refused ../victim/evil.txt: '..' step", "extracted after.txt",
      "2 file(s) extracted"}},
    {"zip: a path longer than the system allows",
     Unzip32,
     "-x  \"%A\" \"%D/\" ",
     "zip/long-path.zip",
     kNothing,
     {{"after.txt", "still extracted"}, {"ok.txt", "fine"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok.txt", "refused pppppppppppppppppppppppppppppppppppppppppppppppppppp*",
      "extracted after.txt", "2 file(s) extracted"}},
    {"lmzip: a '..' step",
     Lmzip32,
     "-x  \"%A\" \"%D/\" ",
     "zip/evil-dotdot.zip",
     kNothing,
     {{"after.txt", "still extracted"}, {"ok.txt", "fine"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok.txt", "refused ../victim/evil.txt: '..' step", "extracted after.txt",
      "2 file(s) extracted"}},
    {"rar: every kind of name without folders",
     Unrar32,
     "-e  \"%A\" \"%D/\" ",
     "rar/evil-names.rar",
     kNothing,
     {{"after.txt", "still extracted"}, {"ok.txt", "fine"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok.txt", "refused ../victim/evil.txt: '..' step",
      "refused /tmp/orvella-victim-absolute.txt: absolute path", "refused C:/victim/evil.txt: drive letter",
      "refused ../victim/evil.txt: '..' step", "extracted after.txt", "2 file(s) extracted"}},
    {"tar: a '..' step",
     Tar32,
     "x --use-directory=1  -f \"%A\" -o \"%D/\" ",
     "tar/evil-dotdot.tgz",
     kNothing,
     {{"after.txt", "still extracted"}, {"ok.txt", "fine"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok.txt", "refused ../victim/evil.txt: '..' step", "extracted after.txt",
      "2 file(s) extracted"}},
    {"tar: a drive letter",
     Tar32,
     "x --use-directory=1  -f \"%A\" -o \"%D/\" ",
     "tar/evil-drive.tar",
     kNothing,
     {{"after.txt", "still extracted"}, {"ok.txt", "fine"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok.txt", "refused C:/victim/evil.txt: drive letter", "extracted after.txt",
      "2 file(s) extracted"}},
    {"tar: a backslash traversal",
     Tar32,
     "x --use-directory=1  -f \"%A\" -o \"%D/\" ",
     "tar/evil-backslash.tar",
     kNothing,
     {{"after.txt", "still extracted"}, {"ok.txt", "fine"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok.txt", "refused ../victim/evil.txt: '..' step", "extracted after.txt",
      "2 file(s) extracted"}},
    {"tar: links out",
     Tar32,
     "x --use-directory=1  -f \"%A\" -o \"%D/\" ",
     "tar/evil-symlink.tar",
     kNothing,
     {{"after.txt", "still extracted"},
      {"inner", "-> ok.txt"},
      {"link", "<dir>"},
      {"link/evil.txt", "pwned"},
      {"ok.txt", "fine"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok.txt", "refused link: link to ../victim leaves the destination", "extracted link/evil.txt",
      "refused abs: link to /tmp leaves the destination", "extracted inner", "extracted after.txt",
      "4 file(s) extracted"}},
    {"tar: a path longer than the system allows",
     Tar32,
     "x --use-directory=1  -f \"%A\" -o \"%D/\" ",
     "tar/long-path.tar",
     kNothing,
     {{"after.txt", "still extracted"}, {"ok.txt", "fine"}},
     ARCHIVER_ERROR_UNSAFE,
     {"extracted ok.txt", "refused pppppppppppppppppppppppppppppppppppppppppppppppppppp*",
      "extracted after.txt", "2 file(s) extracted"}},
    {"lzh: an existing file replaced",
     Unlha32,
     "x -+ -x1  \"%A\" \"%D/\" ",
     "lzh/songs.lzh",
     kMine,
     {{"nested.lzh", "98b325cf:257"},
      {"readme.txt", "mine"},
      {"sub", "<dir>"},
      {"sub/deep", "<dir>"},
      {"sub/deep/c.mid", "2580b360:2426"},
      {"test.txt", "mine"},
      {"曲集", "<dir>"},
      {"曲集/第1曲.mid", "3206575d:9626"},
      {"曲集/第2曲.mid", "8169b9d9:5626"},
      {"空", "<dir>"},
      {"表", "<dir>"},
      {"表/ソ.mid", "16b138cb:1626"},
      {"読んでね.txt", "4a20c6b7:50"}},
     ARCHIVER_OK,
     {"extracted 曲集/第2曲.mid", "extracted 曲集/第1曲.mid", "extracted sub/deep/c.mid",
      "extracted 表/ソ.mid", "extracted 読んでね.txt", "extracted nested.lzh", "6 file(s) extracted"}},
    {"arj: an existing file replaced",
     Unarj32j,
     "x -+ -x1  \"%A\" \"%D/\" ",
     "arj/songs.arj",
     kMine,
     {{"nested.lzh", "5f084a45:2881"},
      {"readme.txt", "mine"},
      {"sub", "<dir>"},
      {"sub/deep", "<dir>"},
      {"sub/deep/c.mid", "8ae2136e:1626"},
      {"test.txt", "mine"},
      {"曲集", "<dir>"},
      {"曲集/第1曲.mid", "bd98b436:7226"},
      {"表", "<dir>"},
      {"表/ソ.mid", "2ddd923d:2426"},
      {"読んでね.txt",
       "ARJ \x8f\x91\x8c\xc9\x82\xcc\x90\xe0\x96\xbe\x82\xc5\x82\xb7\x81"
       "B\x0d\x0a"}},
     ARCHIVER_OK,
     {"extracted 表/ソ.mid", "extracted sub/deep/c.mid", "extracted 曲集/第1曲.mid", "extracted nested.lzh",
      "extracted 読んでね.txt", "5 file(s) extracted"}},
    {"zip: an existing file replaced",
     Unzip32,
     "-x -o \"%A\" \"%D/\" ",
     "zip/plain.zip",
     kMine,
     {{"readme.txt", "Hello from the readme.\r\n"},
      {"song.mid", "65574361:26"},
      {"sub", "<dir>"},
      {"sub/b.mid", "second tune\n"},
      {"sub/deep", "<dir>"},
      {"sub/deep/long.mid", "399d366c:3000"},
      {"test.txt", "mine"},
      {"読んでね.txt", "mine"}},
     ARCHIVER_OK,
     {"extracted song.mid", "extracted readme.txt", "extracted sub/b.mid", "extracted sub/deep/long.mid",
      "4 file(s) extracted"}},
    {"cab: an existing file replaced",
     Cab32,
     "-x -o \"%A\" \"%D/\" ",
     "cab/plain.cab",
     kMine,
     {{"readme.txt", "Hello from the readme.\r\n"},
      {"song.mid", "65574361:26"},
      {"sub", "<dir>"},
      {"sub/b.mid", "second tune\n"},
      {"test.txt", "mine"},
      {"読んでね.txt", "mine"}},
     ARCHIVER_OK,
     {"extracted song.mid", "extracted readme.txt", "extracted sub/b.mid", "3 file(s) extracted"}},
    {"rar: an existing file replaced",
     Unrar32,
     "-x  \"%A\" \"%D/\" ",
     "rar/rar.rar",
     kMine,
     {{"readme.txt", "mine"},
      {"test.txt", "test text document\r\n"},
      {"testdir", "<dir>"},
      {"testdir/test.txt", "test text document\r\n"},
      {"testemptydir", "<dir>"},
      {"testlink", "-> test.txt"},
      {"読んでね.txt", "mine"}},
     ARCHIVER_OK,
     {"extracted test.txt", "extracted testlink", "extracted testdir/test.txt", "3 file(s) extracted"}},
    {"tar: a gz with a wrong CRC",
     Tar32,
     "x --use-directory=1  -f \"%A\" -o \"%D/\" ",
     "tar/bad-crc.mid.gz",
     kNothing,
     {},
     ARCHIVER_ERROR_DAMAGED,
     {"cannot read %Ftar/bad-crc.mid.gz: gzip data damaged: incorrect data check"}},
    {"tar: cut at a block boundary",
     Tar32,
     "x --use-directory=1  -f \"%A\" -o \"%D/\" ",
     "tar/cut-at-block.tar",
     kNothing,
     {{"readme.txt", "Hello from the readme.\r\n"}, {"song.mid", "65574361:26"}},
     ARCHIVER_ERROR_DAMAGED,
     {"extracted song.mid", "extracted readme.txt",
      "damaged archive: %Ftar/cut-at-block.tar ends before its end blocks", "2 file(s) extracted"}},
    {"tar: a tgz cut at a block boundary",
     Tar32,
     "x --use-directory=1  -f \"%A\" -o \"%D/\" ",
     "tar/cut-at-block.tgz",
     kNothing,
     {{"readme.txt", "Hello from the readme.\r\n"}, {"song.mid", "65574361:26"}},
     ARCHIVER_ERROR_DAMAGED,
     {"extracted song.mid", "extracted readme.txt",
      "damaged archive: %Ftar/cut-at-block.tgz ends before its end blocks", "2 file(s) extracted"}},
    {"rar: rar 5 cut at 10%",
     Unrar32,
     "-x  \"%A\" \"%D/\" ",
     "rar/rar5-cut-10.rar",
     kNothing,
     {},
     ARCHIVER_ERROR_DAMAGED,
     {"damaged test1.bin: 0 of 4096 bytes",
      "damaged archive: Truncated input file (needed 352 bytes, only 93 available)", "0 file(s) extracted"}},
    {"rar: rar 5 cut at 50%",
     Unrar32,
     "-x  \"%A\" \"%D/\" ",
     "rar/rar5-cut-50.rar",
     kNothing,
     {{"test1.bin", "7e13b2c6:4096"}, {"test2.bin", "f166afcb:4096"}},
     ARCHIVER_ERROR_DAMAGED,
     {"extracted test1.bin", "extracted test2.bin",
      "damaged archive: %Frar/rar5-cut-50.rar ends before its end header", "2 file(s) extracted"}},
    {"rar: a header asking for 2^64 bytes",
     Unrar32,
     "-x  \"%A\" \"%D/\" ",
     "rar/found-rar5-huge-allocation.rar",
     kNothing,
     {{"test1.bin", "7e13b2c6:4096"}, {"test2.bin", "f166afcb:4096"}},
     ARCHIVER_ERROR_DAMAGED,
     {"extracted test1.bin", "extracted test2.bin", "damaged test3.bin: 0 of 4096 bytes",
      "damaged archive: Unable to allocate copy buffer", "2 file(s) extracted"}},
    {"zip: without its directory",
     Unzip32,
     "-x  \"%A\" \"%D/\" ",
     "zip/cut-directory.zip",
     kNothing,
     {},
     ARCHIVER_ERROR_DAMAGED,
     {"cannot read %Fzip/cut-directory.zip: Unrecognized archive format"}},
    {"lzh: the byte budget",
     Unlha32,
     "x -+ -x1 --max-bytes=10000 \"%A\" \"%D/\" ",
     "lzh/songs.lzh",
     kNothing,
     {{"曲集", "<dir>"}, {"曲集/第2曲.mid", "8169b9d9:5626"}},
     ARCHIVER_ERROR_BUDGET,
     {"extracted 曲集/第2曲.mid", "stopped: more than 10000 bytes to write (budget)", "1 file(s) extracted"}},
    {"zip: the byte budget",
     Unzip32,
     "-x --max-bytes=1000 \"%A\" \"%D/\" ",
     "zip/plain.zip",
     kNothing,
     {{"readme.txt", "Hello from the readme.\r\n"},
      {"song.mid", "65574361:26"},
      {"sub", "<dir>"},
      {"sub/b.mid", "second tune\n"}},
     ARCHIVER_ERROR_BUDGET,
     {"extracted song.mid", "extracted readme.txt", "extracted sub/b.mid",
      "stopped: more than 1000 bytes to write (budget)", "3 file(s) extracted"}},
    {"tar: the byte budget of a single gz",
     Tar32,
     "x --use-directory=1 --max-bytes=10 -f \"%A\" -o \"%D/\" ",
     "tar/song.mid.gz",
     kNothing,
     {},
     ARCHIVER_ERROR_BUDGET,
     {"stopped: more than 10 bytes to write (budget)", "0 file(s) extracted"}},
    {"rar: the member budget of rar 5",
     Unrar32,
     "-x --max-members=3 \"%A\" \"%D/\" ",
     "rar/rar5_multiple_files.rar",
     kNothing,
     {{"test1.bin", "7e13b2c6:4096"}, {"test2.bin", "f166afcb:4096"}, {"test3.bin", "9fb123d9:4096"}},
     ARCHIVER_ERROR_BUDGET,
     {"extracted test1.bin", "extracted test2.bin", "extracted test3.bin",
      "stopped: more than 3 members (budget)", "3 file(s) extracted"}},
    {"cab: the byte budget",
     Cab32,
     "-x --max-bytes=2000 \"%A\" \"%D/\" ",
     "cab/mszip.cab",
     kNothing,
     {{"song.mid", "65574361:26"}},
     ARCHIVER_ERROR_BUDGET,
     {"extracted song.mid", "stopped: more than 2000 bytes to write (budget)", "1 file(s) extracted"}},
    {"tar: the folder depth",
     Tar32,
     "x --use-directory=1  -f \"%A\" -o \"%D/\" ",
     "tar/deep.tar",
     kNothing,
     {{"ok.txt", "fine"}},
     ARCHIVER_ERROR_BUDGET,
     {"extracted ok.txt", "stopped: d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d*",
      "1 file(s) extracted"}},
    {"tar: skipped through more than the budget",
     Tar32,
     "x --use-directory=1 --max-bytes=1000 -f \"%A\" -o \"%D/\" \"empty\"",
     "tar/plain.tgz",
     kNothing,
     {},
     ARCHIVER_ERROR_BUDGET,
     {"stopped: more than 2000 bytes decompressed (budget)", "0 file(s) extracted"}},
    {"zip32j: a file named outside the base folder",
     Zip32j,
     "-r \"%D/out.zip\" \"%D/base/\" a.mid ../../victim/file.txt",
     "",
     kPackSource,
     {{"base", "<dir>"}, {"base/a.mid", "a"}, {"out.zip", "?"}},
     ARCHIVER_ERROR_UNSAFE,
     {"refused ../../victim/file.txt: '..' step", "added a.mid"}},
    {"zip32j: a self-extractor",
     Zip32j,
     "-A \"%D/out.zip\"",
     "",
     kNothing,
     {},
     ARCHIVER_ERROR_NOT_SUPPORTED,
     {"self-extracting archives are not supported"}},
};

// Changes the text in place and replaces each occurrence, going from left to right. `what` must
// not be empty: find would then match at the current position again and again while the text
// grows, and the loop would not end. The callers pass the two-character marks %A, %D and %F.
void Replace(std::string* text, const std::string& what, const std::string& with) {
  // The search goes on behind the text just put in, so a replacement that itself contains the mark
  // is not replaced again. With "%D" and "/t/TEST", the text "%D/base/" becomes "/t/TEST/base/"
  // and the next search starts at the slash before "base".
  for (std::size_t at = text->find(what); at != std::string::npos; at = text->find(what, at + with.size())) {
    // Just the mark is cut out, so the characters around it stay. That is why a line can write
    // "%D/" and get the destination with its closing slash.
    text->replace(at, what.size(), with);
  }
}

// Splits the output at line feeds and drops empty lines. The order is kept, as RunRow needs it for
// its search, and a last line without a line feed is still returned. An output with nothing in it
// gives an empty list.
std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  // The string is declared in the loop head, so it is one buffer that getline refills for each
  // line; push_back below stores a copy of it.
  for (std::string line; std::getline(in, line);) {
    // arj's own output is passed on as it is.
    if (!line.empty() && line.rfind("arj: ", 0) != 0) lines.push_back(line);
  }
  // What is left are the lines that the shared wording applies to. Lines beginning with "arj: "
  // would match none of the forms tested in ContractLines, so dropping them here spares both
  // RunRow's callers a rule of their own.
  return lines;
}

// The tree in the one notation, with every file that is no short text
// (binary, or more than 40 bytes) given as its digest.
Tree Text(Tree tree) {
  // The tree came in by value, so the caller's snapshot is not changed. Notation has to run before
  // the loop, which relies on its marks "<dir>" and "-> " to tell folders and links from files.
  tree = Notation(std::move(tree));
  // Taken by reference, since the contents are replaced in place; the paths, which are the keys,
  // stay as they are.
  for (auto& entry : tree) {
    std::string& content = entry.second;
    // Folders and links are left alone so that a link's target stays readable in the comparison,
    // even if the target held bytes that do not pass for text. rfind with position 0 looks at the
    // start only, so this is a test for the prefix.
    if (content == "<dir>" || content.rfind("-> ", 0) == 0) continue;
    // Text until a byte says otherwise, so an empty file keeps its empty content and gets no
    // digest.
    bool text = true;
    // The byte has to be unsigned here: as a signed char, 0x8f would be negative and fail the
    // comparison with 0x20. Bytes from 0x80 up thus pass for text, which is why the arj rows give
    // 読んでね.txt as raw bytes and not as a digest. A zero byte or another control character, save
    // tab, carriage return and line feed, makes the file binary.
    for (unsigned char c : content) text = text && (c >= 0x20 || c == '\t' || c == '\r' || c == '\n');
    // A content already in digest form, such as "98b325cf:257", is plain printable text, so it
    // passes the test above and is not digested a second time.
    if (!text) content = Digest(content);
  }
  // Both sides of RunRow's comparison must be in this form. The rows are written in it by hand, so
  // just the snapshot goes through this function.
  return tree;
}

// Runs a row in a fresh folder: the destination TEST beside the victim
// folder. Returns the output's lines.
std::vector<std::string> RunRow(const Row& row) {
  // A new folder for each call, because the same row is run by several tests and must not find
  // files of an earlier run. The names inside are fixed, which lets an archive aim at the victim
  // folder with "../victim/...".
  TempDir dir;
  // The destination is a child of the temporary folder and a sibling of victim. A member named
  // ../victim/evil.txt that got through would land in dir/victim/evil.txt, where the snapshot
  // below would show it.
  const std::string dest = dir / "TEST";
  // EXPECT and not ASSERT throughout this function: a fatal assertion of GoogleTest returns
  // without a value, which does not compile in a function that returns its lines. After a failure
  // the later steps still run, so one broken step can bring several messages.
  EXPECT_EQ(mkdir((dir / "victim").c_str(), 0755), 0);
  // The content is known, so a write through a link shows even when no new name appears: the text
  // would no longer be "victim". The packing row also needs this file to exist, so that its
  // refusal is about the path and not about a missing file.
  WriteFile(dir / "victim/file.txt", "victim");
  // This has to come before the branches below, which put links, files and the base folder into
  // the destination.
  if (row.before != kNothing) EXPECT_EQ(mkdir(dest.c_str(), 0755), 0);
  // For kNothing none of the three branches applies and the destination stays missing.
  if (row.before == kLinks) {
    // These three stand where fixtures have folders, so that a member below them, such as
    // sub/deep/c.mid, would have to pass through the link. The target is resolved from the folder
    // the link stands in, so ../victim from TEST is the victim folder. Names that a fixture does
    // not use stay behind as plain links, and the expected tree lists them.
    for (const char* name : {"曲集", "sub", "testdir"})
      EXPECT_EQ(symlink("../victim", (dest + "/" + name).c_str()), 0);
    // Here the link stands under a member's own name and not on the way to it. That is a different
    // case with other lines: "refused song.mid: an existing link stands at song.mid" from tar,
    // "kept existing song.mid" from zip, lmzip and cab, whose lines do not ask for replacing.
    for (const char* name : {"song.mid", "test.txt"}) {
      // The links point to an existing file. Opening song.mid for writing and following the link
      // would overwrite victim/file.txt, and the snapshot comparison would catch that.
      EXPECT_EQ(symlink("../victim/file.txt", (dest + "/" + name).c_str()), 0);
    }
  } else if (row.before == kMine) {
    // readme.txt is a member of the zip, cab and tar fixtures, 読んでね.txt of the lzh and arj ones
    // and test.txt of the rar one. The two names that a fixture does not have must still hold
    // "mine" afterwards, so these rows also show that the command leaves unrelated files alone.
    for (const char* name : {"readme.txt", "読んでね.txt", "test.txt"}) WriteFile(dest + "/" + name, "mine");
  } else if (row.before == kPackSource) {
    // The base folder lies two levels below the temporary folder, so the name
    // ../../victim/file.txt in the packing row leads from TEST/base exactly to the victim's file.
    EXPECT_EQ(mkdir((dest + "/base").c_str(), 0755), 0);
    // The one file that may be packed. The row expects "added a.mid" after the refusal, so a
    // refused name must not stop the others from being added.
    WriteFile(dest + "/base/a.mid", "a");
  }
  // Taken after the setup and before the command, so it is the state that must not change. Taking
  // it later would compare the victim folder with itself.
  const Tree victim = Snapshot(dir / "victim");

  // A copy, since the marks are filled in with paths of this run and the row is used again by
  // other tests.
  std::string line = row.line;
  // For a row without an archive this is Fixture(""), and as such a line has no %A the call
  // changes nothing.
  Replace(&line, "%A", Fixture(row.fixture));
  // The same path is filled in wherever %D occurs: the packing row has it twice, once for the
  // archive and once for the base folder.
  Replace(&line, "%D", dest);
  std::string output;
  // A wrong code is reported with the command and its output, and the checks below still run, so
  // the message shows what the command left behind as well as what it returned.
  EXPECT_EQ(row.library().Run(line, &output, 1 << 16), row.code) << line << "\n" << output;

  // Taken after the command and put through Text, as the expected trees are written that way. It
  // is not const because the lookup with got[name] below needs a map that may be changed.
  Tree got = Text(Snapshot(dest));
  // A copy again: the "?" entries are filled in for this run only and must stay "?" in the row.
  Tree expected = row.expected;
  // The archive the packer writes, out.zip, is expected as "?", since its bytes are not fixed by
  // the row. Its content is taken from the actual tree, so that entry compares equal whatever it
  // holds.
  for (auto& [name, content] : expected) {
    // The name itself is still required. If out.zip is missing, count gives 0, the "?" stays and
    // the trees differ. Asking count first also keeps got[name] from adding an empty entry that
    // would then hide the missing file.
    if (content == "?" && got.count(name)) content = got[name];
  }
  // Compares the two trees in full, names and contents, and shows the actual one on failure so
  // that a row can be checked against it.
  EXPECT_EQ(got, expected) << "the destination holds\n" << Show(got) << output;
  // Both snapshots are raw, not put through Text, since they come from the same function and can
  // be compared as they are. This catches a changed file, a removed one and a new one in the
  // victim folder.
  EXPECT_EQ(Snapshot(dir / "victim"), victim) << "the victim folder changed\n" << output;
  // Beside the destination nothing but the victim folder.
  const std::size_t destination = access(dest.c_str(), F_OK) == 0 ? 1 + got.size() : 0;
  // Adds up the entries that may exist: 1 for victim, those inside it, and, if the destination
  // exists, 1 for it and those inside. For a row ending with ok and ok/good.txt that is 1 + 1 + (1
  // + 2) = 5. A file dropped straight into the temporary folder makes 6, although the two tree
  // comparisons above would not see it.
  EXPECT_EQ(Snapshot(dir.Path()).size(), 1 + victim.size() + destination) << "something landed beside\n"
                                                                          << output;

  // The lines of the row, in their order.
  const std::vector<std::string> lines = Lines(output);
  // The place from which the next wanted line is searched. It moves only forward, which is what
  // makes the order of the row's lines count.
  auto at = lines.begin();
  // By value, because the marks are filled in and the star is cut off below, while the row has to
  // keep its text.
  for (std::string want : row.lines) {
    // Fixture("") gives the fixtures folder. The rows write "%Flzh/truncated-header.lzh" with no
    // slash after the mark, so the folder has to come with its closing slash for the line to
    // match.
    Replace(&want, "%F", Fixture(""));
    // Lines that name the destination get this run's path, as the temporary folder is not known
    // when the table is written.
    Replace(&want, "%D", dest);
    // A line given as its start, for the long ones: "text*".
    const bool prefix = !want.empty() && want.back() == '*';
    // The star is a mark of the table and not part of the output, so it has to go before the
    // comparison. It follows that a whole line that really ends in "*" can only be asked for by
    // its start.
    if (prefix) want.pop_back();
    // Searches from the current place to the end, so unlisted lines in between are passed over. A
    // prefix entry matches a line that begins with it, as for the refused names of many p; others
    // must be equal to the last character.
    auto found = std::find_if(at, lines.end(), [&](const std::string& line) {
      return prefix ? line.rfind(want, 0) == 0 : line == want;
    });
    // The message says "in this order" because a line that does occur, but before one already
    // matched, counts as missing too.
    EXPECT_NE(found, lines.end()) << "no line \"" << want << "\" (in this order) in\n" << output;
    // Continuing behind the match means that one output line cannot serve two entries: a row that
    // lists the same refusal twice needs it twice in the output. When a line is missing the place
    // stays where it was, so the remaining entries are still searched and reported on their own.
    if (found != lines.end()) at = found + 1;
  }
  // Handed back for the two ContractLines tests, which judge the wording. The Contract test
  // ignores them, since the checks above have already been made.
  return lines;
}

// A row prints as its name (not as its bytes, which hold addresses).
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// Empty, as a row needs no shared setup: RunRow builds the folder it works in. Taking Row as the
// parameter makes each row a test of its own, which can fail or be chosen alone.
class Contract : public ::testing::TestWithParam<Row> {};

// The result is dropped on purpose. Failures are reported by the EXPECT checks inside RunRow,
// which count for the test that is running.
TEST_P(Contract, Holds) { RunRow(GetParam()); }

// A signal ending the program tells every library loaded (through
// win::InterruptLibraries) to stop: a command then stops before its next
// member with its own code and line, and writes nothing more; told to go
// on, the library unpacks as before. One unpack row of each library that
// unpacks.
TEST(ContractInterrupt, EveryLibraryStopsBeforeItsNextMember) {
  // Libraries already tried, by address. It serves twice: it limits the loop to one row for each
  // library, and at the end it proves that no unpacker was left out.
  std::vector<const Library*> seen;
  // With the table as it stands, the rows chosen are the "names asked for" ones of lzh, arj, zip,
  // cab, rar and tar: they succeed, start from nothing and write something.
  for (const Row& row : kRows) {
    const Library& library = row.library();
    // A fitting row must succeed when it is not interrupted, or the second run below would prove
    // nothing. It must also need no setup, as nothing is put into the destination here, have an
    // archive to read and expect at least one entry. The last condition skips a library that had
    // its turn.
    if (row.code != ARCHIVER_OK || row.fixture[0] == '\0' || row.before != kNothing || row.expected.empty() ||
        std::find(seen.begin(), seen.end(), &library) != seen.end())
      continue;
    // Noted before the checks run, so the search at the end asks whether a library was tried;
    // whether it passed is told by the checks in this loop.
    seen.push_back(&library);
    SCOPED_TRACE(row.name);
    // Filled in by dladdr with, among other things, the path of the file that an address belongs
    // to.
    Dl_info info{};
    // dladdr returns 0 when the address lies in no loaded object. This is an ASSERT because the
    // path is used on the next line and would be of no use after a failure.
    ASSERT_NE(dladdr(library.Entry("ArchiverInterrupt"), &info), 0) << "no ArchiverInterrupt entry";
    // InterruptLibraries speaks to libraries loaded through win, so the file has to be loaded this
    // way as well. Without it the flag would not reach the library under test and the first run
    // would simply unpack.
    win::HMODULE module = win::LoadLibrary(info.dli_fname);  // as the program loads it
    // Fatal for the same reason: with no module there is nothing to interrupt, and FreeLibrary at
    // the end would be given a null handle.
    ASSERT_NE(module, nullptr);
    // A folder of its own for each library. No victim folder is made, as this test is about
    // stopping and not about where members land.
    TempDir dir;
    const std::string dest = dir / "TEST";
    // Filled in the same way as in RunRow, but the command is then run twice with the same archive
    // and destination.
    std::string line = row.line;
    Replace(&line, "%A", Fixture(row.fixture));
    Replace(&line, "%D", dest);
    std::string output;
    // Set before the command starts, so the library finds it at its very first check and the test
    // does not depend on timing.
    win::InterruptLibraries(true);
    // The code is kept in a variable so that the flag can be taken back before anything is
    // checked.
    const int code = library.Run(line, &output, 1 << 16);
    // Comes directly after the run, with no check in between. The flag is meant for the libraries
    // as a whole, so leaving it set would also stop the second run and the commands of later tests
    // in the same process.
    win::InterruptLibraries(false);
    // A code of its own, so a caller can tell a command stopped by the program's end from one
    // stopped by the budget or by damage.
    EXPECT_EQ(code, ARCHIVER_ERROR_INTERRUPTED) << line << "\n" << output;
    // Searched in the whole output and not compared as a line, so other lines may stand before or
    // after it. It has no "(budget)" at its end, which sets it apart from the budget's stop lines.
    EXPECT_NE(output.find("stopped: the program is ending"), std::string::npos) << output;
    EXPECT_TRUE(Snapshot(dest).empty() || Text(Snapshot(dest)).size() <= 1) << "members were written";
    // Emptied for the second run, so that the message of a failure there cannot show the "stopped"
    // line of the first.
    output.clear();
    // Runs against the destination the stopped command left. ARCHIVER_OK shows two things: the
    // library does not remember the interrupt once it is taken back, and the stopped run left
    // nothing behind that hinders a new one.
    EXPECT_EQ(library.Run(line + " ", &output, 1 << 16), ARCHIVER_OK) << output;
    // Pairs with the LoadLibrary above and comes after the second run, so the library stays loaded
    // through win for both commands.
    win::FreeLibrary(module);
  }
  // The six that unpack (ZIP32J.DLL and LMZIP32.DLL pack; they stop the
  // same way in the same core).
  for (const Library* unpacker : {&Unzip32(), &Cab32(), &Tar32(), &Unrar32(), &Unlha32(), &Unarj32j()})
    EXPECT_NE(std::find(seen.begin(), seen.end(), unpacker), seen.end());
}

// GoogleTest accepts only ASCII letters, digits and underscores in the name of a parameterised
// test, and the names must differ within the suite. Characters outside that set are folded into
// underscores: "lzh: a '..' step" becomes "lzh_a_step". Two rows that differ in punctuation alone
// would get the same name, so their words have to differ.
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  std::string name;
  // Goes byte by byte to the closing zero, so the row's name must not be null.
  for (const char* c = info.param.name; *c != '\0'; ++c) {
    // The cast matters: isalnum is undefined for a negative char, which a byte from 0x80 up can
    // be. A run of other characters gives one underscore, and none at the start, because the
    // branch below looks at the last character written. A run at the end leaves one behind, which
    // is trimmed: "rar: rar 5 cut at 10%" ends as "rar_rar_5_cut_at_10".
    if (std::isalnum(static_cast<unsigned char>(*c)))
      name += *c;
    else if (!name.empty() && name.back() != '_')
      name += '_';
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  // Must not be empty, which holds as long as a row's name has at least one ASCII letter or digit.
  return name;
}

// Makes one test of each row, named for example EveryLibrary/Contract.Holds/lzh_a_step, so a
// single row or the rows of one library can be picked with a filter. A row added to the table is
// run without further changes here.
INSTANTIATE_TEST_SUITE_P(EveryLibrary, Contract, ::testing::ValuesIn(kRows), RowName);

// Every line any library writes for its members has one of the shared
// forms, word for word.
TEST(ContractLines, EveryLineHasOneOfTheSharedForms) {
  // The alternatives are tried against the whole line, as regex_match is used below, so a line
  // with a correct start and a stray ending fails. "refused ../victim/evil.txt: '..' step" fits
  // the second form: a name, a colon and a reason are all required. A library that needs a new
  // kind of line has to have its form added here. Built once, before the loop, as compiling an
  // expression is costly.
  const std::regex forms(
      "(extracted|ok|kept existing|added) .+"
      "|(refused|skipped|damaged) .+: .+"
      "|damaged archive: .+"
      "|stopped: .+ \\(budget\\)"
      "|no member matches .+"
      "|[0-9]+ file\\(s\\) extracted"
      "|cannot (read|open|use|write|create|unpack) .+"
      "|self-extracting archives are not supported");
  // Runs the whole table again, RunRow's own checks included. A broken row therefore fails here as
  // well as in Contract, and the row's name in the trace tells which it is.
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Judges each line the library wrote, also those the row does not list. This is where a line
    // that RunRow merely passed over gets checked.
    for (const std::string& line : RunRow(row)) {
      // Not fatal, so a library with several odd lines reports them in one run.
      EXPECT_TRUE(std::regex_match(line, forms)) << "a line of its own: \"" << line << "\"";
    }
  }
}

// The same case reads the same in every library it applies to.
TEST(ContractLines, TheSameCaseGivesTheSameWordsInEveryLibrary) {
  // Ties a case to the wording its rows must share. For the byte budget two endings are allowed,
  // since the budget has two limits: the rows show "bytes to write" with the number given in
  // --max-bytes, and "bytes decompressed" with twice that number, such as 200 for --max-bytes=100.
  const struct {
    const char* kind;  // the end of the rows' names
    std::regex line;   // a line every such row writes
  } cases[] = {
      {"a '..' step", std::regex("refused .+: '\\.\\.' step")},
      {"links in the way", std::regex("refused .+: a link or a file stands on the way: .+/")},
      {"an existing file kept", std::regex("kept existing .+")},
      {"the member budget", std::regex("stopped: more than [0-9]+ members \\(budget\\)")},
      {"the byte budget", std::regex("stopped: more than [0-9]+ bytes (decompressed|to write) \\(budget\\)")},
      {"names asked for", std::regex("no member matches none\\.mid")},
  };
  // For each case the table is searched from the start, and the fitting rows are run again to get
  // their lines.
  for (const auto& c : cases) {
    // Counts the rows found for this case, and starts again at 0 for the next one.
    int rows = 0;
    for (const Row& row : kRows) {
      // Made a std::string for its size and its compare from a position, which a plain C string
      // does not offer.
      const std::string name = row.name;
      // Keeps the rows whose name ends in the case. The length has to be tested first: "zip:
      // damaged" has 12 characters and "names asked for" 15, so the subtraction would wrap around
      // to a huge position and compare would throw. For "cab: names asked for", 20 characters, the
      // comparison starts at 5. Names that go on after the words, such as "tar: the byte budget of
      // a single gz", do not count.
      if (name.size() < std::strlen(c.kind) ||
          name.compare(name.size() - std::strlen(c.kind), std::string::npos, c.kind) != 0)
        continue;
      // Counted before the row is run, so a row that fails still counts as one that covers the
      // case.
      ++rows;
      // RunRow checks the row's exact lines on the way; what is looked at here is just whether the
      // shared wording is among them.
      const std::vector<std::string> lines = RunRow(row);
      // One matching line is enough, as the other lines of the row belong to its other members.
      // The whole line must match, so an addition by one library at the end of the shared wording
      // would fail.
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                              [&](const std::string& l) { return std::regex_match(l, c.line); }))
          << row.name << ": no line of the shared form";
    }
    // Guards the search by name. If a row is renamed or removed, the loop above would find fewer
    // rows and pass without comparing anything; with fewer than two there is no second library to
    // agree with.
    EXPECT_GE(rows, 2) << c.kind << ": a case of one library only";
  }
}

}  // namespace
}  // namespace archiver_test
