// The file search benchmark's program.
//
//   bench_findfiles generate DIR   makes the tree: 100 folders of 100 folders
//                                  (10,000 leaves), 10 files in each leaf, of
//                                  which 7 match *.mid in some letter case
//   bench_findfiles find DIR MASK  runs FindFiles once and prints the count
//   bench_findfiles list DIR MASK  prints the paths that FindFiles found
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/UGrobal.h"

namespace {

int Generate(const std::string& root) {
  static const char* const kNames[] = {"a.mid", "b.mid", "c.mid", "d.mid", "e.mid",
                                       "f.Mid", "G.MID", "h.txt", "i.doc", "j.lzh"};
  if (::mkdir(root.c_str(), 0755) != 0) {
    std::perror(root.c_str());
    return 1;
  }
  int files = 0;
  for (int i = 0; i < 100; ++i) {
    const std::string top = root + "/d" + std::to_string(i);
    ::mkdir(top.c_str(), 0755);
    for (int j = 0; j < 100; ++j) {
      const std::string leaf = top + "/s" + std::to_string(j);
      ::mkdir(leaf.c_str(), 0755);
      for (const char* name : kNames) {
        const int fd = ::open((leaf + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) {
          std::perror(leaf.c_str());
          return 1;
        }
        ::close(fd);
        ++files;
      }
    }
  }
  std::printf("%d files in 10,100 folders\n", files);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "generate") == 0) return Generate(argv[2]);
  if (argc == 4 && (std::strcmp(argv[1], "find") == 0 || std::strcmp(argv[1], "list") == 0)) {
    vcl::TStringList list;
    const int count = FindFiles(argv[2], argv[3], list);
    if (argv[1][0] == 'f') {
      std::printf("%d\n", count);
    } else {
      for (const auto& path : list.Items()) std::printf("%s\n", path.c_str());
    }
    return list.Count() == count ? 0 : 1;
  }
  std::fprintf(stderr, "usage: %s generate DIR | find DIR MASK | list DIR MASK\n", argv[0]);
  return 2;
}
