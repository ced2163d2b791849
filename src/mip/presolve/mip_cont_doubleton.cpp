// Doubleton-column aggregation of the continuous-column reductions. A
// column d with exactly two entries, one of them in an equality row S,
// leaves its other row T when T takes a multiple of S: T + t S with
// t = -a_dT / a_dS. The new T has the same points on S, so nothing is
// pushed; d is then a singleton column of S and goes to the singleton
// reduction. The aggregation is made only when T gets fewer entries, no
// more continuous columns, no new mixed integer structure and no tiny or
// huge coefficient, and when both matrices have room for the fill-in.
#include <cmath>
#include <vector>

#include "mip/presolve/mip_dbl_passes.h"
#include "mip/presolve/mip_entry_insert.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/mip_zero_marks.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr int kMaxTargetLen = 500;  // T's stored entries stay below this (work per try)
constexpr int kMaxSourceLen = 50;   // and S's below this
constexpr double kHugeCoef = 1e8;   // a new coefficient at or beyond this is refused

struct entry {
  int col;
  double val;
};

// Row i's live entries (active columns, nonzero values) in row order.
std::vector<entry> live_entries(const predata *pd, int i) {
  std::vector<entry> out;
  const lmat *ar = pd->lp->arow;
  out.reserve(static_cast<size_t>(ar->starts[i + 1] - ar->starts[i]));
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
    if (ar->values[q] != 0.0 && pd->colcnt[ar->indices[q]] >= 0)
      out.push_back({ar->indices[q], ar->values[q]});
  return out;
}

int stored_len(const lpdata *lp, int i) { return lp->arow->starts[i + 1] - lp->arow->starts[i]; }

bool packing_like(const lpdata *lp, int i) {
  switch (static_cast<unsigned char>(lp->rowclass[i])) {
    case 3: case 4: case 15: case 22:
      return true;
    default:
      return false;
  }
}

// The column of row i the aggregation removes: the last active column of
// two entries. -1 none.
int doubleton_col(const predata *pd, int i) {
  const lmat *ar = pd->lp->arow;
  int d = -1;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
    if (ar->values[q] != 0.0 && pd->colcnt[ar->indices[q]] == 2) d = ar->indices[q];
  return d;
}

// The other row of column d: the first live row other than i.
int other_row(const predata *pd, int d, int i) {
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  for (int p = ac->starts[d]; p < ac->starts[d + 1]; ++p)
    if (ac->indices[p] != i && ac->values[p] != 0.0 && row_live(lp, ac->indices[p]))
      return ac->indices[p];
  return -1;
}

// What T + t S looks like: its new entries, the fill-in and the tests.
struct plan {
  std::vector<entry> target;  // T's new live entries in row order (zeros = cancelled)
  std::vector<entry> fill;    // columns of S new in T
  int net = 0;                // change of T's entry count
  bool bad = false;           // a tiny or huge coefficient
  int j0 = 0, c0 = 0, j1 = 0, c1 = 0;  // integer / continuous columns of T before and after
};

plan make_plan(const predata *pd, int S, int T, int d, double t, double coef_tol) {
  plan pl;
  pl.target = live_entries(pd, T);
  // pos[c] is 1 + the place of column c among T's entries, 0 when absent.
  thread_local zero_marks_store positions;
  lent_zero_marks marks(positions, static_cast<size_t>(pd->lp->n));
  int *pos = marks.data();
  for (size_t k = 0; k < pl.target.size(); ++k) {
    marks.touch(pl.target[k].col);
    pos[pl.target[k].col] = static_cast<int>(k) + 1;
  }
  for (const entry &e : pl.target) (is_int(pd, e.col) ? pl.j0 : pl.c0)++;
  const double zt = pd->par.ztol;
  for (const entry &e : live_entries(pd, S)) {
    double D = t * e.val;
    if (pos[e.col] == 0) {
      pl.fill.push_back({e.col, D});
      ++pl.net;
    } else {
      entry &te = pl.target[static_cast<size_t>(pos[e.col] - 1)];
      D += te.val;
      // d leaves T exactly, whatever the rounding of t.
      if (e.col == d || std::fabs(D) < zt) D = 0.0, --pl.net;
      te.val = D;
    }
    const double a = std::fabs(D);
    if ((a > zt && a < coef_tol) || a >= kHugeCoef) pl.bad = true;
  }
  for (const entry &e : pl.target)
    if (e.val != 0.0) (is_int(pd, e.col) ? pl.j1 : pl.c1)++;
  for (const entry &e : pl.fill) (is_int(pd, e.col) ? pl.j1 : pl.c1)++;
  return pl;
}

