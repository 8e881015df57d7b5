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
  // The answer for the device of the last file asked about: a long list of
  // files on one file system asks the kernel once for its kind.
  thread_local dev_t lastDevice = 0;
  thread_local bool lastOrdinary = false;
  thread_local bool known = false;
  if (known && st.st_dev == lastDevice) return lastOrdinary;
  struct statfs fs {};
  if (::statfs(path.c_str(), &fs) != 0) return false;
  lastDevice = st.st_dev;
  lastOrdinary = !IsKernelFileSystem(static_cast<long>(fs.f_type));
  known = true;
  return lastOrdinary;
}

}  // namespace win
