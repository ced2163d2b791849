// Header, segments and expressions of the AMPL NL format, text and binary.
// Every index and count is checked against the header before it is used:
// linear entries beyond the header's nonzero count, defined variables
// beyond its count and range rows beyond its range count are refused
// (2025), and expressions nested deeper than kNlMaxDepth are refused
// rather than read by unbounded recursion.
#include <cstring>

#include "io/nl_model.h"
#include "tarvo.h"

namespace {

// nl_read_header has to run first: it fills the counts and sizes the arrays per row, objective and
// variable, which the segment readers then index after checking against those counts.
// nl_read_segments takes one letter at a time and lets `segment` pick the reader. Each reader must
// consume its whole payload, also the parts it drops, because the next byte is taken as the next
// letter. Expressions are handed to nl_read_expr, which also extends the number table. The first
// nonzero code ends the read.
constexpr int kBad = ZQERR_ERROR_IN_INPUT;
constexpr int kNo = ZQERR_NOT_SUPPORTED;

// One header line of text: the values it holds (at most `n`); *got their count.
int header_line(NlSource &src, long long *v, int required, int n, int *got = nullptr) {
  // When a line ends early, the remaining entries of `v` keep what the caller had there. Callers
  // therefore either zero the array first or look at *got.
  int k = 0;
  for (; k < n; ++k)
    if (!src.text_field() || !src.read_int(&v[k])) break;
  src.end_line();
  if (got) *got = k;
  return k < required ? kBad : 0;
}

int header_first(NlSource &src, NlFile &f) {
  const int c = src.byte();
  if (c == 'g' || c == 'G')
    f.format = 0;
  else if (c == 'b' || c == 'B')
    f.format = 1;
  else
    return kBad;
  long long k = 0;
  // options has nine entries, so a larger count would run past it.
  if (!src.read_int(&k) || k < 0 || k > 9) return kBad;
  f.noptions = static_cast<int>(k);
  for (int q = 0; q < f.noptions; ++q)
    if (!src.read_int(&f.options[q])) return kBad;
  if (f.noptions >= 2 && f.options[1] == 3 && !src.read_real(&f.vbtol)) return kBad;
  src.end_line();
  return 0;
}

// Serves both bounds segments; n is the length of the arrays written, n_con for rows and n_var for
// variables.
int variable_bounds(NlSource &src, NlFile &f, long long n, bool rows) {
  for (long long i = 0; i < n; ++i) {
    long long kind = 0;
    // Binary files hold the kind as one character digit, not as an integer.
    if (src.binary) {
      const int b = src.byte();
      if (b < '0' || b > '9') return kBad;
      kind = b - '0';
    } else if (!src.read_int(&kind)) {
      return kBad;
    }
    // A side that the kind does not give stays at 1e30 in magnitude, which stands for no bound.
    // Kind 1 with value 4 gives -1e30, 4 and 'L'; kind 3 reads no value and stays free. The letter
    // is kept for rows only.
    double lo = -1e30, up = 1e30;
    char letter = 'N';
    switch (kind) {
      case 0:
        if (!src.read_real(&lo) || !src.read_real(&up)) return kBad;
        letter = 'R';
        break;
      case 1:
        if (!src.read_real(&up)) return kBad;
        letter = 'L';
        break;
      case 2:
        if (!src.read_real(&lo)) return kBad;
        letter = 'G';
        break;
      case 3:
        break;
      case 4:
        if (!src.read_real(&lo)) return kBad;
        up = lo;
        letter = 'E';
        break;
      case 5:
        return kNo;
      default:
        return kBad;
    }
    src.end_line();
    if (rows)
      f.con_lo[i] = lo, f.con_up[i] = up, f.con_kind[i] = letter;
    else
      f.lb[i] = lo, f.ub[i] = up;
  }
  return 0;
}

// k pairs (variable < bound, coefficient).
int term_list(NlSource &src, long long k, long long bound, std::vector<NlTerm> &out) {
  for (long long q = 0; q < k; ++q) {
    long long j = 0;
    double c = 0;
    // A variable named twice gives two terms, and a second list for the same row is appended to
    // the first. The code built from them adds them all up.
    if (!src.read_int(&j) || !src.read_real(&c) || j < 0 || j >= bound) return kBad;
    src.end_line();
    out.push_back({static_cast<int>(j), c});
  }
  return 0;
}

// Pairs that are read and dropped ('d' duals, suffix entries).
int skip_pairs(NlSource &src, long long k, bool real_value) {
  for (long long q = 0; q < k; ++q) {
    long long i = 0, iv = 0;
    double v = 0;
    bool ok = src.read_int(&i);
    // Only the binary form needs the distinction, as integers and reals are read differently
    // there; in text either is read as a real.
    if (src.binary && !real_value)
      ok = ok && src.read_int(&iv);
    else
      ok = ok && src.read_real(&v);
    if (!ok) return kBad;
    src.end_line();
  }
  return 0;
}

// These running totals are checked and then dropped, since the terms themselves come from the 'J'
// segments. With n_var 4 and nzc 6, the three values 2, 2, 5 pass, while 2, 1 fails for going
// down.
int segment_k(NlSource &src, NlFile &f) {
  long long m = 0;
  if (!src.read_int(&m) || m != f.n_var - 1) return kBad;
  src.end_line();
  long long prev = 0;
  for (long long q = 0; q < m; ++q) {
    long long c = 0;
    if (!src.read_int(&c) || c < prev || c > f.nzc) return kBad;
    src.end_line();
    prev = c;
  }
  return 0;
}

int segment_v(NlSource &src, NlFile &f) {
  long long i = 0, j = 0, k = 0;
  if (!src.read_int(&i) || !src.read_int(&j) || !src.read_int(&k)) return kBad;
  if (i < 0 || i >= f.N || j < 0 || k < 0 || j > f.N) return kBad;
  if (static_cast<long long>(f.defined.size()) >= f.D) return kBad;  // more than declared
  src.end_line();
  // Built aside and added only when terms and expression are both complete, so a failed segment
  // leaves no half-filled entry. The terms may name other defined variables, as their limit is N.
  NlFile::Defined d;
  d.var = static_cast<int>(i);
  if (int rc = term_list(src, j, f.N, d.lin)) return rc;
  if (int rc = nl_read_expr(src, f, d.code, 0)) return rc;
  f.defined.push_back(std::move(d));
  return 0;
}

int segment_f(NlSource &src) {
  long long i = 0, t = 0, n = 0;
  std::string name;
  if (!src.read_int(&i) || !src.read_int(&t) || !src.read_int(&n)) return kBad;
  // Only type 0 with a fixed argument count gets through. Nothing of the declaration is kept; the
  // name is read to move past it.
  if (t == 1) return kNo;
  if (t < 0 || t > 1) return kBad;
  if (n < 0) return kNo;
  if (!src.read_string(&name)) return kBad;
  src.end_line();
  return 0;
}

int segment_s(NlSource &src) {
  long long k = 0, n = 0;
  std::string name;
  if (!src.read_int(&k) || !src.read_int(&n) || k < 0 || k > 7 || n < 1) return kBad;
  if (!src.read_string(&name)) return kBad;
  src.end_line();
  // Bit 4 of the kind marks real values: kind 5 has it and reads reals, kind 1 reads integers.
  return skip_pairs(src, n, (k & 4) != 0);
}

int segment_x(NlSource &src, NlFile &f) {
  long long k = 0;
  if (!src.read_int(&k) || k < 0 || k > f.n_var) return kBad;
  src.end_line();
  for (long long q = 0; q < k; ++q) {
    long long j = 0;
    double v = 0;
    if (!src.read_int(&j) || !src.read_real(&v) || j < 0 || j >= f.n_var) return kBad;
    src.end_line();
    // Variables not listed, and all defined ones, keep the start value 0 set by the header reader.
    // A repeated index overwrites the earlier value.
    f.start[j] = v;
  }
  return 0;
}

int segment_j(NlSource &src, NlFile &f) {
  long long i = 0, k = 0;
  if (!src.read_int(&i) || !src.read_int(&k) || i < 0 || i >= f.n_con || k < 0) return kBad;
  // nz_seen adds up over all 'J' segments: with nzc 5 and 3 entries read, a list of 3 more is
  // refused before any of it is read.
  if (f.nz_seen + k > f.nzc) return kBad;  // more entries than the header declares
  f.nz_seen += k;
  src.end_line();
  return term_list(src, k, f.n_var, f.con_lin[i]);
}

int segment_g(NlSource &src, NlFile &f) {
  long long i = 0, k = 0;
  // The header reader admits one objective at most, so its term count must equal the header's
  // total for objectives.
  if (!src.read_int(&i) || !src.read_int(&k) || i < 0 || i >= f.n_obj || k != f.nzo || k > f.N)
    return kBad;
  src.end_line();
  return term_list(src, k, f.N, f.obj_lin[i]);
}

int segment(NlSource &src, NlFile &f, int letter) {
  long long i = 0, k = 0;
  switch (letter) {
    case 'C':
      if (!src.read_int(&i) || i < 0 || i >= f.n_con) return kBad;
      src.end_line();
      // A repeated 'C' segment replaces the row's expression; without this the two codes would run
      // together.
      f.con_code[i].clear();
      return nl_read_expr(src, f, f.con_code[i], 0);
    case 'O':
      if (!src.read_int(&i) || !src.read_int(&k) || i < 0 || i >= f.n_obj || k < 0 || k > 1)
        return kBad;
      src.end_line();
      f.obj_sense[i] = k == 0 ? 1 : -1;
      f.obj_code[i].clear();
      return nl_read_expr(src, f, f.obj_code[i], 0);
    case 'V':
      return segment_v(src, f);
    case 'F':
      return segment_f(src);
    case 'S':
      return segment_s(src);
    case 'b':
      src.end_line();
      return variable_bounds(src, f, f.n_var, false);
    case 'r':
      src.end_line();
      return variable_bounds(src, f, f.n_con, true);
    case 'd':
      if (!src.read_int(&k) || k < 0 || k > f.n_con) return kBad;
      src.end_line();
      return skip_pairs(src, k, true);
    case 'x':
      return segment_x(src, f);
    case 'k':
      return segment_k(src, f);
    case 'J':
      return segment_j(src, f);
    case 'G':
      return segment_g(src, f);
    case 'L':
      return kNo;
    // An unknown letter costs the rest of its line, and the next segment starts after the line
    // feed. A file that ends before one is refused.
    default:
      while (!src.eof() && src.data[src.at] != '\n') ++src.at;
      if (src.eof()) return kBad;
      ++src.at;
      return 0;
  }
}

}  // namespace

