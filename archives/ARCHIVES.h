// The archive layer in one include: the shared types, the option set, the
// command line builder, the abstract driver with its entry look-up, and the
// archive file component with its type detection.
#pragma once

#include "archives/ArchiveFile.h"
#include "archives/Archiver.h"
#include "archives/ArchiverOptions.h"
#include "archives/ArchiverTypes.h"
#include "archives/CmdOpt.h"
