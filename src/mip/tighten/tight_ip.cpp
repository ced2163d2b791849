// The full integer bound tightening of the branch and bound (bnb_ip_tighing)
// and the single-column query behind reduced-cost fixing (bnb_ip_fix_j).
//
// The sweep takes every unfixed integer column, derives its tightest implied
// bounds from its rows and the objective, confirms doubtful ones, rounds them
// inward with a tolerance and to the column's step data, and hands the
// result to change_bounds (applied at the root, recorded in the tree). Fixed
// binaries are followed through the conflict graph. The row-wise pass over
// all-integer equality rows and the dual fixing stage follow the sweep.
#include <cassert>
#include <cmath>
#include <vector>

#include "mip/data/lpdata_activity.h"
#include "mip/tighten/tight_internal.h"
#include "mip/tree/tree.h"

using namespace tight;

namespace {

double round_tol(const bnbdata *b) { return std::max(10 * b->inttol, 1e-4); }

constexpr int kScreenBound = 100000000;  // bounds the row screen serves (magnitude)
constexpr double kScreenMargin = 1e-7;   // relative margin of the row screen
constexpr double kScreenFloor = 1e-9;    // its absolute margin

int lower_from(double x, double t) {
  const double f = std::floor(x);
  return static_cast<int>(std::fmax(
      std::fmin(x - (std::fabs(x) + 1) * t > f ? f + 1 : f, 2147483647.0), -2147483648.0));
}
int upper_from(double x, double t) {
  const double f = std::floor(x);
  return static_cast<int>(std::fmax(
      std::fmin(x + (std::fabs(x) + 1) * t > f + 1 ? f + 1 : f, 2147483647.0), -2147483648.0));
}

// The row screen of the sweep. A row's activity bounds imply, for a column
// with both bounds finite, a new upper (or lower) bound only when the row's
// residual on that side is below the column's coefficient times its range;
// a row whose residuals clear the largest such product over its unfixed
// integer columns implies nothing for any of them, and the sweep passes it
// over. The margin covers the rounding of the candidate's computation for
// bounds up to kScreenBound in magnitude (columns beyond it read every row).
// Only the activity bounds move the answer, so every row of a column whose
// bounds the sweep changes is read again, and a fixing that reaches other
// columns (the conflict graph) ends the screen.
struct row_screen {
  std::vector<unsigned char> dead;  // [m] 1: the row implies nothing
  std::vector<double> gain;         // [m] largest |a| times range over its unfixed integers
  bool on = false;

  void build(const bnbdata *b) {
    const lpdata &lp = b->lp;
    const ipdata &ip = b->ip;
    const int m = lp.m;
    on = m > 0 && lp.row_nmin && lp.row_nmax && lp.row_nnz && lp.row_minres && lp.row_maxres;
    if (!on) return;
    dead.assign(static_cast<size_t>(m), 0);
    gain.assign(static_cast<size_t>(m), 0.0);
    for (int k = 0; k < ip.nint; ++k) {
      const int lo = ip.ilb[k], up = ip.iub[k];
      if (lo == up) continue;
      const bool finite = lo > ILO && up < IUP;
      const double range = finite ? static_cast<double>(up) - lo : INF;
      const colview c = column(lp, ip.intlist[k]);
      double *g = gain.data();
      for (int t = 0; t < c.len; ++t) {
        const int i = c.rows[t];
        if (i < 0 || i >= m) {  // a row the screen does not cover: no screen
          on = false;
          return;
        }
        const double v = finite ? std::fabs(c.vals[t]) * range : INF;
        if (v > g[i]) g[i] = v;
      }
    }
    for (int i = 0; i < m; ++i) {
      const double g = gain[static_cast<size_t>(i)];
      if (!(g < INF) || (lp.rowflags[i] & ROWF_UNSAFE)) continue;
      const double lo = lp.row_minres[i], hi = lp.row_maxres[i];
      const bool min_side = lp.row_nmin[i] < lp.row_nnz[i] ||
                            lo >= g + kScreenMargin * (std::fabs(lo) + g) + kScreenFloor;
      const bool max_side = lp.row_nmax[i] < lp.row_nnz[i] ||
                            hi <= -(g + kScreenMargin * (std::fabs(hi) + g) + kScreenFloor);
      dead[static_cast<size_t>(i)] = min_side && max_side ? 1 : 0;
    }
  }
  // Column j's bounds changed: its rows are read again.
  void reopen(const bnbdata *b, int j) {
    if (!on) return;
    const colview c = column(b->lp, j);
    for (int t = 0; t < c.len; ++t) dead[static_cast<size_t>(c.rows[t])] = 0;
  }
  const unsigned char *rows() const { return on ? dead.data() : nullptr; }
};

// Counts a column's redundant rows; 1 when all of its rows are redundant.
bool all_rows_redundant(bnbdata *b, int j, const int *rowmark, int *colwork) {
  const colview c = column(b->lp, j);
  int other = 0;
  for (int t = 0; t < c.len; ++t)
    if (rowmark[c.rows[t]] < 1) ++other;
  colwork[j] = other;
  return other == 0;
}

}  // namespace

