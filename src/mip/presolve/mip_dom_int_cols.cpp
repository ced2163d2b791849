// Dominated integer columns: item-by-item comparison of two integer
// columns on the same rows (each row, then the cost), and the fixing or
// bound cut that dominance allows. A row is c-worse when column c uses
// more of an L row or gives less to a G row than e; the cost is c-worse
// when c costs more. Rows of mixed verdicts, or an equality row (where no
// unit can be moved without changing the activity), leave the pair alone.
#include "mip/presolve/mip_dom_int_cols.h"

#include <algorithm>
#include <cmath>

#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

// Slack of the row-can-bind tests, relative to the feasibility tolerance.
constexpr double kBindSlack = 10.0;

// Counts of the item-by-item comparison.
struct dom_counts {
  int rows = 0;     // live rows compared
  int equal = 0;    // equal items
  int cworse = 0;   // items where c is worse
  int eworse = 0;   // items where e is worse
  int setrows = 0;  // set-packing rows among the rows
  bool has_eq = false;  // an equality row in the pattern
};

bool is_gub_class(int cls) { return cls == RCLS_SETPACK || cls == RCLS_SETPACK_R; }

// Verdict of one item: 0 equal, 1 c-worse, -1 e-worse.
int item_verdict(double vc, double ve, double sense, double eps) {
  if (std::fabs(vc - ve) < eps) return 0;
  return vc * sense > ve * sense ? 1 : -1;
}

void count_item(dom_counts &k, int v) {
  if (v == 0) ++k.equal;
  else if (v > 0) ++k.cworse;
  else ++k.eworse;
}

dom_counts compare_pair(const predata *pd, int c, int e, const dom_pair_rows &r) {
  const lpdata *lp = pd->lp;
  dom_counts k;
  for (int p = 0; p < r.len; ++p) {
    const int i = r.row[p];
    if (!row_live(lp, i)) continue;
    if (lp->rowtype[i] == LPD_ROW_EQ || row_nl(lp, i)) {
      k.has_eq = true;
      return k;
    }
    ++k.rows;
    if (is_gub_class(lp->rowclass[i])) ++k.setrows;
    count_item(k, item_verdict(r.ac[p], r.ae[p], lp->rowtype[i], pd->par.ztol));
  }
  count_item(k, item_verdict(pd->cost[c], pd->cost[e], lp->objsign, pd->par.ztol));
  return k;
}

// Fixes integer column j at v and removes it.
dom_result fix_at(predata *pd, presize *ps, int j, double v, int *changed) {
  if (pd->lb[j] != v) set_lb(pd, j, v);
  if (pd->ub[j] != v) set_ub(pd, j, v);
  *changed = 1;
  if (!remove_fixe_int(pd, &pd->prestate.stack, j, ps, 0, "dominated column")) return DOM_NOMEM;
  return DOM_FIXED;
}

// Coefficient of a set-packing row read in the row's packing orientation.
double packing_coef(const lpdata *lp, int i, double a) {
  if (lp->rowclass[i] == RCLS_SETPACK_R) return -a;
  return lp->rowtype[i] == LPD_ROW_GE ? -a : a;
}

// Binary pair: the worse column is fixed through a set-packing row in
// which both appear with the same sign (both positive: at most one is 1,
// so the worse one is 0; both negative: at least one is 1, so the better
// one is 1).
dom_result binary_pair(predata *pd, presize *ps, int c, int e, const dom_pair_rows &r,
                       const dom_counts &k, int *changed) {
  if (k.cworse > 0 && k.eworse > 0) return DOM_NONE;
  if (k.setrows == 0) return DOM_NONE;
  const bool identical = k.cworse == 0 && k.eworse == 0;
  const bool c_dominated = k.cworse > 0 || (identical && c < e);
  const int worse = c_dominated ? c : e, better = c_dominated ? e : c;
  const lpdata *lp = pd->lp;
  for (int p = 0; p < r.len; ++p) {
    const int i = r.row[p];
    if (!row_live(lp, i) || !is_gub_class(lp->rowclass[i])) continue;
    const double nc = packing_coef(lp, i, r.ac[p]), ne = packing_coef(lp, i, r.ae[p]);
    if (nc > 0 && ne > 0) return fix_at(pd, ps, worse, 0.0, changed);
    if (nc < 0 && ne < 0) return fix_at(pd, ps, better, 1.0, changed);
  }
  return DOM_NONE;
}

