// Continuous singleton columns of one inequality row, walked in the order
// of their cost per unit of row activity. While the rest of the row keeps
// its activity within finite limits, a column whose key is not positive
// gains (or loses nothing) by pushing the row's activity its way: it goes
// to the bound of its largest contribution as long as the listed columns
// together still fit into the room the rest of the row leaves, so the row
// cannot bind. The last column is never fixed that way while the one
// before it is live. When the walk cannot take even the cheapest column,
// one round of implied bounds on the row's other continuous columns may
// widen the room, and the walk is tried once more.
#include "mip/presolve/mip_dup_sing_sort.h"

#include <algorithm>
#include <cmath>

#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

// Implied bounds of the row's other columns are taken only inside this box.
constexpr double kTightenBox = 1e6;
// Least feasibility margin of the bound-tightening round.
constexpr double kMinTol = 1e-5;
// Runs of the walk: the second one follows a bound-tightening round.
constexpr int kMaxRuns = 2;

struct walk_ctx {
  predata *pd;
  poststack *st;
  const prepar *par;
  presize *ps;
  const int *cols;
  const double *keys;
  int n;
  int r = -1;      // the row
  int changed = 0;
};

// Coefficient of column j in row r.
double coef(const predata *pd, int j, int r) {
  const lmat *A = pd->lp->acol;
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p)
    if (A->indices[p] == r && A->values[p] != 0.0) return A->values[p];
  return 0.0;
}
bool fin_lo(double v) { return v > -PRESOLVE_INF_TEST; }
bool fin_up(double v) { return v < PRESOLVE_INF_TEST; }

// Sums of the listed columns' least and largest contributions, and the
// rest of the row's extreme on the side that can make it bind.
struct row_state {
  double SL = 0, SU = 0;  // finite least / largest contributions
  int cL = 0, cU = 0;     // their counts
  int live = 0;           // live listed columns
  bool limited = false;   // the rest of the row has a finite extreme
  double room = 0;        // L row: the rest's room; G row: what the rest needs
};

row_state gather(walk_ctx &c) {
  predata *pd = c.pd;
  const lpdata *lp = pd->lp;
  row_state s;
  int nmin = lp->row_nmin[c.r], nmax = lp->row_nmax[c.r];
  double minres = lp->row_minres[c.r], maxres = lp->row_maxres[c.r];
  for (int k = 0; k < c.n; ++k) {
    const int j = c.cols[k];
    if (pd->colcnt[j] < 0) continue;
    ++s.live;
    const double a = coef(pd, j, c.r), lo = pd->lb[j], up = pd->ub[j];
    const double mn = a > 0 ? lo : up, mx = a > 0 ? up : lo;
    const bool mnf = a > 0 ? fin_lo(lo) : fin_up(up), mxf = a > 0 ? fin_up(up) : fin_lo(lo);
    if (mnf) s.SL += a * mn, ++s.cL, minres += a * mn, --nmin;
    if (mxf) s.SU += a * mx, ++s.cU, maxres += a * mx, --nmax;
  }
  const int rest = lp->row_nnz[c.r] - 1 - s.live;
  if (lp->rowtype[c.r] == LPD_ROW_LE) s.limited = nmax == rest, s.room = maxres;
  else s.limited = nmin == rest, s.room = minres;
  return s;
}

// Column j goes to the bound of its largest (up) or least contribution,
// and leaves when its bounds met. 1, or 3 when the push failed.
int push_column(walk_ctx &c, int j, double a, bool up) {
  predata *pd = c.pd;
  const bool to_upper = (a > 0) == up;
  if (to_upper) set_lb(pd, j, pd->ub[j]);
  else set_ub(pd, j, pd->lb[j]);
  c.changed = 1;
  if (pd->lb[j] != pd->ub[j]) return 1;
  mip_mark_rows_j(pd, j);
  return remove_fixe_cont(pd, c.st, j, c.ps) ? 1 : PRESOLVE_PASS_NOMEM;
}

