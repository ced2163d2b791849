// Semicontinuous behaviour of integer columns read off all-integer equality
// rows: a column that is either at its lower bound or at least a gap value
// L (x = lb or x >= L). check_row_for_sc gathers one side-split summary of a
// row; mip_int_SC_lj runs over the equality rows of classes 25 and 36 and
// records the gap of every column whose row forces it, and lowers upper
// bounds where the row's other side cannot absorb more. The gaps feed the
// integer gap stage of the rounded bound tightening; a semicontinuous link
// s >= ratio y whose column has a larger gap takes the gap as its ratio.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/data/lpdata_activity.h"
#include "mip/presolve/mip_coef_stages.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_sc_bounds.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr int kClassIntRow = 25, kClassIntRow2 = 36;
constexpr double kRatioMargin = 0.01;  // a weight this far below the link ratio

bool lb_finite(int l) { return l > -2147483646; }
bool ub_finite(int u) { return u < 2147483645; }

void add_side(sc_side &s, double a, int lb, int ub) {
  ++s.count;
  if (!s.has1 || a < s.min1) {
    if (s.has1) s.min2 = s.min1, s.has2 = true;
    s.min1 = a, s.has1 = true;
  } else if (!s.has2 || a < s.min2) {
    s.min2 = a, s.has2 = true;
  }
  if (a > s.max) s.max = a;
  if (ub_finite(ub)) ++s.nub, s.sum_ub += a * ub;
  if (lb_finite(lb)) ++s.nlb, s.sum_lb += a * lb;
  if (lb == 0 && ub == 1) ++s.nbin;
  if (!lb_finite(lb) || !ub_finite(ub) || ub - lb >= 2) s.min_multi = std::min(s.min_multi, a);
}

// up(v) and down(v) of a value v >= 0 under tolerance tau.
double up(double v, double tau) {
  const double m = std::floor(v + 0.5);
  return m < v - tau ? m + 1 : m;
}
double down(double v, double tau) {
  const double m = std::floor(v + 0.5);
  return v < m - tau ? m - 1 : m;
}

// The gap and bound steps for the columns of one side of row r. own: the
// side the columns lie on; other: the opposite side; base = the other
// side's lower-bound sum plus b (positive side) or minus b (negative side).
struct side_ctx {
  predata *pd;
  presize *ps;
  int *L;
  double tau;
  int *status;
  bool found = false;
  std::vector<int> marks;  // per column: +-(r + 1) of a row that may rewrite its links
};

// Every live, unfixed column of row r at integer lower bound 0.
bool zero_based_row(const predata *pd, int r) {
  const lmat *arow = pd->lp->arow;
  for (int q = arow->starts[r]; q < arow->starts[r + 1]; ++q) {
    const int j = arow->indices[q];
    if (arow->values[q] == 0.0 || pd->colcnt[j] < 0) continue;
    const int t = intpos(pd, j);
    if (t < 0 || (pd->ip->ilb[t] != 0 && pd->ip->ilb[t] != pd->ip->iub[t])) return false;
  }
  return true;
}

// Link use for the switched column j of row r (coefficient a, upper bound
// ub before this pass; the row reads sum over its side = sum over the
// other side, every column from 0): j is 0 or at least its link ratio, so
// a column c of the other side whose weight q is below a times the ratio
// can be 1 only with j at 0, and then only the rest of j's side could
// balance it. Such a c goes to 0 when that rest stays below q and two
// units of c overflow j's side. false when a push failed (status 3).
bool link_use(side_ctx &c, int r, double sigma, int j, double a, int ub, const sc_side &own) {
  predata *pd = c.pd;
  SClist *sc = pd->sclist;
  if (!sc || sc->count == 0 || !sc->colpos) return true;
  const int e = sc->colpos[j] - 1;
  if (e < 0 || sc->entries[e].xcol != j) return true;
  if (!lpdata_check_SClist_i(e, pd->lp, pd->ip, pd->lb, pd->ub, pd->rhs, sc, pd->colcnt))
    return true;
  if (!zero_based_row(pd, r)) return true;
  const double rho = sc->entries[e].ratio, rest = own.sum_ub - a * ub, tol = 1e-9;
  const lmat *arow = pd->lp->arow;
  for (int q = arow->starts[r]; q < arow->starts[r + 1]; ++q) {
    const int k = arow->indices[q];
    const double w = -sigma * arow->values[q];
    if (w <= 0.0 || pd->colcnt[k] < 0 || ilb(pd, k) == iub(pd, k)) continue;
    if (!(w / a < rho - kRatioMargin && 2 * w > own.sum_ub + tol && rest < w - tol)) continue;
    set_ub(pd, k, pd->lb[k]);
    if (*c.status < 1) *c.status = 1;
    if (!remove_fixe_int(pd, &pd->prestate.stack, k, c.ps, 0, "scgap")) {
      *c.status = 3;
      return false;
    }
  }
  // With coefficient rewrites allowed, the row is noted for the link
  // rewriting, which checks the row's shape again on the final bounds.
  if (pd->coef_rewrites && !c.marks.empty()) c.marks[j] = sigma > 0 ? r + 1 : -(r + 1);
  return true;
}