// Units the better column p can take in a row of room R (coefficient a_p
// of the row's sign), at most its range.
double units_taken(double room, double ap, double range_p, double inttol) {
  const double v = std::trunc(std::max(0.0, room / ap) + inttol);
  return std::min(range_p, v);
}

// Units column d may keep in row p once its partner has taken what it
// can, or a negative value when the row does not bind the pair. The
// pair's own terms at their lower bounds are part of the residual.
double row_cut(const predata *pd, int c, int e, int p, const dom_pair_rows &r, bool c_cut) {
  const lpdata *lp = pd->lp;
  const int i = r.row[p];
  const double ac = r.ac[p], ae = r.ae[p];
  const double rc = pd->ub[c] - pd->lb[c], re = pd->ub[e] - pd->lb[e];
  const double ft = pd->par.feastol, it = pd->par.inttol;
  const double ad = c_cut ? ac : ae, ap = c_cut ? ae : ac;
  const double range_d = c_cut ? rc : re, range_p = c_cut ? re : rc;
  if (lp->rowtype[i] == LPD_ROW_LE && lp->row_nmin[i] == lp->row_nnz[i] && ac > 0 && ae > 0) {
    const double room = lp->row_minres[i];
    if (rc * ac + re * ae <= room + (std::fabs(room) + kBindSlack) * ft) return -1.0;
    const double left = room - ap * units_taken(room, ap, range_p, it);
    return std::min(range_d, std::trunc(std::max(0.0, left / ad) + it));
  }
  if (lp->rowtype[i] == LPD_ROW_GE && lp->row_nmax[i] == lp->row_nnz[i] && ac < 0 && ae < 0) {
    const double need = lp->row_maxres[i];
    if (rc * ac + re * ae >= need + (std::fabs(need) + kBindSlack) * ft) return -1.0;
    const double left = need - ap * units_taken(need, ap, range_p, it);
    double q = std::trunc(std::max(0.0, left / ad) + it);
    if (left > ad * q) q += 1.0;
    return std::min(range_d, q);
  }
  return -1.0;
}

// General pair: the first binding row cuts the worse column's upper bound.
dom_result general_pair(predata *pd, presize *ps, int c, int e, const dom_pair_rows &r,
                        const dom_counts &k, int *changed) {
  if (!lo_fin(pd, c) || !up_fin(pd, c) || !lo_fin(pd, e) || !up_fin(pd, e)) return DOM_NONE;
  if (k.rows == 0 || (k.cworse > 0 && k.eworse > 0)) return DOM_NONE;
  lpdata *lp = pd->lp;
  for (int p = 0; p < r.len; ++p) {
    const int i = r.row[p];
    if (!row_live(lp, i)) continue;
    if (lp->rowflags[i] & ROWF_UNSAFE) refresh_row(pd, i);
    // The dominated column is cut; of an identical pair, c in an L row
    // and e in a G row.
    const bool identical = k.cworse == 0 && k.eworse == 0;
    const bool c_cut = k.cworse > 0 || (identical && lp->rowtype[i] == LPD_ROW_LE);
    const double q = row_cut(pd, c, e, p, r, c_cut);
    if (q < 0) continue;
    const int d = c_cut ? c : e;
    if (q >= pd->ub[d] - pd->lb[d]) continue;
    *changed = 1;
    const double nub = pd->lb[d] + q;
    if (nub == pd->lb[d]) return fix_at(pd, ps, d, nub, changed);
    set_ub(pd, d, nub);
    return DOM_NONE;
  }
  return DOM_NONE;
}

}  // namespace

dom_result check_if_dom_cols(int c, int e, const dom_pair_rows &rows, predata *pd, presize *ps,
                             int *changed) {
  if (!is_int(pd, c) || !is_int(pd, e) || pd->colcnt[c] <= 0 || pd->colcnt[e] <= 0)
    return DOM_NONE;
  // A column with a conflict edge that holds for one optimum only is bound
  // by more than its rows show: moving units onto or off it could break it.
  if (col_dual_marked(pd, c) || col_dual_marked(pd, e)) return DOM_NONE;
  const dom_counts k = compare_pair(pd, c, e, rows);
  if (k.has_eq) return DOM_NONE;
  if (is_bin(pd, c) && is_bin(pd, e)) return binary_pair(pd, ps, c, e, rows, k, changed);
  return general_pair(pd, ps, c, e, rows, k, changed);
}
