// Text between the window model (UTF-8 std::string) and Qt (QString).
#pragma once

#include <QByteArray>
#include <QString>
#include <string>

namespace qtserver {

inline QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

inline std::string S(const QString& s) {
  QByteArray bytes = s.toUtf8();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace qtserver
