// MPS line and token layer.
#include "io/mps_tokens.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "io/stream.h"
#include "tarvo/errors.h"

namespace {

// Bytes of slack the line store keeps past a line's terminator, so that the
// free tokenizer's sixteen-byte reads stay inside it.
constexpr size_t kWordSlack = 16;

// Reads more input into the buffer after the unconsumed rest of the last
// block. Returns the number of bytes added.
template <typename ReadFn>
int refill(ZQIBlockBuffer *b, ReadFn &&read) {
  if (b->at_eof) return 0;
  int rest = b->block_len - b->consumed;
  if (rest < 0) rest = 0;
  if (rest > 0) std::memmove(b->buffer, b->buffer + b->consumed, static_cast<size_t>(rest));
  b->block_len = rest;
  b->consumed = 0;
  b->prev_consumed = 0;
  int want = ZQI_MPS_BLOCK - rest;
  int got = want > 0 ? read(b->buffer + rest, want) : 0;
  if (got < 0) got = 0;
  if (got < want) b->at_eof = 1;
  b->block_len = rest + got;
  b->buffer[b->block_len] = '\0';
  return got;
}

bool is_blank_line(const char *p, int len) {
  // Space, tab, carriage return, form feed and vertical tab, as bits.
  constexpr uint64_t kBlank = (uint64_t{1} << ' ') | (uint64_t{1} << '\t') |
                              (uint64_t{1} << '\r') | (uint64_t{1} << '\f') | (uint64_t{1} << '\v');
  for (int i = 0; i < len; ++i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if (c > ' ' || !((kBlank >> c) & 1)) return false;
  }
  return true;
}

// The next line of an input held whole. A line is found as the block reads
// find it: the newline must come within one block's length of the line's
// start, else the input ends there; a rest without a newline that is
// shorter than a block is the last line.
int get_held_line(ZQIBlockBuffer *b, ZQILine *line) {
  for (;;) {
    if (b->consumed >= b->block_len) {
      b->line_end = nullptr;
      return 0;
    }
    char *begin = b->buffer + b->consumed;
    const int rest = b->block_len - b->consumed;
    const int span = rest < ZQI_MPS_BLOCK ? rest : ZQI_MPS_BLOCK;
    char *nl = static_cast<char *>(std::memchr(begin, '\n', static_cast<size_t>(span)));
    int len;
    if (nl) {
      len = static_cast<int>(nl - begin);
    } else if (rest < ZQI_MPS_BLOCK) {
      len = rest;  // the last line, without a newline of its own
      nl = begin + len;
    } else {
      b->line_end = nullptr;  // a line longer than a whole block
      b->consumed = b->block_len;
      return 0;
    }
    b->line_end = nl;
    b->prev_consumed = b->consumed;
    b->consumed += len + 1;
    b->lines_read++;
    line->start = begin;
    line->length = len;
    ZQI_SetLineText(line, begin, len);
    if (len == 0 || line->text[0] == '*' || is_blank_line(line->text, len)) continue;
    return 0;
  }
}

template <typename ReadFn>
int get_line(ZQIBlockBuffer *b, ZQILine *line, ReadFn &&read) {
  if (b->whole) return get_held_line(b, line);
  for (;;) {
    if (!b->line_end) {
      // A new block: the unconsumed rest is kept at its start.
      int got = refill(b, read);
      if (b->block_len == 0 || (got == 0 && b->consumed >= b->block_len)) {
        b->line_end = nullptr;
        return 0;
      }
    }
    char *begin = b->buffer + b->consumed;
    char *end = b->buffer + b->block_len;
    char *nl = static_cast<char *>(std::memchr(begin, '\n', static_cast<size_t>(end - begin)));
    if (!nl) {
      if (begin == end) {
        if (b->at_eof) {
          b->line_end = nullptr;
          return 0;
        }
        b->line_end = nullptr;
        continue;
      }
      if (b->at_eof) {
        // The last line of the input, without a newline of its own.
        b->buffer[b->block_len] = '\n';
        b->buffer[b->block_len + 1] = '\0';
        nl = b->buffer + b->block_len;
        b->block_len++;
      } else if (b->consumed == 0) {
        // A line longer than a whole block ends the input.
        b->line_end = nullptr;
        b->at_eof = 1;
        b->block_len = 0;
        return 0;
      } else {
        b->line_end = nullptr;
        continue;
      }
    }
    b->line_end = nl;
    b->prev_consumed = b->consumed;
    b->consumed = static_cast<int>(nl - b->buffer) + 1;
    b->lines_read++;
    int len = static_cast<int>(nl - begin);
    line->start = begin;
    line->length = len;
    ZQI_SetLineText(line, begin, len);
    if (len == 0 || line->text[0] == '*' || is_blank_line(line->text, len)) continue;
    return 0;
  }
}

void clear_slots(ZQILine *line) {
  for (char *&f : line->F) f = nullptr;
  line->ntokens = 0;
}

bool all_blank(const char *p, int n) {
  for (int i = 0; i < n; ++i)
    if (p[i] != ' ' && p[i] != '\t') return false;
  return true;
}

}  // namespace

