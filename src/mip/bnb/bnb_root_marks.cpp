// Structure marks of the root set-up that come after the row classes: the
// column classes with their group counts and the integer cost range, the
// pure-integer test, the GUB numbering (per row its GUB number, per binary
// its widest GUB row, whether the GUB rows are disjoint), the rows whose
// slack is integral, the implied-integer columns found through the rows
// (they get column flag 0x8 and integral bounds, in the record and in the
// model), whether every costed continuous column is implied integer, and
// the list of rows that the rounding heuristics may repair.
// The branching rules, the pre-check's GUB fixing, the tightening and the
// rounding heuristics read what is marked here.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/cuts/cuts.h"
#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_classify.h"
#include "model/model.h"

namespace {

// Column-class group of a class code (order of col_class_count), -1 none.
int class_group(int cls) {
  switch (cls) {
    case 3: case 4: return 0;
    case 17: case 18: return 1;
    case 19: case 20: return 2;
    case 12: case 13: return 3;
    case 14: case 15: return 4;
    case 21: case 22: return 5;
    case 9: case 10: case 11: return 6;
    case 7: return 7;
    case 6: case 23: case 24: return 8;
    case 5: return 9;
    default: return -1;
  }
}

int row_class(const lpdata &lp, int i) { return static_cast<unsigned char>(lp.rowclass[i]); }

bool gub_row(const lpdata &lp, int i) {
  const int c = row_class(lp, i);
  return c == 3 || c == 15;
}

bool is_binary(const bnbdata *bnb, int j) {
  const int k = bnb->ip.intmap[j];
  return k >= 0 && bnb->ip.ilb[k] == 0 && bnb->ip.iub[k] == 1;
}

}  // namespace

int bnb_classify_columns(bnbdata *bnb) {
  lpdata &lp = bnb->lp;
  if (!lp.colclass || !lp.rowclass || !lp.acol) return 0;
  lpdata_colcla(bnb->model, &lp, lp.colclass, lp.rowclass, bnb->ip.intmap, nullptr, bnb->lb,
                bnb->ub, nullptr, bnb->rhs, bnb->iwork, 0, 0);
  std::fill(bnb->col_class_count, bnb->col_class_count + 10, 0);
  bnb->int_cost_max = bnb->int_cost_min = 0;
  const double *cost = bnb->model->cost;
  for (int j = 0; j < lp.n; ++j) {
    const int g = class_group(lp.colclass[j]);
    if (g >= 0) ++bnb->col_class_count[g];
    if (bnb->ip.intmap[j] < 0 || !cost) continue;
    const double c = std::fabs(cost[j]);
    if (c <= bnb->zero_tol) continue;
    bnb->int_cost_max = std::fmax(bnb->int_cost_max, c);
    if (bnb->int_cost_min == 0 || c < bnb->int_cost_min) bnb->int_cost_min = c;
  }
  // Pure integer: every column integer, every row integral or removed.
  bool pure = bnb->ip.nint == lp.n;
  for (int i = 0; pure && i < lp.m; ++i)
    pure = (lp.rowflags[i] & ROWF_INTCOEF) || row_class(lp, i) == 10;
  if (pure) {
    bnb->pure_int = 1;
    if (bnb->maxnonimp_cutpass > 0) bnb->maxnonimp_cutpass += 2;
  }
  return 0;
}

