// Marks an entry that a library exports with C linkage, as a program finds it
// by name (dlsym). Everything else in a library stays hidden.
#pragma once

#define ORVELLA_ARCHIVER_EXPORT extern "C" __attribute__((visibility("default")))
