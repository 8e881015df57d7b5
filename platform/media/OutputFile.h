// Writing a converted file out (orvella-rcp2mid) so that a failure loses
// nothing: a regular file (or a name with no file yet) is written to a
// temporary file beside it, flushed, and renamed over it only once whole, so
// that a full disk or an error leaves the old file as it was and no half
// file; anything else (a device, a FIFO) is written in place, and never
// removed. A link is followed to what it names.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace media {

// 0 when the bytes are in `path`, else the errno of the failure.
int WriteOutputFile(const std::string& path, std::span<const std::uint8_t> bytes);

// Whether `a` and `b` name one existing file (its device and inode).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace media