void side_pass(side_ctx &c, int r, double sigma, double base, const sc_side &own,
               const sc_side &other, bool link, double base_hi) {
  const lpdata *lp = c.pd->lp;
  const lmat *arow = lp->arow;
  for (int q = arow->starts[r]; q < arow->starts[r + 1]; ++q) {
    const int j = arow->indices[q];
    const double a0 = sigma * arow->values[q];
    if (a0 <= 0.0 || c.pd->colcnt[j] < 0 || !is_int(c.pd, j)) continue;
    const int lb = ilb(c.pd, j), ub = iub(c.pd, j);
    if (!(lb < ub - 1)) continue;
    const double a = a0;
    const double gap =
        lb + up(std::max(0.0, (base + other.min1 - own.sum_ub + a * ub) / a - lb), c.tau);
    const int t = intpos(c.pd, j);
    // j is at lb or at least the gap only when the other side at its
    // least activity holds j at lb: with the rest of j's side at its lower
    // bounds, j can then reach lb + (base - sum_lb) / a at most. Where
    // that reaches lb + 1 (a right-hand side the other side's least
    // activity does not balance), j can sit between lb and the gap.
    const bool held = own.nlb == own.count && (base - own.sum_lb) / a < 1 - c.tau;
    if (held && gap > c.L[t] && gap > lb) c.L[t] = static_cast<int>(gap), c.found = true;
    if (!link) continue;
    const double u = lb + down((other.max + base_hi - own.sum_lb + a * lb) / a - lb, c.tau);
    if (u < ub) {
      lpdata_update_row_ubound(c.pd->lp, j, ub, static_cast<int>(u));
      iub(c.pd, j) = static_cast<int>(u);
      c.pd->ub[j] = u;
      if (*c.status < 1) *c.status = 1;
    }
    if (!link_use(c, r, sigma, j, a, ub, own)) return;
  }
}


// Link strengthening: a switched integer column s (s = 0 or s >= ratio
// when its indicator y is on) whose gap value L exceeds the ratio takes
// it in its lower link, s >= L y; a ratio above the gap value raises the
// gap. *status becomes 2 when a link row changed.
void strengthen_links(predata *pd, presize *ps, int *L, double tol, int *status) {
  SClist *sc = pd->sclist;
  if (!sc || sc->count == 0) return;
  const lpdata *lp = pd->lp;
  for (int e = 0; e < sc->count; ++e) {
    const int s = sc->entries[e].xcol, y = sc->entries[e].ycol, r1 = sc->entries[e].lrow;
    if (!is_int(pd, s) || pd->colcnt[s] < 0) continue;
    if (!lpdata_check_SClist_i(e, lp, pd->ip, pd->lb, pd->ub, pd->rhs, sc, pd->colcnt)) continue;
    const double rho = sc->entries[e].ratio;
    int &gap = L[intpos(pd, s)];
    if (!(rho > 0)) continue;
    if (std::trunc(rho) > gap) {
      gap = static_cast<int>(std::trunc(rho));
      continue;
    }
    if (!(gap > std::trunc(rho + 0.5))) continue;
    double ay = 0.0, as = 0.0;
    if (lp->rowtype[r1] == LPD_ROW_EQ || lp->rowtype[r1] == LPD_ROW_FREE ||
        std::fabs(pd->rhs[r1]) > tol || !two_term_link(pd, r1, y, s, &ay, &as))
      continue;
    coef_stage_set(pd, ps, r1, y, std::copysign(std::fabs(as) * gap, ay));
    sc->entries[e].ratio = gap;
    *status = std::max(*status, 2);
  }
}

}  // namespace

