// The floor of unpacking many small members: the same tree written from
// memory the cheapest way a program can (a folder made once, then per file
// one create under its name, one write, its time set, close), without any
// decoding. Reads SOURCE (folders of files, as bench/lzh makes them) into
// memory first, then writes it below DESTINATION, and prints the CPU time
// (user + system) and the elapsed time of the writing alone, in
// milliseconds: "real cpu".
//   bench_lzh_floor SOURCE DESTINATION
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct File {
  std::string name;  // below its folder
  std::string bytes;
  struct timespec mtime;
};

struct Folder {
  std::string name;  // below the root
  std::vector<File> files;
};

double CpuMs() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE DESTINATION\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  std::vector<Folder> folders;
  for (const auto& entry : fs::directory_iterator(argv[1])) {
    if (!entry.is_directory()) continue;
    Folder folder{entry.path().filename().string(), {}};
    for (const auto& item : fs::directory_iterator(entry.path())) {
      std::ifstream in(item.path(), std::ios::binary);
      struct stat st {};
      stat(item.path().c_str(), &st);
      folder.files.push_back(
          {item.path().filename().string(), std::string(std::istreambuf_iterator<char>(in), {}), st.st_mtim});
    }
    folders.push_back(std::move(folder));
  }
  const int root = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    std::perror(argv[2]);
    return 1;
  }
  const double cpu = CpuMs();
  const auto start = std::chrono::steady_clock::now();
  for (const Folder& folder : folders) {
    if (mkdirat(root, folder.name.c_str(), 0755) != 0) return 1;
    const int dir = openat(root, folder.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return 1;
    for (const File& file : folder.files) {
      const int fd =
          openat(dir, file.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd < 0 ||
          write(fd, file.bytes.data(), file.bytes.size()) != static_cast<ssize_t>(file.bytes.size()))
        return 1;
      const struct timespec times[2] = {file.mtime, file.mtime};
      if (futimens(fd, times) != 0 || close(fd) != 0) return 1;
    }
    close(dir);
  }
  const double real =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.0f %.0f\n", real, CpuMs() - cpu);
  return 0;
}