// Implied bounds of integer position k rounded as the sweep rounds them:
// -1 crossing, else 0; *dolo / *doup say whether a side is to be applied.
int tight_round_column(bnbdata *bnb, int k, bool objrow, double objlimit, const double *rhs,
                       const double *collo, const double *colup, int *newlb, int *newub,
                       double *xlo, double *xup, int *dolo, int *doup,
                       const unsigned char *dead_rows) {
  ipdata &ip = bnb->ip;
  const int j = ip.intlist[k];
  const double t = round_tol(bnb);
  const int lb = ip.ilb[k], ub = ip.iub[k];
  const int lof = lb > ILO, upf = ub < IUP;
  const bool screened = lof && upf && lb >= -kScreenBound && ub <= kScreenBound;
  tight_implied imp;
  // Most columns' candidates keep to the bounds, which the rules below treat
  // as no candidate at all: the search is spared.
  if (lof && upf &&
      tight_bounds_hold(bnb, j, objrow, objlimit, lb, ub, screened ? dead_rows : nullptr)) {
    imp = tight_implied{0, 0, -1, -1, static_cast<double>(lb), static_cast<double>(ub), 0};
  } else {
    find_imply_bounds_int(bnb, j, objrow, collo, colup, rhs, objlimit, lof ? lb : 0, upf ? ub : 0,
                          lof, upf, &imp, screened ? dead_rows : nullptr);
    recal_new_bounds(bnb, j, collo, colup, rhs, lof ? lb : 0, upf ? ub : 0, objlimit, lof, upf,
                     &imp);
  }
  // semi-continuous member: its entry's level is a lower bound while the indicator is on
  if (bnb->lp.colflags[j] & COLF_SEMICONT && bnb->sclist.count > 0 && bnb->sclist.colpos) {
    const int e = bnb->sclist.colpos[j] - 1;
    if (e >= 0) {
      const SClink &l = bnb->sclist.entries[e];
      const int ky = ipos(bnb, l.ycol);
      if (ky >= 0 && ip.ilb[ky] == 1 && (!imp.haslo || l.ratio > imp.newlo))
        imp.haslo = 1, imp.newlo = l.ratio;
    }
  }
  tight_state *ts = tight_get(bnb);
  const bool step = ts && ts->step_a && ts->step_a[j] >= 1;
  *dolo = *doup = 0;
  *newlb = lb, *newub = ub, *xlo = lb, *xup = ub;
  if (imp.haslo && !(lof && imp.newlo <= lb)) {
    int v = lower_from(imp.newlo, t);
    if (v >= ILO) {
      if (step) bnb_improve_bound_use_frac(bnb, j, ts->step_a[j], ts->step_d[j], &v, nullptr);
      *newlb = v, *xlo = imp.newlo, *dolo = 1;
    }
  } else if (lof && step) {
    int v = lb;
    bnb_improve_bound_use_frac(bnb, j, ts->step_a[j], ts->step_d[j], &v, nullptr);
    if (v > lb) *newlb = v, *xlo = lb, *dolo = 1;
  }
  if (imp.hasup && !(upf && imp.newup >= ub)) {
    int v = upper_from(imp.newup, t);
    if (v <= IUP) {
      if (step) bnb_improve_bound_use_frac(bnb, j, ts->step_a[j], ts->step_d[j], nullptr, &v);
      *newub = v, *xup = imp.newup, *doup = 1;
    }
  } else if (upf && step) {
    int v = ub;
    bnb_improve_bound_use_frac(bnb, j, ts->step_a[j], ts->step_d[j], nullptr, &v);
    if (v < ub) *newub = v, *xup = ub, *doup = 1;
  }
  const bool haslow = *dolo || lof;
  if (haslow && (*doup || upf) && *newub < *newlb) return -1;
  return 0;
}

