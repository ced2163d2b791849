// The output of the source writers and the source dumps: a named file, or
// standard output when no name is given. A named file that cannot be opened
// leaves the output empty, so that the writer answers 2002 instead of
// writing elsewhere and reporting success. Files with fixed names in the
// working directory (the debug-mask dumps) are opened without following a
// symbolic link in their place. Standard output is never closed.
#pragma once

#include <cstdio>

// Opens `name` for writing ("a..." appends, anything else truncates)
// without following a symbolic link; null when that fails.
FILE *sp_open_fixed(const char *name, const char *mode);

struct SrcOut {
  FILE *fp = stdout;  // the stream written to; null when the named file failed
  // `fixed`: a fixed-name file in the working directory (no symbolic link).
  SrcOut(const char *name, const char *mode, bool fixed);
  ~SrcOut();
  SrcOut(const SrcOut &) = delete;
  SrcOut &operator=(const SrcOut &) = delete;
};
