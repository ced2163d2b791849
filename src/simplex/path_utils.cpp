// Path utilities shared by the file readers (splitting a path into
// directory, file and last directory name; expanding a leading $NAME macro)
// and the empty-column counts of the solve entries.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "model/model.h"
#include "simplex/glp.h"
#include "tarvo.h"

namespace {

// Longest path accepted, terminator excluded.
constexpr size_t kMaxPath = 263;

// Position of the later of the last '\' and the last '/', or -1.
long last_separator(const char *s) {
  const char *a = std::strrchr(s, '\\');
  const char *b = std::strrchr(s, '/');
  const char *p = a > b ? a : b;
  return p ? p - s : -1;
}

// Copies the path into buf (kMaxPath + 1 bytes); false when it is too long.
bool take_path(const char *path, char *buf) {
  // The scan stops after kMaxPath + 1 bytes, so a very long path is not read to its end. A path of
  // 263 characters passes and one of 264 is refused.
  size_t len = strnlen(path, kMaxPath + 1);
  if (len > kMaxPath) return false;
  std::memcpy(buf, path, len);
  buf[len] = '\0';
  return true;
}

void clear(char *s) {
  if (s) s[0] = '\0';
}

}  // namespace

// Works in place and only on ASCII letters, whatever the locale; other bytes keep their value.
void lowercase(char *text) {
  if (!text) return;
  for (char *p = text; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
}

// Splits at the last separator: "a/Bc/d.mps" gives file "d.mps", dir "a/Bc" and lastdir "bc", the
// only result put in lower case. lastdir and dir may be null. No sizes are passed, so a buffer of
// kMaxPath + 1 bytes is what holds any accepted path.
extern "C" ZQ_API int ZQbreakPathName(const char *path, char *lastdir, char *file, char *dir) {
  if (!path || !file) return ZQERR_ILLEGAL_NULL_POINTER;
  char buf[kMaxPath + 1];
  if (!take_path(path, buf)) {
    clear(lastdir);
    clear(file);
    clear(dir);
    return ZQERR_ERROR_IN_INPUT;
  }
  long sep = last_separator(buf);
  if (sep < 0) {
    std::strcpy(file, buf);
    if (dir) std::strcpy(dir, ".");
    if (lastdir) std::strcpy(lastdir, ".");
    return 0;
  }
  std::strcpy(file, buf + sep + 1);
  // Cutting the copy here leaves the directory part alone in buf. For "/x" that part is empty, so
  // dir becomes "" while lastdir becomes ".".
  buf[sep] = '\0';
  if (dir) std::strcpy(dir, buf);
  if (lastdir) {
    const char *p = std::strrchr(buf, '\\');
    if (!p) p = std::strrchr(buf, '/');
    std::strcpy(lastdir, p ? p + 1 : ".");
    lowercase(lastdir);
  }
  return 0;
}

// Unlike ZQbreakPathName, dir comes before file and neither may be null; the case of the text is
// kept.
extern "C" ZQ_API int ZQbreakFullPathName(const char *path, char *dir, char *file) {
  if (!path || !dir || !file) return ZQERR_ILLEGAL_NULL_POINTER;
  char buf[kMaxPath + 1];
  if (!take_path(path, buf)) {
    clear(dir);
    clear(file);
    return ZQERR_ERROR_IN_INPUT;
  }
  long sep = last_separator(buf);
  if (sep < 0) {
    std::strcpy(file, buf);
    std::strcpy(dir, ".");
    return 0;
  }
  std::strcpy(file, buf + sep + 1);
  buf[sep] = '\0';
  std::strcpy(dir, buf);
  return 0;
}

int ZQparseMacroName(const char *path, char *out, int outsize) {
  if (!path || !out || outsize <= 0) return ZQERR_ILLEGAL_NULL_POINTER;
  char buf[kMaxPath + 1];
  if (!take_path(path, buf)) {
    out[0] = '\0';
    return ZQERR_ERROR_IN_INPUT;
  }
  // Writes a followed by b, or nothing: if both and the terminator do not fit in outsize, out
  // becomes the empty string and an error is returned.
  auto put = [&](const char *a, const char *b) {
    size_t la = std::strlen(a), lb = b ? std::strlen(b) : 0;
    if (la + lb + 1 > static_cast<size_t>(outsize)) {
      out[0] = '\0';
      return ZQERR_ERROR_IN_INPUT;
    }
    std::memcpy(out, a, la);
    if (lb) std::memcpy(out + la, b, lb);
    out[la + lb] = '\0';
    return 0;
  };
  const char *dollar = std::strchr(buf, '$');
  const char *fs = std::strchr(buf, '/');
  const char *bs = std::strchr(buf, '\\');
  // The earlier of the two separators, the only one present, or null when there is none. A path
  // without a separator is copied unchanged, even if it holds a '$'.
  const char *s = fs && bs ? (fs < bs ? fs : bs) : (fs ? fs : bs);
  // Only a macro that ends at the first separator is expanded; a '$' in a
  // later component is ordinary text.
  if (!dollar || !s || dollar > s) return put(buf, nullptr);
  char name[kMaxPath + 1];
  // For "$AB/x" the separator is at 3 and the '$' at 0, so the name has 2 characters. An empty
  // name, as in "$/x", is not looked up and the path stays as it is, just as for an unset
  // variable.
  size_t nl = static_cast<size_t>(s - dollar - 1);
  std::memcpy(name, dollar + 1, nl);
  name[nl] = '\0';
  const char *value = nl ? std::getenv(name) : nullptr;
  if (!value) return put(buf, nullptr);
  // s still points at the separator, so it joins the value to the rest: with AB set to "/u",
  // "$AB/x" becomes "/u/x".
  return put(value, s);
}

// A column is empty when it has no matrix entries, a cost below 1e-16 in magnitude and no
// nonlinear entries. An absent cost or nlp_len array counts as all zero.
int count_empty_lpcols(ZQmodel *model) {
  if (!model || model->cb_access < 0) return 0;
  int cnt = 0;
  for (int j = 0; j < model->nvars; ++j) {
    // Without acol_len the length is the gap between neighbouring starts, which needs nvars + 1
    // entries in acol_beg. With neither array each column has length 0.
    int len = model->acol_len ? model->acol_len[j]
                              : (model->acol_beg ? model->acol_beg[j + 1] - model->acol_beg[j] : 0);
    if (len != 0) continue;
    if (model->cost && std::fabs(model->cost[j]) >= 1e-16) continue;
    if (model->nlp_len && model->nlp_len[j] != 0) continue;
    ++cnt;
  }
  return cnt;
}

int count_empty_mipcols(ZQmodel *model) {
  if (!model || model->cb_access < 0 || !model->vartype) return 0;
  int cnt = 0;
  for (int j = 0; j < model->nvars; ++j) {
    // Any type other than 'C' is counted under the same test as in count_empty_lpcols; without a
    // type array the result is 0.
    if (model->vartype[j] == 'C') continue;
    int len = model->acol_len ? model->acol_len[j]
                              : (model->acol_beg ? model->acol_beg[j + 1] - model->acol_beg[j] : 0);
    if (len != 0) continue;
    if (model->cost && std::fabs(model->cost[j]) >= 1e-16) continue;
    if (model->nlp_len && model->nlp_len[j] != 0) continue;
    ++cnt;
  }
  return cnt;
}