// Every bound change of the pass went into the row activity bounds as well:
// the kept counts of finite contributions agree with a recount over the
// pass's bounds (checked in debug builds).
namespace {

[[maybe_unused]] bool activity_counts_agree(const bnbdata *bnb, const double *rhs,
                                            const double *collo, const double *colup) {
  if (!collo || !colup || !rhs) return true;
  const ipdata &ip = bnb->ip;
  for (int i = 0; i < bnb->lp.m; ++i)
    if (!lpdata_row_counts_agree(&bnb->lp, rhs, collo, colup, ip.intmap, ip.ilb, ip.iub, i))
      return false;
  return true;
}

}  // namespace

int bnb_ip_tighing(bnbdata *bnb, int node, int treemode, double *rhs, int *rowmark, int *colwork,
                   double *collo, double *colup, void *scratch, int *lowslot, int *upslot) {
  ipdata &ip = bnb->ip;
  const int n = bnb->lp.n;
  if (colwork)
    for (int j = 0; j < n; ++j) colwork[j] = -1;
  tight_changes tc{node, 0, 0, 0, treemode, node >= 0 ? bnb->pool.nodes[node].estimate : 0.5f,
                   lowslot, upslot, collo, colup};
  const double objlimit = tight_obj_limit(bnb);
  const double s = sense(bnb);
  int cgcount = 0;
  if (bnb->prelevel_tree & TIGHT_SIMPLE) {
    row_screen screen;
    screen.build(bnb);
    for (int k = 0; k < ip.nint; ++k) {
      const int j = ip.intlist[k];
      if (ip.ilb[k] == ip.iub[k] || !in_block(bnb, j)) continue;
      int nlb = ip.ilb[k], nub = ip.iub[k], dolo = 0, doup = 0;
      double xlo = nlb, xup = nub;
      if (rowmark && colwork && all_rows_redundant(bnb, j, rowmark, colwork)) {
        // no row restricts the column: it goes where the objective wants it,
        // a bound of a linear objective only (a quadratic one may want it inside)
        if (dual_fixing_off(bnb)) continue;
        // (a cost that wants it up with no upper bound leaves it free: the
        // model is unbounded along it, and a fixing at the lower bound would
        // hide that)
        const double w = s * cost(bnb)[j];
        if (w < 0 && ip.iub[k] < IUP) nlb = ip.iub[k], xlo = nlb, dolo = 1;
        else if (w >= 0 && ip.ilb[k] > ILO) nub = ip.ilb[k], xup = nub, doup = 1;
      } else if (tight_round_column(bnb, k, tight_obj_as_row(bnb, j), objlimit, rhs, collo, colup,
                                    &nlb, &nub, &xlo, &xup, &dolo, &doup, screen.rows()) < 0) {
        return -1;
      }
      if (!dolo && !doup) continue;
      change_bounds(bnb, k, dolo, nlb, xlo, doup, nub, xup, &tc);
      screen.reopen(bnb, j);
      if (ip.ilb[k] == ip.iub[k] && bnb->cgraph && (bnb->prelevel_tree & TIGHT_CGRAPH)) {
        int cnt = 0;
        int *q = tight_get(bnb) ? tight_get(bnb)->cg_queue : nullptr;
        if (bnb_cgraph_fixing(bnb, j, q, node, &cnt, collo, colup, nullptr, nullptr, nullptr,
                              nullptr) == 0 && cnt < 0)
          return -1;
        if (cnt > 0) cgcount += cnt, screen.on = false;
      }
    }
    bnb_ip_row_tighing(bnb, &tc, objlimit, rhs ? rhs : bnb->rhs, static_cast<int *>(scratch));
    if (tc.status < 0) return -1;
  }
  if (rowmark && colwork && (bnb->prelevel_tree & TIGHT_DUAL)) {
    bnb_ip_dual_fixing(bnb, rowmark, colwork, rhs ? rhs : bnb->rhs, &tc);
    if (tc.status < 0) return -1;
  }
  // changes recorded at a node reach the working model before the next solve
  if (tc.changes > 0 || cgcount > 0) bnb_update_bounds_stack(bnb, nullptr);
  assert(activity_counts_agree(bnb, rhs ? rhs : bnb->rhs, collo, colup));
  return tc.status + cgcount;
}

