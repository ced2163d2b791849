// Linearized quadratic data: quadratic terms handed to ZQloadQCData with
// ZQ_IPARAM_NLP_LINEARZ 2 or more are replaced, where a factor is binary,
// fixed or a short-range integer, by a product column tied to its factors
// through linear rows; the other terms are stored as quadratic data. A row
// c*x^2 - c*x = 0 makes x binary. Every term is checked before anything
// changes, and the caller's arrays are only read.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "funcs/interval.h"
#include "global/linearize/linearize.h"
#include "model/model.h"
#include "model/model_access.h"
#include "model/structured_data.h"

namespace {

constexpr double kShortRange = 1024;  // short integers span less than this
// Bounds of a product column are clamped to this magnitude, and a column whose value is pinned by
// its own row gets the full range from -kInf to kInf.
constexpr double kInf = 1e30;

enum class QClass { kBinary, kShortInt, kOther };

// One row: the sum of vals[i] times column cols[i], then 'L' for <=, 'G' for >= or 'E' for =, then
// rhs. Columns use the numbering the model will have once assemble has added the new variables.
struct NewRow {
  std::vector<int> cols;
  std::vector<double> vals;
  char type;
  double rhs;
};

// Digit k of var is column first + k with weight 2^k, for k = 0..t, so the digit columns must be
// consecutive.
struct Digits {
  int var, t, first;  // expanded variable, top digit, first digit binary
};

// Work records of one call.
struct QcWork {
  ZQmodel *m;
  double tol, bigm;
  std::vector<char> vtype;            // per new variable
  std::vector<double> vlo, vhi;       // per new variable
  std::vector<NewRow> rows;           // new rows
  // The arrays tcol1, tcol2, trow, tvar and tcoef run in parallel, one entry per linearized term;
  // trow is -1 for the objective.
  std::vector<int> tcol1, tcol2;      // recorded terms: columns
  std::vector<int> trow, tvar;        // row and product variable
  std::vector<double> tcoef;          // recorded coefficient
  std::vector<int> rrow, rc1, rc2;    // residual terms
  std::vector<double> rcoef;
  std::vector<Digits> digits;         // expanded integer variables
  int n0;                             // model columns before the call

