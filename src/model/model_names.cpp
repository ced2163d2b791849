// Name stores of a model.
#include "model/model_names.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "model/model.h"

// Packs a list of names into one buffer with an offset per name, and looks names up by adding an
// offset to that buffer. The store frees the old pair before it reads the new names, so these must
// not point into the old buffer. Lookups check presence and range first and return pointers that a
// later store invalidates.
int model_names_store(char **buf, int **off, int *size, int count, int off_cap,
                      char *const *names) {
  std::free(*buf);
  std::free(*off);
  *buf = nullptr;
  *off = nullptr;
  long long total = 0;
  // Each name takes its length plus a terminator: "x" and "row" need 2 + 4 = 6 bytes, with offsets
  // 0, 2 and 6.
  for (int i = 0; i < count; ++i) total += static_cast<long long>(std::strlen(names[i])) + 1;
  long long cap = std::max<long long>(total, *size);
  char *b = static_cast<char *>(std::calloc(static_cast<size_t>(cap) + 1, 1));
  int *o = static_cast<int *>(
      std::calloc(static_cast<size_t>(std::max(off_cap, count + 1)), sizeof(int)));
  if (!b || !o) {
    std::free(b);
    std::free(o);
    return ZQERR_OUT_OF_MEMORY;
  }
  int at = 0;
  for (int i = 0; i < count; ++i) {
    o[i] = at;
    size_t len = std::strlen(names[i]);
    std::memcpy(b + at, names[i], len + 1);
    at += static_cast<int>(len) + 1;
  }
  o[count] = at;
  *buf = b;
  *off = o;
  *size = static_cast<int>(cap);
  return 0;
}

int model_names_used(const char *buf, const int *off, int count) {
  if (!buf || !off || count <= 0) return 0;
  // Measuring the last name avoids relying on a closing offset.
  return off[count - 1] + static_cast<int>(std::strlen(buf + off[count - 1])) + 1;
}

const char *model_row_name(const ZQmodel *m, int i) {
  if (!m->rowname_buf || !m->rowname_off || i < 0 || i >= m->ncons) return nullptr;
  return m->rowname_buf + m->rowname_off[i];
}

const char *model_col_name(const ZQmodel *m, int j) {
  if (!m->colname_buf || !m->colname_off || j < 0 || j >= m->nvars) return nullptr;
  return m->colname_buf + m->colname_off[j];
}

const char *model_cone_name(const ZQmodel *m, int k) {
  if (!m->conename_buf || !m->conename_off || k < 0 || k >= m->ncones) return nullptr;
  return m->conename_buf + m->conename_off[k];
}
