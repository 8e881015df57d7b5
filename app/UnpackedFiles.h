// What one unpack adds to the work folder. An archive that brings nothing
// the play list shows is taken back out again, so that nothing of it stays
// on disk: this records what the folder held before the unpack, and removes
// afterwards only what is new.
#pragma once

#include <map>
#include <string>

#include "platform/win/FileIdentity.h"

class TUnpackedFiles {
 public:
  // Records every entry below `folder` (no trailing separator) now.
  explicit TUnpackedFiles(std::string folder);

  // Whether `entry` (a path relative to the folder) is another file than
  // the one of that name when recorded: new, or written anew (an archive's
  // member replacing a file of its name).
  bool IsNew(const std::string& entry) const;

  // Removes every entry below the folder that was not there when recorded:
  // new files and links are deleted (a link as a link), new folders emptied
  // and removed. What was there stays, also inside a folder that was there;
  // nothing is followed out of the folder. What cannot be removed is passed
  // over.
  void RemoveAdded() const;

 private:
  std::string folder_;
  std::map<std::string, win::FileIdentity> before_;
};
