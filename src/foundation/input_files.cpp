// Checks of input paths shared by the text readers (start points,
// priorities, parameter files) and the model readers.
#include "foundation/input_files.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "tarvo/errors.h"

bool input_path_is_directory(const char *path) {
  struct stat st;
  return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int input_check_text_file(const char *path) {
  if (!path || input_path_is_directory(path)) return ZQERR_CANNOT_OPEN_FILE;
  FILE *f = std::fopen(path, "rb");
  if (!f) return ZQERR_CANNOT_OPEN_FILE;
  static constexpr size_t kProbe = 65536;
  char buf[4096];
  size_t seen = 0;
  bool binary = false;
  while (!binary && seen < kProbe) {
    const size_t got = std::fread(buf, 1, sizeof buf, f);
    if (got == 0) break;
    binary = std::memchr(buf, '\0', got) != nullptr;
    seen += got;
  }
  std::fclose(f);
  return binary ? ZQERR_BAD_MPS_FILE : 0;
}