void ZQI_SetLineText(ZQILine *line, const char *begin, int len) {
  if (len < 0) len = 0;
  // The fixed tokenizer pads to its last column and cuts there; the free
  // one reads sixteen bytes at a time and may look up to fifteen bytes past
  // the terminator.
  const size_t need =
      static_cast<size_t>(len < ZQI_MPS_FIXED_WIDTH ? ZQI_MPS_FIXED_WIDTH : len) + 1 + kWordSlack;
  if (line->store.size() < need) line->store.resize(need);
  char *t = line->store.data();
  if (len > 0) std::memcpy(t, begin, static_cast<size_t>(len));
  t[len] = '\0';
  if (len > 0 && t[len - 1] == '\r') t[len - 1] = ' ';
  line->text = t;
}

std::string ZQI_LineAsRead(const ZQILine *line) {
  if (!line->start || line->length <= 0) return std::string();
  std::string s(line->start, static_cast<size_t>(line->length));
  if (s.back() == '\r') s.back() = ' ';
  return s;
}

int ZQI_InitBlockBuffer(ZQIBlockBuffer *b, int compressed) {
  std::memset(b, 0, sizeof *b);
  b->buffer = static_cast<char *>(std::malloc(ZQI_MPS_BLOCK + 2));
  if (!b->buffer) return ZQERR_OUT_OF_MEMORY;
  b->buffer[0] = '\0';
  b->compressed = compressed;
  return 0;
}

void ZQI_ResetBlockBuffer(ZQIBlockBuffer *b) {
  b->line_end = nullptr;
  b->block_len = 0;
  b->consumed = 0;
  b->prev_consumed = 0;
  b->lines_read = 0;
  b->at_eof = 0;
}

void ZQI_FreeBlockBuffer(ZQIBlockBuffer *b) {
  if (b->mapped)
    munmap(b->buffer, b->mapped);
  else
    std::free(b->buffer);
  b->buffer = nullptr;
  b->mapped = 0;
}

int ZQI_HoldWholeFile(FILE *fp, ZQIBlockBuffer *b) {
  struct stat st;
  const int fd = fp ? fileno(fp) : -1;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
      st.st_size > INT_MAX - 2)
    return 0;
  const size_t size = static_cast<size_t>(st.st_size);
  void *p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (p == MAP_FAILED) return 0;
  std::memset(b, 0, sizeof *b);
  b->buffer = static_cast<char *>(p);
  b->mapped = size;
  b->block_len = static_cast<int>(size);
  b->at_eof = 1;
  b->whole = 1;
  return 1;
}

