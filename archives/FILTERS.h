// Path helpers of the command builder and the self-extractor code. Both are
// double-byte aware: under a code page with lead bytes, a separator byte that
// is the second byte of a two-byte character belongs to that character.
#pragma once

#include <string>
#include <string_view>

// The last character of the non-empty string `S`: its last byte, or, when that
// byte is the second byte of a two-byte character, the character's first byte.
char LastChar(std::string_view S);

// `Name` placed in the folder `Dir`: `Name` alone when `Dir` is empty, one
// separator between them otherwise (none added when `Dir` ends in one).
std::string JoinPath(const std::string& Dir, const std::string& Name);
