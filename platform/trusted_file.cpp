#include "platform/trusted_file.h"

#include <sys/stat.h>
#include <unistd.h>

namespace lentiva::platform {

bool IsTrustedCodeFile(const std::string& path) {
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_uid != geteuid() && st.st_uid != 0) return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace lentiva::platform
