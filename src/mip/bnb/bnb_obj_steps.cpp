// Objective services of the search: a coarser objective step from the columns
// still free at a node, the decision whether a reduced-problem heuristic is
// worth a try now, and the block objectives of a search split into
// independent trees (the block cutoffs and a block's objective at a point).
#include <cmath>

#include "foundation/sort_kernels.h"
#include "mip/bnb/bnb_internal.h"
#include "mip/pool/cutpool.h"
#include "model/model.h"

int bnb_find_local_obj_step(bnbdata *bnb, double *step) {
  *step = 0;
  const ipdata &ip = bnb->ip;
  const ZQmodel *m = bnb->model;
  if (!ip.int_only_obj || bnb->obj_unit < 1 || bnb->obj_unit != std::floor(bnb->obj_unit) ||
      !m->cost)
    return 0;
  const int floor_step = static_cast<int>(bnb->obj_step_cut + 0.001);
  int g = 0;
  double fixed_part = 0;  // objective of the columns the node fixes
  for (int j = 0; j < m->nvars; ++j) {
    const double c = std::fabs(m->cost[j]);
    if (c <= bnb->zero_tol) continue;
    const int k = ip.intmap ? ip.intmap[j] : -1;
    const bool fixed = k >= 0 ? ip.ilb[k] == ip.iub[k] : (bnb->lb && bnb->lb[j] == bnb->ub[j]);
    if (fixed) {
      fixed_part += m->cost[j] * (k >= 0 ? static_cast<double>(ip.ilb[k]) : bnb->lb[j]);
      continue;
    }
    const int whole = static_cast<int>(c);
    g = g == 0 ? whole : zqgcde(g, whole);
    if (g <= floor_step) break;
  }
  // The node's objective values lie on the step's grid shifted by the fixed
  // columns' part: the step must divide that part too (else the grid based
  // at the objective constant would prune points of the node).
  if (g > 0 && fixed_part != 0) {
    const double r = std::fabs(std::fmod(fixed_part, static_cast<double>(g)));
    const double whole = std::round(r);
    if (std::fabs(r - whole) > 1e-9 * (std::fabs(fixed_part) + 1) || std::fabs(whole) > 1e9)
      g = 0;
    else if (whole != 0 && whole != g)
      g = zqgcde(g, static_cast<int>(whole));
  }
  *step = g > 0 ? g : 0;
  return bnb->obj_unit < *step ? 1 : 0;
}

int bnb_use_reduced_prg(bnbdata *bnb, int) {
  if (bnb->is_transport || bnb->heulevel < 2) return 0;
  double gap, left;
  bnb_check_approx_opt(bnb, &gap, &left);
  if (gap < (bnb->sub_level > 0 ? 0.001 : 1e-5)) return 0;
  int general = 0;
  for (int k = 0; k < bnb->ip.nint; ++k)
    general += ip_span(bnb->ip, k) > 1;
  const int N = bnb->ip.nint + general, F = bnb->nfixed_top, rows = bnb->lp.m;
  int Q = 0;
  ZQgetCutsInfo(bnb->model, &Q, nullptr);
  if (bnb->cut_mode) {
    if (N >= 2 * F) return 0;
  } else if (N >= 2 * F) {
    const bool go_on = (N < 5 * F && N > 1000) || (N < 6 * F && bnb->pure_int && N > 1000);
    if (!go_on) {
      if (N >= 4 * F || rows >= 100 || bnb->lp.n >= 5000 || bnb->sub_level > 0) return 0;
      if (10 * Q >= rows) return 0;
    }
  }
  return (bnb->sub_level == 0 || bnb->sub_kind > 1) && N - F > 5 && rows >= Q ? 1 : 0;
}

double tree_block_cutoff(const bnbdata *bnb, double B) {
  const double s = bnb_sense(bnb);
  return std::fmin(s * B - std::fmin(1e-10, bnb->relopttol) * (std::fabs(B) + 1),
                   s * B - bnb->obj_step_cut);
}

void set_prune_obj(bnbdata *bnb) {
  if (bnb->ntrees <= 0 || !bnb->tree_status || !bnb->tree_cutoff || !bnb->tree_best_obj) return;
  for (int t = 0; t < bnb->ntrees; ++t) {
    if (bnb->tree_status[t] == 0) continue;
    bnb->tree_cutoff[t] = tree_block_cutoff(bnb, bnb->tree_best_obj[t]);
  }
}

double tree_block_obj(const bnbdata *bnb, int t, const double *x) {
  if (!bnb->model->cost) return 0.0;
  const int beg = t > 0 ? bnb->tree_col_end[t - 1] : 0, end = bnb->tree_col_end[t];
  double sum = 0;
  for (int p = beg; p < end; ++p) sum += bnb->model->cost[bnb->tree_cols[p]] * x[bnb->tree_cols[p]];
  return sum;
}

double cal_tree_obj(bnbdata *bnb, const double *x) {
  if (bnb->ntrees <= 0 || !bnb->tree_cols || !bnb->tree_col_end) return 0.0;
  return tree_block_obj(bnb, bnb->cur_tree >= 0 ? bnb->cur_tree : 0, x);
}
