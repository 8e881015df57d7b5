// The extraction core writing members from a scripted source: a member is
// seen under its name only once it is whole, whether it is held in memory
// (small) or goes through a file of its own (large, unannounced, sparse);
// a damaged member or a write that fails leaves nothing under its name and
// keeps the file that was there; the overwrite policy, links and folders in
// the way, file modes and times come out the same on both ways.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/archivers/ArchiverApi.h"
#include "platform/archivers/common/CommandLine.h"
#include "platform/archivers/common/Extraction.h"
#include "platform/archivers/common/MemberSource.h"
#include "platform/archivers/common/OutputLog.h"
#include "platform/archivers/common/SafePath.h"
#include "tests/support/TempFolder.h"

namespace archiver {
namespace {

using testing_support::TempFolder;

// One member of the scripted archive and how its data comes.
struct Scripted {
  SourceMember header;
  std::string data;
  int64_t hole = 0;          // bytes left unwritten before the second half of the data
  std::size_t chunk = 4096;  // bytes a Write
  DataOutcome outcome;       // what CopyData says after the data
};

Scripted FileMember(const std::string& name, std::string data, bool announced = true) {
  Scripted m;
  m.header.name = name;
  m.header.hasTime = true;
  m.header.mtime = 1704164645;
  m.header.mtimeNsec = 250000000;
  m.header.mode = 0640;
  if (announced) {
    m.header.hasSize = true;
    m.header.size = data.size();
  }
  m.data = std::move(data);
  return m;
}

// Gives its members in order; while a member's data is being copied, it
// looks at the destination after every Write and remembers whether anything
// stood under the member's name that was not there before.
class ScriptedSource : public MemberSource {
 public:
  ScriptedSource(std::vector<Scripted> members, std::string destination)
      : members_(std::move(members)), destination_(std::move(destination)) {}

  Next Read(SourceMember* member, std::string*, int*) override {
    if (next_ == members_.size()) return Next::kEnd;
    current_ = &members_[next_++];
    *member = current_->header;
    return Next::kMember;
  }

  DataOutcome CopyData(MemberData& out) override {
    const std::string path = destination_ + current_->header.name;
    struct stat before {};
    const bool existed = lstat(path.c_str(), &before) == 0;
    const std::string& data = current_->data;
    const std::size_t half = current_->hole > 0 ? data.size() / 2 : data.size();
    int64_t offset = 0;
    for (std::size_t at = 0; at < data.size();) {
      if (at == half && current_->hole > 0 && offset == static_cast<int64_t>(at)) offset += current_->hole;
      const std::size_t end =
          std::min(data.size(), at < half ? std::min(half, at + current_->chunk) : at + current_->chunk);
      if (!out.Write(data.data() + at, end - at, offset)) return {};
      offset += static_cast<int64_t>(end - at);
      at = end;
      struct stat now {};
      const bool exists = lstat(path.c_str(), &now) == 0;
      if (exists != existed || (exists && (now.st_ino != before.st_ino || now.st_size != before.st_size)))
        seenHalfWritten.push_back(current_->header.name);
    }
    return current_->outcome;
  }

  std::vector<std::string> seenHalfWritten;

