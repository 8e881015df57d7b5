// What a format gives the one extraction core (Extraction.h): its members one
// after the other (name, kind, link target, time, size, mode) and, for a file,
// its data. A format only reads; what is written, where, and what is refused
// is the core's to decide, the same for every library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace archiver {

enum class MemberKind {
  kFile,
  kFolder,
  kSymlink,   // `linkTarget` is the link's text
  kHardLink,  // `linkTarget` is the name of an earlier member
  kOther,     // a device, a FIFO, anything else: never made
};

// One member's header as the format read it.
struct SourceMember {
  std::string name;  // UTF-8 with "/" separators, as stored (not yet checked)
  MemberKind kind = MemberKind::kFile;
  std::string linkTarget;
  bool hasTime = false;
  int64_t mtime = 0;  // seconds since the epoch
  long mtimeNsec = 0;
  bool hasSize = false;
  uint64_t size = 0;  // of the unpacked data
  // The unpacked size a format announces without the core checking it
  // (the format's decoder checks its own length), or -1: it only chooses
  // how the member is written.
  int64_t expectedSize = -1;
  unsigned mode = 0644;
  // Set by a format that cannot give the member at all: refused (a name the
  // format's own tools mishandle), or skipped with `skipCode` ("encrypted",
  // "continues in another volume").
  std::string refused;
  std::string skipped;
  int skipCode = 0;
};

// Where a file member's data goes. Write and SetLength return false when the
// copy must stop (the budget is spent, the disk refused): the source then
// returns at once, whatever it returns; the core knows why.
class MemberData {
 public:
  virtual ~MemberData() = default;
  // `size` bytes at `offset` of the member (a gap stays a hole).
  virtual bool Write(const void* data, std::size_t size, int64_t offset) = 0;
  bool Append(const void* data, std::size_t size) { return Write(data, size, Length()); }
  // How long the member is so far.
  virtual int64_t Length() const = 0;
  // Makes it `length` bytes long (a hole at the end of a sparse file).
  virtual bool SetLength(int64_t length) = 0;
};

// How copying a member's data went.
struct DataOutcome {
  enum Kind {
    kWhole,
    kDamaged,     // cut short, a checksum wrong: the member is dropped, the rest goes on
    kSkipped,     // the format cannot decode it (an unknown method): dropped, the rest goes on
    kUnreadable,  // damaged, and the archive cannot be read any further
    kCannot       // the format's own tool cannot run: the command stops with `code`
  };
  Kind kind = kWhole;
  std::string why;  // for all but kWhole
  int code = 0;     // for kCannot
};

class MemberSource {
 public:
  virtual ~MemberSource() = default;

  enum class Next { kMember, kEnd, kFailed };
  // Reads the next member's header. kFailed when the walk cannot go on
  // (a damaged header, a budget of the format's own): `line` and `code`
  // say why and what to report.
  virtual Next Read(SourceMember* member, std::string* line, int* code) = 0;
  // Copies the data of the file member read last into `data`. Not called
  // for members the core does not write.
  virtual DataOutcome CopyData(MemberData& data) = 0;
  // After the last member (Read gave kEnd): a line when the archive did not
  // end as it should (tar end blocks, a trailer); empty when it did.
  virtual std::string CheckEnd() { return {}; }
};

}  // namespace archiver
