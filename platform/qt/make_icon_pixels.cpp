// Writes the window icon's small sizes as raw pixels, a C++ header that the
// program compiles in, so that setting its icon before the first window
// decodes no image and asks no image-format plugin:
//
//   make_icon_pixels OUTPUT.h SIZE=FILE.png...
//
// Each image becomes `constexpr std::uint32_t kIconPixelsSIZE[]`, SIZE x SIZE
// pixels row by row, each 0xAARRGGBB (not premultiplied: QImage::Format_ARGB32),
// and `kIconImages` lists them with their size, smallest first as given.
#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_icon_pixels OUTPUT.h SIZE=FILE.png...\n");
    return 2;
  }
  std::string text =
      "// Made by make_icon_pixels from the icon's PNG files: do not edit.\n"
      "#pragma once\n\n#include <cstdint>\n\nnamespace qtserver::icon {\n\n";
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t equals = arg.find('=');
    int size = 0;
    if (equals != std::string::npos) {
      const std::string digits = arg.substr(0, equals);
      char* end = nullptr;
      const long value = std::strtol(digits.c_str(), &end, 10);
      if (!digits.empty() && *end == '\0' && value > 0 && value <= 1024) size = static_cast<int>(value);
    }
    if (size <= 0) {
      std::fprintf(stderr, "make_icon_pixels: %s: expected SIZE=FILE.png\n", arg.c_str());
      return 2;
    }
    const std::string file = arg.substr(equals + 1);
    QImage image(QString::fromStdString(file), "PNG");
    if (image.isNull() || image.width() != size || image.height() != size) {
      std::fprintf(stderr, "make_icon_pixels: %s is no %d x %d PNG image\n", file.c_str(), size, size);
      return 1;
    }
    image = image.convertToFormat(QImage::Format_ARGB32);
    text += "constexpr std::uint32_t kIconPixels" + std::to_string(size) + "[] = {";
    for (int y = 0; y < size; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < size; ++x) {
        char pixel[24];
        std::snprintf(pixel, sizeof pixel, "%s 0x%08x,", (y * size + x) % 8 == 0 ? "\n   " : "",
                      static_cast<unsigned>(row[x]));
        text += pixel;
      }
    }
    text += "\n};\n\n";
    sizes.push_back(size);
  }
  text += "struct IconImage {\n  int size;\n  const std::uint32_t* pixels;\n};\n\n";
  text += "constexpr IconImage kIconImages[] = {";
  for (int size : sizes) {
    text += "{" + std::to_string(size) + ", kIconPixels" + std::to_string(size) + "}, ";
  }
  text += "};\n\n}  // namespace qtserver::icon\n";
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr || std::fwrite(text.data(), 1, text.size(), out) != text.size() ||
      std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
