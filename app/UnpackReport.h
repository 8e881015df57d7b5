// What the user is told when an archiver library reports a failure: the
// archive's name, then what went wrong with its members in Japanese, one
// item a line, read from the library's log lines (their shared forms) and
// its result code. Where the library's own text says more than the Japanese
// line (a system error, a damage it found), that text follows as a second,
// indented line of detail; the usual progress lines are left out.
#pragma once

#include <cstdint>
#include <string>

// At most this many items; the rest are counted ("ほか N 件").
inline constexpr int kReportItems = 5;

// The whole text of the box.
std::string UnpackReport(const std::string& ArchivePath, std::int32_t Result, const std::string& Output);

// One log line in Japanese, with its detail line when it has one ("" for a
// progress line, which is not told).
std::string UnpackLine(const std::string& line);

// A result code in Japanese ("" for 0).
std::string UnpackResult(std::int32_t Result);