// The walk; *end receives the position it stopped at. 0 or 3.
int walk(walk_ctx &c, row_state &s, int *end) {
  predata *pd = c.pd;
  const bool le = pd->lp->rowtype[c.r] == LPD_ROW_LE;
  *end = 0;
  for (int p = 0; p < c.n; ++p) {
    *end = p;
    if (c.keys[p] > 0) return 0;
    const int j = c.cols[p];
    if (pd->colcnt[j] < 0) continue;
    const double a = coef(pd, j, c.r), lo = pd->lb[j], up = pd->ub[j];
    const double mn = a > 0 ? lo : up, mx = a > 0 ? up : lo;
    const bool mnf = a > 0 ? fin_lo(lo) : fin_up(up), mxf = a > 0 ? fin_up(up) : fin_lo(lo);
    if (le) {
      const double SL1 = s.SL - (mnf ? a * mn : 0.0);
      const int cL1 = s.cL - (mnf ? 1 : 0);
      if (!mxf) return 0;
      if (cL1 >= c.n - 1 && s.room < a * mx + SL1) return 0;
      s.SL = SL1 + a * mx, s.cL = cL1 + 1;
    } else {
      const double SU1 = s.SU - (mxf ? a * mx : 0.0);
      const int cU1 = s.cU - (mxf ? 1 : 0);
      if (!mnf) return 0;
      if (cU1 >= c.n - 1 && SU1 + a * mn < s.room) return 0;
      s.SU = SU1 + a * mn, s.cU = cU1 + 1;
    }
    if (push_column(c, j, a, le) == PRESOLVE_PASS_NOMEM) return PRESOLVE_PASS_NOMEM;
    if (p == c.n - 2) return 0;
  }
  return 0;
}

// Implied bounds of the row's other live continuous columns; true when a
// bound moved.
bool tighten_others(walk_ctx &c) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  int *mark = pd->colmarks;
  if (!mark) return false;
  const double tolb = std::max(kMinTol, c.par->feastol);
  for (int k = 0; k < c.n; ++k) mark[c.cols[k]] = 1;
  bool moved = false;
  const lmat *R = lp->arow;
  for (int q = R->starts[c.r]; q < R->starts[c.r + 1]; ++q) {
    const int j = R->indices[q];
    if (R->values[q] == 0.0 || pd->colcnt[j] < 0 || mark[j] || is_int(pd, j)) continue;
    double blo = pd->lb[j], bup = pd->ub[j];
    best_bounds_j(lp, pd->ip, pd->lb, pd->ub, pd->rhs, j, nullptr, &blo, &bup);
    if (bup < pd->ub[j] - tolb && bup < kTightenBox) set_ub(pd, j, bup), moved = true;
    if (blo > pd->lb[j] + tolb && blo > -kTightenBox) set_lb(pd, j, blo), moved = true;
  }
  for (int k = 0; k < c.n; ++k) mark[c.cols[k]] = 0;
  return moved;
}

}  // namespace

int check_dup_sing_cont_sort(predata *pd, poststack *st, const prepar *par, presize *ps,
                             const int *cols, const double *keys, int n) {
  if (n < 2) return 0;
  walk_ctx c{pd, st, par, ps, cols, keys, n};
  lpdata *lp = pd->lp;
  const lmat *A = lp->acol;
  for (int p = A->starts[cols[0]]; p < A->starts[cols[0] + 1] && c.r < 0; ++p)
    if (A->values[p] != 0.0 && row_live(lp, A->indices[p])) c.r = A->indices[p];
  if (c.r < 0) return 0;
  for (int run = 0; run < kMaxRuns; ++run) {
    const int type = lp->rowtype[c.r];
    if (type != LPD_ROW_LE && type != LPD_ROW_GE) return c.changed;
    if (lp->rowflags[c.r] & ROWF_UNSAFE) refresh_row(pd, c.r);
    row_state s = gather(c);
    if (s.live == 0 || !s.limited) return c.changed;
    int end = 0;
    PRESOLVE_TRY(walk(c, s, &end));
    const bool le = type == LPD_ROW_LE;
    const bool short_room = le ? s.room < s.SL && s.cL == s.live : s.SU < s.room && s.cU == s.live;
    if (run > 0 || end != 0 || !short_room || !tighten_others(c)) return c.changed;
  }
  return c.changed;
}
