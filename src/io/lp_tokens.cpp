// Token routines of the LP and text model formats. The readers work on one
// line at a time through a cursor (a pointer into the line) that these
// routines advance; the whole-file reader gives the in-memory readers a
// file's text in one piece.
#include "io/lp_tokens.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "io/stream.h"
#include "tarvo/errors.h"

namespace {

// Characters before which a blank survives normalisation.
constexpr const char *kBlankKeepers = "\"#$%&(:,.;?@_'`{}~";

bool is_ascii_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
// The zero test matters because strchr also finds the terminating zero of the list. Without it the
// end of a line would count as a keeper and trailing blanks would survive. Letters are keepers so
// that "3 e1" stays a number and a name; as "3e1" it would read as 30.
bool is_blank_keeper(int c) {
  return is_ascii_letter(c) || (c != 0 && std::strchr(kBlankKeepers, c) != nullptr);
}
bool is_sign(int c) { return c == '+' || c == '-'; }
bool is_relation(int c) { return c == '<' || c == '=' || c == '>'; }
bool is_number_start(int c) { return is_digit(c) || is_sign(c) || c == '.'; }
int lower(int c) { return std::tolower(static_cast<unsigned char>(c)); }

// The longest prefix of the bracketed text [b, e) that the text at t shows.
const char *match_optional(const char *t, const char *b, const char *e) {
  while (b < e && *t && lower(*t) == *b) ++t, ++b;
  // A partial match is kept, so the caller goes on from wherever the texts parted, even when
  // nothing matched.
  return t;
}

}  // namespace