int bnb_number_gubs(bnbdata *bnb) {
  const lpdata &lp = bnb->lp;
  if (!bnb->row_work || !lp.rowclass) return 0;
  int ngub = 0, nplant = 0;
  for (int i = 0; i < lp.m; ++i) {
    const int c = row_class(lp, i);
    bnb->row_work[i] = gub_row(lp, i) ? ++ngub : 0;
    nplant += c == 6 || c == 26;
  }
  bnb->n_gub = ngub;
  bnb->group_mode = 0;
  if (ngub > 0 && !bnb->gub_rows) {
    const size_t g = static_cast<size_t>(ngub);
    bnb->gub_rows = static_cast<int *>(std::calloc(4 * g + lp.n + 3, sizeof(int)));
    bnb->gub_val = static_cast<double *>(std::calloc(g, sizeof(double) + sizeof(int)));
    bnb->gub_stat = std::calloc(3 * g, sizeof(int));
    bnb->gub_mark = static_cast<int *>(std::calloc(g, sizeof(int)));
    if (!bnb->gub_rows || !bnb->gub_val || !bnb->gub_stat || !bnb->gub_mark)
      return ZQERR_OUT_OF_MEMORY;
    bnb->gub_work_a = bnb->gub_rows + g;
    bnb->gub_work_b = bnb->gub_work_a + g;
    bnb->gub_sel = bnb->gub_work_b + g;
    bnb->gub_col_mark = bnb->gub_sel + g;
    bnb->gub_cnt = reinterpret_cast<int *>(bnb->gub_val + g);
    for (int i = 0; i < lp.m; ++i)
      if (bnb->row_work[i] > 0) bnb->gub_rows[bnb->row_work[i] - 1] = i;
  }
  if (ngub == 0 && nplant == 0) return 0;
  bnb->gub_disjoint = 1;
  for (int j = 0; j < lp.n; ++j) {
    bnb->colrow_work[j] = 0;
    if (!is_binary(bnb, j)) continue;
    int best = -1, best_len = -1, seen = 0;
    double coef = 0;
    for (int t = lp.acol->starts[j]; t < lp.acol->starts[j + 1]; ++t) {
      const int i = lp.acol->indices[t];
      if (!gub_row(lp, i)) continue;
      ++seen;
      const int len = lp.arow->starts[i + 1] - lp.arow->starts[i];
      if (len > best_len) best = i, best_len = len, coef = lp.acol->values[t];
    }
    if (seen > 1) bnb->gub_disjoint = 0;
    if (best < 0) continue;
    const double orient = row_class(lp, best) == 15 ? -1.0 : 1.0;
    bnb->colrow_work[j] = orient * coef > 0 ? best + 1 : -(best + 1);
  }
  bnb->group_mode = ngub > 0 && bnb->gub_disjoint;
  return 0;
}

void bnb_mark_int_slacks(bnbdata *bnb) {
  const lpdata &lp = bnb->lp;
  int *map = bnb->ip.intmap;
  if (!map || bnb->ip.map_cap < lp.n + lp.m) return;
  for (int i = 0; i < lp.m; ++i) {
    map[lp.n + i] = -1;
    if (!(lp.rowflags[i] & ROWF_INTCOEF)) continue;
    const int c = row_class(lp, i);
    bool ok = (c >= 1 && c <= 6) || c == 15 || c == 22 || c == 23 || c == 25 || c == 28 || c == 36;
    if (!ok && (c == 8 || c == 12)) {
      ok = true;
      for (int t = lp.arow->starts[i]; ok && t < lp.arow->starts[i + 1]; ++t) {
        const int j = lp.arow->indices[t];
        ok = map[j] >= 0 || bnb->lb[j] == bnb->ub[j];
      }
    }
    // A fixed continuous column is a constant of the row: with 8.5 x at
    // x = -1 a row of integer terms and right-hand side -5 has slack
    // 3.5 - (integer terms), never an integer.
    double fixed = 0.0;
    for (int t = lp.arow->starts[i]; ok && t < lp.arow->starts[i + 1]; ++t) {
      const int j = lp.arow->indices[t];
      if (map[j] < 0 && bnb->lb[j] == bnb->ub[j]) fixed += lp.arow->values[t] * bnb->lb[j];
    }
    const double a = std::fabs(bnb->rhs[i] - fixed), r = std::trunc(a + 0.5);
    if (ok && std::fabs(a - r) < std::fmin(1e-8, (r + 1) * bnb->zero_tol)) map[lp.n + i] = i;
  }
}