  // Columns from n0 upward exist only in this record until assemble runs, so type and bounds must
  // be read through these accessors. A model without a type array is all continuous.
  char type(int j) const {
    if (j >= n0) return vtype[static_cast<size_t>(j - n0)];
    return m->vartype ? m->vartype[j] : 'C';
  }
  double lo(int j) const { return j >= n0 ? vlo[static_cast<size_t>(j - n0)] : m->lb[j]; }
  double hi(int j) const { return j >= n0 ? vhi[static_cast<size_t>(j - n0)] : m->ub[j]; }
  // Returns the column number the variable will get later. That holds only if assemble adds the
  // variables in this order and nothing else adds columns first. Successive calls give successive
  // numbers, which the digit code relies on.
  int add_var(char t, double l, double u) {
    vtype.push_back(t), vlo.push_back(l), vhi.push_back(u);
    return n0 + static_cast<int>(vtype.size()) - 1;
  }
  void add_row(std::vector<int> c, std::vector<double> v, char t, double r) {
    rows.push_back({std::move(c), std::move(v), t, r});
  }
};

// The binary test comes first, so an integer in [0, 1] is never treated as a short integer. The
// width limit is strict: an integer in [0, 1023] is short, one in [0, 1024] is not.
QClass classify(const QcWork &w, int j) {
  const char t = w.type(j);
  const double L = w.lo(j), U = w.hi(j);
  if (t == 'B' || (t == 'I' && U <= 1 && L >= 0)) return QClass::kBinary;
  if (t == 'I' && U - L < kShortRange) return QClass::kShortInt;
  return QClass::kOther;
}

// Row -1 is accepted and means the objective. This must run before detect_binaries, which indexes
// its counters by these rows and edits the model.
int check_terms(ZQmodel *m, int nnz, const int *rows, const int *c1, const int *c2) {
  for (int j = 0; j < nnz; ++j) {
    if (rows[j] < -1 || rows[j] >= m->ncons) return ZQERR_ROW_INDEX_OUT_OF_RANGE;
    if (c1[j] < 0 || c1[j] >= m->nvars || c2[j] < 0 || c2[j] >= m->nvars)
      return ZQERR_COLUMN_INDEX_OUT_OF_RANGE;
  }
  return 0;
}

// Rows c*x^2 - c*x = 0 (and nothing else) make x binary; the row's entry
// goes and the term's coefficient becomes 0.
int detect_binaries(QcWork &w, int nnz, const int *rows, const int *c1, const int *c2,
                    std::vector<double> &q) {
  ZQmodel *m = w.m;
  std::vector<int> cnt(static_cast<size_t>(m->ncons), 0), col(cnt.size(), -1);
  std::vector<double> val(cnt.size(), 0);
  // Counts the linear entries of each row and keeps the column and value of the last one seen.
  // Those two are meaningful only where the count is 1, which is tested before they are used.
  for (int j = 0; j < m->nvars; ++j)
    for (int k = m->acol_beg[j]; k < m->acol_beg[j] + m->acol_len[j]; ++k) {
      const int r = m->arow[k];
      ++cnt[static_cast<size_t>(r)], col[static_cast<size_t>(r)] = j, val[static_cast<size_t>(r)] = m->acoef[k];
    }
  std::vector<int> terms(cnt.size(), 0);
  for (int j = 0; j < nnz; ++j)
    if (rows[j] >= 0) ++terms[static_cast<size_t>(rows[j])];
  for (int j = 0; j < nnz; ++j) {
    const int r = rows[j];
    // The row must hold exactly one quadratic term, a square. Each such row is therefore met once
    // in this loop, so the counts taken above need no update after an entry is deleted.
    if (r < 0 || c1[j] != c2[j] || terms[static_cast<size_t>(r)] != 1) continue;
    const size_t rr = static_cast<size_t>(r);
    if (m->contype[r] != 'E' || std::fabs(m->rhs[r]) > w.tol || cnt[rr] != 1) continue;
    const int x = c1[j];
    // A square's coefficient counts by half, so q = 2 with linear entry -1 gives 0.5 * 2 - 1 = 0
    // and matches x^2 - x = 0.
    if (col[rr] != x || std::fabs(0.5 * q[static_cast<size_t>(j)] + val[rr]) > w.tol) continue;
    // The binary's bounds meet the column's own; an empty meet keeps the row.
    const double lo = std::max(0.0, std::ceil(m->lb[x] - w.tol));
    // Bounds are rounded inward to 0 or 1: [-5, 0.5] becomes [0, 0], while [0.3, 0.7] gives lo = 1
    // and hi = 0, and the row is left alone.
    const double hi = std::min(1.0, std::floor(m->ub[x] + w.tol));
    if (lo > hi) continue;
    if (int rc = ZQdeleteAj(m, x, 1, &r)) return rc;
    if (m->vartype) m->vartype[x] = 'B';
    m->lb[x] = lo, m->ub[x] = hi;
    // A zero here makes the main loop pass over the term, so it is neither linearized nor kept as
    // a residual.
    q[static_cast<size_t>(j)] = 0;
  }
  return 0;
}

void degenerate(QcWork &w, int G, int I, int z) {
  const double fi = std::fabs(w.hi(I) - w.lo(I)), fg = std::fabs(w.hi(G) - w.lo(G));
  if (fi > w.tol) w.add_row({z, I}, {1, -(w.lo(G) + w.hi(G)) * 0.5}, 'E', 0);
  else if (fg > w.tol) w.add_row({z, G}, {1, -(w.lo(I) + w.hi(I)) * 0.5}, 'E', 0);
  else w.add_row({z}, {1}, 'E', (w.lo(G) + w.hi(G)) * (w.lo(I) + w.hi(I)) * 0.25);
}

// Builds z = x * b. The second argument must be the binary one; x may be of any class. A binary
// times itself is itself, so that case needs only z = b.
int binary_product(QcWork &w, int x, int b) {
  const bool both = classify(w, x) == QClass::kBinary && classify(w, b) == QClass::kBinary;
  if (x == b) {
    const int z = w.add_var('B', 0, 1);
    return w.add_row({z, b}, {1, -1}, 'E', 0), z;
  }
  if (both) {
    const int z = w.add_var('B', 0, 1);
    // With both factors binary, z >= x + b - 1 forces 1 when both are 1, and the next two rows
    // force 0 as soon as either is 0.
    w.add_row({x, b, z}, {1, 1, -1}, 'L', 1);
    w.add_row({z, x}, {1, -1}, 'L', 0);
    w.add_row({z, b}, {1, -1}, 'L', 0);
    return z;
  }
  const double L = w.lo(x), U = w.hi(x);
  // The range has to include 0, the value z takes when b is 0, even if x itself cannot be 0.
  const int z = w.add_var('C', std::min(std::max(L, -w.bigm), 0.0), std::max(0.0, std::min(U, w.bigm)));
  const double M = std::min(w.bigm, std::max(std::fabs(L), std::fabs(U)));
  // These four rows switch on b. For x in [2, 7], M is 7: b = 1 leaves z <= x and z >= x, so z =
  // x; b = 0 leaves z <= 0 and z >= 0, while the first two rows go slack.
  w.add_row({z, x, b}, {1, -1, M}, 'L', M);
  w.add_row({z, x, b}, {1, -1, -M}, 'G', -M);
  w.add_row({z, b}, {1, -M}, 'L', 0);
  w.add_row({z, b}, {1, M}, 'G', 0);
  return z;
}

// Uses one selector binary per integer value of x, with exactly one set. For x in [-1, 2] there
// are four, and the rows read z = 1*s0 + 0*s1 + 1*s2 + 4*s3 and x = -s0 + s2 + 2*s3. The caller
// has checked that at least two values exist.
int integer_square(QcWork &w, int x) {
  const double L = std::ceil(w.lo(x) - w.tol), U = std::floor(w.hi(x) + w.tol);
  const int K = static_cast<int>(U - L) + 1;
  const int z = w.add_var('I', 0, std::max(U * U, L * L));
  std::vector<int> zs(static_cast<size_t>(K));
  for (int k = 0; k < K; ++k) zs[static_cast<size_t>(k)] = w.add_var('B', 0, 1);
  std::vector<int> c1 = {z}, c2 = {x}, c3;
  std::vector<double> v1 = {1}, v2 = {1}, v3;
  for (int k = 0; k < K; ++k) {
    const double v = L + k;
    c1.push_back(zs[static_cast<size_t>(k)]), v1.push_back(-v * v);
    c2.push_back(zs[static_cast<size_t>(k)]), v2.push_back(-v);
    c3.push_back(zs[static_cast<size_t>(k)]), v3.push_back(1);
  }
  w.add_row(c1, v1, 'E', 0), w.add_row(c2, v2, 'E', 0), w.add_row(c3, v3, 'E', 1);
  return z;
}

// Rows that forbid digit sets whose weights pass c.
void cover_rows(QcWork &w, int c, int t, int first) {
  if (t == 0) return;
  std::vector<int> P;
  const auto row = [&](std::vector<int> extra) {
    std::vector<int> cols;
    for (int k : P) cols.push_back(first + k);
    for (int k : extra) cols.push_back(first + k);
    std::vector<double> vals(cols.size(), 1.0);
    w.add_row(cols, vals, 'L', static_cast<double>(cols.size()) - 1);
  };
  int g = c, k = t;
  for (; k >= 0 && g >= 4; --k) {
    if ((1 << k) > g) row({k});
    else P.push_back(k), g -= 1 << k;
  }
  for (; k >= 2; --k) row({k});
  // The last two digits are settled together from the remainder g. For c = 10, P holds digit 3 and
  // g is 2, so d3 + d1 + d0 <= 2 rules out 11. With g = 3 every setting of them fits and no row is
  // needed.
  if (g == 0) row({1}), row({0});
  else if (g == 1) row({1});
  else if (g == 2) row({1, 0});
}

// Writes y as Ly plus binary digits, so x * y becomes Ly * x plus the sum of 2^k * (x * digit k).
// For y in [2, 7] the offset is 2 and the digits weigh 1, 2 and 4, so y = 7 is 2 + 4 + 1. It needs
// Uy - Ly >= 1, or the logarithm has no usable value.
int integer_product(QcWork &w, int x, int y) {
  const double Ly = std::ceil(w.lo(y) - w.tol), Uy = std::floor(w.hi(y) + w.tol);
  const int t = static_cast<int>(std::floor(std::log(Uy - Ly) / std::log(2.0)));
  const char zt = classify(w, x) == QClass::kShortInt ? 'I' : 'C';
  double zl = 0, zh = 0;
  IntervalMultiply(&zl, &zh, Ly, Uy, w.lo(x), w.hi(x));
  const int z = w.add_var(zt, std::max(zl, -kInf), std::min(zh, kInf));
  const double Lx = std::max(w.lo(x), -w.bigm), Ux = std::min(w.bigm, w.hi(x));
  std::vector<int> parts(static_cast<size_t>(t) + 1);
  for (int k = 0; k <= t; ++k) parts[static_cast<size_t>(k)] = w.add_var(zt, std::min(Lx, 0.0), std::max(0.0, Ux));
  int first = -1;
  // The digits of y are shared by every product that expands it; only the parts x * digit are new
  // each time. The stored t matches because y's bounds do not change between terms.
  for (const Digits &d : w.digits)
    if (d.var == y) first = d.first;
  if (first < 0) {
    for (int k = 0; k <= t; ++k) {
      const int b = w.add_var('B', 0, 1);
      if (k == 0) first = b;
    }
    w.digits.push_back({y, t, first});
    std::vector<int> cols = {y};
    std::vector<double> vals = {1};
    for (int k = 0; k <= t; ++k) cols.push_back(first + k), vals.push_back(-std::ldexp(1.0, k));
    w.add_row(cols, vals, 'E', Ly);
    cover_rows(w, static_cast<int>(Uy - Ly), t, first);
  }
  for (int k = 0; k <= t; ++k) {
    const int wk = parts[static_cast<size_t>(k)], b = first + k;
    // The parts follow the digit: b = 1 turns the first two rows into wk = x, and b = 0 turns the
    // last two into wk = 0, leaving the first two as Lx <= x <= Ux.
    w.add_row({wk, x, b}, {1, -1, -Lx}, 'L', -Lx);
    w.add_row({wk, x, b}, {1, -1, -Ux}, 'G', -Ux);
    w.add_row({wk, b}, {1, -Ux}, 'L', 0);
    w.add_row({wk, b}, {1, -Lx}, 'G', 0);
  }
  std::vector<int> cols = {z};
  std::vector<double> vals = {1};
  if (Ly != 0) cols.push_back(x), vals.push_back(-Ly);
  for (int k = 0; k <= t; ++k) cols.push_back(parts[static_cast<size_t>(k)]), vals.push_back(-std::ldexp(1.0, k));
  w.add_row(cols, vals, 'E', 0);
  return z;
}

// A short integer whose rounded range is below one digit keeps its term.
bool expandable(const QcWork &w, int y) {
  // Guards both expansions. Bounds [0.2, 1.8] round to [1, 1], a width of 0, so that term stays
  // quadratic.
  return std::floor(w.hi(y) + w.tol) - std::ceil(w.lo(y) - w.tol) >= 1;
}

// The product variable of term j, or -1 to keep it quadratic.
int term_product(QcWork &w, int G, int I) {
  const QClass cg = classify(w, G), ci = classify(w, I);
  const bool fixed = w.tol >= std::fabs(w.hi(G) - w.lo(G)) || w.tol >= std::fabs(w.hi(I) - w.lo(I));
  // Matches the factors in the order given, so (G, I) and (I, G) get separate products. A repeated
  // pair reuses its column, whichever row the term belongs to.
  const auto lookup = [&] {
    for (size_t k = 0; k < w.tcol1.size(); ++k)
      if (w.tcol1[k] == G && w.tcol2[k] == I) return w.tvar[k];
    return -1;
  };
  int y = -1, x = -1;
  enum { kFixed, kBin, kSquare, kInt } kind;
  // The order of the tests matters: a fixed factor needs just one row and no binaries, so it wins
  // over the other forms, and a binary factor wins over digit expansion.
  if (fixed) kind = kFixed;
  else if (cg == QClass::kBinary || ci == QClass::kBinary) kind = kBin;
  else if (cg == QClass::kShortInt && G == I) kind = kSquare;
  else if (cg == QClass::kShortInt || ci == QClass::kShortInt) {
    kind = kInt;
    // Of two short integers the narrower one is expanded, since it needs fewer digits; on a tie it
    // is I.
    if (cg == QClass::kShortInt && ci == QClass::kShortInt)
      y = (w.hi(G) - w.lo(G)) < (w.hi(I) - w.lo(I)) ? G : I;
    else y = ci == QClass::kShortInt ? I : G;
    x = y == I ? G : I;
  } else {
    return -1;
  }
  if (kind == kSquare && !expandable(w, G)) return -1;
  if (kind == kInt && !expandable(w, y)) return -1;
  const int found = lookup();
  if (found >= 0) return found;
  const int before = static_cast<int>(w.vtype.size());
  (void)before;
  switch (kind) {
    case kFixed: {
      const int z = w.add_var('C', -kInf, kInf);
      degenerate(w, G, I, z);
      return z;
    }
    case kBin:
      return ci == QClass::kBinary ? binary_product(w, G, I) : binary_product(w, I, G);
    case kSquare: return integer_square(w, G);
    default: return integer_product(w, x, y);
  }
}

int assemble(QcWork &w) {
  ZQmodel *m = w.m;
  const int nv = static_cast<int>(w.vtype.size());
  if (nv == 0) return 0;
  std::vector<int> beg(static_cast<size_t>(nv) + 1, 0), len(static_cast<size_t>(nv), 0), idx;
  std::vector<double> val, cost(static_cast<size_t>(nv), 0.0);
  std::vector<std::vector<std::pair<int, double>>> colent(static_cast<size_t>(nv));
  // Objective terms add to the product's cost, the others become column entries. Terms that share
  // a product and a row are merged: coefficients 2 and 5 give one entry of 7.
  for (size_t k = 0; k < w.tvar.size(); ++k) {
    const size_t v = static_cast<size_t>(w.tvar[k] - w.n0);
    if (w.trow[k] < 0) {
      cost[v] += w.tcoef[k];
      continue;
    }
    auto &ent = colent[v];
    auto it = std::find_if(ent.begin(), ent.end(), [&](auto &e) { return e.first == w.trow[k]; });
    if (it != ent.end()) it->second += w.tcoef[k];
    else ent.push_back({w.trow[k], w.tcoef[k]});
  }
  for (int j = 0; j < nv; ++j) {
    beg[static_cast<size_t>(j)] = static_cast<int>(idx.size());
    for (auto &e : colent[static_cast<size_t>(j)]) idx.push_back(e.first), val.push_back(e.second);
    len[static_cast<size_t>(j)] = static_cast<int>(colent[static_cast<size_t>(j)].size());
  }
  beg[static_cast<size_t>(nv)] = static_cast<int>(idx.size());
  idx.push_back(0), val.push_back(0);  // never read: keeps the arrays non-null
  std::string types(w.vtype.begin(), w.vtype.end());
  // Variables go in before the rows, because the rows refer to the new columns by number.
  if (int rc = ZQaddVariables(m, nv, types.c_str(), nullptr, beg.data(), len.data(), val.data(),
                              idx.data(), cost.data(), w.vlo.data(), w.vhi.data()))
    return rc;
  std::vector<int> rbeg(1, 0), rcol;
  std::vector<double> rval, rhs;
  std::string rtypes;
  for (const NewRow &r : w.rows) {
    rcol.insert(rcol.end(), r.cols.begin(), r.cols.end());
    rval.insert(rval.end(), r.vals.begin(), r.vals.end());
    rbeg.push_back(static_cast<int>(rcol.size()));
    rtypes.push_back(r.type), rhs.push_back(r.rhs);
  }
  if (w.rows.empty()) return 0;
  return ZQaddConstraints(m, static_cast<int>(w.rows.size()), rtypes.c_str(), nullptr, rbeg.data(),
                          rval.data(), rcol.data(), rhs.data());
}

}  // namespace

