// The one extraction core of every library: formats only read (a
// MemberSource), and this writer applies one policy to what they give:
// the budget per member, the member names asked for and left out, the
// member-name checks, folders and their times, links, files (given their
// names only when whole: see MemberFile), and one line with
// one code for every refusal and every result:
//   extracted NAME                      ok NAME (a test: nothing written)
//   kept existing NAME                  refused NAME: WHY
//   skipped NAME: WHY                   damaged NAME: WHY
//   damaged archive: WHY                stopped: WHY (budget)
//   no member matches PATTERN           cannot unpack NAME: WHY
//   N file(s) extracted (last, when something could be written)
#pragma once

#include <string>
#include <vector>

#include "platform/archivers/common/CommandLine.h"
#include "platform/archivers/common/MemberSource.h"
#include "platform/archivers/common/OutputLog.h"

namespace archiver {

enum class Overwrite {
  kNever,    // an existing file is kept, the member skipped
  kAlways,   // an existing file is replaced
  kIfNewer,  // replaced only when the member is newer than the file
};

struct ExtractRequest {
  bool keepPaths = true;  // false: every file goes straight into the destination
  Overwrite overwrite = Overwrite::kAlways;
  bool test = false;                  // decompress and check every member, write nothing
  std::vector<std::string> excluded;  // patterns of members left out
};

// Unpacks the members of `source` that `command` names (all when it names
// none) below the command's destination folder. Returns an ARCHIVER_* code.
// From `on`, every extraction stops before its next member with
// ARCHIVER_ERROR_INTERRUPTED (the library's ArchiverInterrupt entry; a store,
// safe in a signal handler); until it is called with false.
void SetInterrupted(bool on);

int ExtractMembers(MemberSource& source, const ParsedCommand& command, const ExtractRequest& request,
                   OutputLog& log);

// The last step of a cleaned relative path ("a/b/c.mid" gives "c.mid").
std::string LastStep(const std::string& relative);

}  // namespace archiver