int ZQI_HoldWholeStream(ZQenv *env, zqstream *s, ZQIBlockBuffer *b) {
  // Read by blocks as the block reads would, into a buffer that doubles.
  constexpr size_t kLimit = size_t{1} << 30;
  size_t cap = ZQI_MPS_BLOCK, len = 0;
  char *buf = static_cast<char *>(std::malloc(cap));
  if (!buf) return 0;
  for (;;) {
    if (len == cap) {
      if (cap >= kLimit) {
        std::free(buf);
        zqs_rewind(s);
        return 0;
      }
      char *nb = static_cast<char *>(std::realloc(buf, cap * 2));
      if (!nb) {
        std::free(buf);
        zqs_rewind(s);
        return 0;
      }
      buf = nb;
      cap *= 2;
    }
    const int want = static_cast<int>(std::min<size_t>(cap - len, ZQI_MPS_BLOCK));
    const int got = zqs_fread(env, s, buf + len, want);
    if (got <= 0) break;
    len += static_cast<size_t>(got);
    if (got < want) break;
  }
  std::memset(b, 0, sizeof *b);
  b->buffer = buf;
  b->block_len = static_cast<int>(len);
  b->compressed = 1;
  b->at_eof = 1;
  b->whole = 1;
  return 1;
}

void ZQI_RewindWhole(ZQIBlockBuffer *b) {
  b->line_end = nullptr;
  b->consumed = 0;
  b->prev_consumed = 0;
  b->lines_read = 0;
}

int ZQI_GetLine(FILE *fp, ZQIBlockBuffer *b, ZQILine *line) {
  return get_line(b, line, [fp](char *dst, int n) {
    return static_cast<int>(std::fread(dst, 1, static_cast<size_t>(n), fp));
  });
}

int ZQI_GetLineGz(ZQenv *env, zqstream *s, ZQIBlockBuffer *b, ZQILine *line) {
  return get_line(b, line, [env, s](char *dst, int n) {
    int total = 0;
    while (total < n) {
      int got = zqs_fread(env, s, dst + total, n - total);
      if (got <= 0) break;
      total += got;
    }
    return total;
  });
}

int ZQI_GetFormattedTokens(ZQILine *line) {
  char *t = line->text;
  int len = static_cast<int>(std::strlen(t));
  for (int i = len; i < ZQI_MPS_FIXED_WIDTH; ++i) t[i] = ' ';
  t[ZQI_MPS_FIXED_WIDTH] = '\0';
  clear_slots(line);
  if (t[0] != ' ' && t[0] != '\t') {
    t[22] = '\0';
    line->F[0] = t;
    line->ntokens = 1;
    if (!all_blank(t + 14, 8)) {
      line->F[1] = t + 14;
      line->F[2] = t + 14;
      line->ntokens = 2;
    }
    return 0;
  }
  static const int kStart[6] = {1, 4, 14, 24, 39, 49};
  static const int kWidth[6] = {2, 8, 8, 12, 8, 12};
  // A '$' at the start of field 3 or field 5 (columns 15 and 40) makes the
  // rest of the line a comment, as in the free layout; other tools write
  // such comments into fixed-layout files.
  int nfields = 6;
  if (t[kStart[4]] == '$') nfields = 4;
  if (t[kStart[2]] == '$') nfields = 2;
  for (int k = 0; k < 6; ++k) {
    char *f = t + kStart[k];
    f[kWidth[k]] = '\0';
  }
  for (int k = 0; k < nfields; ++k) {
    char *f = t + kStart[k];
    if (!all_blank(f, kWidth[k])) {
      line->F[k] = f;
      line->ntokens++;
    }
  }
  return 0;
}

namespace {

#if defined(__SSE2__)
// Bit k set where byte k of the sixteen at p is a blank (space or tab).
inline unsigned blank_mask(__m128i v) {
  const __m128i sp = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
  const __m128i tab = _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(sp, tab)));
}

// First byte at or after p that is no blank (the terminator included).
char *skip_blanks(char *p) {
  for (;;) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const unsigned stop = ~blank_mask(v) & 0xFFFFu;
    if (stop) return p + __builtin_ctz(stop);
    p += 16;
  }
}

