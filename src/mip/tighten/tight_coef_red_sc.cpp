// Coefficient reduction through semi-continuous links (bnb_try_SC_coef).
//
// A semi-continuous column s is 0 or at least its level L (its binary y on).
// In a G row c s + rest >= b whose rest alone reaches at least Gmin short of
// b, any s of L or more covers the shortfall once c L >= Gmin, so c can drop
// to Gmin / L (2s + z >= 4 with level 5 becomes 0.8s + z >= 4); L rows are
// the mirror image. A G row already satisfied by its rest gets y's
// coefficient moved by the surplus instead. Each link's changes are handed
// to the model in two calls per column (delete, modify).
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/tighten/tight_internal.h"
#include "tarvo.h"

using namespace tight;

namespace {

constexpr double BIG_COEF = 1e8;   // beyond it a coefficient is kept unless cut tenfold
constexpr double LEVEL_MARGIN = 1e-5;

bool finite(double v) { return v > -LPD_INF_TEST && v < LPD_INF_TEST; }

int arow_pos(const lpdata &lp, int i, int j) {
  for (int p = lp.arow->starts[i]; p < lp.arow->starts[i + 1]; ++p)
    if (lp.arow->indices[p] == j) return p;
  return -1;
}

struct sc_change {
  int row;
  double oldv, newv;
  double move;  // right-hand-side move that came with it
};

struct sc_ctx {
  bnbdata *b;
  double *lower, *upper, *rhs;
  double t;    // min(feasibility tolerance, 1e-6)
  int half;    // changes one link may record per column
  int zeroed;
  bool any;
};

bool accept(const sc_ctx &c, int cls, double v, double *vp) {
  const double n = *vp, diff = std::fabs(std::fabs(v) - std::fabs(n));
  const bool ok = ((std::fabs(n) < BIG_COEF || 10 * std::fabs(n) < std::fabs(v)) &&
                   diff > 1000 * c.t * (std::fabs(n) + 1)) ||
                  (cls == 12 && diff > 100 * c.t * (std::fabs(n) + 1));
  if (!ok) return false;
  if (std::fabs(n) < c.b->zero_tol) *vp = 0.0;
  else if (std::fabs(n) < 1000 * c.b->zero_tol) return false;
  return true;
}

// Moves the gap holding the contribution v * at (placed by the sign of v).
void gap_add(lpdata &lp, int i, double v, double at, double sign) {
  if (v > 0) lp.row_maxres[i] += sign * v * at;
  else lp.row_minres[i] += sign * v * at;
}

// Applies one change of column col (s with upper bound U, or y) to row i.
// false when the model refuses the right-hand side (nothing changed then).
bool apply(sc_ctx &c, int i, int col, bool is_y, double U, double v, double vp, double move) {
  bnbdata *b = c.b;
  lpdata &lp = b->lp;
  tight_clear_row_duals(b, i);
  if (move != 0) {
    const double nb = c.rhs[i] + move;
    if (ZQmodifyRHS(b->model, 1, &i, &nb)) return false;
    c.rhs[i] = nb;
    if (c.rhs != b->rhs) b->rhs[i] = nb;
    lp.row_minres[i] += move, lp.row_maxres[i] += move;
  }
  const double at = is_y ? 1.0 : U;
  if (is_y || finite(U)) gap_add(lp, i, v, at, 1), gap_add(lp, i, vp, at, -1);
  if (vp == 0) {
    const bool upper_counted = is_y || finite(U);
    if (is_y) --lp.row_nmin[i], --lp.row_nmax[i];
    else if (v > 0) --lp.row_nmin[i], lp.row_nmax[i] -= upper_counted;
    else --lp.row_nmax[i], lp.row_nmin[i] -= upper_counted;
    --lp.row_nnz[i];
    ++c.zeroed;
  }
  if (b->row_slack_ub) b->row_slack_ub[i] = INF;
  const int p = arow_pos(lp, i, col);
  if (p >= 0) lp.arow->values[p] = vp;
  if (std::fabs(v) > BIG_COEF && !(std::fabs(vp) > BIG_COEF)) lp.rowflags[i] |= ROWF_UNSAFE;
  return true;
}

// Hands the changes of one column to the model; a refused edit takes the
// row copy's values back and recounts the rows.
void flush(sc_ctx &c, int col, const std::vector<sc_change> &ch) {
  if (ch.empty()) return;
  bnbdata *b = c.b;
  std::vector<int> zr, nr;
  std::vector<double> nv;
  for (const sc_change &x : ch) {
    if (x.newv == 0) zr.push_back(x.row);
    else nr.push_back(x.row), nv.push_back(x.newv);
  }
  int rc = bnb_ZQdeleteAj(b, col, static_cast<int>(zr.size()), zr.data());
  if (!rc) rc = bnb_ZQmodifyAj(b, col, static_cast<int>(nr.size()), nr.data(), nv.data(), 1);
  if (!rc) {
    b->coef_changes += static_cast<int>(ch.size());
    if (tight_state *ts = tight_get(b)) ts->coef_changed += static_cast<int>(ch.size());
    c.any = true;
    return;
  }
  lpdata &lp = b->lp;
  for (const sc_change &x : ch) {
    const int p = arow_pos(lp, x.row, col);
    if (p >= 0) lp.arow->values[p] = x.oldv;
    ZQmodifyAj(b->model, col, 1, &x.row, &x.oldv);
    if (lp.acol)
      for (int q = lp.acol->starts[col]; q < lp.acol->starts[col + 1]; ++q)
        if (lp.acol->indices[q] == x.row) lp.acol->values[q] = x.oldv;
    if (x.newv == 0) --c.zeroed;
    if (x.move != 0) {
      const double nb = c.rhs[x.row] - x.move;
      if (ZQmodifyRHS(b->model, 1, &x.row, &nb) == 0) c.rhs[x.row] = b->rhs[x.row] = nb;
    }
    tight_recount_row(b, x.row, c.lower, c.upper);
  }
}

bool row_open(const bnbdata *b, int i, const SClink &l) {
  const lpdata &lp = b->lp;
  if (i == l.lrow || i == l.urow || i >= lp.m) return false;
  if (lp.rowtype[i] == LPD_ROW_EQ || lp.rowtype[i] == LPD_ROW_FREE) return false;
  return !(lp.rowflags[i] & (ROWF_NONLINEAR | ROWF_EQLIKE | ROWF_REMOVED));
}

// Coefficient of y in row i, 0 when it has none.
double y_coef(const lpdata &lp, int i, int y) {
  const int p = arow_pos(lp, i, y);
  return p >= 0 ? lp.arow->values[p] : 0.0;
}

void one_link(sc_ctx &c, const SClink &l) {
  bnbdata *b = c.b;
  lpdata &lp = b->lp;
  const int s = l.xcol, y = l.ycol;
  const double L = l.ratio;
  const int ks = ipos(b, s);
  const double U = ks >= 0 ? dup(b->ip.iub[ks]) : c.upper[s];
  const bool Ufin = ks >= 0 ? lpd_iub_finite(b->ip.iub[ks]) : U < LPD_INF_TEST;
  std::vector<sc_change> cs, cy;
  for (int q = lp.acol->starts[s]; q < lp.acol->starts[s + 1]; ++q) {
    const int i = lp.acol->indices[q];
    const int p = i < lp.m ? arow_pos(lp, i, s) : -1;
    const double cc = p >= 0 ? lp.arow->values[p] : 0.0;
    if (cc == 0 || !row_open(b, i, l)) continue;
    if (lp.rowflags[i] & ROWF_UNSAFE) refresh_row(b, i, c.lower, c.upper, c.rhs);
    // rest without s: its lower bound 0 adds nothing; U only when finite
    double Gmin = lp.row_minres[i], Gmax = lp.row_maxres[i];
    int kmin = lp.row_nmin[i], kmax = lp.row_nmax[i];
    if (cc > 0) --kmin; else --kmax;
    if (Ufin) (cc > 0 ? Gmax : Gmin) += cc * U, (cc > 0 ? kmax : kmin) -= 1;
    const int n_i = lp.row_nnz[i], cls = row_class(lp, i);
    if (lp.rowtype[i] == LPD_ROW_GE && kmin == n_i - 2) {
      if (cc > 0 && Gmin >= 0 && cc > Gmin / L + LEVEL_MARGIN) {
        double np = std::max(0.0, std::min(cc, Gmin / L));
        if (accept(c, cls, cc, &np) && tight_keeps_integral(b, i, np, 0) &&
            static_cast<int>(cs.size()) < c.half) {
          if (apply(c, i, s, false, U, cc, np, 0)) cs.push_back({i, cc, np, 0.0});
        }
      } else if (Gmin < -LEVEL_MARGIN) {
        const double d = y_coef(lp, i, y);
        if (d == 0) continue;
        double dp = d <= 0 ? std::max(0.0, d - Gmin) : d - Gmin;
        const double move = d <= 0 ? dp - d : -Gmin;
        if (accept(c, cls, d, &dp) && tight_keeps_integral(b, i, dp, d <= 0 ? dp - d : move) &&
            static_cast<int>(cy.size()) < c.half) {
          if (apply(c, i, y, true, 1, d, dp, move)) cy.push_back({i, d, dp, move});
        }
      }
    } else if (lp.rowtype[i] == LPD_ROW_LE && kmax == n_i - 2 && cc < 0 && Gmax <= 0 &&
               cc < Gmax / L - LEVEL_MARGIN) {
      double np = std::min(0.0, std::max(cc, Gmax / L));
      if (accept(c, cls, cc, &np) && tight_keeps_integral(b, i, np, 0) &&
          static_cast<int>(cs.size()) < c.half) {
        if (apply(c, i, s, false, U, cc, np, 0)) cs.push_back({i, cc, np, 0.0});
      }
    }
    if (static_cast<int>(cs.size()) >= c.half || static_cast<int>(cy.size()) >= c.half) break;
  }
  flush(c, s, cs);
  flush(c, y, cy);
}

}  // namespace

