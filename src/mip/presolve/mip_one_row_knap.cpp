// Greedy fixing in a MIP whose only live row is an inequality over integer
// columns. Each column is measured from its lower bound (or, where its
// oriented coefficient is negative, complemented from its upper bound), so
// the row reads sum w_j y_j <= b with w_j > 0, y_j in [0, K_j], and the
// objective becomes a profit P_j per unit of y_j. Sorted by profit per
// weight, a greedy fill gives a point of value S, and the linear bound U
// takes the columns in that order until the first that does not fit (the
// critical column, ratio g = P / w), which enters fractionally.
//   - A column before the critical one, at its full range: moving it one
//     unit down loses at least P - g w of the bound; when even then the
//     bound stays below S, every optimum has it at its full range.
//   - A column the greedy left at zero: one unit up costs at least
//     g w - P; when U - g w + P < S it stays at zero in every optimum.
// Columns of non-positive profit are never taken into the bound, so U is
// a true bound of the linear relaxation.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/mip_simple_redu.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

struct knap_item {
  int col;          // column
  bool compl_;      // measured down from the upper bound
  double w;         // weight in the oriented row (> 0)
  double profit;    // objective gain per unit
  double range;     // K = upper - lower
  double take = 0;  // greedy value H
};

// The single live row, or -1 when the model does not have that shape.
int only_row(const predata *pd, const presize *ps) {
  const lpdata *lp = pd->lp;
  if (ps->ncons != 1 || lp->is_nonlinear || lp->nqc > 0 || lp->ncone > 0) return -1;
  int row = -1;
  for (int i = 0; i < lp->m; ++i) {
    if (!row_live(lp, i)) continue;
    if (row >= 0) return -1;
    row = i;
  }
  if (row < 0 || row_nl(lp, row)) return -1;
  const int t = lp->rowtype[row];
  return t == LPD_ROW_LE || t == LPD_ROW_GE ? row : -1;
}

// Items of the row; false when some live column is not an integer with
// the finite bounds it needs. *cap receives b.
bool build_items(const predata *pd, int row, std::vector<knap_item> &items, double *cap) {
  const lpdata *lp = pd->lp;
  const lmat *a = lp->arow;
  const double sigma = lp->rowtype[row];
  double b = sigma * pd->rhs[row];
  for (int q = a->starts[row]; q < a->starts[row + 1]; ++q) {
    const int j = a->indices[q] < 0 ? ~a->indices[q] : a->indices[q];
    if (a->values[q] == 0.0 || pd->colcnt[j] < 0) continue;
    if (!is_int(pd, j) || !lo_fin(pd, j) || col_nl(lp, j)) return false;
    const double w = sigma * a->values[q], c = lp->objsign * pd->cost[j];
    b -= w * pd->lb[j];
    knap_item it{j, w < 0, std::fabs(w), w < 0 ? c : -c, 0.0};
    if (w < 0) {
      if (!up_fin(pd, j)) return false;
      b -= w * (pd->ub[j] - pd->lb[j]);
    }
    it.range = up_fin(pd, j) ? pd->ub[j] - pd->lb[j] : PRESOLVE_INF;
    items.push_back(it);
  }
  // Columns without a finite upper bound may only be measured upwards.
  for (const knap_item &it : items)
    if (!(it.range < PRESOLVE_INF) && it.profit > 0) return false;
  *cap = b;
  return true;
}

// Fixes item it at its greedy value. 1 done, 3 push failed.
int fix_item(predata *pd, presize *ps, const knap_item &it) {
  const int j = it.col;
  const double v = it.compl_ ? pd->ub[j] - it.take : pd->lb[j] + it.take;
  if (v > pd->lb[j]) set_lb(pd, j, v);
  if (v < pd->ub[j]) set_ub(pd, j, v);
  mip_mark_rows_j(pd, j);
  return remove_fixe_int(pd, &pd->prestate.stack, j, ps, 0, "one-row knapsack") ? 1 : 3;
}

}  // namespace

int mip_pre_one_row_knap(predata *pd, presize *ps) {
  const int row = only_row(pd, ps);
  if (row < 0) return 0;
  std::vector<knap_item> items;
  double b = 0.0;
  if (!build_items(pd, row, items, &b) || items.empty() || b < 0) return 0;
  std::sort(items.begin(), items.end(), [](const knap_item &x, const knap_item &y) {
    return x.profit / x.w > y.profit / y.w;
  });
  const double T = (b + 10) * pd->par.feastol, itol = pd->par.inttol;
  double G = b, S = 0.0, U = 0.0, g = 0.0;
  int crit = -1;
  for (int k = 0; k < static_cast<int>(items.size()); ++k) {
    knap_item &it = items[k];
    if (it.profit <= 0) continue;  // never worth taking
    double K = it.range;
    if (it.w * K > T + G) {
      const double L = std::max(G, 0.0) / it.w;
      if (crit < 0) crit = k, g = it.profit / it.w, U += it.profit * L;
      const double M = std::floor(0.5 + L);
      K = M != 0 && it.w * M <= T + G ? M : L;
    } else if (crit < 0) {
      U += it.profit * std::floor(K + itol);
    }
    it.take = std::floor(K + itol);
    G -= it.w * it.take;
    S += it.take * it.profit;
  }
  int changed = 0;
  for (int k = 0; k < static_cast<int>(items.size()); ++k) {
    const knap_item &it = items[k];
    bool fix = false;
    if (crit >= 0 && k < crit)
      fix = it.profit > 0 && S > g * it.w + U - it.profit;
    else if (k != crit)
      fix = it.take <= 0 && S > U - g * it.w + it.profit;
    if (!fix) continue;
    if (fix_item(pd, ps, it) == 3) return PRESOLVE_PASS_NOMEM;
    changed = 1;
  }
  return changed;
}