 private:
  std::vector<Scripted> members_;
  std::string destination_;
  std::size_t next_ = 0;
  Scripted* current_ = nullptr;
};

struct Result {
  int code;
  std::string log;
  std::vector<std::string> seenHalfWritten;
};

Result Extract(const TempFolder& dir, std::vector<Scripted> members,
               Overwrite overwrite = Overwrite::kAlways) {
  ParsedCommand command;
  command.destination = dir / "out/";
  ExtractRequest request;
  request.overwrite = overwrite;
  ScriptedSource source(std::move(members), command.destination);
  OutputLog log;
  const int code = ExtractMembers(source, command, request, log);
  return {code, log.Text(), source.seenHalfWritten};
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// `size` bytes that differ from place to place.
std::string Bytes(std::size_t size, char seed = 'a') {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + (i * 7 + i / 251) % 23);
  return bytes;
}

unsigned Umask() {
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
}

// Every entry below the folder (links not followed), so that no temporary
// name is left behind.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    names.push_back(entry.path().lexically_relative(folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Extraction, AMemberAppearsUnderItsNameOnlyWholeWithItsModeAndTime) {
  const int64_t mib = kMemberInMemory;
  struct Row {
    const char* name;
    Scripted member;
  };
  Scripted lying = FileMember("lying.mid", Bytes(2 * mib + 10), false);
  lying.header.expectedSize = 10;  // a header announcing less than the data
  Scripted announced = FileMember("announced.mid", Bytes(3000), false);
  announced.header.expectedSize = 3000;
  Scripted sparse = FileMember("sparse.bin", Bytes(8192));
  sparse.header.size = 8192 + 512 * 1024;
  sparse.hole = 512 * 1024;
  Scripted oneWrite = FileMember("one.mid", Bytes(mib));
  oneWrite.chunk = static_cast<std::size_t>(mib);
  const Row rows[] = {
      {"small", FileMember("a/small.mid", Bytes(1000))},
      {"empty", FileMember("empty.txt", "")},
      {"exactly the bound", FileMember("bound.mid", Bytes(mib))},
      {"the bound in one write", oneWrite},
      {"one byte past the bound", FileMember("past.mid", Bytes(mib + 1))},
      {"size not announced", FileMember("unknown.mid", Bytes(5000), false)},
      {"size announced to the writer only", announced},
      {"more data than announced", lying},
      {"a hole in the middle", sparse},
  };
  const unsigned umask = Umask();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempFolder dir;
    const Result result = Extract(dir, {row.member});
    EXPECT_EQ(result.code, ARCHIVER_OK) << result.log;
    EXPECT_TRUE(result.seenHalfWritten.empty()) << "seen under its name before it was whole";
    const std::string path = dir / ("out/" + row.member.header.name);
    std::string want = row.member.data;
    if (row.member.hole > 0)
      want.insert(want.size() / 2, std::string(static_cast<std::size_t>(row.member.hole), '\0'));
    EXPECT_TRUE(Read(path) == want) << "the file's bytes differ";
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, (0640u | 0600u) & ~umask);
    EXPECT_EQ(st.st_mtim.tv_sec, 1704164645);
    EXPECT_EQ(st.st_mtim.tv_nsec, 250000000);
    if (row.member.hole > 0) {
      EXPECT_LT(st.st_blocks * 512, st.st_size) << "the hole was written out";
    }
    const std::string folder = path.substr(0, path.rfind('/'));
    EXPECT_EQ(Names(folder).size(), 1u) << "something beside the member";
  }
}

TEST(Extraction, ADamagedMemberNeverLandsAndKeepsTheFileOfItsName) {
  struct Row {
    const char* name;
    std::size_t size;
    DataOutcome::Kind kind;
    bool shorter;  // fewer bytes than the header announced (the core's own check)
    const char* line;
  };
  const Row rows[] = {
      {"small, checksum wrong", 1000, DataOutcome::kDamaged, false, "damaged song.mid: checksum wrong"},
      {"large, checksum wrong", 2 << 20, DataOutcome::kDamaged, false, "damaged song.mid: checksum wrong"},
      {"small, cut short", 1000, DataOutcome::kWhole, true, "damaged song.mid: 1000 of 1500 bytes"},
      {"small, the archive ends", 1000, DataOutcome::kUnreadable, false, "damaged song.mid: checksum wrong"},
  };
  for (const Row& row : rows) {
    for (const bool mine : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (mine ? ", over a file of the user's" : ""));
      TempFolder dir;
      if (mine) dir.File("out/song.mid", "mine");
      Scripted member = FileMember("song.mid", Bytes(row.size));
      member.outcome = {row.kind, "checksum wrong", 0};
      if (row.shorter) member.header.size = 1500;
      const Result result = Extract(dir, {member, FileMember("after.mid", "after")});
      EXPECT_EQ(result.code, ARCHIVER_ERROR_DAMAGED) << result.log;
      EXPECT_NE(result.log.find(row.line), std::string::npos) << result.log;
      EXPECT_TRUE(result.seenHalfWritten.empty());
      EXPECT_EQ(dir.Exists("out/song.mid"), mine);
      if (mine) {
        EXPECT_EQ(Read(dir / "out/song.mid"), "mine");
      }
      const bool goesOn = row.kind != DataOutcome::kUnreadable;
      EXPECT_EQ(dir.Exists("out/after.mid"), goesOn) << result.log;
      EXPECT_EQ(Names(dir / "out").size(), (mine ? 1u : 0u) + (goesOn ? 1u : 0u));
    }
  }
}

