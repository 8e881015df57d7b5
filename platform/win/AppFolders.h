// Where the program keeps its files. One place decides it for the whole
// program: the INI file of the position saver, the work folder that archives
// are unpacked into, the data files shipped with the program (GSReset.mid)
// and the folders its archiver libraries are loaded from.
//
// The layout decides, not who may write where. An executable installed under
// a prefix (in a folder named bin/ with ../share/orvella/ beside it, as
// `cmake --install` and the Debian package lay it out) keeps the user's
// files in the user's folders of the XDG base directories, whoever runs it,
// root included: the INI is $XDG_CONFIG_HOME/orvella/orvella.ini (default
// ~/.config), the work folder $XDG_CACHE_HOME/orvella/TEST (default
// ~/.cache); the folders it makes there get mode 0700. Its read-only files
// are looked for beside the executable, then in ../share/orvella (data) and
// ../lib/orvella (libraries).
//
// Any other executable has a folder of its own (a build folder, an unpacked
// copy) and keeps everything beside itself: the INI is the executable's path
// with the extension ".ini", the work folder is that folder + "TEST".
#pragma once

#include <string>
#include <vector>

namespace win {

// What the decision depends on.
struct FolderInputs {
  std::string executable;        // full path of the executable
  bool installedLayout = false;  // see IsInstalledLayout
  std::string home;              // the user's home folder
  std::string configHome;        // $XDG_CONFIG_HOME as set ("" when unset)
  std::string cacheHome;         // $XDG_CACHE_HOME as set ("" when unset)
};

struct ProgramFolders {
  bool portable = true;        // everything beside the executable
  std::string programFolder;   // the executable's folder, with its trailing "/"
  std::string iniFile;         // the INI file, full path
  std::string settingsFolder;  // the folder the INI lies in, trailing "/"
  std::string workParent;      // the folder that holds the work folder, trailing "/"
};

// Whether `programFolder` (with its trailing "/") is the bin/ of an
// installed prefix: its name is "bin" and ../share/orvella is a folder.
bool IsInstalledLayout(const std::string& programFolder);

// The folders for these inputs. A relative or empty XDG variable counts as
// not set (the base directory rules), so the default below home is used.
ProgramFolders DecideProgramFolders(const FolderInputs& inputs);

// This process's folders: decided once, from /proc/self/exe, the layout
// around it, $HOME (or the password entry) and the XDG variables.
const ProgramFolders& TheProgramFolders();

// A file shipped with the program: `programFolder` + name when it exists,
// else the same name in `programFolder`/../share/orvella when it exists
// there; when neither exists, `programFolder` + name (so a report names the
// place where it was expected first).
std::string ProgramDataFile(const std::string& programFolder, const std::string& name);

// The folders the program's own libraries are loaded from, in order: the
// executable's folder, then its ../lib/orvella (each with a trailing "/").
std::vector<std::string> ProgramLibraryFolders(const std::string& programFolder);

// The INI file of this process. In the user's folders, its folder is made
// first (mode 0700) so that the file can be written.
std::string SettingsFile();

// The file the play list is kept in between runs: beside the INI file, its
// name with ".list" for ".ini" (orvella.list). Its folder is made as for
// SettingsFile.
std::string SavedListFile();

// The work folder of this process (no trailing separator): the folder
// "TEST" in TheProgramFolders().workParent, made when missing. It is kept
// locked for the life of the process, so that two programs never share it:
// while another running program holds "TEST", this one takes "TEST-2",
// "TEST-3", ... (the first that no running program holds). Calling it again
// gives the same folder. Failures to make or lock the folder are not
// reported; the folder is then "TEST" as it would be without the lock.
// Once it holds the folder, the folders a killed program left beside it
// while an archive waited there ("TEST.drop-XXXXXX") are removed.
std::string TakeWorkFolder();

// The same for a given parent folder (with its trailing "/"), made with
// `mode` when missing. Tests use it with folders of their own.
std::string TakeWorkFolderIn(const std::string& parent, unsigned mode);

// Makes the work folder `path` again when it was removed while the program
// runs (its parents too, perhaps): the missing folders with the modes the
// start gives them (0700 for an installed program's), and a folder this
// process held is locked again. False when it cannot be made.
bool MakeWorkFolderAgain(const std::string& path);

}  // namespace win