bool acceptable(const predata *pd, const plan &pl) {
  const int nfill = static_cast<int>(pl.fill.size());
  if (pl.net >= 0 || pl.c1 > pl.c0 || pl.bad) return false;
  if (pl.j1 > pl.j0 && pl.j0 <= 1 && pl.j1 > 1) return false;
  return nfill < matrix_spare(pd->lp->arow) && nfill < matrix_spare(pd->lp->acol);
}

// Writes the plan into both copies. False (and every inserted fill-in
// taken back) when a column found no room.
bool apply_plan(predata *pd, presize *ps, int T, const plan &pl) {
  lpdata *lp = pd->lp;
  for (size_t k = 0; k < pl.fill.size(); ++k) {
    if (col_insert_entry(pd, pl.fill[k].col, T, pl.fill[k].val)) continue;
    for (size_t u = 0; u < k; ++u) set_both(lp, T, pl.fill[u].col, 0.0);
    return false;
  }
  for (const entry &e : pl.target) {
    if (e.val != 0.0) {
      set_both(lp, T, e.col, e.val);
      continue;
    }
    set_both(lp, T, e.col, 0.0);
    --lp->row_nnz[T], --pd->colcnt[e.col], --ps->nnzA;
  }
  // T's slot lost more entries than it gains, so the fill-in fits.
  for (const entry &e : pl.fill) {
    row_insert_entry(lp, pd->colcnt, T, e.col, e.val);
    ++lp->row_nnz[T], ++pd->colcnt[e.col], ++ps->nnzA;
  }
  return true;
}

}  // namespace

int cont_redu_doubleton(predata *pd, presize *ps, int i, double coef_tol) {
  lpdata *lp = pd->lp;
  const int d = doubleton_col(pd, i);
  if (d < 0) return 0;
  const int o = other_row(pd, d, i);
  if (o < 0 || row_nl(lp, o) || (lp->rowtype[i] != 0 && lp->rowtype[o] != 0)) return 0;
  int S = i, T = o;
  if (lp->rowtype[i] != 0) S = o, T = i;
  else if (lp->rowtype[o] == 0 && lp->row_nnz[o] < lp->row_nnz[i]) S = o, T = i;
  if (stored_len(lp, T) <= 2 || stored_len(lp, T) >= kMaxTargetLen) return 0;
  if (stored_len(lp, S) >= kMaxSourceLen || packing_like(lp, S) || packing_like(lp, T)) return 0;
  const double t = -row_entry(lp, T, d) / row_entry(lp, S, d);
  const plan pl = make_plan(pd, S, T, d, t, coef_tol);
  if (!acceptable(pd, pl) || !apply_plan(pd, ps, T, pl)) return 0;
  pd->rhs[T] += t * pd->rhs[S];
  flag_unsafe(lp, T);
  lp->rowclass[T] = RCLS_MIXED;
  refresh_row(pd, T);
  for (const entry &e : live_entries(pd, S)) {
    if (pd->colcnt[e.col] != 1) continue;
    PRESOLVE_TRY(mip_check_singleton_col(pd, &pd->prestate.stack, &pd->par, ps, 0, e.col, 0, 0,
                                         nullptr, nullptr, nullptr));
  }
  return 1;
}
