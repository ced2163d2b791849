// The declaration sections of an MPX text, read line by line after the
// algebraic part: bounds, binaries, generals and integers edit the bounds and
// types of the variables the expression library returned; an sos section is
// noted and skipped; "end" closes the text. Names are looked up through the
// library, which numbered the variables while parsing.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "env/env.h"
#include "io/lp_tokens.h"
#include "io/mpx_format.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

enum State { kNone, kBounds, kBinaries, kIntegers, kSos, kEnd };

struct Keyword {
  const char *word;
  State state;
};
const Keyword kKeywords[] = {{"bound[s]", kBounds},
                             {"bin[ary]", kBinaries},
                             {"bin[aries]", kBinaries},
                             {"gen[erals]", kIntegers},
                             {"int[egers]", kIntegers},
                             {"sos", kSos},
                             {"end", kEnd}};

constexpr double kInf = 1e30;
constexpr const char *kNameDelims = " \t\n\r+-<>=";
// Characters that may start a name besides letters, when cleaning a line
// and when reading a statement.
constexpr const char *kCleanKeepers = "#$%&(:,.;?@_'{}~\"`";
constexpr const char *kNameStarts = "!#$%&(),.;?@_'{}~\"`";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_sign(char c) { return c == '+' || c == '-'; }

void say(const MpxSections &s, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void say(const MpxSections &s, const char *fmt, ...) {
  if (s.verbosity < 2) return;
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  ZQlogenv(s.model->env, 1, "%s", buf);
}

// Drops white space (and ';') except one blank before a name start, and
// merges every run of signs into one sign.
void clean_line(char *line) {
  char *out = line;
  for (const char *in = line; *in;) {
    if (!zqi_isWhite2(*in)) {
      *out++ = *in++;
      continue;
    }
    while (zqi_isWhite2(*in)) ++in;
    const bool number = in[0] == '.' && (is_digit(in[1]) || is_sign(in[1]) || in[1] == '.');
    if (out > line && !number && zqi_isColname(in, kCleanKeepers)) *out++ = ' ';
  }
  *out = '\0';
  out = line;
  for (const char *in = line; *in;) {
    if (!is_sign(*in)) {
      *out++ = *in++;
      continue;
    }
    int minus = 0;
    for (; is_sign(*in); ++in) minus += *in == '-';
    *out++ = minus % 2 ? '-' : '+';
  }
  *out = '\0';
}

bool read_bound_value(const char **cur, double *v) {
  if (zqi_isInfinity(*cur)) return *v = zqi_readInfinity(cur), true;
  if (!zqi_isValue(*cur)) return false;
  return zqi_readValue(cur, v, nullptr);
}

bool leads_with_value(const char *p) {
  return is_digit(*p) || is_sign(*p) || (*p == '.' && is_digit(p[1]));
}

// One statement of the bounds section.
int bound_statement(MpxSections &s, const char **cur) {
  const char *p = *cur;
  char lead = 0;
  double lead_value = 0;
  if (leads_with_value(p)) {
    if (!read_bound_value(&p, &lead_value) || !zqi_isSense(p)) return ZQERR_ERROR_IN_INPUT;
    lead = zqi_readSense(&p);
  }
  if (!zqi_isColname(p, kNameStarts)) return ZQERR_ERROR_IN_INPUT;
  const int j = zqi_readColname(s.calls, s.parser, &p, 0, kNameDelims);
  if (j < 0 || j >= s.nvars) {
    say(s, "\nBounds: Ignoring unknown variable at line offset %d.", s.lines);
    double skipped = 0;
    if (!zqi_isSense(p)) return ZQERR_ERROR_IN_INPUT;
    zqi_readSense(&p);
    if (!read_bound_value(&p, &skipped)) return ZQERR_ERROR_IN_INPUT;
    *cur = p;
    return 0;
  }
  if (lead == '<' || lead == '=') s.lb[j] = lead_value;
  if (lead == '>' || lead == '=') s.ub[j] = lead_value;
  if (zqi_isFree(p)) {
    s.lb[j] = -kInf, s.ub[j] = kInf;
    p += 4;
  } else if (zqi_isSense(p)) {
    const char rel = zqi_readSense(&p);
    double v = 0;
    if (!read_bound_value(&p, &v)) return ZQERR_ERROR_IN_INPUT;
    if (rel == '<' || rel == '=') s.ub[j] = v;
    if (rel == '>' || rel == '=') s.lb[j] = v;
  } else if (!lead) {
    return ZQERR_ERROR_IN_INPUT;
  }
  *cur = p;
  return 0;
}

// One name of the binaries, generals or integers sections.
int kind_statement(MpxSections &s, State state, const char **cur) {
  if (!zqi_isColname(*cur, kNameStarts)) return ZQERR_ERROR_IN_INPUT;
  const int j = zqi_readColname(s.calls, s.parser, cur, 0, kNameDelims);
  if (j < 0 || j >= s.nvars) {
    if (state == kBinaries)
      say(s, "\nBinaries: Ignoring unknown variable at line offset %d.", s.lines);
    return 0;
  }
  if (state == kBinaries) {
    s.vartype[j] = 'B', s.lb[j] = 0, s.ub[j] = 1;
  } else {
    s.vartype[j] = 'I';
  }
  return 0;
}

// The statements of one cleaned line.
int read_statements(MpxSections &s, State state, const char *p) {
  while (*p) {
    while (zqi_isWhite2(*p)) ++p;
    if (!*p) break;
    if (state == kSos) {
      say(s, "\nSOS: Ignoring unsupported tags at line %d. ", s.lines);
      return 0;
    }
    if (state == kNone || state == kEnd) return ZQERR_ERROR_IN_INPUT;
    const char *before = p;
    if (int rc = state == kBounds ? bound_statement(s, &p) : kind_statement(s, state, &p))
      return rc;
    if (p == before) return ZQERR_ERROR_IN_INPUT;
  }
  return 0;
}

}  // namespace

int zqi_readColname(const MpxCalls *calls, void *parser, const char **cur, int,
                    const char *delims) {
  const char *b = *cur;
  const char *e = b + std::strcspn(b, delims);
  const std::string name(b, e);
  const int j = calls->order_by_name(parser, name.c_str());
  if (zqi_isWhite(*e)) ++e;
  *cur = e;
  return j;
}

int mpx_read_sections(MpxSections &s, const char *text, long long length) {
  char line[ZQI_LP_LINE_BUF];
  long long consumed = 0;
  bool too_long = false;
  State state = kNone;
  while (zqi_sgets(line, ZQI_LP_LINE_BUF - 1, text, length, &consumed, &too_long)) {
    ++s.lines;
    const char *p = line;
    while (zqi_isWhite2(*p)) ++p;
    for (const Keyword &k : kKeywords)
      if (zqi_isKeyword(&p, k.word)) {
        state = k.state;
        s.end_seen = s.end_seen || state == kEnd;
        break;
      }
    while (zqi_isWhite2(*p)) ++p;
    char rest[ZQI_LP_LINE_BUF];
    std::snprintf(rest, sizeof rest, "%s", p);
    clean_line(rest);
    if (int rc = read_statements(s, state, rest)) return rc;
  }
  if (too_long) {
    ++s.lines;
    say(s, "\nLimit of %d chars per line exceeded.", 1024);
    return ZQERR_BAD_MPI_FILE;
  }
  return 0;
}
