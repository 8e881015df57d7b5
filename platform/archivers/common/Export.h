// Marks an entry that a library exports with C linkage, as a program finds it
// by name (dlsym). Everything else in a library stays hidden.
#pragma once

#include "platform/archivers/ArchiverApi.h"
#include "platform/archivers/common/Extraction.h"
#include "platform/archivers/common/Walk.h"

#define ORVELLA_ARCHIVER_EXPORT extern "C" __attribute__((visibility("default")))

// The walk entries of a library with the entry prefix `prefix` ("Cab",
// "UnZip", ...): <prefix>OpenArchive returns `open`, an expression over the
// parameter `archivePath` that reads the member list into LibraryWalks();
// <prefix>CloseArchive, <prefix>FindFirst and <prefix>FindNext run on that
// table. ArchiverInterrupt (the same name in every library) is defined with
// them.
#define ORVELLA_ARCHIVER_WALK_ENTRIES(prefix, open)                                               \
  ORVELLA_ARCHIVER_EXPORT HARC prefix##OpenArchive(ARC_HWND, const char* archivePath, uint32_t) { \
    return (open);                                                                                \
  }                                                                                               \
  ORVELLA_ARCHIVER_EXPORT int prefix##CloseArchive(HARC harc) {                                   \
    return ::archiver::LibraryWalks().Close(harc);                                                \
  }                                                                                               \
  ORVELLA_ARCHIVER_EXPORT int prefix##FindFirst(HARC harc, const char* pattern,                   \
                                                ARCHIVER_MEMBER_INFO* info) {                     \
    return ::archiver::LibraryWalks().FindFirst(harc, pattern, info);                             \
  }                                                                                               \
  ORVELLA_ARCHIVER_EXPORT int prefix##FindNext(HARC harc, ARCHIVER_MEMBER_INFO* info) {           \
    return ::archiver::LibraryWalks().FindNext(harc, info);                                       \
  }                                                                                               \
  ORVELLA_ARCHIVER_EXPORT void ArchiverInterrupt(int on) { ::archiver::SetInterrupted(on != 0); }

// The walk entries of a library over libarchive reading `family`.
#define ORVELLA_ARCHIVER_LIBARCHIVE_WALK_ENTRIES(prefix, family) \
  ORVELLA_ARCHIVER_WALK_ENTRIES(prefix,                          \
                                ::archiver::la::OpenWalk(::archiver::LibraryWalks(), family, archivePath))