// First blank or terminator at or after p.
char *field_end(char *p) {
  for (;;) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const unsigned nul =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
    const unsigned stop = blank_mask(v) | nul;
    if (stop) return p + __builtin_ctz(stop);
    p += 16;
  }
}
#else
char *skip_blanks(char *p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

char *field_end(char *p) {
  while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
  return p;
}
#endif

// The next field of a free-layout line, split at spaces and tabs as
// strtok_r splits (the delimiter that ends a field is overwritten with a
// zero byte); null at the end of the line. This runs for every line of
// every file read, twice, and most bytes of a line laid out in columns are
// blanks: the scans step sixteen bytes at a time where the processor can
// (the line store keeps that much slack past the terminator for them).
inline __attribute__((always_inline)) char *next_token(char *&cursor) {
  char *p = skip_blanks(cursor);
  if (*p == '\0') {
    cursor = p;
    return nullptr;
  }
  char *start = p;
  p = field_end(p);
  if (*p != '\0') *p++ = '\0';
  cursor = p;
  return start;
}

#if defined(__SSE2__)
// The fields of a free-layout line into tok (at most seven), as the loop
//   for (p = next_token(c); p && n < 7; p = next_token(c)) {
//     if (p[0] == '$' || p[0] == '!') break;  // a comment ends the fields
//     tok[n++] = p;
//   }
// finds them, with the same zero bytes written (after each field it steps
// over, the comment or eighth field included), but from masks of sixteen
// bytes at a time: where fields start and end, taken in order, instead of a
// scan with a branch at every field edge.
int split_fields(char *text, char **tok) {
  int ntok = 0;
  bool in_field = false, last = false;
  unsigned carry = 0;  // the byte before the block belongs to a field
  for (char *base = text;; base += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(base));
    const unsigned nul =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
    const unsigned valid = nul ? (1u << __builtin_ctz(nul)) - 1 : 0xFFFFu;
    const unsigned word = ~blank_mask(v) & valid;
    const unsigned before = (word << 1) | carry;
    unsigned edges = (word & ~before) | (~word & before & 0x1FFFFu & ((valid << 1) | 1u));
    edges &= 0xFFFFu;
    while (edges) {
      const int pos = __builtin_ctz(edges);
      edges &= edges - 1;
      char *p = base + pos;
      if (!in_field) {
        in_field = true;
        if (ntok == 7 || p[0] == '$' || p[0] == '!')
          last = true;
        else
          tok[ntok++] = p;
      } else {
        in_field = false;
        *p = '\0';  // at the terminator a zero over a zero
        if (last) return ntok;
      }
    }
    if (nul) return ntok;
    carry = word >> 15;
  }
}
#else
int split_fields(char *text, char **tok) {
  int ntok = 0;
  char *cursor = text;
  for (char *p = next_token(cursor); p && ntok < 7; p = next_token(cursor)) {
    if (p[0] == '$' || p[0] == '!') break;  // a comment ends the line's fields
    tok[ntok++] = p;
  }
  return ntok;
}
#endif

}  // namespace

int ZQI_FirstFreeField(const ZQILine *line, const char **field) {
  char *p = skip_blanks(line->text);
  *field = p;
  return static_cast<int>(field_end(p) - p);
}