bool two_term_link(const predata *pd, int r, int y, int s, double *ay, double *as) {
  const lmat *arow = pd->lp->arow;
  bool fy = false, fs = false;
  for (int q = arow->starts[r]; q < arow->starts[r + 1]; ++q) {
    const int j = arow->indices[q];
    const double a = arow->values[q];
    if (a == 0.0 || pd->colcnt[j] < 0) continue;
    if (j == y) *ay = a, fy = true;
    else if (j == s) *as = a, fs = true;
    else return false;
  }
  return fy && fs;
}

int check_row_for_sc(const predata *pd, int r, double sigma, sc_row *out) {
  *out = sc_row{};
  const lpdata *lp = pd->lp;
  const lmat *arow = lp->arow;
  out->b = sigma * pd->rhs[r];
  for (int q = arow->starts[r]; q < arow->starts[r + 1]; ++q) {
    const int j = arow->indices[q];
    const double a = sigma * arow->values[q];
    if (a == 0.0 || pd->colcnt[j] < 0) continue;
    if (!is_int(pd, j)) return 0;
    const int lb = pd->ip->ilb[intpos(pd, j)], ub = pd->ip->iub[intpos(pd, j)];
    if (lb == ub) {
      out->b -= a * lb;
      continue;
    }
    if (a > 0) add_side(out->pos, a, lb, ub);
    else add_side(out->neg, -a, lb, ub);
  }
  return 1;
}

int mip_int_SC_lj(predata *pd, presize *ps, int *L, double inttol, int *status) {
  *status = 0;
  const ipdata *ip = pd->ip;
  if (!ip || ip->nint == 0 || !ip->intmap) return 0;
  for (int t = 0; t < ip->nint; ++t) L[t] = ip->ilb[t];
  const lpdata *lp = pd->lp;
  const double tol = pd->par.ztol;
  side_ctx c{pd, ps, L, std::max(1e-5, inttol), status, false,
             std::vector<int>(static_cast<size_t>(lp->n), 0)};
  for (int r = 0; r < lp->m; ++r) {
    if (!row_live(lp, r) || row_nl(lp, r) || lp->rowtype[r] != 0) continue;
    const int cls = lp->rowclass[r];
    if (cls != kClassIntRow && cls != kClassIntRow2) continue;
    sc_row s;
    if (!check_row_for_sc(pd, r, 1.0, &s) || s.pos.count == 0 || s.neg.count == 0) continue;
    const sc_side &P = s.pos, &N = s.neg;
    const double b = s.b;
    if (P.nbin < P.count && N.count == N.nlb && P.count == P.nub &&
        N.sum_lb + N.min1 + b >= (std::fabs(N.sum_lb + b) + 1) * 1e-5 && b > -tol) {
      // At most one unit of the negative side can be on: two units, of two
      // columns or of one general integer, overflow the positive side. The
      // units stand on the negative side's lower-bound sum, so the room they
      // have is the positive side's greatest activity less that sum when it
      // is below zero (a sum above zero is not counted: it would only narrow
      // the room further).
      const bool link = N.has2 && std::fabs(b) <= tol &&
                        P.sum_ub - std::min(N.sum_lb + b, 0.0) + 0.5 <
                            std::min(N.min1 + N.min2, 2 * N.min_multi);
      side_pass(c, r, 1.0, N.sum_lb + b, P, N, link, N.sum_lb + b);
      if (*status == 3) return 1;
    }
    if (N.nbin < N.count && b <= tol &&
        P.sum_lb + P.min1 - b >= (std::fabs(P.sum_lb - b) + 1) * 1e-5 && P.count == P.nlb &&
        N.count == N.nub) {
      const bool link = P.has2 && std::fabs(b) <= tol &&
                        N.sum_ub - std::min(P.sum_lb - b, 0.0) + 0.5 <
                            std::min(P.min1 + P.min2, 2 * P.min_multi);
      side_pass(c, r, -1.0, P.sum_lb - b, N, P, link, P.sum_lb - b);
      if (*status == 3) return 1;
    }
  }
  if (!c.found) return 0;
  if (std::any_of(c.marks.begin(), c.marks.end(), [](int v) { return v != 0; }) &&
      mip_sc_rewrite_links(pd, ps, c.marks, c.tau))
    *status = std::max(*status, 1);
  strengthen_links(pd, ps, L, tol, status);
  return 1;
}
