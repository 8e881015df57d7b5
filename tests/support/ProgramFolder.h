// A program folder of the test process's own: a fresh folder holding links to
// everything beside the test executable (the archiver libraries, the sound
// module, GSReset.mid, ...) but none of the files the program writes there
// (its INI file, its work folder "TEST"), taken as the executable's folder
// for the rest of the process (win::SetProgramFileForTests). So the tests of
// the program's windows, each in a process of its own or each executable
// whole, run side by side without sharing an INI file or a work folder.
#pragma once

#include <string>

namespace testing_support {

// Makes the folder and takes it as the program's; once per process, before
// the first test. The folder is removed when the process ends normally.
// Returns the program file's path inside it.
std::string UseProgramFolderOfOwn();

}  // namespace testing_support
