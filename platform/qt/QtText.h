// Text between the window model (UTF-8 std::string) and Qt (QString).
#pragma once

#include <QByteArray>
#include <QString>
#include <string>

#include "platform/win/Text.h"

namespace qtserver {

inline QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// A file name or path as the user reads it: UTF-8 as it is, other bytes (the
// CP932 names old unpackers leave on disk) decoded as CP932.
inline QString QName(const std::string& s) { return Q(win::ToUtf8(s, win::kReplacementCharacter)); }

inline std::string S(const QString& s) {
  QByteArray bytes = s.toUtf8();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace qtserver
