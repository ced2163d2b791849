// Soft-knapsack cuts ("SOFTKNAP").
//
// A soft knapsack is a row sum a_j y_j - c s <= b over binaries y with
// a_j > 0, b > 0 and one continuous soft column s >= 0 that pays for the
// excess (the classification marks these rows and records s; a >= row of
// the mirrored form is read negated). Three kinds of cut, each with -c on s:
//   A. the columns at one and the fractional ones accepted by a greedy walk
//      (sum of 1 - y_j at most 1) form a set C of total weight T; with
//      T' = T - b > 0 the cut T' sum_C y - c s <= (|C| - 1) T' says the
//      excess of a full C is paid for. Only C's columns carry T': a column
//      outside C at one makes the bound fail (10y1 + 10y2 + y3 + y4 - s <= 15
//      with C = {y1, y2} and T' on every fractional column cuts off
//      y1 = y3 = y4 = 1);
//   B. with R the weight of the columns at one, when R < b: those columns
//      keep a_j, every other column gets a_j - b + R (when positive), rhs R;
//   C. structural, once per search: sum over a_j > b of (a_j - b) y_j - c s
//      <= 0, for a soft column in no other row.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cut_point_families.h"

namespace {

constexpr double kSoftAtZero = 1e-5;  // the soft column must be at zero for kinds A and B
constexpr double kMinRhs = 0.001;     // rows with a smaller right-hand side are left out
constexpr double kMinExcess = 0.001;  // kind A needs T' above it

// One soft-knapsack row in its <= form over the active binaries.
struct soft_row {
  int row;
  int s;         // soft column
  double c;      // its cost per unit of excess (> 0)
  double b;      // right-hand side net of fixed columns
  std::vector<int> col;
  std::vector<double> a;  // > 0
};

struct sk_env {
  cut_ctx *ctx;
  const bnbdata *bnb;
  const cutgenar *cg;
  const double *x;
  int *counter;
  int limit;
  double tol;
  double *coef;
  int *ind;
  int filed = 0;
  bool refused = false;
};

// Reads row i as <=; false when it is not a usable soft knapsack.
bool load_soft_row(const sk_env &E, int i, soft_row &R) {
  const bnbdata *bnb = E.bnb;
  const lmat *ar = bnb->lp.arow;
  const int sgn = bnb->lp.rowtype[i] == LPD_ROW_GE ? -1 : 1;
  R.row = i, R.s = bnb->lp.sk_col[i], R.c = 0, R.b = sgn * E.cg->row_rhs[i];
  R.col.clear(), R.a.clear();
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
    const int j = ar->indices[p];
    const double a = sgn * ar->values[p];
    if (j == R.s) {
      R.c = -a;
      continue;
    }
    if (E.cg->col_lb[j] == E.cg->col_ub[j]) continue;
    // Only binaries of positive weight: the cuts rest on both.
    if (bnb->ip.intmap[j] < 0 || E.cg->col_lb[j] != 0 || E.cg->col_ub[j] != 1 || !(a > 0))
      return false;
    R.col.push_back(j), R.a.push_back(a);
  }
  return R.c > 0 && E.cg->col_lb[R.s] >= 0 && !R.col.empty();
}

void file(sk_env &E, int nnz, double rhs, bool test) {
  if (E.refused) return;
  if (test) {
    double act = 0;
    for (int t = 0; t < nnz; ++t) act += E.coef[t] * E.x[E.ind[t]];
    if (!(act - rhs > E.tol)) return;
  }
  const int got = bnb_add_cut(E.ctx, E.limit, 1, nnz, E.ind, E.coef, E.bnb->zero_tol, rhs,
                              E.counter, 0, nullptr, 0, "SOFTKNAP");
  if (got == CUT_FILED) ++E.filed;
  if (got == CUT_REFUSED) E.refused = true;
}

bool at_one(const bnbdata *bnb, double v) { return std::fabs(v - 1) < bnb->inttol; }