int bnb_try_SC_coef(bnbdata *bnb, double *lower, double *upper, double *rhs, int *iwork,
                    double *dwork, int iworklen, int dworklen) {
  (void)iwork, (void)dwork;
  const SClist &sc = bnb->sclist;
  lpdata &lp = bnb->lp;
  if (sc.count <= 0 || !sc.entries || !lp.acol || !lp.arow || !tight_coef_edits_allowed(bnb))
    return 0;
  sc_ctx c{bnb, lower, upper, rhs, std::min(bnb->feas_tol, 1e-6), std::min(iworklen, dworklen) / 2,
           0, false};
  if (c.half <= 0) return 0;
  for (int e = 0; e < sc.count; ++e) {
    const SClink &l = sc.entries[e];
    const int s = l.xcol, y = l.ycol;
    if (s < 0 || y < 0 || l.lrow < 0 || l.urow < 0 || !(l.ratio > 0)) continue;
    if (lower[s] != 0 || lower[y] != 0 || upper[y] != 1) continue;
    one_link(c, l);
  }
  bnb->coef_changes2 += c.zeroed;
  if (tight_state *ts = tight_get(bnb)) ts->coef_deleted += c.zeroed;
  if (c.zeroed > 0) {
    lmat_compress_a(lp.arow);
    lmat_compress_a(lp.acol);
  }
  if (!c.any) return 0;
  return c.zeroed > 0 ? 2 : 1;
}