int bnb_ip_fix_j(bnbdata *bnb, int j, int atupper, int *newlb, int *newub, int *setrow) {
  ipdata &ip = bnb->ip;
  const int k = ipos(bnb, j);
  if (setrow) *setrow = 0;
  if (k < 0) return 0;
  *newlb = ip.ilb[k], *newub = ip.iub[k];
  if (!(bnb->prelevel_tree & TIGHT_SIMPLE) || ip.ilb[k] == ip.iub[k]) return 0;
  const double t = round_tol(bnb);
  const int lb = ip.ilb[k], ub = ip.iub[k];
  const int lof = lb > ILO, upf = ub < IUP;
  const double objlimit = tight_obj_limit(bnb);
  const bool objrow = tight_obj_as_row(bnb, j);
  // Without a set-row mark to report, a column whose sources leave room has
  // nothing new (its present bounds come back as they are).
  if (!setrow && lof && upf && t < 1 && tight_column_quiet(bnb, j, objrow, objlimit, lb, ub))
    return 0;
  tight_implied imp;
  find_imply_bounds_int(bnb, j, objrow, bnb->lb, bnb->ub, bnb->rhs, objlimit, lof ? lb : 0,
                        upf ? ub : 0, lof, upf, &imp);
  recal_new_bounds(bnb, j, bnb->lb, bnb->ub, bnb->rhs, lof ? lb : 0, upf ? ub : 0, objlimit, lof,
                   upf, &imp);
  if (setrow) *setrow = imp.setrow;
  int nl = lb, nu = ub;
  if (imp.haslo) {
    const double x = lof ? std::max(imp.newlo, static_cast<double>(lb)) : imp.newlo;
    nl = static_cast<int>(std::floor(x)) + (x - t > std::floor(x) ? 1 : 0);
  }
  if (imp.hasup) {
    const double x = upf ? std::min(imp.newup, static_cast<double>(ub)) : imp.newup;
    nu = static_cast<int>(std::floor(x)) + (x + t > std::floor(x) + 1 ? 1 : 0);
  }
  const bool haslo = imp.haslo || lof, hasup = imp.hasup || upf;
  if (hasup) {
    if (haslo && nu < nl) return -1;
    if (haslo && nu == nl) {
      *newlb = *newub = nl;
      return nl == (atupper ? ub : lb) ? 1 : 2;
    }
  }
  if (!imp.haslo && !imp.hasup) return 0;
  if (imp.hasup) *newub = nu;
  if (imp.haslo) *newlb = nl;
  return (nu < ub || nl > lb) ? 3 : 0;
}
