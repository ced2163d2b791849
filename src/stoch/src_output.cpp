// Opening and closing the output of the source writers and dumps (see
// src_output.h).
#include "stoch/src_output.h"

#include <fcntl.h>
#include <unistd.h>

FILE *sp_open_fixed(const char *name, const char *mode) {
  const bool append = mode && mode[0] == 'a';
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644);
  if (fd < 0) return nullptr;
  FILE *fp = ::fdopen(fd, append ? "a" : "w");
  if (!fp) ::close(fd);
  return fp;
}

SrcOut::SrcOut(const char *name, const char *mode, bool fixed) {
  if (!name) return;
  const char *m = mode ? mode : "wt";
  fp = fixed ? sp_open_fixed(name, m) : std::fopen(name, m);
}

SrcOut::~SrcOut() {
  if (fp && fp != stdout) std::fclose(fp);
}
