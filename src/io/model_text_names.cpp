// Names and numbers of the algebraic text writers. A file is only useful if
// it loads again as the same model, so names that cleaning would merge fall
// back to default names, and numbers are written with enough digits to read
// back as the same double.
#include "io/model_text_names.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "model/model.h"

std::string io_clean_name(const char *name, const char *bad) {
  std::string s = name ? name : "";
  for (char &c : s)
    if (c != '\0' && std::strchr(bad, c)) c = '_';
  return s;
}

bool io_fill_default_names(std::vector<std::string> &names,
                           const std::function<std::string(int)> &default_name) {
  for (size_t k = 0; k < names.size(); ++k)
    if (names[k].empty()) names[k] = default_name(static_cast<int>(k));
  std::unordered_set<std::string_view> seen;
  seen.reserve(names.size());
  bool distinct = true;
  for (const auto &s : names)
    if (!seen.insert(s).second) {
      distinct = false;
      break;
    }
  if (distinct) return false;
  for (size_t k = 0; k < names.size(); ++k) names[k] = default_name(static_cast<int>(k));
  return true;
}

std::string io_default_column_name(const ZQmodel *m, int col) {
  char kind = 'C';
  if (m->sc_pos && m->sc_pos[col] != 0) {
    kind = 'S';
  } else if (m->vartype && m->vartype[col] != 'C') {
    kind = m->lb[col] != 0.0 ? 'I' : m->ub[col] == 1.0 ? 'B' : 'I';
  }
  char b[32];
  std::snprintf(b, sizeof b, "%c%07d", kind, col);
  return b;
}

std::string io_text_number(double v, bool trim) {
  // Magnitudes up to about 1e308 have at most 309 digits before the point.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%+.16f", v);
  if (trim && std::strchr(buf, '.')) {
    size_t n = std::strlen(buf);
    while (n > 0 && buf[n - 1] == '0') buf[--n] = '\0';
  }
  if (std::strlen(buf) <= 255 && std::strtod(buf, nullptr) == v) return buf;
  std::snprintf(buf, sizeof buf, "%+.17g", v);
  return buf;
}

std::string io_short_number(double v) {
  char buf[64];
  for (int p = 15; p <= 17; ++p) {
    std::snprintf(buf, sizeof buf, "%+.*g", p, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}
