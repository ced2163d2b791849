// Small stages of the MIP presolve pass loop: integer columns with a range
// of one become binaries (check_for_bins), the row scaling of the first
// call (scale_mip_rows: large lower bounds of continuous columns shifted to
// zero, rows with tiny coefficients scaled up by a power of two, negligible
// coefficients dropped), and the duplicate stage (dup_row_col).
//
// Dropping a coefficient changes the row by the coefficient times the
// column's value; a coefficient is dropped only while that change stays
// far inside the feasibility tolerance over the column's whole range, so a
// point of the reduced model stays feasible in the loaded one.
#include "mip/presolve/mip_pass_wrappers.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "mip/presolve/mip_dup_cols.h"
#include "mip/presolve/mip_dup_rows.h"
#include "mip/presolve/mip_pre.h"
#include "mip/presolve/mip_pre_report.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr double kShiftFrom = 1000.0;  // lower bounds above this are shifted to zero
constexpr double kShiftLimit = 1e6;    // ... when the largest row term stays below this
constexpr double kRhsSmall = 100.0;    // rows scaled only with |rhs| below this
constexpr double kTiny = 1e-14;        // coefficients below this are noise
constexpr double kDropShare = 1e-3;    // share of feastol a dropped term may move a row

bool row_scalable(const lpdata *lp, int i) {
  return row_live(lp, i) && !row_nl(lp, i) && lp->rowtype[i] != LPD_ROW_FREE &&
         static_cast<unsigned char>(lp->rowclass[i]) != RCLS_REMOVED;
}

// Largest |x| column j can take; infinite when a bound is.
double col_range(const predata *pd, int j) {
  if (!lo_fin(pd, j) || !up_fin(pd, j)) return PRESOLVE_INF;
  return std::max(std::fabs(pd->lb[j]), std::fabs(pd->ub[j]));
}

// Whether dropping coefficient a of column j is sound.
bool droppable(const predata *pd, int j, double a) {
  return std::fabs(a) * col_range(pd, j) <= kDropShare * pd->par.feastol;
}

// Step 1: continuous columns with a large lower bound start at zero.
int shift_bounds(predata *pd) {
  lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  int changed = 0;
  for (int j = 0; j < lp->n; ++j) {
    if (pd->colcnt[j] <= 0 || is_int(pd, j) || col_nl(lp, j) || !(pd->lb[j] > kShiftFrom)) continue;
    if (!(pd->lb[j] < LPD_INF_TEST)) continue;
    double big = 0.0;
    bool nl = false;
    for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) {
      const int i = a->indices[p];
      if (a->values[p] == 0.0 || !row_scalable(lp, i)) {
        nl |= row_live(lp, i) && row_nl(lp, i);
        continue;
      }
      big = std::max(big, std::fabs(a->values[p]) * pd->lb[j]);
    }
    if (nl || big > pd->lb[j] || big > kShiftLimit) continue;
    const int r = move_mul_j(pd, j, lp, pd->ip, pd->rhs, pd->cost, pd->lb[j], 1.0, pd->lb, pd->ub,
                             pd->colcnt, &pd->par, &pd->prestate.stack);
    if (r == 3) return 3;
    if (r == 0) changed = 1;
  }
  return changed;
}

// Steps 2 and 3 over row i: noise and negligible entries dropped, a row
// of tiny coefficients scaled. Bit 1 scaled, bit 2 dropped.
int scale_row(predata *pd, presize *ps, int i) {
  lpdata *lp = pd->lp;
  lmat *a = lp->arow;
  int result = 0;
  double h = PRESOLVE_INF, o = 0.0;
  bool tiny = false;
  for (int p = a->starts[i]; p < a->starts[i + 1]; ++p) {
    const int j = a->indices[p] < 0 ? ~a->indices[p] : a->indices[p];
    const double v = std::fabs(a->values[p]);
    if (v == 0.0 || pd->colcnt[j] < 0) continue;
    const bool fixed = pd->lb[j] == pd->ub[j];
    if ((v < kTiny || (!fixed && v <= pd->par.ztol)) && droppable(pd, j, v)) {
      a->values[p] = 0.0;  // the row's sums are recomputed by the caller
      --ps->nnzA, --lp->nnz;
      result |= 2;
      continue;
    }
    if (fixed || v < kTiny) continue;
    h = std::min(h, v), o = std::max(o, v);
    tiny |= v < 1e-8;
  }
  const double b = std::fabs(pd->rhs[i]);
  if (tiny && b < kRhsSmall && h < 1e-8 && o < 100.0 && o > 1e-12) {
    const double e = b >= 0.1 ? std::max(100.0 / b, 100.0 / o) : 100.0 / o;
    double t = 2.0;
    while (t < e) t *= 2.0;
    for (int p = a->starts[i]; p < a->starts[i + 1]; ++p) a->values[p] *= t;
    pd->rhs[i] *= t;
    result |= 1;
  }
  if (result) flag_unsafe(lp, i);
  return result;
}

}  // namespace