// Kinds A and B of one row at the point.
void point_kinds(sk_env &E, const soft_row &R, std::vector<std::pair<double, int>> &frac) {
  const bnbdata *bnb = E.bnb;
  const int L = static_cast<int>(R.col.size());
  std::vector<char> in(L, 0), one(L, 0);
  int c1 = 0;
  double S = 0, T = 0;
  frac.clear();
  for (int t = 0; t < L; ++t) {
    const double v = E.x[R.col[t]];
    if (at_one(bnb, v)) one[t] = in[t] = 1, ++c1, S += v, T += R.a[t];
    else if (std::fabs(v) > bnb->inttol) frac.push_back({v, t});
  }
  if (frac.empty()) return;
  std::stable_sort(frac.begin(), frac.end(),
                   [](const auto &p, const auto &q) { return p.first > q.first; });
  double acc = 0;
  int k = 0;
  for (const auto &f : frac) {
    if (acc + (1 - f.first) > 1) break;
    acc += 1 - f.first, S += f.first, T += R.a[f.second], in[f.second] = 1, ++k;
  }
  const double Tp = T - R.b, A = c1 + k - 1;
  if (Tp > kMinExcess && S > A) {
    int nnz = 0;
    for (int t = 0; t < L; ++t)
      if (in[t]) E.ind[nnz] = R.col[t], E.coef[nnz++] = Tp;
    E.ind[nnz] = R.s, E.coef[nnz++] = -R.c;
    file(E, nnz, A * Tp, true);
  }
  double Rw = 0;
  for (int t = 0; t < L; ++t) Rw += one[t] ? R.a[t] : 0.0;
  if (!(Rw < R.b)) return;
  int nnz = 0;
  for (int t = 0; t < L; ++t) {
    const double a = one[t] ? R.a[t] : R.a[t] - R.b + Rw;
    if (a > bnb->zero_tol) E.ind[nnz] = R.col[t], E.coef[nnz++] = a;
  }
  E.ind[nnz] = R.s, E.coef[nnz++] = -R.c;
  file(E, nnz, Rw, true);
}

int column_rows(const bnbdata *bnb, int j) {
  const lmat *ac = bnb->lp.acol;
  return ac ? ac->starts[j + 1] - ac->starts[j] : 1;
}

// Kind C of one row.
void structural_kind(sk_env &E, const soft_row &R) {
  if (!(R.b > kMinRhs) || column_rows(E.bnb, R.s) > 1) return;
  int nnz = 0;
  for (size_t t = 0; t < R.col.size(); ++t)
    if (R.a[t] > R.b) E.ind[nnz] = R.col[t], E.coef[nnz++] = R.a[t] - R.b;
  if (nnz == 0) return;
  E.ind[nnz] = R.s, E.coef[nnz++] = -R.c;
  file(E, nnz, 0.0, false);
}

}  // namespace

int find_soft_knapsack_cuts(cut_ctx *ctx, cutgenar *cg, int *counter, int limit, double tol,
                            double *coef, int *ind, const double *x, double *work, int work_len) {
  bnbdata *bnb = ctx->bnb;
  const lpdata &lp = bnb->lp;
  (void)work;
  if (work_len < lp.n || !lp.sk_col || !lp.rowsense || !lp.arow || lp.sk_count <= 0) return 0;
  sk_env E{ctx, bnb, cg, x, counter, limit, bnb->abscuttol > 0 ? bnb->abscuttol : tol, coef, ind};
  soft_row R;
  std::vector<std::pair<double, int>> frac;
  for (int i = 0; i < lp.m && !E.refused; ++i) {
    if (lp.rowsense[i] != 1 || !load_soft_row(E, i, R)) continue;
    if (std::fabs(x[R.s]) < kSoftAtZero && R.b > kMinRhs) point_kinds(E, R, frac);
  }
  if (E.refused) return E.filed;
  if (bnb->softknap_kind_c == 0) {
    const int before = E.filed;
    for (int i = 0; i < lp.m && !E.refused; ++i)
      if (lp.rowsense[i] == 1 && load_soft_row(E, i, R)) structural_kind(E, R);
    if (E.refused) return E.filed;
    bnb->softknap_kind_c = E.filed > before ? E.filed - before : -1;
  }
  return E.filed;
}