int nl_read_header(NlSource &src, NlFile &f) {
  if (int rc = header_first(src, f)) return rc;
  long long v[6] = {0, 0, 0, 0, 0, 0};
  // Header lines are text also in binary files.
  if (header_line(src, v, 3, 6)) return kBad;
  f.n_var = v[0], f.n_con = v[1], f.n_obj = v[2], f.nranges = v[3];
  // `v` was zeroed above, so a sixth value missing from the line counts as 0.
  if (v[5] > 0 || f.n_obj > 1) return kNo;
  // Both lines are read only to step over them and to check that they hold two values.
  if (header_line(src, v, 2, 6) || header_line(src, v, 2, 2)) return kBad;
  int got = 0;
  if (header_line(src, v, 2, 3, &got)) return kBad;
  f.nlvc = v[0], f.nlvo = v[1];
  // `v` still holds values of earlier lines, so only the count tells whether the third one was
  // present here.
  f.nlvb = got >= 3 ? v[2] : -1;
  long long w[2] = {0, 0};
  if (header_line(src, w, 1, 2)) return kBad;
  f.nwv = w[0];
  if (w[1] > 1) return kNo;
  if (header_line(src, v, 5, 5)) return kBad;
  f.nbv = v[0], f.niv = v[1], f.nlvbi = v[2], f.nlvci = v[3], f.nlvoi = v[4];
  if (header_line(src, v, 2, 2)) return kBad;
  f.nzc = v[0], f.nzo = v[1];
  if (header_line(src, v, 2, 2) || header_line(src, v, 5, 5)) return kBad;
  f.comb = v[0], f.comc = v[1], f.como = v[2], f.comc1 = v[3], f.como1 = v[4];
  const long long counts[] = {f.n_var, f.n_con, f.n_obj, f.nranges, f.nlvc,  f.nlvo, f.nwv,
                              f.nbv,   f.niv,   f.nlvbi, f.nlvci,   f.nlvoi, f.nzc,  f.nzo,
                              f.comb,  f.comc,  f.como,  f.comc1,   f.como1};
  // nlvb is left out because -1 is valid for it. The limit bounds D by 250 million and N by 300
  // million, which fits the int casts made later.
  for (long long c : counts)
    if (c < 0 || c > 50000000) return kBad;
  f.D = f.comb + f.comc + f.como + f.comc1 + f.como1;
  f.N = f.n_var + f.D;
  // Every variable and row has its entry in the bounds segments and every
  // defined variable its segment, so a file holds at least one byte for
  // each: larger counts come from a damaged header.
  const long long bytes = static_cast<long long>(src.data.size());
  if (f.n_var > bytes || f.n_con > bytes || f.D > bytes || f.n_obj > bytes) return kBad;
  // These defaults stand wherever a segment is absent: minimize, free rows, free variables, start
  // at 0.
  f.obj_code.resize(f.n_obj), f.obj_lin.resize(f.n_obj), f.obj_sense.assign(f.n_obj, 1);
  f.con_code.resize(f.n_con), f.con_lin.resize(f.n_con);
  f.con_lo.assign(f.n_con, -1e30), f.con_up.assign(f.n_con, 1e30), f.con_kind.assign(f.n_con, 'N');
  f.lb.assign(f.N, -1e30), f.ub.assign(f.N, 1e30), f.start.assign(f.N, 0.0);
  // Set last, because the reads above depend on this flag.
  src.binary = f.format == 1;
  return 0;
}

int nl_read_segments(NlSource &src, NlFile &f) {
  while (!src.eof()) {
    const int letter = src.byte();
    // byte() yields 0 to 255 before the end of the data, so this is a real 0xFF byte; it ends the
    // segments even if more bytes follow.
    if (letter == 255) break;
    // Blank lines are skipped in text only; in binary these byte values go to `segment` like any
    // other.
    if (!src.binary && (letter == '\n' || letter == '\r')) continue;
    if (int rc = segment(src, f, letter)) return rc;
  }
  // Counted over the final row kinds, after all segments, so a repeated 'r' segment does not count
  // twice. Fewer ranges than declared are accepted.
  long long ranges = 0;
  for (char k : f.con_kind) ranges += k == 'R';
  if (ranges > f.nranges) return kBad;  // more range rows than declared
  return 0;
}
