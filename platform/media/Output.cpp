/*
 * Translates a reset kind into its setting's name and back, and into the message body sent for it.
 * The lookup by name compares against ResetName's own answers, so the spellings are kept in one
 * place.
 */
#include "platform/media/Output.h"

#include <strings.h>

#include "platform/media/SmfWriter.h"

namespace media {

const char* ResetName(ResetKind kind) {
  switch (kind) {
    case ResetKind::kGs: return "GS";
    case ResetKind::kGm: return "GM";
    case ResetKind::kXg: return "XG";
    case ResetKind::kAuto: return "Auto";
    case ResetKind::kNone: break;
  }
  return "None";
}

std::optional<ResetKind> ResetFromName(const std::string& name) {
  // A new kind needs an entry in this list as well as a case in ResetName, or its name reads back
  // as nothing.
  for (ResetKind kind : {ResetKind::kGs, ResetKind::kGm, ResetKind::kXg, ResetKind::kNone, ResetKind::kAuto})
    if (strcasecmp(name.c_str(), ResetName(kind)) == 0) return kind;
  return std::nullopt;
}

const std::vector<std::uint8_t>& ResetBody(ResetKind kind) {
  // GM System On (universal non-real-time, all devices) and XG System On
  // (Yamaha, device 0x10, XG model, address 00 00 7E).
  static const std::vector<std::uint8_t> gm = {0x7E, 0x7F, 0x09, 0x01};
  static const std::vector<std::uint8_t> xg = {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00};
  static const std::vector<std::uint8_t> none;
  switch (kind) {
    case ResetKind::kGs: return GsResetBody();
    case ResetKind::kGm: return gm;
    case ResetKind::kXg: return xg;
    case ResetKind::kAuto: return GsResetBody();  // undecided: as GS
    case ResetKind::kNone: break;
  }
  // Reached for kNone: callers get an empty body, not a null.
  return none;
}

}  // namespace media