bool zqi_isWhite(int c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool zqi_isWhite2(int c) { return zqi_isWhite(c) || c == ';'; }
bool zqi_isSense(const char *cur) { return is_relation(*cur); }
bool zqi_isValue(const char *cur) { return is_number_start(*cur); }

bool zqi_isColname(const char *cur, const char *extra) {
  const int c = static_cast<unsigned char>(*cur);
  // The end of the text must be refused here, since strchr would find the zero in `extra` as well.
  if (c == 0) return false;
  return is_ascii_letter(c) || (extra && std::strchr(extra, c) != nullptr);
}

// The pattern "s[ubject][   ]t[o]" accepts "subject to" (one of the three optional blanks is used)
// and also plain "st". On failure *cur stays put, so callers can try one keyword after another.
bool zqi_isKeyword(const char **cur, const char *keyword) {
  const char *t = *cur;
  for (const char *k = keyword; *k;) {
    if (*k == '[') {
      const char *close = std::strchr(k, ']');
      if (!close) return false;
      t = match_optional(t, k + 1, close);
      k = close + 1;
      continue;
    }
    if (!*t || lower(*t) != *k) return false;
    ++t, ++k;
  }
  // This rejects longer words: with "max[imize]" the text "maximum" matches up to "maxim", and the
  // "u" left over makes the result false.
  if (*t && !zqi_isWhite(*t) && !is_relation(*t)) return false;
  *cur = t;
  return true;
}

// For "  row1 : 2 x" the name is "row1" and the cursor ends up at " 2 x". Only the space character
// separates here; a tab counts as part of the name.
bool zqi_isRowname(const char **cur, char delim, char *name, int *counter, bool *too_long) {
  if (too_long) *too_long = false;
  const char *line = *cur;
  const char *d = std::strchr(line, delim);
  if (!d) return false;
  const char *end = d;
  while (end > line && end[-1] == ' ') --end;
  const char *beg = end;
  while (beg > line && beg[-1] != ' ') --beg;
  if (beg == end) {
    *cur = d + 1;
    return false;
  }
  // The length is checked before the copy because `name` has room for 255 characters and a zero.
  // The cursor does not move in this case.
  if (end - beg > ZQI_LP_TOKEN_MAX) {
    if (too_long) *too_long = true;
    return false;
  }
  std::memcpy(name, beg, static_cast<size_t>(end - beg));
  name[end - beg] = '\0';
  *cur = d + 1;
  if (counter) ++*counter;
  return true;
}

// `buf` needs limit + 1 bytes for the closing zero. With a limit of 1025, a line of 1024
// characters and a line feed passes, while 1025 characters without a line feed are refused.
// *consumed advances in both cases.
char *zqi_sgets(char *buf, int limit, const char *text, long long length, long long *consumed,
                bool *too_long) {
  *too_long = false;
  if (*consumed >= length) return nullptr;
  int n = 0;
  long long pos = *consumed;
  while (pos < length && n < limit) {
    const char c = text[pos++];
    buf[n++] = c;
    if (c == '\n') break;
  }
  buf[n] = '\0';
  *consumed = pos;
  if (n == limit && buf[n - 1] != '\n') {
    *too_long = true;
    return nullptr;
  }
  return buf;
}

// When the second character is '<' or '>' it decides, so "=<" reads as '<' just as "<=" does.
// Reading t[1] relies on the cursor showing a relation, not the end of the text.
char zqi_readSense(const char **cur) {
  const char *t = *cur;
  char rel = t[0];
  if (t[1] == '<' || t[1] == '>') {
    rel = t[1];
    t += 2;
  } else if (t[1] == '=') {
    t += 2;
  } else {
    t += 1;
  }
  // One step is enough after normalisation, which leaves at most one blank in a place.
  if (zqi_isWhite(*t)) ++t;
  *cur = t;
  return rel;
}

bool zqi_readValue(const char **cur, double *value, bool *had_digits) {
  const char *b = *cur, *t = b;
  const char sign = is_sign(*t) ? *t++ : '+';
  int digits = 0;
  while (is_digit(*t)) ++t, ++digits;
  if (*t == '.') {
    ++t;
    while (is_digit(*t)) ++t, ++digits;
  }
  if (*t == 'e' || *t == 'E') {
    ++t;
    if (is_sign(*t)) ++t;
    while (is_digit(*t)) ++t;
  }
  if (t - b > ZQI_LP_TOKEN_MAX) return false;
  // Without digits the sign alone gives the value, so the coefficient in "-x" is -1 and in "+x" is
  // 1.
  if (digits == 0) {
    *value = sign == '-' ? -1.0 : 1.0;
  } else {
    char num[ZQI_LP_TOKEN_MAX + 1];
    std::memcpy(num, b, static_cast<size_t>(t - b));
    num[t - b] = '\0';
    *value = std::strtod(num, nullptr);
  }
  if (had_digits) *had_digits = digits > 0;
  if (zqi_isWhite(*t)) ++t;
  *cur = t;
  return true;
}

// The cursor is not moved; the bounds reader steps over the four letters itself.
bool zqi_isFree(const char *cur) {
  static const char kFree[] = "free";
  for (int k = 0; k < 4; ++k)
    if (!cur[k] || lower(cur[k]) != kFree[k]) return false;
  return true;
}

// The sign is required, as a bare "inf" starts like a column name. The tests run left to right and
// stop at the end of the text.
bool zqi_isInfinity(const char *cur) {
  return is_sign(cur[0]) && cur[1] && lower(cur[1]) == 'i' && cur[2] && lower(cur[2]) == 'n' &&
         cur[3] && lower(cur[3]) == 'f';
}

double zqi_readInfinity(const char **cur) {
  const double sign = **cur == '-' ? -1.0 : 1.0;
  ++*cur;
  zqi_isKeyword(cur, "inf[inity]");
  return sign * 1e30;
}

bool zqi_normalize(char *line, bool keep_blanks, bool strict) {
  bool ok = true;
  // Blanks first: each survives only before a blank keeper.
  char *out = line;
  for (const char *in = line; *in;) {
    if (keep_blanks || !zqi_isWhite(*in)) {
      *out++ = *in++;
      continue;
    }
    const char *next = in;
    while (zqi_isWhite(*next)) ++next;
    // The point is both a keeper and a number start: the blank in "x .y" stays, the one in "x .5"
    // goes.
    const bool keep = is_blank_keeper(*next) && !(next[0] == '.' && is_number_start(next[1]));
    // A blank between a name or number and a number: the two would merge.
    const bool joins_number = is_digit(*next) || (next[0] == '.' && is_digit(next[1]));
    // "x1 2" fails because "x12" would be another name, but "<= 2" and "- 2" pass since a relation
    // or sign already separates the tokens. Leading blanks have nothing to merge with.
    if (strict && !keep && joins_number && out > line && !is_sign(out[-1]) &&
        !is_relation(out[-1]))
      ok = false;
    if (keep) *out++ = ' ';
    in = next;
  }
  *out = '\0';
  // Then every run of signs becomes one sign.
  out = line;
  for (const char *in = line; *in;) {
    if (!is_sign(*in)) {
      *out++ = *in++;
      continue;
    }
    // An odd count of minus signs gives a minus. Blanks were removed first, so "x - - 3" arrives
    // here as "x--3" and becomes "x+3".
    int minus = 0;
    while (is_sign(*in)) minus += *in++ == '-';
    *out++ = (minus & 1) ? '-' : '+';
  }
  *out = '\0';
  return ok;
}

int zqi_file2str(ZQenv *env, const char *path, char **text, long long *length,
                 long long max_length) {
  *text = nullptr;
  *length = 0;
  zqstream *s = zqs_fopen(env, path, "r");
  if (!s) return ZQERR_CANNOT_OPEN_FILE;
  long long cap = 1 << 16, len = 0;
  // Here and in the realloc below, one byte beyond `cap` is reserved for the closing zero.
  char *buf = static_cast<char *>(std::malloc(static_cast<size_t>(cap) + 1));
  int rc = buf ? 0 : ZQERR_OUT_OF_MEMORY;
  while (rc == 0) {
    if (len == cap) {
      // The text grows geometrically up to the caller's limit.
      if (cap >= max_length) {
        rc = ZQERR_OUT_OF_MEMORY;
        break;
      }
      long long ncap = cap * 2 < max_length ? cap * 2 : max_length;
      char *nb = static_cast<char *>(std::realloc(buf, static_cast<size_t>(ncap) + 1));
      // A failed realloc leaves the old block valid; `buf` still points to it and the common exit
      // frees it.
      if (!nb) {
        rc = ZQERR_OUT_OF_MEMORY;
        break;
      }
      buf = nb;
      cap = ncap;
    }
    const long long room = cap - len;
    // The stream reader takes an int count, so a larger room is filled over several calls.
    const int want = room < INT_MAX ? static_cast<int>(room) : INT_MAX;
    const int got = zqs_fread(env, s, buf + len, want);
    if (got <= 0) break;
    len += got;
  }
  // The loop ends alike at the end of the file and on a read error. The stream's error state tells
  // them apart and has to be asked before the stream is closed.
  if (rc == 0 && zqs_ioerr(s)) rc = ZQERR_CANNOT_OPEN_FILE;
  zqs_fclose(env, s);
  if (rc) {
    std::free(buf);
    return rc;
  }
  buf[len] = '\0';
  *text = buf;
  *length = len;
  return 0;
}
