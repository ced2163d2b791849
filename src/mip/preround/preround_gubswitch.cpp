// GUB member switches of the one-GUB rounding program: the count of rows a
// move would break, the flip of one GUB member with an optional partner that
// keeps the GUB row filled, the prices of switching a member off or on
// together with the slack columns linked to its rows, and the double switch
// that re-balances those slack columns and is kept only when it lowers the
// minimising objective. Costs handed in are already in minimising form.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_classify.h"
#include "mip/preround/preround_moves.h"

namespace {

constexpr double kRoom = 0.5;  // a GUB row with this much slack has room for one more member

bool passed_over(const lpdata *lp, int i) {
  return lp->rowtype[i] == LPD_ROW_FREE || round_row_class(lp, i) == RCLS_REMOVED ||
         (lp->rowflags[i] & ROWF_REMOVED);
}

bool breaks(int t, double s, double tol) {
  return t == LPD_ROW_EQ ? std::fabs(s) > tol : t * s < -tol;
}

bool is_gub(const lpdata *lp, int i) {
  const int k = round_row_class(lp, i);
  return k == RCLS_SETPACK || k == RCLS_SETPACK_R;
}

double orient(const lpdata *lp, int i) {
  return round_row_class(lp, i) == RCLS_SETPACK_R ? -1.0 : 1.0;
}

void flip(round_ctx &c, int j) { update_slack_xj(c, j, 1.0 - c.x[j]); }

int col_len(const lpdata *lp, int k) { return round_col_len(lp, k); }

double first_coef(const lpdata *lp, int k) {
  const lmat *A = lp->acol;
  return A->starts[k + 1] > A->starts[k] ? A->values[A->starts[k]] : 0.0;
}

double down_tol(double v, double tol) { return std::floor(v + tol); }
double up_tol(double v, double tol) { return std::ceil(v - tol); }

// The value one row of a double switch asks of its linked slack column
// (k < 0: the row asks nothing).
struct slack_ask {
  int k = -1;
  double v = 0.0;
};

}  // namespace

int look_slack_xj_feas_get_num(const round_ctx &c, int j, int skiprow, double *coef, double v,
                               double tol) {
  const lmat *A = c.lp->acol;
  const double d = v - c.x[j];
  int found = -1;
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
    const int i = A->indices[p];
    if (i == skiprow || passed_over(c.lp, i)) continue;
    if (!breaks(c.lp->rowtype[i], c.resid[i] - A->values[p] * d, tol)) continue;
    if (found >= 0) return -2;
    found = i;
    if (coef) *coef = A->values[p];
  }
  return found;
}

int switch_xj_gub(round_ctx &c, const double *lo, const double *up, const double *cost, int j,
                  double tol, int *gubmark) {
  const lpdata *lp = c.lp;
  const lmat *A = lp->acol;
  const double h0 = c.x[j];
  if (h0 != 0.0 && h0 != 1.0) return 0;
  const double dir = h0 == 1.0 ? -1.0 : 1.0;
  int g = -1;
  double ag = 0.0;
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
    const int i = A->indices[p], t = lp->rowtype[i];
    if (t == LPD_ROW_FREE) continue;
    const double sg = t == LPD_ROW_EQ ? 1.0 : t;
    if (!(sg * A->values[p] * dir > 0) && t != LPD_ROW_EQ) continue;
    if (is_gub(lp, i)) {
      if (g >= 0) return 0;
      g = i, ag = A->values[p];
    } else if (!round_row_semifree(lp, i)) {
      return 0;
    }
  }
  if (g < 0) return 0;  // the flip fills no GUB row: nothing to balance, no change
  const double o = orient(lp, g);
  if (std::fabs(c.resid[g]) > kRoom) {
    flip(c, j);
    gubmark[j] = gubmark[j] < 1 ? 1 : 0;
    return 1;
  }
  flip(c, j);
  const double want = ((ag * o > 0 && h0 == 0.0) || (ag * o < 0 && h0 == 1.0)) ? 1.0 : 0.0;
  int partner = -1;
  double best = 0.0;
  const lmat *R = lp->arow;
  for (int p = R->starts[g]; p < R->starts[g + 1]; ++p) {
    const int k = R->indices[p];
    const double a = R->values[p];
    if (k == j || a == 0.0 || lo[k] == up[k]) continue;
    const double onv = a * o > 0 ? c.x[k] : 1.0 - c.x[k];
    if (onv != want || !look_slack_xj_feas(c, k, g, 1, 1.0 - c.x[k], tol)) continue;
    const double saving = c.x[k] != 0.0 ? cost[k] : -cost[k];
    if (want == 1.0) {
      partner = k;
      break;
    }
    if (partner < 0 || saving > best) partner = k, best = saving;
  }
  if (partner < 0) {
    flip(c, j);
    return 0;
  }
  gubmark[j] = gubmark[j] < 1 ? 1 : 0;
  flip(c, partner);
  gubmark[partner] = gubmark[partner] == 0 ? 1 : 0;
  return 1;
}

