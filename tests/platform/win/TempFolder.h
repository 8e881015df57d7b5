// The temporary folder of the tests lives in tests/support/TempFolder.h; this
// name stays for the tests that still include it from here.
#pragma once

#include "tests/support/TempFolder.h"