int ZQlinearizedQCData(ZQmodel *m, int nnz, const int *rows, const int *c1, const int *c2,
                       const double *coef) {
  if (int rc = check_terms(m, nnz, rows, c1, c2)) return model_fail(m, rc);
  QcWork w{};
  w.m = m, w.n0 = m->nvars;
  // A nonzero return means the parameter could not be read, and the default is used instead.
  if (model_get_dou_param(m, ZQ_DPARAM_GOP_FLTTOL, &w.tol)) w.tol = 1e-10;
  if (model_get_dou_param(m, ZQ_DPARAM_MIP_LBIGM, &w.bigm)) w.bigm = 1e5;
  std::vector<double> q(coef, coef + nnz);  // the caller's coefficients are only read
  // Runs before any term is classified, because the variables it turns binary change which form
  // their other terms take.
  if (int rc = detect_binaries(w, nnz, rows, c1, c2, q)) return rc;
  for (int j = 0; j < nnz; ++j) {
    if (q[static_cast<size_t>(j)] == 0) continue;
    const int G = c1[j], I = c2[j];
    const int z = term_product(w, G, I);
    if (z < 0) {
      w.rrow.push_back(rows[j]), w.rc1.push_back(G), w.rc2.push_back(I);
      w.rcoef.push_back(q[static_cast<size_t>(j)]);
      continue;
    }
    w.tcol1.push_back(G), w.tcol2.push_back(I), w.trow.push_back(rows[j]), w.tvar.push_back(z);
    // The product column stands for the full x * x, while a square's coefficient counts by half: q
    // = 6 is recorded as 3. Cross terms keep theirs.
    w.tcoef.push_back(G == I ? q[static_cast<size_t>(j)] * 0.5 : q[static_cast<size_t>(j)]);
  }
  // With no product column there is nothing to add, so the whole list is stored, including the
  // terms that detect_binaries set to 0.
  if (w.vtype.empty()) return ZQloadQCData2(m, nnz, rows, c1, c2, q.data());
  if (int rc = assemble(w)) return rc;
  if (w.rrow.empty()) return 0;
  return ZQloadQCData2(m, static_cast<int>(w.rrow.size()), w.rrow.data(), w.rc1.data(),
                       w.rc2.data(), w.rcoef.data());
}
