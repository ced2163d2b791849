// Text rewrites of an MPX model before the expression library parses its
// algebraic part: the objective statement becomes a relation with 0 (its
// sense written as "<" or ">"), the subject-to word goes, the algebraic part
// is cut before the first section keyword, and every single '=' is doubled
// into the library's equality. Each rewrite works in place and keeps the
// lines where they are, so that a position in the text still tells its line.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "io/lp_tokens.h"
#include "io/mpx_format.h"
#include "tarvo.h"

namespace {

const char *const kSectionWords[] = {"bound[s]",   "bin[ary]", "bin[aries]", "gen[erals]",
                                     "int[egers]", "sos",      "end"};
const char *const kSubjectTo[] = {"s[ubject][   ]t[o]", "s[uch][    ]t[hat]", "s[.][    ]t[.]"};

int lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }

bool is_section_word(const char *at) {
  for (const char *w : kSectionWords) {
    const char *t = at;
    if (zqi_isKeyword(&t, w)) return true;
  }
  return false;
}

}  // namespace

int zqi_fix_mpx(ZQmodel *, char *text, long long length, char **rest) {
  char *end = text + length, *p = text;
  while (p < end && zqi_isWhite(*p)) ++p;
  if (p == end) return ZQERR_BAD_MPI_FILE;
  char *sense = nullptr, *ws_last = nullptr, *semi = nullptr;
  bool maximise = false;
  if (p + 1 < end && lower(p[0]) == 'm' && (lower(p[1]) == 'a' || lower(p[1]) == 'i'))
    sense = p, maximise = lower(p[1]) == 'a';
  for (char *q = p; q < end; ++q) {
    if (*q == ';') {
      semi = q;
      break;
    }
    if (!ws_last && zqi_isWhite(*q)) {
      while (q + 1 < end && zqi_isWhite(q[1])) ++q;
      ws_last = q;
      continue;
    }
    if (*q == '(') {
      char *n = q + 1;
      while (n < end && *n == ' ') ++n;
      if (n < end && *n == '+') *n = ' ';
    }
  }
  if (!semi || !ws_last || !sense) return ZQERR_BAD_MPI_FILE;
  // The objective moves two places left to make room for the relation with
  // 0; the sense word and the blanks before it become blanks, keeping its
  // line feeds (the word has at least two letters, so they fit).
  const long long feeds = std::count(sense, ws_last + 1, '\n');
  std::memmove(ws_last - 1, ws_last + 1, static_cast<size_t>(semi - (ws_last + 1)));
  std::memset(sense, ' ', static_cast<size_t>(ws_last - 1 - sense));
  std::memset(sense, '\n', static_cast<size_t>(feeds));
  semi[-2] = maximise ? '>' : '<';
  semi[-1] = '0';
  char *c = semi + 1;
  while (c < end && zqi_isWhite(*c)) ++c;
  for (const char *w : kSubjectTo) {
    const char *t = c;
    if (zqi_isKeyword(&t, w)) {
      std::memset(c, ' ', static_cast<size_t>(t - c));
      break;
    }
  }
  *rest = semi + 1;
  return 0;
}

char *mpx_find_algebra_end(char *from, char *text_end, char **keyword) {
  *keyword = text_end;
  for (char *p = from; p < text_end; ++p) {
    // Keywords count at the start of a token only, so that a name such as
    // "maxint" does not end the algebraic part.
    if (p > from && !zqi_isWhite2(p[-1])) continue;
    if (!is_section_word(p)) continue;
    *keyword = p;
    for (char *q = p; q > from;)
      if (*--q == ';') return q;
    return nullptr;
  }
  return nullptr;
}

bool mpx_double_equalities(char *begin, char *end) {
  for (char *p = begin; p < end; ++p) {
    if (*p != '=' || (p > begin && (p[-1] == '<' || p[-1] == '>'))) continue;
    char *blank = p;
    while (blank > begin && blank[-1] != ' ' && blank[-1] != '\t') --blank;
    if (blank == begin) return false;
    --blank;  // the blank itself
    std::memmove(blank, blank + 1, static_cast<size_t>(p - 1 - blank));
    p[-1] = '=';
  }
  return true;
}

std::vector<std::string> mpx_statement_labels(const char *begin, const char *end) {
  std::vector<std::string> labels;
  int depth = 0;
  const char *b = begin;
  for (const char *p = begin; p <= end; ++p) {
    if (p < end && *p == '(') ++depth;
    if (p < end && *p == ')') --depth;
    if (p < end && (*p != ';' || depth > 0)) continue;
    // The library's label rule: a word without white space or '?' up to ':'.
    const char *s = b;
    while (s < p && zqi_isWhite(*s)) ++s;
    const char *k = s;
    while (k < p && !zqi_isWhite(*k) && *k != ':' && *k != '?') ++k;
    if (s < p) labels.emplace_back(k > s && k < p && *k == ':' ? std::string(s, k) : std::string());
    b = p + 1;
  }
  return labels;
}
