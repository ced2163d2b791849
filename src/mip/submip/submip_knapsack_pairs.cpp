// Knapsack pairs: a set of column-disjoint knapsack-like rows (three or more
// binaries, no general integer, at most three continuous columns, unequal
// coefficients, at most one binary on the far side) is picked, and for every
// pair of them the two rows are freed while the integer columns of all the
// other picked rows are fixed at the incumbent; each such neighbourhood is
// one sub-MIP. A sweep over all pairs is repeated while it improves the
// incumbent, ten sweeps at most. The heuristic needs an incumbent and ends
// when the fixings no longer cover two fifths of the integer columns, at the
// search's time limit, at a stop request, when the search is proven optimal
// or when the caller's time share is spent.
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/lmat.h"
#include "mip/bnb/bnb_services.h"
#include "mip/data/lpdata.h"
#include "mip/submip/submip.h"
#include "model/model.h"
#include "tarvo.h"

namespace submip {

namespace {

constexpr int kMinBinaries = 3;       // a picked row holds at least this many binaries
constexpr int kMaxContinuous = 3;     // and at most this many continuous columns
constexpr double kSpread = 1e-5;      // its largest and smallest |a| differ by at least this
constexpr int kMaxRows = 300;         // more picked rows than this: nothing is done
constexpr int kMaxSweeps = 10;
constexpr double kFixedShare = 0.4;   // the fixings must cover more than this share of nint
constexpr int kSource = 20;           // caller code of the fixing heuristics
constexpr int kTimeLocation = 5;      // location code of the time polls

bool model_binary(const ZQmodel *m, int j) { return m->lb[j] == 0 && m->ub[j] == 1; }

// Whether row r has the knapsack-like form.
bool knapsack_like(const bnbdata *bnb, int r) {
  const lmat *A = bnb->lp.arow;
  const ZQmodel *m = bnb->model;
  int cont = 0, pos = 0, neg = 0;
  double amin = 1e300, amax = 0;
  for (int k = A->starts[r]; k < A->starts[r + 1]; ++k) {
    const int j = A->indices[k];
    const double a = A->values[k];
    amin = std::min(amin, std::fabs(a)), amax = std::max(amax, std::fabs(a));
    const char t = m->vartype ? m->vartype[j] : 'C';
    if (t == 'C') ++cont;
    else if (t == 'B') (a > 0 ? pos : neg)++;
    else if (!model_binary(m, j)) return false;  // a general integer
  }
  const int type = bnb->lp.rowtype[r];
  if (cont > kMaxContinuous || amax - amin < kSpread || pos + neg < kMinBinaries) return false;
  if (type == LPD_ROW_LE && neg > 1) return false;
  if ((type == LPD_ROW_GE || type == LPD_ROW_FREE) && pos > 1) return false;
  return true;
}

// The marked rows, made column-disjoint in increasing row order.
std::vector<int> pick_rows(const bnbdata *bnb) {
  const lmat *A = bnb->lp.arow, *C = bnb->lp.acol;
  std::vector<char> mark(static_cast<size_t>(bnb->lp.m), 0);
  for (int r = 0; r < bnb->lp.m && r < A->nvec; ++r)
    mark[static_cast<size_t>(r)] = knapsack_like(bnb, r);
  std::vector<int> rows;
  for (int r = 0; r < bnb->lp.m; ++r) {
    if (!mark[static_cast<size_t>(r)]) continue;
    rows.push_back(r);
    for (int k = A->starts[r]; k < A->starts[r + 1]; ++k) {
      const int j = A->indices[k];
      for (int t = C->starts[j]; t < C->starts[j + 1]; ++t) {
        const int q = C->indices[t];
        if (q != r && q < bnb->lp.m) mark[static_cast<size_t>(q)] = 0;
      }
    }
  }
  return rows;
}

// Fixes the integer columns free at entry in every picked row but a and b
// at the incumbent's value; the number of fixed integer columns.
int fix_others(bnbdata *bnb, const std::vector<int> &rows, size_t a, size_t b,
               const saved_int_bounds &saved, const std::vector<double> &inc) {
  const lmat *A = bnb->lp.arow;
  for (size_t q = 0; q < rows.size(); ++q) {
    if (q == a || q == b) continue;
    for (int k = A->starts[rows[q]]; k < A->starts[rows[q] + 1]; ++k) {
      const int j = A->indices[k], p = bnb->ip.intmap[j];
      if (p < 0 || saved.lb()[p] == saved.ub()[p]) continue;
      fix_int_at(bnb, p, inc[static_cast<size_t>(j)] > 0.5 ? saved.ub()[p] : saved.lb()[p]);
    }
  }
  int n = 0;
  for (int i = 0; i < bnb->ip.nint; ++i) n += bnb->ip.ilb[i] == bnb->ip.iub[i] ? 1 : 0;
  return n;
}

enum class pair_outcome { next, improved, end };

pair_outcome solve_pair(bnbdata *bnb, const std::vector<int> &rows, size_t a, size_t b,
                        saved_int_bounds &saved, const std::vector<double> &inc, double factor,
                        int *err, int *proven) {
  const int nfixed = fix_others(bnb, rows, a, b, saved, inc);
  if (nfixed <= kFixedShare * bnb->ip.nint) return pair_outcome::end;
  const neighbourhood_limits lim = fixing_limits(bnb, nfixed, factor);
  if (lim.time_left <= 0) {
    *err = ZQERR_TIME_LIMIT;
    return pair_outcome::end;
  }
  std::vector<double> x(inc);
  ++runs().knapsack_pairs;
  const neighbourhood_result r =
      solve_neighbourhood(bnb, x.data(), nfixed, lim, saved.lb(), saved.ub(), nullptr,
                          bnb->polish_max_branch_count, kSource, err, true, kFixingMode);
  saved.restore();
  if (*err) return pair_outcome::end;
  if (bnb_check_if_opt(bnb)) {
    *proven = 1;
    return pair_outcome::end;
  }
  const int t = bnb_timelapsed(bnb, kTimeLocation, 0, bnb->has_timlim ? bnb->timlim : -1.0);
  if (t != 0) {
    *err = t > 0 ? ZQERR_TIME_LIMIT : ZQERR_USER_INTERRUPT;
    return pair_outcome::end;
  }
  return r.improved ? pair_outcome::improved : pair_outcome::next;
}

}  // namespace

int bnb_knapsack_fix_heu2(bnbdata *bnb, int *err, int *proven, double factor,
                          const std::function<bool()> &spent) {
  if (bnb->has_incumbent <= 0 || !bnb->inc_x || !bnb->lp.arow || !bnb->lp.acol || !bnb->lp.rowtype)
    return 0;
  const std::vector<int> rows = pick_rows(bnb);
  if (rows.size() < 2 || rows.size() > static_cast<size_t>(kMaxRows)) return 0;
  saved_int_bounds saved(bnb);
  int result = 0;
  for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
    bool improved = false;
    for (size_t a = 0; a < rows.size(); ++a)
      for (size_t b = a + 1; b < rows.size(); ++b) {
        if (spent && spent()) return result;
        const std::vector<double> inc(bnb->inc_x, bnb->inc_x + bnb->lp.n);
        const pair_outcome o = solve_pair(bnb, rows, a, b, saved, inc, factor, err, proven);
        if (o == pair_outcome::end) return result;
        if (o == pair_outcome::improved) result = 1, improved = true;
      }
    if (!improved) break;
  }
  return result;
}

}  // namespace submip
