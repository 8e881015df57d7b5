// A file kept aside while the work that replaces it runs: moved to a new name
// in its own folder, then either dropped (the work succeeded) or put back.
#pragma once

#include <string>

namespace win {

// Moves the file at `path` to a new name beside it ("<name>.keep-XXXXXX") and
// returns that name; "" when there was nothing to move or it could not be
// moved (the file then stays where it is).
std::string MoveAside(const std::string& path);

// Puts a file moved aside back at `path`, replacing whatever is there now.
bool PutBack(const std::string& aside, const std::string& path);

}  // namespace win
