// Code lines of the MPI reader's second pass: an opcode name and its
// operands, turned into instruction words. Number, string, variable and
// parameter operands become indices into the sorted tables; counts must be
// whole, non-negative numbers; the list operators read their following
// lines here. A line that is the next objective or row header, the start
// of the rows or ENDMODEL switches the section state instead.
#include <algorithm>
#include <cstring>

#include "io/mpi_model.h"
#include "io/opcode_names.h"
#include "tarvo.h"

namespace {

// Turns one token line at a time into integers appended to f.code: the opcode first, then its
// operands, with list operators pulling their extra lines from the shared cursor. The stored
// operands are positions in the constant and variable tables, so the first pass and the variable
// section must be complete beforehand and the tables must not be reordered afterwards. Helpers
// return 0 or an error code. Words appended before a failure stay in f.code, so the caller has to
// give up the whole read.
constexpr int kBad = ZQERR_BAD_MPI_FILE;

// The binary search needs the ascending order left by the first pass. Exact comparison works
// because both passes convert the text with mpi_real: with nums {1, 2.5, 4}, the text 2.50 gives
// index 1. If the table keeps duplicates, the first of the equal entries is chosen.
int number_index(const MpiFile &f, const std::string &text, int *idx) {
  const double v = mpi_real(text);
  auto it = std::lower_bound(f.nums.begin(), f.nums.end(), v);
  if (it == f.nums.end() || *it != v) return kBad;
  *idx = static_cast<int>(it - f.nums.begin());
  return 0;
}

int string_index(const MpiFile &f, const std::string &text, int *idx) {
  auto it = std::lower_bound(f.strs.begin(), f.strs.end(), text);
  if (it == f.strs.end() || *it != text) return kBad;
  *idx = static_cast<int>(it - f.strs.begin());
  return 0;
}

int var_index(const MpiFile &f, const std::string &name, int *idx) {
  *idx = mpi_find_var(f, name);
  return *idx < 0 ? kBad : 0;
}

// Reads token k as a whole number from 0 to limit. A missing token is an error, and the upper
// bound keeps the later casts to int in range.
int count_at(const MpiTokens &t, size_t k, long long limit, long long *v) {
  if (t.tok.size() <= k || !mpi_integer(t.tok[k], v) || *v < 0 || *v > limit) return kBad;
  return 0;
}

// The first tokens of the next n lines, each turned into an operand word.
template <class Lookup>
int list_words(MpiCursor &cur, long long n, MpiFile &f, Lookup lookup) {
  MpiTokens t;
  for (long long k = 0; k < n; ++k) {
    int w = 0;
    if (!cur.next(t) || t.tok.empty()) return kBad;
    if (int rc = lookup(f, t.tok[0], &w)) return rc;
    f.code.push_back(w);
  }
  return 0;
}

constexpr long long kMaxList = 100000000;

// A push of three variables yields five words: the opcode, the count 3 and three variable indices.
// An empty vector is refused.
int vector_push(MpiCursor &cur, int op, const MpiTokens &t, MpiFile &f) {
  long long n = 0;
  if (count_at(t, 1, kMaxList, &n) || n < 1) return kBad;
  f.code.push_back(static_cast<int>(n));
  if (op == EP_VPUSH_NUM) return list_words(cur, n, f, number_index);
  if (op == EP_VPUSH_VAR) return list_words(cur, n, f, var_index);
  return list_words(cur, n, f, string_index);
}

int least_squares(MpiCursor &cur, const MpiTokens &t, MpiFile &f) {
  long long m = 0, n = 0;
  // Limiting m and n to 1000000 each keeps m * n + n near 10^12 at most, so it cannot overflow
  // before the total is tested. For example, m = 9999 and n = 10000 give exactly 100000000 and
  // pass.
  if (count_at(t, 1, 1000000, &m) || count_at(t, 2, 1000000, &n) || m * n + n > kMaxList)
    return kBad;
  f.code.push_back(static_cast<int>(m)), f.code.push_back(static_cast<int>(n));
  if (int rc = list_words(cur, m, f, var_index)) return rc;
  return list_words(cur, m * n + n, f, number_index);
}

// EP_POSD d k: k lines "variable i j" with 0 <= i, j < d.
int posd_block(MpiCursor &cur, const MpiTokens &t, MpiFile &f) {
  long long d = 0, k = 0;
  if (count_at(t, 1, kMaxList, &d) || count_at(t, 2, kMaxList, &k) || d < 1) return kBad;
  f.code.push_back(static_cast<int>(d)), f.code.push_back(static_cast<int>(k));
  MpiTokens e;
  for (long long q = 0; q < k; ++q) {
    long long i = 0, j = 0;
    int v = 0;
    // Content lines are not blank, so tok[0] exists. Passing d - 1 as the limit enforces the index
    // range: with d = 3, an index of 3 is refused. The earlier d < 1 test keeps that limit from
    // going negative.
    if (!cur.next(e) || var_index(f, e.tok[0], &v) || count_at(e, 1, d - 1, &i) ||
        count_at(e, 2, d - 1, &j))
      return kBad;
    f.code.insert(f.code.end(), {v, static_cast<int>(i), static_cast<int>(j)});
  }
  return 0;
}

int block(MpiCursor &cur, int op, const MpiTokens &t, MpiFile &f) {
  if (op == EP_POSD) return posd_block(cur, t, f);
  long long a = 0, b = 0, k = 0;
  if (count_at(t, 1, kMaxList, &a) || count_at(t, 2, kMaxList, &b)) return kBad;
  f.code.push_back(static_cast<int>(a)), f.code.push_back(static_cast<int>(b));
  // The list length is the first operand here, but the second for EP_SETS and EP_CARD. The third
  // operand goes through mpi_integer alone, so it may be negative.
  if (op == EP_ALLDIFF) {
    long long c = 0;
    if (t.tok.size() < 4 || !mpi_integer(t.tok[3], &c)) return kBad;
    f.code.push_back(static_cast<int>(c));
    k = a;
  } else {
    if (op == EP_SETS && (a < 1 || a > 3)) return kBad;
    if (op == EP_CARD && a > b) return kBad;
    k = b;
  }
  return list_words(cur, k, f, var_index);
}

bool one_count(int op) {
  static const int ops[] = {EP_USER,      EP_USRCOD,   EP_SUMIF,   EP_SUM,   EP_AVG,
                            EP_STDEV,     EP_MAX,      EP_MIN,     EP_NPV,   EP_VAND,
                            EP_VOR,       EP_MLTNMINV, EP_MULTINV, EP_VMULT, EP_LOGSUMAEXP,
                            EP_LOGSUMEXP, EP_QUADPROD};
  return std::find(std::begin(ops), std::end(ops), op) != std::end(ops);
}

// Has to agree with the switch in operands: an opcode that takes operands but is left out here
// would be accepted on a line of its own, with its operand words absent from f.code.
bool needs_operand(int op) {
  return one_count(op) || op == EP_PUSH_NUM || op == EP_PUSH_VAR || op == EP_PUSH_STR ||
         op == EP_PUSH_SPAR || op == EP_SUMPROD || op == EP_VLOOKUP || op == EP_VPUSH_NUM ||
         op == EP_VPUSH_VAR || op == EP_VPUSH_STR || op == EP_LSQ || op == EP_POSD ||
         op == EP_ALLDIFF || op == EP_SETS || op == EP_CARD;
}

int operands(MpiCursor &cur, int op, const MpiTokens &t, MpiFile &f) {
  int w = 0;
  long long a = 0, b = 0;
  // The caller has already returned for one-token lines, so tok[1] exists.
  const std::string &x = t.tok[1];
  switch (op) {
    case EP_PUSH_NUM:
      if (int rc = number_index(f, x, &w)) return rc;
      break;
    case EP_PUSH_VAR:
      if (int rc = var_index(f, x, &w)) return rc;
      break;
    case EP_PUSH_STR:
      if (int rc = string_index(f, x, &w)) return rc;
      break;
    case EP_PUSH_SPAR: {
      auto it = f.spar_index.find(x);
      if (it == f.spar_index.end()) return kBad;
      w = it->second;
      break;
    }
    case EP_SUMPROD:
    case EP_VLOOKUP:
      if (count_at(t, 1, kMaxList, &a) || count_at(t, 2, kMaxList, &b)) return kBad;
      if (op == EP_VLOOKUP && b > 1) return kBad;
      f.code.push_back(static_cast<int>(a)), f.code.push_back(static_cast<int>(b));
      return 0;
    case EP_VPUSH_NUM:
    case EP_VPUSH_VAR:
    case EP_VPUSH_STR:
      return vector_push(cur, op, t, f);
    case EP_LSQ:
      return least_squares(cur, t, f);
    case EP_POSD:
    case EP_ALLDIFF:
    case EP_SETS:
    case EP_CARD:
      return block(cur, op, t, f);
    default:
      // Opcodes that take no operand also land here, so an extra token after one of them is an
      // error.
      if (!one_count(op) || count_at(t, 1, kMaxList, &a)) return kBad;
      w = static_cast<int>(a);
  }
  f.code.push_back(w);
  return 0;
}

// A header or section line met among the code lines: the new state, or 0.
int section_switch(const MpiTokens &t, MpiFile &f) {
  const std::string &w = t.tok[0];
  if (mpi_prefix(w, "CONSTRAINTS")) {
    // Marks where objective code ends and row code starts; the loader derives the last objective's
    // length from it.
    f.row_code_beg = static_cast<int>(f.code.size());
    return 3;
  }
  if (mpi_prefix(w, "ENDMODEL")) {
    f.code_end = static_cast<int>(f.code.size());
    return 6;
  }
  // A variable or string operand can look like a header: EP_PUSH_VAR MAXLOAD or EP_PUSH_VAR L
  // would otherwise switch the section.
  if (t.tok.size() < 2 || w == "EP_PUSH_VAR" || w == "EP_PUSH_STR") return 0;
  const std::string &s = t.tok[1];
  if (mpi_prefix(s, "ZQ_MIN") || mpi_prefix(s, "ZQ_MAX") || mpi_prefix(s, "MIN") ||
      mpi_prefix(s, "MAX"))
    return 2;
  if (s.size() == 1 && std::strchr("LENG", s[0])) return 3;
  return 0;
}

}  // namespace

int mpi_code_line(MpiCursor &cur, const MpiTokens &t, MpiFile &f, int *state) {
  if (t.tok.empty()) return kBad;
  // Headers first: a row header with a tag and an indicator has six tokens.
  if (int s = section_switch(t, f)) {
    *state = s;
    return 0;
  }
  if (t.count >= 6 && t.tok[0] != "EP_PUSH_STR") return kBad;
  const int op = t.tok[0] == "EP_PUSH_SVAR" ? EP_PUSH_SPAR : str2code(t.tok[0].c_str());
  if (op < 0) return t.tok.size() == 1 ? 0 : kBad;  // an unknown name alone is passed over
  f.code.push_back(op);
  if (t.tok.size() == 1) return needs_operand(op) ? kBad : 0;
  return operands(cur, op, t, f);
}
