// The output of a diagnostic dump: the named file, or standard output when
// no path is given or the file cannot be made (the dumps are debugging aids
// that print where a file cannot be written), flushed and closed at the end.
#pragma once

#include <cstdio>

#include "stoch/spdata.h"

namespace diagdump {

struct Out {
  FILE *fp = stdout;
  explicit Out(const char *path) {
    if (path)
      if (FILE *f = std::fopen(path, "w")) fp = f;
  }
  ~Out() {
    std::fflush(fp);
    if (fp != stdout) std::fclose(fp);
  }
  Out(const Out &) = delete;
  Out &operator=(const Out &) = delete;
};

// True once the scenario tree of the stochastic data is built.
inline bool tree_built(const SPData *d) { return d && (d->flags & SP_FLAG_TREE_BUILT); }

}  // namespace diagdump
