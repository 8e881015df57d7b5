// The archive layer's shared types: the not-given string, its exception class
// and the enumerations that the option set, the drivers and the archive file
// component have in common.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/vcl/Exception.h"

// A string option, a folder argument or a file name equal to this one-byte
// string (a single NUL) counts as not given; the empty string is a given value.
inline const std::string UnsetStr(1, '\0');

// The archive layer's errors; they carry only their message text.
class EArchiver : public vcl::Exception {
 public:
  explicit EArchiver(std::string message) : vcl::Exception(std::move(message)) {}
};

// The archive formats, one per driver, plus "none" and "detect from the file".
// The underlying byte lets stored form data hold a value outside the list.
enum TArchiverType : std::uint8_t {
  atLha = 0,
  atZip = 1,
  atCab = 2,
  atArj = 3,
  atTar = 4,
  atTgz = 5,
  atBZ2 = 6,
  atRar = 7,
  atNone = 8,
  atAutoDetect = 9,
};

enum TPackFilter : std::uint8_t { pfArchiver = 0, pfComponent = 1 };

enum TResFileUse : std::uint8_t { ruOnPack = 0, ruOnUnpack = 1, ruOnRemoveItem = 2 };

// A set of TResFileUse, one bit per value (bit 0 ruOnPack ... bit 2
// ruOnRemoveItem); all three uses is the byte 7.
class TResFileUsage {
 public:
  constexpr TResFileUsage() = default;
  constexpr TResFileUsage(std::initializer_list<TResFileUse> uses) {
    for (TResFileUse use : uses) Include(use);
  }
  static constexpr TResFileUsage FromBits(std::uint8_t bits) {
    TResFileUsage set;
    set.bits_ = bits & 7u;
    return set;
  }

  constexpr bool Contains(TResFileUse use) const { return (bits_ & Bit(use)) != 0; }
  constexpr void Include(TResFileUse use) { bits_ = static_cast<std::uint8_t>(bits_ | Bit(use)); }
  constexpr void Exclude(TResFileUse use) { bits_ = static_cast<std::uint8_t>(bits_ & ~Bit(use)); }
  constexpr std::uint8_t Bits() const { return bits_; }
  constexpr bool operator==(const TResFileUsage&) const = default;

 private:
  static constexpr std::uint8_t Bit(TResFileUse use) { return static_cast<std::uint8_t>(1u << use); }
  std::uint8_t bits_ = 0;
};
