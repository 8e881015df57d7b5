#include "platform/win/OrdinaryFile.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace win {

namespace {

// The kernel's own file systems.
bool IsKernelFileSystem(long type) {
  switch (type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case EFIVARFS_MAGIC: return true;
    default: return false;
  }
}

}  // namespace

bool IsOrdinaryFile(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  struct statfs fs {};
  return ::statfs(path.c_str(), &fs) == 0 && !IsKernelFileSystem(static_cast<long>(fs.f_type));
}

}  // namespace win