int ZQI_GetUnformattedTokens(ZQILine *line, unsigned int state) {
  clear_slots(line);
  const bool header = (line->text[0] >= 'A' && line->text[0] <= 'Z') ||
                      (line->text[0] >= 'a' && line->text[0] <= 'z');
  char *tok[7] = {};
  const int ntok = split_fields(line->text, tok);
  const int count = ntok > 6 ? 6 : ntok;
  auto keep = [&]() {
    for (int i = 0; i < 7; ++i) line->F[i] = tok[i];
    line->ntokens = count;
  };
  if (header) {
    keep();
    if (state == 0 && line->F[1]) {
      line->F[2] = line->F[1];
      line->F[1] = nullptr;
    }
    return 0;
  }
  auto place = [&](std::initializer_list<int> slots) {
    int i = 0;
    for (int s : slots) line->F[s] = tok[i++];
    line->ntokens = count;
  };
  switch (state) {
    case 0:
    case 1:
    case 8:
      return ZQERR_BAD_MPS_FILE;
    case 2:
      line->F[1] = tok[0];
      line->ntokens = count;
      return 0;
    case 3:
      keep();
      return 0;
    case 4:
      if (ntok == 5) {
        place({1, 2, 3, 4, 5});
      } else if (ntok == 3) {
        if (std::strcmp(tok[1], "'MARKER'") == 0)
          place({1, 2, 4});
        else
          place({1, 2, 3});
      } else if (ntok == 4 && std::strcmp(tok[2], "'MARKER'") == 0) {
        place({0, 1, 2, 4});
      } else {
        return ZQERR_BAD_MPS_FILE;
      }
      return 0;
    case 5:
    case 6:
      if (ntok == 5)
        place({1, 2, 3, 4, 5});
      else if (ntok == 3)
        place({1, 2, 3});
      else if (ntok == 4)
        place({2, 3, 4, 5});
      else if (ntok == 2)
        place({2, 3});
      else
        return ZQERR_BAD_MPS_FILE;
      return 0;
    case 7: {
      auto is = [&](const char *const *words, int n) {
        for (int i = 0; i < n; ++i)
          if (std::strcmp(tok[0], words[i]) == 0) return true;
        return false;
      };
      static const char *const kValued[] = {"UP", "LO", "FX", "UI", "LI"};
      static const char *const kBare[] = {"BV", "PL", "MI", "FR"};
      if (ntok == 3 && is(kValued, 5))
        place({0, 2, 3});
      else if (ntok == 2 && is(kBare, 4))
        place({0, 2});
      else
        keep();
      return 0;
    }
    case 9:
    case 10:
      if (ntok == 3)
        place({1, 2, 3});
      else if (ntok < 3)
        keep();
      else
        return ZQERR_BAD_MPS_FILE;
      return 0;
    case 11:
      if (ntok <= 1) {
        keep();
        return 0;
      }
      return ZQERR_BAD_MPS_FILE;
    case 26:
      if (ntok == 4) {
        place({0, 1, 2, 3});
        line->F[0] = nullptr;
        return 0;
      }
      return ZQERR_BAD_MPS_FILE;
    default:
      return ZQERR_INTERNAL_ERROR;
  }
}

int ZQstrcmp(const char *a, const char *b) {
  if (!a || !b) return -1;
  const auto *x = reinterpret_cast<const unsigned char *>(a);
  const auto *y = reinterpret_cast<const unsigned char *>(b);
  while (*x && *x == *y) {
    ++x;
    ++y;
  }
  if (*x == *y) return 0;
  return *x < *y ? -1 : 1;
}

int ZQstrncmp(const char *a, const char *b, int n) {
  if (!a || !b) return -1;
  if (n <= 0) return 0;
  return std::strncmp(a, b, static_cast<size_t>(n));
}

int ZQI_IsNumber(const char *text) {
  if (!text) return 0;
  const char *p = text;
  while (*p == ' ') ++p;
  for (; *p; ++p) {
    char c = *p;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E' ||
        c == 'd' || c == 'D')
      continue;
    return ZQERR_BAD_MPS_FILE;
  }
  return 0;
}

char *ZQI_strrep(char *text, const char *pattern, const char *replacement) {
  if (!text || !pattern || !replacement) return nullptr;
  const size_t plen = std::strlen(pattern);
  if (text[0] == '\0' || plen == 0) return text;
  size_t count = 0;
  for (const char *p = std::strstr(text, pattern); p; p = std::strstr(p + plen, pattern)) ++count;
  if (count == 0) return text;
  const size_t tlen = std::strlen(text);
  const size_t rlen = std::strlen(replacement);
  size_t newlen;
  if (rlen >= plen) {
    size_t grow = rlen - plen;
    if (grow != 0 && count > (SIZE_MAX - tlen - 1) / grow) return nullptr;
    newlen = tlen + count * grow;
  } else {
    newlen = tlen - count * (plen - rlen);
  }
  char *out = static_cast<char *>(std::malloc(newlen + 1));
  if (!out) return nullptr;
  char *w = out;
  const char *r = text;
  for (const char *p = std::strstr(r, pattern); p; p = std::strstr(r, pattern)) {
    std::memcpy(w, r, static_cast<size_t>(p - r));
    w += p - r;
    std::memcpy(w, replacement, rlen);
    w += rlen;
    r = p + plen;
  }
  std::strcpy(w, r);
  return out;
}

bool io_starts_with(const char *text, const char *keyword) {
  if (!text) return false;
  return std::strncmp(text, keyword, std::strlen(keyword)) == 0;
}
