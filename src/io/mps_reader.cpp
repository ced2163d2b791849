// MPS reader: two passes over a fixed- or free-layout file, plain or gzip.
// The first pass counts rows, columns, entries and the objective settings of
// N rows so that the name tables and arrays of the second pass start at their
// final sizes; the second parses every line with a state machine over the
// sections into an io_mps_data.
#include <zlib.h>

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "foundation/input_files.h"
#include "foundation/lt_time.h"
#include "io/mps_data.h"
#include "io/mps_tokens.h"
#include "io/mps_name_index.h"
#include "io/stream.h"
#include "tarvo/errors.h"

void io_log_sink::log(int level, const char *fmt, ...) const {
  if (!fn || level == 0) return;
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  fn(data, level, text);
}

namespace {

constexpr double kEps = 2.220446049250313e-16;

// Section states of the second pass; the numbers appear in progress lines.
enum : unsigned int {
  S_NAME = 0,
  S_AFTER_NAME = 1,
  S_OBJSENSE = 2,
  S_ROWS = 3,
  S_COLUMNS = 4,
  S_RHS = 5,
  S_RANGES = 6,
  S_BOUNDS = 7,
  S_END = 8,
  S_QUAD = 9,
  S_CONE = 11,
  S_INDICATORS = 26,
};

// Rows, columns and cones by name.
using NameTable = MpsNameIndex;

bool is_quad_header(const char *f) {
  return io_starts_with(f, "QMATRIX") || io_starts_with(f, "QUADOBJ") ||
         io_starts_with(f, "QUADS") || io_starts_with(f, "QSECTION") ||
         io_starts_with(f, "QCMATRIX");
}

constexpr unsigned int kNoSection = ~0u;

// Whether `f` opens the section of state `s`.
bool opens_section(const char *f, unsigned int s) {
  switch (s) {
    case S_RHS:
      return io_starts_with(f, "RHS");
    case S_RANGES:
      return io_starts_with(f, "RANGES");
    case S_BOUNDS:
      return io_starts_with(f, "BOUNDS");
    case S_INDICATORS:
      return io_starts_with(f, "INDICATORS");
    case S_CONE:
      return io_starts_with(f, "CSECTION");
    case S_QUAD:
      return is_quad_header(f);
    case S_END:
      return io_starts_with(f, "ENDATA");
    default:
      return false;
  }
}

// The sections a quadratic or cone table may be followed by, in the order
// they are tried.
constexpr std::initializer_list<unsigned int> kAfterTable = {S_END, S_RHS, S_RANGES, S_BOUNDS};

// The first of `allowed`, tried in order, whose section `f` opens, else
// kNoSection.
unsigned int section_opened(const char *f, std::initializer_list<unsigned int> allowed) {
  for (unsigned int s : allowed)
    if (opens_section(f, s)) return s;
  return kNoSection;
}

// The section a state reads, for error reasons.
const char *section_word(unsigned int s) {
  switch (s) {
    case S_NAME:
      return "NAME";
    case S_AFTER_NAME:
    case S_OBJSENSE:
      return "OBJSENSE";
    case S_ROWS:
      return "ROWS";
    case S_COLUMNS:
      return "COLUMNS";
    case S_RHS:
      return "RHS";
    case S_RANGES:
      return "RANGES";
    case S_BOUNDS:
      return "BOUNDS";
    case S_QUAD:
      return "quadratic";
    case S_CONE:
      return "CSECTION";
    case S_INDICATORS:
      return "INDICATORS";
    default:
      return "ENDATA";
  }
}

// Whether two texts are equal; most differ in their first byte, so an
// inline loop beats a length and a library compare here.
inline bool same_text(const char *a, const char *b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

double to_double(const char *f) { return f ? std::strtod(f, nullptr) : 0.0; }

// Converts a number field whole. The field must pass ZQI_IsNumber, its text
// must be used up by the conversion ("1.2.3", "-" and "e" are refused rather
// than read as a prefix), 'd' and 'D' are exponent letters as in Fortran
// output ("1.5D2" is 150), and the value must be finite ("1e400" is refused,
// not read as infinity).
// The common short decimals ("12", "-0.75", "1.5e3") read exactly without
// strtod: at most 19 digits forming a mantissa below 2^53 and a decimal
// exponent within 22 give operands that are exact doubles, so one
// multiplication or division rounds once, as strtod does. False (v
// untouched) for anything else, which takes the general path.
bool read_short_decimal(const char *f, double &v) {
  static const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char *p = f;
  const bool neg = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  uint64_t m = 0;
  int digits = 0, scale = 0;
  for (; *p >= '0' && *p <= '9'; ++p, ++digits) m = m * 10 + static_cast<uint64_t>(*p - '0');
  if (*p == '.') {
    for (++p; *p >= '0' && *p <= '9'; ++p, ++digits, --scale)
      m = m * 10 + static_cast<uint64_t>(*p - '0');
  }
  if (digits == 0 || digits > 19) return false;
  if (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D') {
    ++p;
    const bool eneg = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    int e = 0, edigits = 0;
    for (; *p >= '0' && *p <= '9' && edigits < 4; ++p, ++edigits) e = e * 10 + (*p - '0');
    if (edigits == 0 || edigits == 4) return false;
    scale += eneg ? -e : e;
  }
  if (*p != '\0' || m > (uint64_t{1} << 53) || scale < -22 || scale > 22) return false;
  const double x = static_cast<double>(m);
  const double r = scale >= 0 ? x * kPow10[scale] : x / kPow10[-scale];
  if (!std::isfinite(r)) return false;
  v = neg ? -r : r;
  return true;
}

bool read_number(const char *f, double &v) {
  if (!f) return false;
  while (*f == ' ') ++f;
  // A short decimal holds only characters ZQI_IsNumber accepts.
  if (read_short_decimal(f, v)) return true;
  if (ZQI_IsNumber(f) != 0) return false;
  char small[64];
  std::string large;
  const size_t n = std::strlen(f);
  char *buf = small;
  if (n >= sizeof small) {
    large.assign(f, n);
    buf = large.data();
  } else {
    std::memcpy(small, f, n + 1);
  }
  for (char *p = buf; *p; ++p)
    if (*p == 'd' || *p == 'D') *p = 'e';
  // Long mantissas (a writer's seventeen digits) go through from_chars,
  // correctly rounded as strtod is and much faster on them; anything it
  // does not take whole (a leading '+', a value out of range) is left to
  // strtod as before.
  {
    const char *first = buf, *last = buf + n;
    double x = 0;
    const auto r = std::from_chars(first, last, x);
    if (r.ec == std::errc() && r.ptr == last) {
      if (!std::isfinite(x)) return false;
      v = x;
      return true;
    }
  }
  char *end = nullptr;
  v = std::strtod(buf, &end);
  return end != buf && *end == '\0' && std::isfinite(v);
}

// Seconds of wall time since `t0`.
double secs_since(lt_time t0) {
  lt_time t1 = lt_get_realtime();
  lt_time dt = lt_diff_time(&t1, &t0);
  return lt_get_hsec(dt) / 100.0;
}

// Sections of the first pass.
enum { F_PRE, F_OBJSENSE, F_ROWS, F_COLUMNS, F_QUAD, F_CONE, F_RHS, F_RANGES, F_BOUNDS };

struct FirstPassCounts {
  unsigned int rows = 0, cols = 0, nnz = 0, qnnz = 0, cones = 0, cone_nnz = 0, sets = 0,
               set_nnz = 0;
};

class MpsReader {
 public:
  MpsReader(const io_mps_read_options &opt, io_mps_data &d, io_mps_read_result &res)
      : opt_(opt), d_(d), res_(res) {
    fixed_ = opt.layout == 1 || opt.layout == 3;
    binary_markers_ = opt.layout == 2 || opt.layout == 3;
    p_ = opt.printlevel;
  }
  ~MpsReader() {
    if (blk_.buffer) ZQI_FreeBlockBuffer(&blk_);
    if (gz_) zqs_fclose(opt_.env, gz_);
    if (fp_) std::fclose(fp_);
  }

  int run(const char *path);

 private:
  // Input.
  int open(const char *path);
  bool next_line();
  int tokenize(unsigned int state);
  bool line_is_header() const {
    const char c = line_.length > 0 ? line_.start[0] : '\0';
    if (fixed_) return c != ' ' && c != '\t';
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  }
  void rewind();

  int first_pass();
  bool first_pass_shortcut(int st, int &rowpos, std::string &prev, bool &have_prev);
  int second_pass();
  int do_line();
  int ZQI_DoRowsState();
  int ZQI_DoColumnsState();
  int ZQI_AddNonzeros(const char *row, const char *value);
  int close_columns();
  int do_rhs();
  int do_ranges();
  int ZQI_DoBoundsState();
  int quad_header(const char *kw, const char *arg, int nfields);
  int ZQI_DoQMatrixState();
  int ZQI_check_CSECTION();
  int check_last_cone();
  int ZQI_DoCSectionState();
  int ZQI_DoIndicatorsState();
  int enter_state(unsigned int next);
  int switch_section(const char *f1, std::initializer_list<unsigned int> allowed, int none_rc);
  int find_or_add_column(const char *name, int &j);
  int missing_end();
  void log_progress(lt_time t0);
  void extend_columns_to_table();
  int new_column(const char *name, char type);
  int complete();
  bool set_filter(std::string &setname, bool &known, const char *f2);

  const io_mps_read_options &opt_;
  io_mps_data &d_;
  io_mps_read_result &res_;
  bool fixed_ = true, binary_markers_ = false;
  int p_ = 0;

  FILE *fp_ = nullptr;
  zqstream *gz_ = nullptr;
  ZQIBlockBuffer blk_{};
  ZQILine line_{};

  FirstPassCounts counts_;
  unsigned int state_ = S_NAME;
  bool quad_done_ = false;  // a quadratic block was handled
  bool columns_closed_ = false;

  NameTable rows_, cols_, free_rows_, cones_;
  std::vector<int> free_row_pos_;  // position among ROWS lines of each free row
  std::vector<int> free_row_rec_;  // pool record of each free row, -1 none
  int nrows_lines_ = 0;            // ROWS lines seen (second pass)
  int n_nrows_ = 0;                // N rows seen
  int obj_rowpos_ = -1;
  bool has_objname_ = false;
  bool obj_first_ = false;  // the objective's name is no row's: match it first

  int int_marker_ = 0;  // 0 none, 1 integer, 2 binary by marker
  int open_set_ = -1;
  std::vector<int> pair_col_, pair_set_;

  bool rhs_known_ = false, rng_known_ = false, bnd_known_ = false;

  std::vector<int> sc_pos_;  // per column 1-based position in sc list
  int quad_target_ = -1;
  int open_cone_ = -1;
  std::vector<int> ind_seen_;  // per row: has an indicator
  bool indicators_started_ = false;
  bool ignored_logged_[26 * 26] = {};  // bound types already named as ignored

  // Why the line failed; the first reason given is kept.
  int fail(const char *what, const char *name);
  int bad_number(const char *f) { return fail("bad number", f); }
  int unknown_row(const char *f) { return fail("unknown row", f); }
  int unknown_section(const char *f) { return fail("unknown or misplaced section", f); }
  void log_ignored_bound(const char *f1);
  int semicontinuous_bound(size_t c, int j, double v, bool sc);
};

// Keeps `what` and the trimmed `name` as the reason of the failing line and
// answers the file-error code.
int MpsReader::fail(const char *what, const char *name) {
  if (res_.err_reason.empty()) {
    res_.err_reason = what;
    if (name) {
      std::string n(name);
      while (!n.empty() && (n.front() == ' ' || n.front() == '\t')) n.erase(0, 1);
      while (!n.empty() && (n.back() == ' ' || n.back() == '\t')) n.pop_back();
      res_.err_reason += " '" + n + "'";
    }
  }
  return ZQERR_BAD_MPS_FILE;
}

int MpsReader::open(const char *path) {
  const size_t len = std::strlen(path);
  bool compressed = len > 3 && path[len - 3] == '.' &&
                    (path[len - 2] == 'g' || path[len - 2] == 'G') &&
                    (path[len - 1] == 'z' || path[len - 1] == 'Z');
  // fopen succeeds on a directory; it is a file that cannot be opened.
  if (input_path_is_directory(path)) return ZQERR_CANNOT_OPEN_FILE;
  if (compressed) {
    gz_ = zqs_fopen(opt_.env, path, "r");
    if (!gz_) return ZQERR_CANNOT_OPEN_FILE;
  } else {
    fp_ = std::fopen(path, "r");
    if (!fp_) return ZQERR_CANNOT_OPEN_FILE;
  }
  // Both passes read the input held whole when it can be: the second pass
  // then neither reads the file again nor decompresses it again.
  if (gz_ ? ZQI_HoldWholeStream(opt_.env, gz_, &blk_) : ZQI_HoldWholeFile(fp_, &blk_)) return 0;
  return ZQI_InitBlockBuffer(&blk_, compressed ? 1 : 0);
}

bool MpsReader::next_line() {
  if (gz_)
    ZQI_GetLineGz(opt_.env, gz_, &blk_, &line_);
  else
    ZQI_GetLine(fp_, &blk_, &line_);
  return blk_.line_end != nullptr;
}

void MpsReader::rewind() {
  if (blk_.whole) {
    ZQI_RewindWhole(&blk_);
    return;
  }
  if (gz_)
    zqs_rewind(gz_);
  else
    std::rewind(fp_);
  ZQI_ResetBlockBuffer(&blk_);
}

int MpsReader::tokenize(unsigned int state) {
  if (fixed_) return ZQI_GetFormattedTokens(&line_);
  return ZQI_GetUnformattedTokens(&line_, state);
}

// ---------------------------------------------------------------------------
// First pass.

// A data line of the free layout that the first pass can count from its
// first field alone: a ROWS line of no N row, a COLUMNS line without a
// marker, a RHS, RANGES or BOUNDS line without a marker. Full tokenizing is
// left for the lines whose fields the first pass reads (objective settings
// of N rows, markers, quadratic and cone lines). The counts only size the
// tables of the second pass.
bool MpsReader::first_pass_shortcut(int st, int &rowpos, std::string &prev, bool &have_prev) {
  if (fixed_ || line_is_header()) return false;
  if (st == F_ROWS) {
    const char *f = nullptr;
    if (ZQI_FirstFreeField(&line_, &f) == 0 || f[0] == 'N' || f[0] == 'n') return false;
    counts_.rows++;
    rowpos++;
    return true;
  }
  if (st != F_COLUMNS && st != F_RHS && st != F_RANGES && st != F_BOUNDS) return false;
  const char *text = line_.text;
  const char *quote = std::strchr(text, '\'');
  if (quote && std::strstr(quote, "'MARKER'")) return false;
  if (st != F_COLUMNS) return true;
  const char *f = nullptr;
  const int len = ZQI_FirstFreeField(&line_, &f);
  if (len == 0) return true;
  if (!have_prev || prev.size() != static_cast<size_t>(len) ||
      std::memcmp(prev.data(), f, static_cast<size_t>(len)) != 0) {
    counts_.cols++;
    prev.assign(f, static_cast<size_t>(len));
    have_prev = true;
  }
  counts_.nnz++;
  return true;
}

int MpsReader::first_pass() {
  int st = F_PRE;
  int depth = 0;
  int rowpos = 0;  // position among the ROWS data lines
  std::string prev;
  bool have_prev = false;
  int rc = 0;
  while (next_line()) {
    if (first_pass_shortcut(st, rowpos, prev, have_prev)) continue;
    unsigned int tokstate = S_NAME;
    switch (st) {
      case F_PRE:
        tokstate = S_NAME;
        break;
      case F_OBJSENSE:
        tokstate = S_OBJSENSE;
        break;
      case F_ROWS:
        tokstate = S_ROWS;
        break;
      case F_COLUMNS:
        tokstate = S_COLUMNS;
        break;
      case F_QUAD:
        tokstate = S_QUAD;
        break;
      case F_CONE:
        tokstate = S_CONE;
        break;
      case F_RHS:
        tokstate = S_RHS;
        break;
      case F_RANGES:
        tokstate = S_RANGES;
        break;
      default:
        tokstate = S_BOUNDS;
        break;
    }
    if (tokenize(tokstate) != 0) {
      // The second pass reports malformed lines; here they count nothing.
      if (st != F_PRE && st != F_OBJSENSE) continue;
    }
    const char *f1 = line_.F[0];
    if (st == F_PRE) {
      if (io_starts_with(f1, "ROWS"))
        st = F_ROWS;
      else if (io_starts_with(f1, "OBJSENSE"))
        st = F_OBJSENSE;
      continue;
    }
    if (st == F_OBJSENSE) {
      st = F_ROWS;
      counts_.rows++;
      continue;
    }
    if (st == F_ROWS) {
      if (io_starts_with(f1, "COLUMNS")) {
        st = F_COLUMNS;
        continue;
      }
      counts_.rows++;
      if (line_is_header()) continue;
      const int pos = rowpos++;
      if (f1 &&
          (f1[0] == 'N' || f1[0] == 'n' || (f1[0] == ' ' && (f1[1] == 'N' || f1[1] == 'n'))) &&
          line_.F[2]) {
        io_mps_objective rec;
        rec.objindex = pos;
        rec.rank = std::atoi(line_.F[2]);
        rec.weight = line_.F[3] ? to_double(line_.F[3]) : 0.0;
        rec.abstol = line_.F[4] ? to_double(line_.F[4]) : 0.0;
        rec.reltol = line_.F[5] ? to_double(line_.F[5]) : 0.0;
        rec.sense = line_.F[6] ? std::atoi(line_.F[6]) : 1;
        d_.pool.push_back(std::move(rec));
      }
      continue;
    }
    // From COLUMNS on.
    if (io_starts_with(f1, "ENDAT")) break;
    const bool marker = line_.F[2] && std::strncmp(line_.F[2], "'MARKER'", 8) == 0;
    if (marker && (line_.F[4] && std::strncmp(line_.F[4], "'SOSORG'", 8) == 0)) {
      counts_.sets++;
      depth++;
      continue;
    }
    if (marker && (line_.F[4] && std::strncmp(line_.F[4], "'SOSEND'", 8) == 0)) {
      // The pass goes on to the end; the first such line is the one reported.
      if (depth == 0 && rc == 0) {
        rc = ZQERR_BAD_MPS_FILE;
        res_.err_line = blk_.lines_read;
        res_.err_text = ZQI_LineAsRead(&line_);
        res_.err_reason = "'SOSEND' marker without an open set";
      }
      if (depth > 0) depth--;
      continue;
    }
    if (is_quad_header(f1) && line_is_header()) {
      st = F_QUAD;
      continue;
    }
    if (io_starts_with(f1, "CSECTION")) {
      counts_.cones++;
      st = F_CONE;
      continue;
    }
    if (line_is_header()) {
      if (io_starts_with(f1, "RHS"))
        st = F_RHS;
      else if (io_starts_with(f1, "RANGE"))
        st = F_RANGES;
      else if (io_starts_with(f1, "BOUND"))
        st = F_BOUNDS;
      continue;
    }
    if (st == F_COLUMNS) {
      if (marker || !line_.F[1]) continue;
      if (!have_prev || prev != line_.F[1]) {
        counts_.cols++;
        counts_.set_nnz += static_cast<unsigned int>(depth);
        prev = line_.F[1];
        have_prev = true;
      }
      counts_.nnz++;
    } else if (st == F_QUAD) {
      if (line_.ntokens >= 2) counts_.qnnz++;
    } else if (st == F_CONE) {
      counts_.cone_nnz++;
    }
  }
  rewind();
  return rc;
}

// ---------------------------------------------------------------------------
// Second pass.

int MpsReader::enter_state(unsigned int next) {
  if (next == S_QUAD) {
    if (state_ != S_QUAD && quad_done_) return ZQERR_BAD_MPS_FILE;
  }
  if (state_ == S_COLUMNS && next != S_COLUMNS && !columns_closed_) {
    if (int rc = close_columns()) return rc;
  }
  state_ = next;
  return 0;
}

// Moves to the section that the header `f1` opens, if it is one of `allowed`
// (tried in order), and handles the arguments of a cone or quadratic header;
// `none_rc` when `f1` opens none of them.
int MpsReader::switch_section(const char *f1, std::initializer_list<unsigned int> allowed,
                              int none_rc) {
  const unsigned int next = section_opened(f1, allowed);
  if (next == kNoSection) return none_rc == ZQERR_BAD_MPS_FILE ? unknown_section(f1) : none_rc;
  if (int rc = enter_state(next)) return rc;
  if (next == S_CONE) return ZQI_check_CSECTION();
  if (next == S_QUAD) return quad_header(f1, line_.F[1], line_.ntokens);
  return 0;
}

// Index of the column `name` in `j`, appending a continuous column when the
// name is new.
int MpsReader::find_or_add_column(const char *name, int &j) {
  j = cols_.find(name);
  if (j >= 0) return 0;
  if (int rc = new_column(name, 'C')) return rc;
  j = d_.ncols() - 1;
  return 0;
}

// The file ended before its ENDATA line.
int MpsReader::missing_end() {
  // A damaged compressed file ends early: say why, whatever the print level.
  if (gz_ && zqs_ioerr(gz_))
    opt_.log.log(1, "\nMPS Reader: compressed input is damaged (%s)", io_stream_errtext(opt_.env));
  if (p_ >= 200) opt_.log.log(1, "\nMPS Reader: Unexpected end of file. ENDATA section missing.");
  return ZQERR_BAD_MPS_FILE;
}

void MpsReader::log_progress(lt_time t0) {
  opt_.log.log(1, "\nMPS Reader: processed %8u lines (state %u) in %.2f secs",
               static_cast<unsigned>(res_.lines_handled), state_, secs_since(t0));
}

int MpsReader::second_pass() {
  state_ = S_NAME;
  res_.lines_handled = 1;
  lt_time t0 = lt_get_realtime();
  if (!next_line()) return missing_end();
  for (;;) {
    if (int rc = tokenize(state_)) return rc;
    if (p_ >= 201) {
      std::string trace;
      char buf[32];
      std::snprintf(buf, sizeof buf, "\nline%07d:", blk_.lines_read);
      trace = buf;
      for (int k = 0; k < 7; ++k)
        if (line_.F[k]) {
          trace += line_.F[k];
          trace += ' ';
        }
      opt_.log.log(1, "%s", trace.c_str());
    }
    const unsigned int before = state_;
    if (int rc = do_line()) return rc;
    if (state_ == S_END) return 0;
    if (state_ == S_QUAD && before != S_QUAD && quad_done_) return missing_end();
    if (before == S_QUAD && state_ != S_QUAD) quad_done_ = true;
    if (!next_line()) return missing_end();
    if (p_ >= 201 && res_.lines_handled % 5000 == 0) log_progress(t0);
    res_.lines_handled++;
  }
}

int MpsReader::do_line() {
  const char *f1 = line_.F[0];
  switch (state_) {
    case S_NAME:
      if (!io_starts_with(f1, "NAME")) return fail("the file does not start with NAME", f1);
      if (line_.F[2]) d_.title = line_.F[2];
      state_ = S_AFTER_NAME;
      return 0;
    case S_AFTER_NAME:
      if (io_starts_with(f1, "ROWS")) {
        d_.objsense = 1;
        state_ = S_ROWS;
        return 0;
      }
      if (io_starts_with(f1, "OBJSENSE")) {
        state_ = S_OBJSENSE;
        return 0;
      }
      return unknown_section(f1);
    case S_OBJSENSE:
      if (line_is_header() && io_starts_with(f1, "ROWS")) {
        state_ = S_ROWS;
        return 0;
      }
      if (io_starts_with(line_.F[1], "MAX"))
        d_.objsense = -1;
      else if (io_starts_with(line_.F[1], "MIN"))
        d_.objsense = 1;
      else
        return fail("objective sense is neither MAX nor MIN", line_.F[1]);
      return 0;
    case S_ROWS:
      return ZQI_DoRowsState();
    case S_COLUMNS:
      return ZQI_DoColumnsState();
    case S_RHS:
      return do_rhs();
    case S_RANGES:
      return do_ranges();
    case S_BOUNDS:
      return ZQI_DoBoundsState();
    case S_QUAD:
      return ZQI_DoQMatrixState();
    case S_CONE:
      return ZQI_DoCSectionState();
    case S_INDICATORS:
      return ZQI_DoIndicatorsState();
    default:
      return ZQERR_INTERNAL_ERROR;
  }
}

int MpsReader::ZQI_DoRowsState() {
  const char *f1 = line_.F[0];
  if (io_starts_with(f1, "COLUMNS")) {
    state_ = S_COLUMNS;
    const int m = d_.nrows();
    d_.rownames.reserve(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) d_.rownames.push_back(rows_.name(i));
    d_.rhs.assign(static_cast<size_t>(m), 0.0);
    d_.range.assign(static_cast<size_t>(m), 0.0);
    d_.range_count.assign(static_cast<size_t>(m), 0);
    d_.colbeg.reserve(counts_.cols + 1);
    d_.rowidx.reserve(counts_.nnz);
    d_.val.reserve(counts_.nnz);
    d_.cost.reserve(counts_.cols);
    d_.coltype.reserve(counts_.cols);
    cols_.init(counts_.cols);
    // No row named as the objective (the usual case): an entry can be
    // matched with the objective before the row lookup.
    obj_first_ = has_objname_ && rows_.find(d_.objname.c_str()) < 0;
    // Map every free row with settings to its pool record.
    free_row_rec_.assign(free_row_pos_.size(), -1);
    for (size_t j = 0; j < free_row_pos_.size(); ++j)
      for (size_t r = 0; r < d_.pool.size(); ++r)
        if (d_.pool[r].objindex == free_row_pos_[j]) free_row_rec_[j] = static_cast<int>(r);
    for (auto &rec : d_.pool) {
      rec.cost.clear();
      if (rec.objindex == obj_rowpos_) rec.is_model_objective = true;
    }
    return 0;
  }
  const int pos = nrows_lines_++;
  if (line_.ntokens < 2 || !line_.F[0] || !line_.F[1]) return ZQERR_BAD_MPS_FILE;
  char type = f1[0] == ' ' ? f1[1] : f1[0];
  if (type >= 'a' && type <= 'z') type = static_cast<char>(type - 'a' + 'A');
  const char *name = line_.F[1];
  auto add_row = [&](char t) -> int {
    int r = rows_.insert(name);
    if (r < 0) return fail("duplicate row name", name);
    d_.rowtype.push_back(t);
    return 0;
  };
  switch (type) {
    case 'E':
    case 'G':
    case 'L':
      return add_row(type);
    case 'N': {
      int rc = 0;
      if (!has_objname_ && n_nrows_ == opt_.objrow) {
        d_.objname = name;
        has_objname_ = true;
        obj_rowpos_ = pos;
      } else if (opt_.keep_free_rows) {
        rc = add_row('N');
      } else {
        int r = free_rows_.insert(name);
        if (r < 0) return fail("duplicate row name", name);
        free_row_pos_.push_back(pos);
      }
      n_nrows_++;
      return rc;
    }
    default:
      return fail("unknown row type", f1);
  }
}

int MpsReader::new_column(const char *name, char type) {
  int c = cols_.insert(name);
  if (c < 0) return fail("duplicate column name", name);
  d_.colbeg.push_back(d_.nnz());
  d_.cost.push_back(0.0);
  d_.coltype.push_back(type);
  for (auto &rec : d_.pool)
    if (!rec.is_model_objective) rec.cost.push_back(0.0);
  if (columns_closed_) {
    d_.lb.push_back(0.0);
    d_.ub.push_back(opt_.infinity);
    sc_pos_.push_back(0);
  }
  return 0;
}

int MpsReader::ZQI_AddNonzeros(const char *row, const char *value) {
  double v;
  if (!read_number(value, v)) return bad_number(value);
  const int j = d_.ncols() - 1;
  if (obj_first_ && same_text(d_.objname.c_str(), row)) {
    d_.cost[static_cast<size_t>(j)] = v;
    return 0;
  }
  // A field of the line record: it has the slack find_token reads into.
  int r = rows_.find_token(row);
  if (r >= 0) {
    d_.rowidx.push_back(r);
    d_.val.push_back(v);
    return 0;
  }
  if (has_objname_ && d_.objname == row) {
    d_.cost[static_cast<size_t>(j)] = v;
    return 0;
  }
  int fr = free_rows_.find(row);
  if (fr >= 0) {
    // Coefficients of a free row only matter when it carries pool settings.
    int rec = free_row_rec_[static_cast<size_t>(fr)];
    if (rec >= 0) d_.pool[static_cast<size_t>(rec)].cost[static_cast<size_t>(j)] = v;
    return 0;
  }
  return unknown_row(row);
}

int MpsReader::close_columns() {
  columns_closed_ = true;
  const int n = d_.ncols();
  d_.lb.assign(static_cast<size_t>(n), 0.0);
  d_.ub.assign(static_cast<size_t>(n), opt_.infinity);
  for (int j = 0; j < n; ++j)
    if (d_.coltype[static_cast<size_t>(j)] == 'M') d_.ub[static_cast<size_t>(j)] = 1.0;
  sc_pos_.assign(static_cast<size_t>(n), 0);
  return 0;
}

int MpsReader::ZQI_DoColumnsState() {
  const char *f1 = line_.F[0];
  const char *f3 = line_.F[2];
  const char *f5 = line_.F[4];
  const bool marker = f3 && f3[0] == '\'' && std::strcmp(f3, "'MARKER'") == 0;
  // In the fixed layout a keyword in columns 40-47 keeps no blanks; compare
  // its leading characters so that 'SOSORG' matches.
  auto kw_prefix = [](const char *f, const char *kw) { return io_starts_with(f, kw); };
  // 'SOSORG' opens a set of the given type unless one is open already.
  auto open_set = [this](int type) {
    if (open_set_ >= 0) return;
    d_.set_type.push_back(type);
    open_set_ = static_cast<int>(d_.set_type.size()) - 1;
  };
  if (f1) {
    const bool sline = io_starts_with(f1, "S1") || io_starts_with(f1, "S2");
    if (sline && !line_is_header()) {
      if (!marker) return ZQERR_BAD_MPS_FILE;
      if (kw_prefix(f5, "'SOSEND'")) {
        open_set_ = -1;
        return 0;
      }
      if (kw_prefix(f5, "'SOSORG'")) {
        open_set(f1[1] == '1' ? 1 : 2);
        return 0;
      }
      return ZQERR_BAD_MPS_FILE;
    }
    if (line_is_header()) return switch_section(f1, {S_RHS, S_CONE, S_QUAD}, ZQERR_BAD_MPS_FILE);
    // A data line with something in columns 2-3 is no valid entry.
    return ZQERR_BAD_MPS_FILE;
  }
  if (marker) {
    if (kw_prefix(f5, "'SOSEND'")) {
      open_set_ = -1;
    } else if (kw_prefix(f5, "'SOSORG'")) {
      open_set(binary_markers_ ? 1 : 3);
    } else if (kw_prefix(f5, "'INTORG'")) {
      int_marker_ = binary_markers_ ? 2 : 1;
    } else {
      int_marker_ = 0;
    }
    return 0;
  }
  const char *f2 = line_.F[1];
  const char *f4 = line_.F[3];
  const char *f6 = line_.F[5];
  // The values are checked where they are converted, in ZQI_AddNonzeros.
  if (!f2 || !f3 || !f4) return ZQERR_BAD_MPS_FILE;
  // Consecutive lines of one column: the column is the one added last.
  if (!cols_.is_last(f2)) {
    const char type = int_marker_ == 0 ? 'C' : (int_marker_ == 1 ? 'I' : 'M');
    if (int rc = new_column(f2, type)) return rc;
    if (open_set_ >= 0) {
      pair_col_.push_back(d_.ncols() - 1);
      pair_set_.push_back(open_set_);
    }
  }
  if (int rc = ZQI_AddNonzeros(f3, f4)) return rc;
  if ((f5 != nullptr) != (f6 != nullptr)) return ZQERR_BAD_MPS_FILE;
  if (f5) return ZQI_AddNonzeros(f5, f6);
  return 0;
}

// Applies the RHS, RANGES and BOUNDS set-name rule: the first set named is
// the one used; lines of other sets are ignored. Returns false to ignore.
bool MpsReader::set_filter(std::string &setname, bool &known, const char *f2) {
  if (f2) {
    if (!known) {
      setname = f2;
      known = true;
      return true;
    }
    return setname == f2;
  }
  if (!known) {
    setname = "        ";
    known = true;
    return true;
  }
  for (char c : setname)
    if (c != ' ') return false;
  return true;
}

int MpsReader::do_rhs() {
  const char *f1 = line_.F[0];
  if (f1)
    return switch_section(f1, {S_RANGES, S_INDICATORS, S_BOUNDS, S_QUAD, S_CONE, S_END},
                          ZQERR_BAD_MPS_FILE);
  if (!line_.F[2] || !line_.F[3]) return ZQERR_BAD_MPS_FILE;
  if (!set_filter(d_.rhsname, rhs_known_, line_.F[1])) return 0;
  for (int k = 2; k <= 4; k += 2) {
    const char *rn = line_.F[k];
    const char *rv = line_.F[k + 1];
    if (!rn && !rv) break;
    if (!rn || !rv) return ZQERR_BAD_MPS_FILE;
    double v;
    if (!read_number(rv, v)) return bad_number(rv);
    int r = rows_.find(rn);
    if (r >= 0) {
      d_.rhs[static_cast<size_t>(r)] = v;
    } else if (free_rows_.find(rn) >= 0) {
      // right-hand sides of free rows carry no meaning
    } else if (has_objname_ && d_.objname == rn) {
      d_.objconst = -v;
      if (p_ >= 1)
        opt_.log.log(1,
                     "\nMPS Warning: Objective function has a constant term of %g\nMPS Warning: "
                     "TARVO API accounts for this term when reporting the objective value.\nMPS "
                     "Warning: Third-party solvers may ignore such constant terms.\n",
                     d_.objconst);
    } else {
      return unknown_row(rn);
    }
  }
  return 0;
}

int MpsReader::do_ranges() {
  const char *f1 = line_.F[0];
  // A line opening no section of these is ignored here.
  if (!line_.F[2] || !line_.F[3] || (f1 && line_is_header()))
    return switch_section(f1, {S_BOUNDS, S_QUAD, S_CONE, S_INDICATORS, S_END}, 0);
  if (!set_filter(d_.rngname, rng_known_, line_.F[1])) return 0;
  for (int k = 2; k <= 4; k += 2) {
    const char *rn = line_.F[k];
    const char *rv = line_.F[k + 1];
    if (!rn && !rv) break;
    if (!rn || !rv) return ZQERR_BAD_MPS_FILE;
    int r = rows_.find(rn);
    if (r < 0) return unknown_row(rn);
    double v;
    if (!read_number(rv, v)) return bad_number(rv);
    d_.range[static_cast<size_t>(r)] = v;
    d_.range_count[static_cast<size_t>(r)]++;
  }
  return 0;
}

int MpsReader::ZQI_DoBoundsState() {
  const char *f1 = line_.F[0];
  if (!f1 || !line_.F[2] || line_is_header())
    return switch_section(f1, {S_QUAD, S_CONE, S_INDICATORS, S_END}, ZQERR_BAD_MPS_FILE);
  if (!set_filter(d_.bndname, bnd_known_, line_.F[1])) return 0;
  int j;
  if (int rc = find_or_add_column(line_.F[2], j)) return rc;
  double v = 0.0;
  if (line_.F[3]) {
    if (!read_number(line_.F[3], v)) return bad_number(line_.F[3]);
  }
  const size_t c = static_cast<size_t>(j);
  const bool sc = sc_pos_[c] > 0;
  char &type = d_.coltype[c];
  auto demote = [&type]() {
    if (type == 'M') type = 'I';
  };
  const double inf = opt_.infinity;
  auto two = [f1](const char *t) { return f1[0] == t[0] && f1[1] == t[1]; };
  if (two("UP")) {
    if (sc) return fail("bound type not allowed on a semicontinuous column", f1);
    d_.ub[c] = v > 1e28 ? inf : v;
    demote();
  } else if (two("LO")) {
    if (sc) {
      if (v < 0) return fail("negative semicontinuous lower value", line_.F[3]);
      d_.sc_lower[static_cast<size_t>(sc_pos_[c] - 1)] = v;
    } else {
      d_.lb[c] = v;
    }
    demote();
  } else if (two("FX")) {
    if (sc) return fail("bound type not allowed on a semicontinuous column", f1);
    d_.lb[c] = d_.ub[c] = v;
    demote();
  } else if (two("FR")) {
    if (sc) return fail("bound type not allowed on a semicontinuous column", f1);
    d_.lb[c] = -inf;
    d_.ub[c] = inf;
    demote();
  } else if (two("MI")) {
    if (sc) return fail("bound type not allowed on a semicontinuous column", f1);
    d_.lb[c] = -inf;
    demote();
  } else if (two("PL")) {
    if (sc) return fail("bound type not allowed on a semicontinuous column", f1);
    d_.ub[c] = inf;
    demote();
  } else if (two("BV")) {
    if (sc) return fail("bound type not allowed on a semicontinuous column", f1);
    d_.lb[c] = 0.0;
    d_.ub[c] = 1.0;
    type = 'B';
  } else if (two("LI")) {
    const double fl = std::floor(v);
    const double w = v - fl < 1e-15 ? v : fl;
    if (sc) {
      if (w < 0) return fail("negative semicontinuous lower value", line_.F[3]);
      d_.sc_lower[static_cast<size_t>(sc_pos_[c] - 1)] = w;
    } else {
      d_.lb[c] = w;
    }
    type = 'I';
  } else if (two("UI")) {
    if (sc) return fail("bound type not allowed on a semicontinuous column", f1);
    const double fl = std::floor(v);
    d_.ub[c] = v - fl < 1e-15 ? v : std::ceil(v);
    type = 'I';
  } else if (two("SC")) {
    return semicontinuous_bound(c, j, v, sc);
  } else {
    log_ignored_bound(f1);
  }
  return 0;
}

// SC with value v: 0 fixes the column at 0; otherwise v is the upper bound
// and the lower bound the file gave the column (by LO or LI, before this
// line or after it) is its semicontinuous lower value. A second SC line keeps
// the lower value the first one took.
int MpsReader::semicontinuous_bound(size_t c, int j, double v, bool sc) {
  if (v < 0) return fail("negative semicontinuous upper bound", line_.F[3]);
  if (v == 0) {
    d_.lb[c] = d_.ub[c] = 0.0;
    return 0;
  }
  if (!sc) {
    const double low = d_.lb[c];
    if (low < 0) return fail("negative lower bound on a semicontinuous column", line_.F[2]);
    d_.sc_col.push_back(j);
    d_.sc_lower.push_back(low);
    sc_pos_[c] = static_cast<int>(d_.sc_col.size());
  }
  d_.ub[c] = v;
  d_.lb[c] = 0.0;
  return 0;
}

// Bound types the reader does not handle (SI, semi-integer, among them) are
// skipped; the first line of each such type says so, since the model read
// then differs from the file.
void MpsReader::log_ignored_bound(const char *f1) {
  const char a = f1[0] == ' ' ? f1[1] : f1[0];
  const char b = f1[0] == ' ' ? f1[2] : f1[1];
  auto letter = [](char ch) {
    if (ch >= 'A' && ch <= 'Z') return ch - 'A';
    return ch >= 'a' && ch <= 'z' ? ch - 'a' : -1;
  };
  const int ia = letter(a), ib = letter(b);
  if (ia >= 0 && ib >= 0) {
    bool &seen = ignored_logged_[ia * 26 + ib];
    if (seen) return;
    seen = true;
  }
  std::string type(f1);
  while (!type.empty() && type.back() == ' ') type.pop_back();
  opt_.log.log(1, "\nMPS Reader: line %d: bound type '%s' is not supported and was ignored",
               blk_.lines_read, type.c_str());
}

// ---------------------------------------------------------------------------
// Quadratic, cone and indicator sections.

int MpsReader::quad_header(const char *kw, const char *arg, int nfields) {
  if (io_starts_with(kw, "QMATRIX") || io_starts_with(kw, "QUADOBJ") ||
      io_starts_with(kw, "QUADS")) {
    quad_target_ = -1;
    if (arg && io_starts_with(kw, "QMATRIX"))
      opt_.log.log(1, "\nWarning: ignoring QMATRIX row name '%s'", arg);
    return 0;
  }
  if (nfields != 2 || !arg) return ZQERR_BAD_MPS_FILE;
  int r = rows_.find(arg);
  if (r >= 0) {
    quad_target_ = r;
  } else if (has_objname_ && d_.objname == arg) {
    quad_target_ = -1;
  } else if (free_rows_.find(arg) >= 0) {
    quad_target_ = -2;
  } else {
    return ZQERR_BAD_MPS_FILE;
  }
  return 0;
}

void MpsReader::extend_columns_to_table() {
  // Every column name in the table is a column; new ones were appended as
  // they were met, so the arrays already cover them.
  counts_.cols = static_cast<unsigned int>(d_.ncols());
}

int MpsReader::ZQI_DoQMatrixState() {
  const char *f1 = line_.F[0];
  const char *f2 = line_.F[1];
  if (f2) {
    if (f1 && io_starts_with(f1, "CSECTION")) return ZQERR_BAD_MPS_FILE;
    if (f1 && is_quad_header(f1) && line_is_header()) return quad_header(f1, f2, line_.ntokens);
    const char *f3 = line_.F[2];
    if (!f3 || !*f3) return ZQERR_BAD_MPS_FILE;
    double qv;
    if (!read_number(line_.F[3], qv)) return bad_number(line_.F[3]);
    int a, b;
    if (int rc = find_or_add_column(f2, a)) return rc;
    if (int rc = find_or_add_column(f3, b)) return rc;
    if (d_.q_val.empty()) {
      d_.q_row.reserve(counts_.qnnz + 1);
      d_.q_col1.reserve(counts_.qnnz + 1);
      d_.q_col2.reserve(counts_.qnnz + 1);
      d_.q_val.reserve(counts_.qnnz + 1);
    }
    d_.q_row.push_back(quad_target_);
    d_.q_col1.push_back(a > b ? a : b);
    d_.q_col2.push_back(a > b ? b : a);
    d_.q_val.push_back(qv);
    return 0;
  }
  if (f1) {
    if (io_starts_with(f1, "QMATRIX") || io_starts_with(f1, "QUADOBJ") ||
        io_starts_with(f1, "QUADS")) {
      quad_target_ = -1;
      return 0;
    }
    const unsigned int next = section_opened(f1, kAfterTable);
    if (next != kNoSection) {
      extend_columns_to_table();
      state_ = next;
    }
  }
  return 0;
}

int MpsReader::check_last_cone() {
  if (open_cone_ < 0) return 0;
  const int size =
      static_cast<int>(d_.cone_col.size()) - d_.cone_beg[static_cast<size_t>(open_cone_)];
  const char t = d_.cone_type[static_cast<size_t>(open_cone_)];
  bool ok =
      (t == 'Q' && size >= 1) || (t == 'R' && size >= 2) || ((t == 'E' || t == 'P') && size == 3);
  return ok ? 0 : ZQERR_BAD_MPS_FILE;
}

int MpsReader::ZQI_check_CSECTION() {
  if (line_.ntokens != 4 || !line_.F[1] || !line_.F[2] || !line_.F[3]) return ZQERR_BAD_MPS_FILE;
  if (!cones_.ready()) cones_.init(counts_.cones);
  int k = cones_.insert(line_.F[1]);
  if (k < 0) return 0;  // a cone named again extends the open cone
  const char *t = line_.F[3];
  char type;
  double param = 0.0;
  if (io_starts_with(t, "QUAD")) {
    type = 'Q';
  } else if (io_starts_with(t, "RQUAD")) {
    type = 'R';
  } else if (io_starts_with(t, "PEXP")) {
    type = 'E';
  } else if (io_starts_with(t, "PPOW")) {
    if (!read_number(line_.F[2], param)) return ZQERR_BAD_MPS_FILE;
    type = 'P';
  } else {
    return ZQERR_BAD_MPS_FILE;
  }
  if (int rc = check_last_cone()) return rc;
  d_.conenames.push_back(line_.F[1]);
  d_.cone_type.push_back(type);
  d_.cone_param.push_back(param);
  d_.cone_beg.push_back(static_cast<int>(d_.cone_col.size()));
  open_cone_ = static_cast<int>(d_.cone_type.size()) - 1;
  return 0;
}

int MpsReader::ZQI_DoCSectionState() {
  const char *f1 = line_.F[0];
  if (line_.F[1]) {
    if (io_starts_with(f1, "CSECTION")) return ZQI_check_CSECTION();
    return ZQERR_BAD_MPS_FILE;
  }
  if (!f1) return ZQERR_BAD_MPS_FILE;
  const unsigned int next = section_opened(f1, kAfterTable);
  if (next != kNoSection) {
    if (int rc = check_last_cone()) return rc;
    extend_columns_to_table();
    state_ = next;
    return 0;
  }
  if (line_.ntokens != 1 || line_is_header() || open_cone_ < 0) return ZQERR_BAD_MPS_FILE;
  int j;
  if (int rc = find_or_add_column(f1, j)) return rc;
  d_.cone_col.push_back(j);
  return 0;
}

int MpsReader::ZQI_DoIndicatorsState() {
  const char *f1 = line_.F[0];
  if (line_is_header())
    return switch_section(f1, {S_RANGES, S_BOUNDS, S_QUAD, S_CONE, S_END}, ZQERR_BAD_MPS_FILE);
  if (!indicators_started_) {
    indicators_started_ = true;
    ind_seen_.assign(static_cast<size_t>(d_.nrows()), 0);
  }
  const char *f2 = line_.F[1], *f3 = line_.F[2], *f4 = line_.F[3];
  if (!f3 || !f4) return ZQERR_COLUMN_TOKEN_NOT_FOUND;
  if (!f2) return ZQERR_ROW_TOKEN_NOT_FOUND;
  int j = cols_.find(f3);
  if (j < 0) return ZQERR_COLUMN_INDEX_OUT_OF_RANGE;
  int r = rows_.find(f2);
  if (r < 0) return ZQERR_ROW_INDEX_OUT_OF_RANGE;
  double v;
  if (!read_number(f4, v)) return bad_number(f4);
  int iv;
  if (std::fabs(v) <= kEps)
    iv = 0;
  else if (std::fabs(v - 1.0) <= kEps)
    iv = 1;
  else
    return ZQERR_BAD_MPS_FILE;
  if (ind_seen_[static_cast<size_t>(r)]) return ZQERR_INDEX_DUPLICATE;
  ind_seen_[static_cast<size_t>(r)] = 1;
  d_.ind_row.push_back(r);
  d_.ind_col.push_back(j);
  d_.ind_val.push_back(iv);
  return 0;
}

// ---------------------------------------------------------------------------
// Completion.

int MpsReader::complete() {
  // An objective asked for by position must exist: reading on with a zero
  // objective would solve a different model. Position 0 of a file without
  // N rows is a model without objective and stays legal.
  if (!has_objname_ && opt_.objrow > 0) {
    opt_.log.log(1, "\nMPS Reader: no N row at objective position %d (the file has %d)",
                 opt_.objrow, n_nrows_);
    return ZQERR_INDEX_OUT_OF_RANGE;
  }
  if (!columns_closed_) close_columns();
  const int n = d_.ncols();
  d_.colnames.reserve(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) d_.colnames.push_back(cols_.name(j));
  d_.colbeg.push_back(d_.nnz());

  // Cones: each column in at most one cone.
  if (!d_.cone_type.empty()) {
    d_.cone_beg.push_back(static_cast<int>(d_.cone_col.size()));
    std::vector<char> mark(static_cast<size_t>(n), 0);
    for (int c : d_.cone_col) {
      if (mark[static_cast<size_t>(c)]) {
        if (p_ >= 200) opt_.log.log(1, "\nMPS Reader: Invalid cone mark.");
        return ZQERR_BAD_MPS_FILE;
      }
      mark[static_cast<size_t>(c)] = 1;
    }
  }

  // Column lengths; a row named twice in a column keeps its first entry.
  d_.collen.assign(static_cast<size_t>(n), 0);
  {
    std::vector<int> seen(static_cast<size_t>(d_.nrows()), -1);
    int w = 0;
    for (int j = 0; j < n; ++j) {
      const int b = d_.colbeg[static_cast<size_t>(j)], e = d_.colbeg[static_cast<size_t>(j) + 1];
      d_.colbeg[static_cast<size_t>(j)] = w;
      for (int k = b; k < e; ++k) {
        const int r = d_.rowidx[static_cast<size_t>(k)];
        if (seen[static_cast<size_t>(r)] == j) continue;
        seen[static_cast<size_t>(r)] = j;
        d_.rowidx[static_cast<size_t>(w)] = r;
        d_.val[static_cast<size_t>(w)] = d_.val[static_cast<size_t>(k)];
        ++w;
      }
      d_.collen[static_cast<size_t>(j)] = w - d_.colbeg[static_cast<size_t>(j)];
    }
    d_.colbeg[static_cast<size_t>(n)] = w;
    d_.rowidx.resize(static_cast<size_t>(w));
    d_.val.resize(static_cast<size_t>(w));
  }
  for (int j = 0; j < n; ++j) {
    char &t = d_.coltype[static_cast<size_t>(j)];
    if (t == 'M')
      t = (d_.lb[static_cast<size_t>(j)] == 0.0 && d_.ub[static_cast<size_t>(j)] == 1.0) ? 'B'
                                                                                         : 'I';
  }

  // Sets grouped by set, in recorded order.
  if (!d_.set_type.empty() && !pair_col_.empty()) {
    const int ns = static_cast<int>(d_.set_type.size());
    std::vector<int> cnt(static_cast<size_t>(ns) + 1, 0);
    for (int s : pair_set_) cnt[static_cast<size_t>(s) + 1]++;
    d_.set_beg.assign(static_cast<size_t>(ns) + 1, 0);
    for (int s = 0; s < ns; ++s)
      d_.set_beg[static_cast<size_t>(s) + 1] =
          d_.set_beg[static_cast<size_t>(s)] + cnt[static_cast<size_t>(s) + 1];
    d_.set_col.assign(pair_col_.size(), 0);
    std::vector<int> pos(d_.set_beg.begin(), d_.set_beg.end() - 1);
    for (size_t k = 0; k < pair_col_.size(); ++k)
      d_.set_col[static_cast<size_t>(pos[static_cast<size_t>(pair_set_[k])]++)] = pair_col_[k];
  } else {
    d_.set_type.clear();
    d_.set_beg.clear();
    d_.set_col.clear();
  }

  // Quadratic terms of free rows are dropped.
  if (!d_.q_val.empty()) {
    size_t w = 0;
    for (size_t k = 0; k < d_.q_val.size(); ++k) {
      if (d_.q_row[k] == -2) continue;
      d_.q_row[w] = d_.q_row[k];
      d_.q_col1[w] = d_.q_col1[k];
      d_.q_col2[w] = d_.q_col2[k];
      d_.q_val[w] = d_.q_val[k];
      ++w;
    }
    d_.q_row.resize(w);
    d_.q_col1.resize(w);
    d_.q_col2.resize(w);
    d_.q_val.resize(w);
  }
  for (auto &rec : d_.pool)
    if (!rec.is_model_objective) rec.cost.resize(static_cast<size_t>(n), 0.0);
  return 0;
}

int MpsReader::run(const char *path) {
  lt_time t0 = lt_get_realtime();
  opt_.log.log(opt_.open_printlevel, "\nReading %s in MPS format (%s)", path,
               fixed_ ? "formatted" : "unformatted");
  if (int rc = open(path)) return rc;
  if (int rc = first_pass()) {
    if (p_ >= 200) opt_.log.log(1, "\nMPS Reader: Last line processed: %s", res_.err_text.c_str());
    return rc;
  }
  rows_.init(counts_.rows);
  free_rows_.init(10);
  d_.rowtype.reserve(counts_.rows);
  if (p_ >= 200) {
    opt_.log.log(1, "\nMPS Reader: Initial pass completed in %.2f secs.", secs_since(t0));
    opt_.log.log(1, "\nMPS Reader: Found %u rows, %u columns, %u nonzs", counts_.rows, counts_.cols,
                 counts_.nnz);
    if (counts_.cones)
      opt_.log.log(1, "\nMPS Reader: Found %u cones, %u cone nonzs", counts_.cones,
                   counts_.cone_nnz);
    if (counts_.sets)
      opt_.log.log(1, "\nMPS Reader: Found %u sets, %u set nonzs", counts_.sets, counts_.set_nnz);
    if (!d_.pool.empty())
      opt_.log.log(1, "\nMPS Reader: Found %u objectives", static_cast<unsigned>(d_.pool.size()));
    opt_.log.log(1, "\nMPS Reader:");
  }
  int rc = second_pass();
  if (rc == 0) rc = complete();
  if (p_ >= 200 && res_.lines_handled > 0) log_progress(t0);
  if (rc == ZQERR_BAD_MPS_FILE) {
    res_.err_line = blk_.lines_read;
    res_.err_text = blk_.line_end ? ZQI_LineAsRead(&line_) : "";
    if (res_.err_reason.empty())
      res_.err_reason = blk_.line_end ? std::string("line does not fit the ") +
                                            section_word(state_) + " section"
                                      : "the file ends before its ENDATA line";
    if (p_ >= 200) opt_.log.log(1, "\nMPS Reader: Last line processed: %s", res_.err_text.c_str());
  }
  if (rc == 0) {
    if (p_ >= 200)
      opt_.log.log(1, "\nMPS Reader: Completed successfully... (%.2f secs)\n", secs_since(t0));
    opt_.log.log(opt_.open_printlevel, "\nProcessed %d lines in MPS format (%.2f secs).",
                 res_.lines_handled, secs_since(t0));
  }
  return rc;
}

}  // namespace

int io_mps_read(const char *path, const io_mps_read_options &opt, io_mps_data &out,
                io_mps_read_result &res) {
  if (!path) return ZQERR_ILLEGAL_NULL_POINTER;
  res = io_mps_read_result{};
  try {
    MpsReader reader(opt, out, res);
    return reader.run(path);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

void io_mps_incorporate_ranges(io_mps_data &d) {
  const int m = d.nrows();
  int nslack = 0;
  for (int i = 0; i < m; ++i) {
    const size_t r = static_cast<size_t>(i);
    const char t = d.rowtype[r];
    const double R = r < d.range.size() ? d.range[r] : 0.0;
    const int cnt = r < d.range_count.size() ? d.range_count[r] : 0;
    if (t == 'N') continue;
    if (!(R != 0.0 || (cnt != 0 && t != 'E'))) continue;
    double coef, up;
    if (t == 'L') {
      coef = 1.0;
      up = std::fabs(R);
    } else if (t == 'G') {
      coef = -1.0;
      up = std::fabs(R);
    } else if (R > 0) {
      coef = -1.0;
      up = R;
    } else {
      coef = 1.0;
      up = -R;
    }
    char name[32];
    std::snprintf(name, sizeof name, "slk%05d", nslack++);
    if (d.colbeg.empty()) d.colbeg.push_back(0);
    d.colnames.emplace_back(name);
    d.rowidx.push_back(i);
    d.val.push_back(coef);
    d.collen.push_back(1);
    d.colbeg.push_back(d.nnz());
    d.cost.push_back(0.0);
    d.lb.push_back(0.0);
    d.ub.push_back(up);
    if (!d.coltype.empty()) d.coltype.push_back('C');
    for (auto &rec : d.pool)
      if (!rec.is_model_objective) rec.cost.push_back(0.0);
    d.rowtype[r] = 'E';
    d.range[r] = 0.0;
    if (r < d.range_count.size()) d.range_count[r] = 0;
  }
}