int check_for_bins(predata *pd, presize *ps) {
  lpdata *lp = pd->lp;
  ipdata *ip = pd->ip;
  if (!ip->intlist) return 0;
  int changed = 0;
  for (int k = 0; k < ip->nint; ++k) {
    const int j = ip->intlist[k];
    if (j < 0 || j >= lp->n || pd->colcnt[j] < 0 || col_nl(lp, j)) continue;
    const int L = ip->ilb[k];
    if (L == 0 || ip->iub[k] != L + 1 || !lo_fin(pd, j)) continue;
    if (!store_post_bound_move(j, &pd->prestate.stack, pd, L)) return PRESOLVE_PASS_NOMEM;
    if (pd->isbin && !pd->isbin[j]) pd->isbin[j] = 1, ++ps->nbin;
    const lmat *a = lp->acol;
    for (int p = a->starts[j]; p < a->starts[j + 1]; ++p)
      if (a->values[p] != 0.0 && row_live(lp, a->indices[p]))
        pd->rhs[a->indices[p]] -= a->values[p] * L;
    if (pd->cg) cgraph_delete_vertex(pd->cg, j, 1);
    lp->objconst += pd->cost[j] * L;
    ip->ilb[k] = 0, ip->iub[k] = 1;
    pd->lb[j] = 0.0, pd->ub[j] = 1.0;
    changed = 1;
  }
  return changed;
}

int scale_mip_rows(predata *pd, presize *ps) {
  lpdata *lp = pd->lp;
  const int shifted = shift_bounds(pd);
  if (shifted == 3) return PRESOLVE_PASS_NOMEM;
  int any = shifted;
  for (int i = 0; i < lp->m; ++i)
    if (row_scalable(lp, i)) any |= scale_row(pd, ps, i);
  if (!(any & 3)) return shifted ? 1 : 0;
  // The row-wise copy carries the changes; the column-wise one is rebuilt
  // from it and the column counts and stale sums follow.
  remove_zeros_arow(lp, pd->colcnt, 1, "row scaling");
  const lmat *c = lp->acol;
  for (int j = 0; j < lp->n; ++j)
    if (pd->colcnt[j] >= 0) pd->colcnt[j] = c->starts[j + 1] - c->starts[j];
  for (int i = 0; i < lp->m; ++i)
    if (row_live(lp, i) && (lp->rowflags[i] & ROWF_UNSAFE)) refresh_row(pd, i);
  return (any & 2) ? 2 : 1;
}

namespace {

constexpr int kStageDupCols = 6;  // the column pass made the model's last change
constexpr int kStageDupRows = 7;  // the row pass did

// Whether the column pass runs: integer columns left, the last change not
// the duplicate passes' own, the first-call flag not yet cleared and the
// run limit not reached.
bool dup_cols_due(const presize *ps, const dup_stage_state *state, const bool *first_col,
                  bool unlimited) {
  if (ps->nint <= 0 && ps->nbin <= 0) return false;
  if (state->last_change == kStageDupCols || state->last_change == kStageDupRows) return false;
  if (first_col && !*first_col) return false;
  return unlimited || state->dupcol_runs < state->dupcol_limit;
}

}  // namespace

int dup_row_col(predata *pd, presize *ps, const mip_pre_opts *o, lt_time start,
                dup_stage_state *state, bool *first_col, bool *first_row) {
  constexpr int kBitDual = 32, kBitMaxPasses = 1024;
  if (!(o->prelevel & kBitDual)) return 0;
  const bool unlimited = (o->prelevel & kBitMaxPasses) != 0;
  constexpr int kLargeChange = 10;
  const int rows_start = ps->ncons, cols_start = ps->nvars;
  int merged = 0;
  if (dup_cols_due(ps, state, first_col, unlimited)) {
    if (first_col) *first_col = false;
    merged = mip_dup_col(pd, ps, state->dupcol_runs++);
    PRESOLVE_TRY(merged);
    if (merged) {
      state->last_change = kStageDupCols;
      if (state->dupcol_limit < 4 || cols_start - ps->nvars >= kLargeChange) ++state->dupcol_limit;
      const int v = print_newsize(pd, ps, "dcp", kBitDual, start, o->print_flag, o->time_limit);
      if (v) return v;
      // A large merge ends the stage: the rows are compared again once the
      // sweep has worked the merge through.
      if (rows_start - ps->ncons >= kLargeChange || cols_start - ps->nvars >= kLargeChange)
        return merged;
    }
  } else if (state->restart) {
    return 0;  // the rows are compared after the restart
  }
  // Rows are compared only once the column pass has run in this call: its
  // merges and fixings decide which rows coincide. Rows the row pass left
  // are not compared again before another stage changed the model.
  if (state->dupcol_runs == 0 || state->last_change == kStageDupRows) return merged;
  // The run limit decides whether the row pass runs at all; once it does,
  // a second run follows whenever the first says more rows may coincide.
  if (first_row && !*first_row) return merged;
  if (!unlimited && state->duprow_runs >= state->duprow_limit) return merged;
  int changed = 0;
  for (int run = 0; run < 2; ++run) {
    if (first_row) *first_row = false;
    ++state->duprow_runs;
    int again = 0;
    // The pass writes every part of its work areas before reading it (the
    // grouping clears its own counters), so they are not cleared here.
    const dup_row_sizes need = mip_dup_row_sizes(pd->lp);
    const std::unique_ptr<int[]> iwork(new int[need.ints]);
    const std::unique_ptr<double[]> dwork(new double[need.doubles]);
    const int r = mip_dup_row(pd, ps, iwork.get(), need.ints, dwork.get(), need.doubles, &again);
    PRESOLVE_TRY(r);
    if (!r) break;
    changed = 1;
    state->last_change = kStageDupRows;
    // Each run that changed the model raises the limit while it is below 4
    // or once the stage has removed 50 rows, and shows its row.
    if (state->duprow_limit < 4 || rows_start - ps->ncons >= 50) ++state->duprow_limit;
    const int v = print_newsize(pd, ps, "drp", kBitDual, start, o->print_flag, o->time_limit);
    if (v) return v;
    if (!again) break;
  }
  return changed ? 1 : merged;
}