double dec_gain_func_gub_var(const round_ctx &c, int j, int dir, const int *slackcol,
                             const double *cost, double tol, const double *lo, const double *up) {
  const lpdata *lp = c.lp;
  const lmat *A = lp->acol;
  double g = dir == 0 ? -cost[j] : cost[j];
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
    const int i = A->indices[p];
    const int k = slackcol[i] - 1;
    if (k < 0 || col_len(lp, k) != 1) continue;
    const double e = first_coef(lp, k), t = lp->rowtype[i];
    const double q = std::fabs(A->values[p] / e);
    if (e * t < 0 && c.x[k] > lo[k] + tol && cost[k] > 0)
      g -= std::min(c.x[k] - lo[k], q) * cost[k];
    else if (e * t > 0 && c.x[k] < up[k] - tol && cost[k] < 0)
      g += std::min(up[k] - c.x[k], q) * cost[k];
  }
  return g;
}

double inc_gain_func_gub_var(const round_ctx &c, int j, int dir, const int *slackcol,
                             const int *slackpos, const double *cost, double tol, const double *lo,
                             const double *up, int skiprow, int *ok) {
  const lpdata *lp = c.lp;
  const lmat *A = lp->acol;
  double g = dir == 1 ? cost[j] : -cost[j];
  *ok = 0;
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
    const int i = A->indices[p];
    const int k = slackcol[i] - 1;
    if (i == skiprow || k < 0) continue;
    const double t = lp->rowtype[i];
    const double r = t * (c.resid[i] + A->values[p] * (2.0 * c.x[j] - 1.0));
    if (col_len(lp, k) != 1) {
      if (r < -tol) return g;
      continue;
    }
    if (r >= -tol) continue;
    const int pos = slackpos[k] - 1;
    if (pos < 0 || pos >= col_len(lp, k)) return g;
    const double e = A->values[A->starts[k] + pos], et = e * t;
    if (et < 0 ? !(c.x[k] < up[k] - tol) : !(c.x[k] > lo[k] + tol)) return g;
    const double v = (r + c.x[k] * et) / et;
    if ((et < 0 && v > up[k] + tol) || (et > 0 && v < lo[k] - tol)) return g;
    g += cost[k] * (v - c.x[k]);
  }
  *ok = 1;
  return g;
}

namespace {

// What one L or G row of a double switch asks of its slack column; false
// when the switch has to be undone.
bool ask_of_row(const round_ctx &c, int i, const int *slackcol, const double *lo, const double *up,
                double tol, slack_ask *ask) {
  const lpdata *lp = c.lp;
  const double t = lp->rowtype[i], G = t * c.resid[i];
  ask->k = -1;
  if (G >= -tol && G <= tol) return true;
  const int k = slackcol[i] - 1;
  if (k < 0) return G > tol;
  const double e = first_coef(lp, k);
  if (e == 0.0) return G > tol;
  const bool integer = round_is_int(c, k);
  const double E = (e * c.x[k] + c.resid[i]) / e;
  if (G < -tol) {
    double v = E;
    if (t * e >= 0) {
      if (integer) v = down_tol(E, tol);
      if (v < lo[k] - tol) return false;
    } else {
      if (integer) v = up_tol(E, tol);
      if (v > up[k] + tol) return false;
    }
    *ask = {k, v};
    return true;
  }
  if (col_len(lp, k) != 1) return true;
  double v = E;
  if (t * e < 0) {
    if (integer) {
      const double F = down_tol(E, tol);
      v = t * (c.resid[i] + e * (c.x[k] - F)) >= -tol ? F : F + 1;
    }
    v = std::max(v, lo[k]);
  } else {
    if (integer) {
      const double F = std::floor(E + 0.5);
      v = t * (c.resid[i] + e * (c.x[k] - F)) >= -tol ? F : F - 1;
    }
    v = std::min(v, up[k]);
  }
  *ask = {k, v};
  return true;
}

}  // namespace

int switch_gub_vars_set_feas(round_ctx &c, int joff, int jon, const int *slackcol, double tol,
                             double mingain, const double *cost, const double *lo,
                             const double *up) {
  const lpdata *lp = c.lp;
  const lmat *A = lp->acol;
  const double off0 = c.x[joff], on0 = c.x[jon];
  flip(c, joff);
  flip(c, jon);
  // The costs are in minimising form already: the change is compared as it
  // stands, never turned by the objective sense a second time.
  double u = cost[joff] * (c.x[joff] - off0) + cost[jon] * (c.x[jon] - on0);
  std::vector<int> rows;
  for (int col : {joff, jon})
    for (int p = A->starts[col]; p < A->starts[col + 1]; ++p) rows.push_back(A->indices[p]);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::vector<slack_ask> asks;
  bool failed = false;
  for (int i : rows) {
    if (std::abs(lp->rowtype[i]) != 1) continue;
    slack_ask ask;
    if (!ask_of_row(c, i, slackcol, lo, up, tol, &ask)) {
      failed = true;
      break;
    }
    if (ask.k < 0) continue;
    u += cost[ask.k] * (ask.v - c.x[ask.k]);
    asks.push_back(ask);
  }
  if (failed || !(-mingain > u)) {
    update_slack_xj(c, jon, on0);
    update_slack_xj(c, joff, off0);
    return 0;
  }
  for (const slack_ask &a : asks) update_slack_xj(c, a.k, a.v);
  return 1;
}