namespace {

// Rounds the bounds of an implied-integer column j; 0 or 2015.
int round_implied_bounds(bnbdata *bnb, int j, double t) {
  double l = bnb->lb[j], u = bnb->ub[j];
  if (l > BNB_IINF_LO) {
    const double f = l >= 0 ? std::floor(l) : std::floor(l + t);
    const double v = l <= f + t ? f : f + 1;
    if (v != l) lpdata_update_row_lp_lbound(&bnb->lp, j, l, v), bnb->lb[j] = l = v;
    if (bnb_ZQmodifyLowerBounds(bnb, 1, &j, &l)) return ZQERR_INTERNAL_ERROR;
  }
  if (u < BNB_IINF_UP) {
    const double f = std::floor(u + t);  // a bound just below an integer keeps it
    const double v = f - t <= u ? f : f - 1;
    if (v != u) lpdata_update_row_lp_ubound(&bnb->lp, j, u, v), bnb->ub[j] = u = v;
    if (bnb_ZQmodifyUpperBounds(bnb, 1, &j, &u)) return ZQERR_INTERNAL_ERROR;
  }
  return 0;
}

}  // namespace

int bnb_mark_implied_ints(bnbdata *bnb) {
  lpdata &lp = bnb->lp;
  const int n = lp.n, m = lp.m;
  if (!lp.arow || !lp.acol) return 0;
  std::vector<int> marks(static_cast<size_t>(n + m) + 1, 0),
      rows(2 * static_cast<size_t>(m) + 1, 0);
  std::vector<double> rhs_work(
      static_cast<size_t>(m) + (2 * static_cast<size_t>(m) + n + 2) / 2 + 2, 0);
  class_rows cr{};
  cr.rows = bnb->knap_rows;
  if (cr.rows) cr.round_rows = cr.rows + m;
  const int found =
      bnb_find_ints(bnb, &cr, marks.data(), rows.data(), rhs_work.data(), bnb->zero_tol);
  bnb->knap_rows = cr.rows;  // the record owns the row block from here
  bnb->round_rows = cr.round_rows;
  bnb->n_knap_rows = cr.full_int_row_count;
  bnb->n_knap_gub_rows = cr.gub_eq_row_count + cr.gub_row_count;
  if (found <= 0) return 0;
  const double t = std::fmin(std::fmax(bnb->inttol, 1e-8), 0.01);
  for (int j = 0; j < n; ++j) {
    if (bnb->ip.intmap[j] >= 0 || marks[j] != 1) continue;
    lp.colflags[j] |= COLF_IMPLINT;
    if (int rc = round_implied_bounds(bnb, j, t)) return rc;
  }
  return 0;
}

void bnb_mark_costed_all_int(bnbdata *bnb) {
  ipdata &ip = bnb->ip;
  const double *cost = bnb->model->cost;
  if (ip.int_only_obj || !cost || !bnb->lp.colflags) return;
  // The objective takes integral steps when every costed continuous column
  // is implied integer; the scan stops at the first one that is not.
  for (int j = 0; j < bnb->lp.n; ++j) {
    if (ip.intmap[j] >= 0 || std::fabs(cost[j]) <= bnb->zero_tol) continue;
    if (!(bnb->lp.colflags[j] & COLF_IMPLINT)) return;
    ++bnb->n_costed_implied;
  }
  ip.int_only_obj = 1;
}

void init_round_row_array(bnbdata *bnb) {
  const lpdata &lp = bnb->lp;
  bnb->n_round_rows = 0;
  if (!bnb->round_rows || !lp.arow || !lp.col_pair_lo) return;
  const int *down = lp.col_pair_lo, *up = lp.col_pair_up;
  constexpr int kSlackLike = ROWF_ORIENT_LO | ROWF_ORIENT_UP;
  for (int i = 0; i < lp.m; ++i) {
    const int f = lp.rowflags[i], type = lp.rowtype[i];
    if ((f & ROWF_NONLINEAR) || type == LPD_ROW_FREE) continue;
    const bool eq = type == LPD_ROW_EQ;
    if (eq && !(f & (kSlackLike | ROWF_SLACKCOLS | 0x40000))) continue;
    bool pass = false;
    for (int t = lp.arow->starts[i]; !pass && t < lp.arow->starts[i + 1]; ++t) {
      const int j = lp.arow->indices[t];
      if (eq && !(f & kSlackLike)) {
        const int others = lp.acol->starts[j + 1] - lp.acol->starts[j] - 1;
        pass = others == up[j] || others == down[j];
      } else {
        pass = lp.colclass[j] == 3 || lp.colclass[j] == 4;
      }
    }
    if (pass) bnb->round_rows[bnb->n_round_rows++] = i;
  }
}
