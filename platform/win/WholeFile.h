// A small file of the program's own read and written whole: read with a
// bound, written so that a crash, a kill or a full disk leaves the old file
// or the new one, never half of one.
#pragma once

#include <cstddef>
#include <string>

namespace win {

// The first `limit` bytes (at most) of the regular file at `path`, into
// `text`. False, and `text` empty, when there is no regular file there: a
// folder, a FIFO or a device (opened without waiting for a writer), or a
// link to one, reads as no file.
bool ReadFileStart(const std::string& path, std::size_t limit, std::string& text);

// Replaces the file at `path` by `text`: written to a temporary file in the
// same folder, flushed, renamed over it, the folder flushed. False when any
// step failed; the old file is then as it was and no temporary file stays.
bool WriteFileWhole(const std::string& path, const std::string& text);

}  // namespace win
