// Failing-line records of file reads, path splitting and basis status words.
#include "io/file_error.h"

#include <cctype>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

struct FileError {
  int line = 0;
  std::string text;
};

// The model record keeps no slot for the failing line, so the records live
// here, keyed by the model's address; a read clears its model's record first.
std::mutex g_mutex;
// The map is allocated once and never freed, so it stays usable while static objects are destroyed
// at exit. Callers must hold g_mutex for as long as they use the reference or an iterator.
std::unordered_map<const ZQmodel *, FileError> &records() {
  static auto *m = new std::unordered_map<const ZQmodel *, FileError>();
  return *m;
}

// cap counts the terminator and must be at least 1: with 255, at most 254 bytes are kept. A null
// dst is skipped, which makes outputs optional.
void copy_cut(char *dst, const char *src, size_t n, size_t cap) {
  if (!dst) return;
  if (n > cap - 1) n = cap - 1;
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

}  // namespace

void io_set_file_error(const ZQmodel *model, int line, const std::string &text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  records()[model] = FileError{line, text};
}

void io_clear_file_error(const ZQmodel *model) {
  std::lock_guard<std::mutex> lock(g_mutex);
  records().erase(model);
}

void io_get_file_error(const ZQmodel *model, int *line, char *text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = records().find(model);
  if (line) *line = it == records().end() ? 0 : it->second.line;
  if (text) {
    if (it == records().end())
      text[0] = '\0';
    else
      copy_cut(text, it->second.text.c_str(), it->second.text.size(), 1024);
  }
}

// The basic word carries a trailing blank so that all five words have the same width of 15.
const char *io_basis_status_word(int status) {
  if (status >= 0) return "ZQ_BASTYPE_BAS ";
  switch (status) {
    case -1:
      return "ZQ_BASTYPE_ATLO";
    case -2:
      return "ZQ_BASTYPE_ATUP";
    case -3:
      return "ZQ_BASTYPE_FNUL";
    case -4:
      return "ZQ_BASTYPE_SBAS";
    default:
      return "";
  }
}

// Splits at the last slash of either kind: "/a/Data/m.cbf" gives file "m.cbf", dir "/a/Data" and
// lastdir "data", the only part put in lower case. Without a separator both directories are ".".
void io_break_path_name(const char *path, char *lastdir, char *file, char *dir) {
  char p[264];
  copy_cut(p, path ? path : "", path ? std::strlen(path) : 0, sizeof p);
  const char *sep = nullptr;
  for (const char *c = p; *c; ++c)
    if (*c == '/' || *c == '\\') sep = c;
  if (!sep) {
    copy_cut(file, p, std::strlen(p), 255);
    copy_cut(dir, ".", 1, 255);
    copy_cut(lastdir, ".", 1, 255);
    return;
  }
  copy_cut(file, sep + 1, std::strlen(sep + 1), 255);
  const size_t dlen = static_cast<size_t>(sep - p);
  copy_cut(dir, p, dlen, 255);
  const char *start = p;
  // Stops before the last separator, so start ends up just after the one preceding it, or at the
  // beginning of the path if there is none.
  for (const char *c = p; c < sep; ++c)
    if (*c == '/' || *c == '\\') start = c + 1;
  if (lastdir) {
    copy_cut(lastdir, start, static_cast<size_t>(sep - start), 255);
    for (char *c = lastdir; *c; ++c)
      *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  }
}
