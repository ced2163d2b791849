// First pass of the MPI reader: the constants of the file. Every number
// operand (pushes, vector pushes, least-squares data), every string operand
// and every stochastic parameter name is collected, and the operands of the
// list operators are checked, so the number and string tables can be
// sorted before the second pass builds any code.
#include <algorithm>
#include <cmath>
#include <set>

#include "io/mpi_model.h"
#include "io/opcode_names.h"
#include "tarvo.h"

namespace {

constexpr int kBad = ZQERR_BAD_MPI_FILE;

// First tokens of the next n lines, each required.
int list_lines(MpiCursor &cur, long long n, std::vector<std::string> *out) {
  MpiTokens t;
  for (long long k = 0; k < n; ++k) {
    if (!cur.next(t) || t.tok.empty()) return kBad;
    if (out) out->push_back(t.tok[0]);
  }
  return 0;
}

struct Collect {
  std::vector<double> nums;
  std::set<std::string> strs;
};

int count_operand(const MpiTokens &t, size_t k, long long *v) {
  if (t.tok.size() <= k || !mpi_integer(t.tok[k], v)) return kBad;
  return 0;
}

int numbers_from(MpiCursor &cur, long long n, Collect &c) {
  std::vector<std::string> toks;
  if (int rc = list_lines(cur, n, &toks)) return rc;
  for (const std::string &s : toks) {
    const double v = mpi_real(s);
    if (std::isnan(v)) return kBad;  // no place in a sorted table
    c.nums.push_back(v);
  }
  return 0;
}

// Operands of the block operators, checked as the second pass reads them.
int block_operands(MpiCursor &cur, int op, const MpiTokens &t) {
  long long a = 0, b = 0, k = 0;
  if (count_operand(t, 1, &a) || count_operand(t, 2, &b)) return kBad;
  if (op == EP_ALLDIFF) {
    long long c = 0;
    if (count_operand(t, 3, &c)) return kBad;
    k = a;
  } else {
    k = b;
    if (op == EP_SETS && (a < 1 || a > 3)) return kBad;
    if (op == EP_CARD && (a < 0 || a > b)) return kBad;
    if (op == EP_POSD && a < 1) return kBad;
  }
  if (k < 0) return kBad;
  return list_lines(cur, k, nullptr);
}

int first_line(MpiCursor &cur, const MpiTokens &t, MpiFile &f, Collect &c) {
  const std::string &w = t.tok[0];
  const int op = w == "EP_PUSH_SVAR" ? EP_PUSH_SPAR : str2code(w.c_str());
  long long n = 0;
  switch (op) {
    case EP_PUSH_STR:
      if (t.tok.size() < 2) return kBad;
      c.strs.insert(t.tok[1]);
      return 0;
    case EP_PUSH_NUM:
      if (t.tok.size() < 2) return kBad;
      if (std::isnan(mpi_real(t.tok[1]))) return kBad;
      c.nums.push_back(mpi_real(t.tok[1]));
      return 0;
    case EP_PUSH_SPAR:
      if (t.tok.size() < 2) return kBad;
      if (f.spar_index.emplace(t.tok[1], static_cast<int>(f.spar.size())).second)
        f.spar.push_back(t.tok[1]);
      return 0;
    case EP_VPUSH_STR: {
      if (count_operand(t, 1, &n) || n < 1) return kBad;
      std::vector<std::string> toks;
      if (int rc = list_lines(cur, n, &toks)) return rc;
      c.strs.insert(toks.begin(), toks.end());
      return 0;
    }
    case EP_VPUSH_NUM:
      if (count_operand(t, 1, &n) || n < 1) return kBad;
      return numbers_from(cur, n, c);
    case EP_LSQ: {
      long long m = 0;
      if (count_operand(t, 1, &m) || count_operand(t, 2, &n) || m < 0 || n < 0) return kBad;
      if (m > 1000000 || n > 1000000 || m * n + n > 100000000) return kBad;
      if (int rc = list_lines(cur, m, nullptr)) return rc;
      return numbers_from(cur, m * n + n, c);
    }
    case EP_POSD:
    case EP_ALLDIFF:
    case EP_SETS:
    case EP_CARD:
      return block_operands(cur, op, t);
    default:
      return 0;
  }
}

}  // namespace

int mpi_first_pass(MpiCursor &cur, int readmode, MpiFile &f) {
  Collect c;
  MpiTokens t;
  while (cur.next(t)) {
    if (t.tok[0] == "ENDMODEL") break;
    if (int rc = first_line(cur, t, f, c)) return rc;
  }
  std::sort(c.nums.begin(), c.nums.end());
  if (readmode != 0) c.nums.erase(std::unique(c.nums.begin(), c.nums.end()), c.nums.end());
  f.nums = std::move(c.nums);
  f.strs.assign(c.strs.begin(), c.strs.end());
  return 0;
}
