// The song writer of the Recomposer tests lives in
// tests/platform/media/recomposer/; this name stays for the tests that still
// include it from here.
#pragma once

#include "tests/platform/media/recomposer/RcpSongWriter.h"