TEST(Extraction, TheOverwritePolicyHoldsForReadOnlyFilesLinksAndFolders) {
  // What stands under the member's name before.
  enum Before { kReadOnlyFile, kLink, kFolder };
  struct Row {
    const char* name;
    Before before;
    Overwrite overwrite;
    int64_t memberTime;  // the existing file's time is 1704164645
    bool replaced;
    const char* line;
  };
  const Row rows[] = {
      {"a read-only file, always", kReadOnlyFile, Overwrite::kAlways, 1704164645, true, "extracted x.mid"},
      {"a read-only file, never", kReadOnlyFile, Overwrite::kNever, 1704164645, false, "kept existing x.mid"},
      {"a read-only file, older member", kReadOnlyFile, Overwrite::kIfNewer, 1704164600, false,
       "kept existing x.mid"},
      {"a read-only file, newer member", kReadOnlyFile, Overwrite::kIfNewer, 1704164700, true,
       "extracted x.mid"},
      {"a link", kLink, Overwrite::kAlways, 1704164645, false,
       "refused x.mid: an existing link stands at x.mid"},
      {"a folder", kFolder, Overwrite::kAlways, 1704164645, false, "refused x.mid: a folder stands at x.mid"},
  };
  for (const std::size_t size : {std::size_t{100}, std::size_t{(1 << 20) + 1}}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (size > 100 ? " (large member)" : " (small member)"));
      TempFolder dir;
      dir.File("victim", "victim");
      if (row.before == kReadOnlyFile) {
        dir.File("out/x.mid", "mine");
        ASSERT_EQ(chmod((dir / "out/x.mid").c_str(), 0444), 0);
        const struct timespec times[2] = {{1704164645, 0}, {1704164645, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (dir / "out/x.mid").c_str(), times, 0), 0);
      } else if (row.before == kLink) {
        dir.Folder("out");
        dir.Link("out/x.mid", "../victim");
      } else {
        dir.File("out/x.mid/inside", "inside");
      }
      Scripted member = FileMember("x.mid", Bytes(size));
      member.header.mtime = row.memberTime;
      const Result result = Extract(dir, {member}, row.overwrite);
      EXPECT_NE(result.log.find(row.line), std::string::npos) << result.log;
      EXPECT_TRUE(result.seenHalfWritten.empty());
      EXPECT_EQ(Read(dir / "victim"), "victim");
      if (row.before == kReadOnlyFile) {
        EXPECT_EQ(Read(dir / "out/x.mid"), row.replaced ? member.data : "mine");
      }
      if (row.before == kLink) {
        EXPECT_EQ(Names(dir / "out"), std::vector<std::string>{"x.mid"});
      }
      if (row.before == kFolder) {
        EXPECT_EQ(Names(dir / "out"), (std::vector<std::string>{"x.mid", "x.mid/inside"}));
      }
      if (row.before == kReadOnlyFile) {
        EXPECT_EQ(Names(dir / "out").size(), 1u);
      }
    }
  }
}

// A write the file system refuses part way (here the file size limit, as a
// full disk would) stops the command, and nothing of the member stays: not
// under its name, not under a temporary one, and a file of the user's of
// that name is kept.
TEST(Extraction, AWriteThatFailsLeavesNoFile) {
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
  for (const std::size_t size : {std::size_t{64 << 10}, std::size_t{2 << 20}}) {
    for (const bool mine : {false, true}) {
      SCOPED_TRACE(std::to_string(size) + (mine ? " bytes over a file of the user's" : " bytes"));
      TempFolder dir;
      if (mine) dir.File("out/big.mid", "mine");
      dir.Folder("out");
      struct rlimit small = old;
      small.rlim_cur = 16 << 10;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
      const Result result =
          Extract(dir, {FileMember("big.mid", Bytes(size)), FileMember("after.mid", "after")});
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
      EXPECT_EQ(result.code, ARCHIVER_ERROR_WRITE) << result.log;
      EXPECT_NE(result.log.find("cannot write big.mid: File too large"), std::string::npos) << result.log;
      EXPECT_EQ(Names(dir / "out"), mine ? std::vector<std::string>{"big.mid"} : std::vector<std::string>{});
      if (mine) {
        EXPECT_EQ(Read(dir / "out/big.mid"), "mine");
      }
    }
  }
  sigaction(SIGXFSZ, &previous, nullptr);
}

}  // namespace
}  // namespace archiver
