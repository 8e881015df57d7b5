/*
 * Turns the model's font requests into Qt fonts, with installed Japanese faces standing in for the
 * Windows ones that songs of names below list. MakeFont registers these substitutes itself before
 * it builds a font.
 */
#include "platform/qt/Fonts.h"

#include <QStringList>

namespace qtserver {

namespace {

// Installed Japanese faces, proportional ones first.
const QStringList& ProportionalFaces() {
  static const QStringList faces = {"IPAPGothic",   "IPA Pゴシック", "VL PGothic", "Noto Sans CJK JP",
                                    "TakaoPGothic", "IPAGothic",     "VL Gothic"};
  return faces;
}

const QStringList& FixedFaces() {
  static const QStringList faces = {"IPAGothic",   "IPAゴシック", "VL Gothic", "Noto Sans Mono CJK JP",
                                    "TakaoGothic", "IPAPGothic"};
  return faces;
}

}  // namespace

void InstallJapaneseFallbacks() {
  // Qt appends to a name's substitutes at each call, so a second run would only lengthen the
  // lists.
  static bool done = false;
  if (done) return;
  done = true;
  // Substitutes are looked up by family name, so the Japanese and the Latin spelling each need an
  // entry.
  for (const char* name : {"ＭＳ Ｐゴシック", "MS PGothic", "ＭＳ Ｐ明朝", "MS PMincho", "MS UI Gothic"}) {
    QFont::insertSubstitutions(QString::fromUtf8(name), ProportionalFaces());
  }
  for (const char* name : {"ＭＳ ゴシック", "MS Gothic", "ＭＳ 明朝", "MS Mincho"}) {
    QFont::insertSubstitutions(QString::fromUtf8(name), FixedFaces());
  }
}

QFont MakeFont(const win::FontSpec& wanted) {
  InstallJapaneseFallbacks();
  QFont font;
  // An empty name or a height of 0 or less keeps the default font's own value.
  if (!wanted.name.empty()) font.setFamily(QString::fromStdString(wanted.name));
  if (wanted.height > 0) font.setPixelSize(wanted.height);
  font.setBold(wanted.bold);
  font.setItalic(wanted.italic);
  if (wanted.fixedPitch) {
    font.setFixedPitch(true);
    font.setStyleHint(QFont::TypeWriter);
  }
  return font;
}

}  // namespace qtserver
