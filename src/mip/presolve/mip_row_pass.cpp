// The row pass of the MIP presolve: one walk over the rows of the working
// copy that decides infeasible rows, deletes empty and redundant ones,
// turns singleton rows into bounds, reduces forcing rows (the kernel's row
// reductions), eliminates a column of each two-term equality, then offers
// a lone singleton column of the row (or the columns the duplicate merge
// of several leaves) to the kernel's singleton-column reduction; an
// equality whose singletons that reduction leaves goes to the binary-split
// elimination, and an equality with two unmerged singleton columns to the
// disaggregation of a variable upper bound (mip_disagg.h). When
// the walk changed nothing, the doubleton equalities of two-term set rows
// are aggregated. After forcing rows the activity sums are refreshed.
//
// A nonlinear row whose nonlinear columns are all fixed is first made
// linear by one evaluation at the fixed point (mip_nl_rows.h; a failed
// evaluation leaves it nonlinear); other nonlinear rows are left alone.
#include "mip/presolve/mip_row_pass.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/presolve/mip_disagg.h"
#include "mip/presolve/mip_nl_rows.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr int kBitElimination = 16;
constexpr int kMaxRevisits = 4;  // a reduced forcing row is looked at again
constexpr int kMaxSingles = 99;  // rows with more singleton columns are left to the kernel
constexpr double kSmallSingleton = 0.01;  // singleton rows of smaller coefficients ask for the
                                          // final refresh of the activity sums

// The feasibility tolerance doubled for a value v that lies within the
// larger of 1e-6 and the tolerance itself (a tolerance of at most 1e-6).
double doubled_ftol(const predata *pd, double v) {
  const double f = pd->par.feastol, big = std::max(1e-6, f);
  return f <= 1e-6 && big >= std::fabs(v) ? 2 * f : f;
}

// The verdict on row i's activity sums: -1 infeasible, 1 redundant, 0
// neither. The minimum (maximum) activity is finite when every term
// counts on that side; the columns' maximum of a less-or-equal row (the
// columns' minimum of a greater-or-equal row) leaves the slack out.
int row_verdict(const predata *pd, int i) {
  const lpdata *lp = pd->lp;
  const double ftol = pd->par.feastol, ztol = pd->par.ztol;
  const double tsmall = std::min(ftol / 10, 1e-8);
  const double lo = lp->row_minres[i], hi = lp->row_maxres[i];
  const int nt = lp->row_nnz[i];
  switch (lp->rowtype[i]) {
    case LPD_ROW_LE: {
      const double x = doubled_ftol(pd, hi);
      const bool cols_max = lp->row_nmax[i] == nt - 1;
      if (lp->row_nmin[i] != nt) return cols_max && hi > -tsmall ? 1 : 0;
      if ((cols_max && lo < hi - x) || lo < -x) return PRESOLVE_PASS_INFEASIBLE;
      return cols_max && (ztol >= std::fabs(lo - hi) || hi > -tsmall) ? 1 : 0;
    }
    case LPD_ROW_GE: {
      const double x = doubled_ftol(pd, lo);
      const bool cols_min = lp->row_nmin[i] == nt - 1, max_fin = lp->row_nmax[i] == nt;
      if (cols_min && lo < hi - x) {
        if (max_fin) return PRESOLVE_PASS_INFEASIBLE;
      } else if (max_fin) {
        if (hi > x) return PRESOLVE_PASS_INFEASIBLE;
        if (!cols_min) return 0;
        if (ztol >= std::fabs(lo - hi)) return 1;
      } else if (!cols_min) {
        return 0;
      }
      return lo < tsmall ? 1 : 0;
    }
    case LPD_ROW_EQ:
      if (lp->row_nmin[i] != nt || lp->row_nmax[i] != nt) return 0;
      return lo < hi - ftol || lo < -ftol || hi > ftol ? PRESOLVE_PASS_INFEASIBLE : 0;
    default:
      return 0;
  }
}

// Steps 1 to 3 for a row of two or more columns: infeasible (-1),
// redundant (deleted, 1) or neither (0), from activity sums that are
// recomputed before a verdict is taken on them. An equality row that its
// recomputed sums still put out of reach is accepted, under a feasibility
// tolerance below 1e-6, while it misses by less than five tolerances. The
// columns a deleted row leaves with one entry go to the singleton-column
// reduction at once (list: its work).
int judge_row(predata *pd, presize *ps, int i, std::vector<int> &list) {
  lpdata *lp = pd->lp;
  int t = row_verdict(pd, i);
  if (t != 0) {
    refresh_row(pd, i);
    t = row_verdict(pd, i);
  }
  if (t < 0 && lp->rowtype[i] == LPD_ROW_EQ && pd->par.feastol < 1e-6) {
    const double loose = 5 * pd->par.feastol;
    const double lo = lp->row_minres[i], hi = lp->row_maxres[i];
    if (lo > hi - loose && lo > -loose && hi < loose) t = 0;
  }
  if (t < 0) return PRESOLVE_PASS_INFEASIBLE;
  if (t == 0) return 0;
  const int d = delete_row(i, pd, ps, 1, static_cast<int>(list.size()), list.data(), nullptr,
                           nullptr, 0, "row pass");
  return presolve_stops(d) ? d : PRESOLVE_PASS_CHANGED;
}

// An integer value of v within the integrality tolerance: v + itol cut
// toward zero, v - itol below -itol.
double round_itol(double v, double itol) {
  return v >= -itol ? std::trunc(v + itol) : std::trunc(v - itol);
}

// Whether an integer bound v can be stored (inside the finite int range).
bool int_bound_fits(double v) { return v > LPD_IINF_LO && v < LPD_IINF_UP; }

// Step 4: singleton row i, its one column j of coefficient u. The row
// becomes a bound on j (or fixes j, for an equality) and is deleted; j is
// removed when its bounds meet. A rounded integer bound that leaves the
// inequality violated by more than the feasibility tolerance keeps the
// row. -1 infeasible, 0 nothing, 1 reduced, or a status.
int singleton_row(predata *pd, presize *ps, int i, int j, double u) {
  lpdata *lp = pd->lp;
  const double ftol = pd->par.feastol, ztol = pd->par.ztol, itol = pd->par.inttol;
  const double tbig = std::max(1e-6, ftol), tband = tbig / 10, twide = 10 * tbig;
  const double rhs = pd->rhs[i], lb = pd->lb[j], ub = pd->ub[j];
  const bool integer = is_int(pd, j);
  const int type = lp->rowtype[i];
  bool keep = false;
  if (type == LPD_ROW_EQ) {
    const double tiny = std::min(1e-7, ftol / 10);
    if (std::fabs(rhs - u * lb) <= tiny && std::fabs(rhs - u * ub) <= tiny) {
      delete_row(i, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, "row pass");
      return PRESOLVE_PASS_CHANGED;
    }
    const double e1 = (rhs - tband) / u, e2 = (rhs + tband) / u;
    double lo = std::min(e1, e2), hi = std::max(e1, e2);
    if (std::fabs(u) < tbig && hi - lo > twide) {
      // A tiny coefficient: the values that meet the row within the band.
      if (integer) lo = round_itol(lo, itol), hi = round_itol(hi, itol);
      if (std::max(lo, lb) > std::min(hi, ub) + ftol) return PRESOLVE_PASS_INFEASIBLE;
      if (integer && (!int_bound_fits(lo) || !int_bound_fits(hi))) return PRESOLVE_PASS_NONE;
      if (hi < ub) set_ub(pd, j, std::max(hi, lb));
      if (lo > pd->lb[j]) set_lb(pd, j, std::min(lo, pd->ub[j]));
    } else {
      const double x = rhs / u;
      if (x < lb - ftol || x > ub + ftol) return PRESOLVE_PASS_INFEASIBLE;
      double v = std::min(ub, std::max(lb, x));
      if (integer) {
        const double r = round_itol(v, itol);
        if (std::fabs(r - v) > itol || std::fabs(u * r - rhs) > tbig)
          return PRESOLVE_PASS_INFEASIBLE;
        if (!int_bound_fits(r)) return PRESOLVE_PASS_NONE;
        v = r;
      }
      if (v < pd->ub[j]) set_ub(pd, j, v);
      if (v > pd->lb[j]) set_lb(pd, j, v);
    }
  } else {
    const double sigma = type == LPD_ROW_LE ? 1.0 : -1.0;
    double nb = 0.0;
    if (sigma * u > 0) {  // an upper bound
      double x = rhs / u;
      if (std::fabs(u) <= 1e-5) x = std::min(ub, (rhs + sigma * tband) / u);
      if (rhs == 0.0) x = 0.0;
      if (!(ub > x)) {
        nb = ub;
      } else {
        if (x < lb - (std::fabs(lb) + 1) * doubled_ftol(pd, x)) return PRESOLVE_PASS_INFEASIBLE;
        nb = std::max(lb, x);
        if (integer) {
          if (!(nb < LPD_IINF_UP)) return PRESOLVE_PASS_NONE;
          double l = std::floor(nb);
          if (nb > l + 1 - itol && sigma * (u * (l + 1) - rhs) < tbig) l += 1;
          nb = l;
        }
        if (nb < ub) set_ub(pd, j, nb);
      }
    } else {  // a lower bound
      double x = rhs / u;
      if (std::fabs(u) <= 1e-5) x = std::max(lb, (rhs + sigma * tband) / u);
      if (!(lb < x)) {
        nb = lb;
      } else {
        if (x > ub + ftol) return PRESOLVE_PASS_INFEASIBLE;
        nb = std::min(ub, x);
        if (integer) {
          if (!(nb > LPD_IINF_LO)) return PRESOLVE_PASS_NONE;
          double l = std::floor(nb);
          if (sigma * (u * l - rhs) > tbig || l < nb - itol) l += 1;
          nb = l;
        }
        if (nb > lb) set_lb(pd, j, nb);
      }
    }
    keep = integer && sigma * (u * nb - rhs) > ftol;
  }
  const bool moved = pd->lb[j] != lb || pd->ub[j] != ub;
  if (pd->ub[j] - pd->lb[j] <= ztol) {
    if (pd->ub[j] != pd->lb[j]) set_ub(pd, j, pd->lb[j]);
    const int ok = integer ? remove_fixe_int(pd, &pd->prestate.stack, j, ps, 1, "row pass")
                           : remove_fixe_cont(pd, &pd->prestate.stack, j, ps);
    if (!ok) return PRESOLVE_PASS_NOMEM;
    keep = false;
  }
  if (keep) return moved ? PRESOLVE_PASS_CHANGED : PRESOLVE_PASS_NONE;
  if (row_live(lp, i)) delete_row(i, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, "row pass");
  return PRESOLVE_PASS_CHANGED;
}

// Step 6: a two-term equality (of a set-row class, or of any class when
// asked) gives up one of its columns by substitution. 0, 1, or a status.
int doubleton_row(predata *pd, presize *ps, int i, int prelevel, int any_class,
                  std::vector<int> &list) {
  lpdata *lp = pd->lp;
  if (!(prelevel & kBitElimination) || lp->rowtype[i] != LPD_ROW_EQ) return 0;
  if (!row_live(lp, i) || row_nl(lp, i) || lp->row_nnz[i] != 2) return 0;
  const int cls = static_cast<unsigned char>(lp->rowclass[i]);
  if (!any_class && cls != 15 && cls != 3) return 0;
  const int r = mip_eli_doubleton(pd, &pd->prestate.stack, &pd->par, ps, i, nullptr, nullptr,
                                  list.data(), static_cast<int>(list.size()), 20, 0);
  PRESOLVE_TRY(r);
  return r ? 1 : 0;
}

// Steps 1 to 5 for row i: -1 infeasible, 0 nothing, 1 changed, or a
// kernel status outside 0 .. 2. Empty and singleton rows go to the
// kernel's short-row reductions; longer rows are judged by their sums,
// then offered to the forcing-row reduction.
int reduce_row(predata *pd, presize *ps, int i, int *forced, int *small, std::vector<int> &list) {
  lpdata *lp = pd->lp;
  poststack *st = &pd->prestate.stack;
  if (lp->rowflags[i] & ROWF_UNSAFE) refresh_row(pd, i);
  const int k = struct_nnz(lp, i);
  if (k == 1 && lp->rowtype[i] != LPD_ROW_FREE) {
    const lmat *ar = lp->arow;
    for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
      const int j = ar->indices[q];
      if (ar->values[q] == 0.0 || pd->colcnt[j] < 0) continue;
      if (std::fabs(ar->values[q]) < kSmallSingleton) ++*small;
      return singleton_row(pd, ps, i, j, ar->values[q]);
    }
  }
  if (k <= 1 || lp->rowtype[i] == LPD_ROW_FREE) {
    const double one = 1.0;
    return check_sing_rows(pd, st, &pd->par, ps, -1, 1, &i, &one, nullptr, nullptr, nullptr,
                           nullptr, nullptr, 0, 0, 20, 0);
  }
  const int j = judge_row(pd, ps, i, list);
  if (j != 0) return j;
  const int f =
      mip_check_if_force_row(pd, st, &pd->par, ps, i, nullptr, nullptr, nullptr, nullptr, 0);
  PRESOLVE_TRY(f);
  if (f) {
    ++*forced;
    return 1;
  }
  return 0;
}

// Final refresh after forcing rows fixed columns: the activity sums of the
// rows whose class keeps them are recomputed, so the many incremental
// updates leave no drift behind (unit binary rows are exact already).
void check_row_bounds2(predata *pd) {
  lpdata *lp = pd->lp;
  for (int i = 0; i < lp->m; ++i) {
    if (!row_live(lp, i) || row_nl(lp, i) || lp->rowtype[i] == LPD_ROW_FREE) continue;
    const int cls = static_cast<unsigned char>(lp->rowclass[i]);
    switch (cls) {
      case 1: case 3: case 4: case 6: case 15: case 22: case 26: case 28:
        continue;
      case 2: case 25: case 36:
        if (lp->rowflags[i] & ROWF_INTCOEF) continue;
        break;
      default:
        break;
    }
    refresh_row(pd, i);
  }
}

// Duplicate singleton columns of row i (there are `singles` of them)
// merged or fixed first; the duplicate check's status.
int merge_duplicate_singletons(predata *pd, presize *ps, int i, int singles) {
  const lpdata *lp = pd->lp;
  const lmat *ar = lp->arow;
  // The row has at most kMaxSingles of them (the caller counted them with
  // the same test): both lists fit on the stack.
  int cols[kMaxSingles];
  double dwork[2 * kMaxSingles];
  int ncols = 0;
  for (int q = ar->starts[i]; q < ar->starts[i + 1] && ncols < singles; ++q) {
    const int k = ar->indices[q];
    if (ar->values[q] != 0.0 && pd->colcnt[k] == 1 && !col_nl(lp, k) &&
        pd->ub[k] - pd->lb[k] > pd->par.ztol)
      cols[ncols++] = k;
  }
  std::fill_n(dwork, 2 * ncols, 0.0);
  return mippre_check_dup_sing(pd, &pd->prestate.stack, &pd->par, ps, ncols, cols, dwork,
                               2 * ncols);
}

// Step 8: the row's singleton columns. Two or more are first offered to
// the duplicate merge; when it merges none, two of them may still
// disaggregate a variable upper bound and more are left alone. A lone
// singleton, or the columns after a merge, go to the kernel's
// singleton-column reduction, and an equality whose singletons it leaves
// to the binary-split elimination of a short row. 0, 1, or a status.
int singleton_columns(predata *pd, presize *ps, int i, std::vector<int> &list,
                      std::vector<int> &removed, disagg_work *w) {
  lpdata *lp = pd->lp;
  if (!row_live(lp, i) || row_nl(lp, i) || struct_nnz(lp, i) < 2) return 0;
  int singles = 0, x[2] = {-1, -1};
  const lmat *ar = lp->arow;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int k = ar->indices[q];
    if (ar->values[q] != 0.0 && pd->colcnt[k] == 1 && !col_nl(lp, k) &&
        pd->ub[k] - pd->lb[k] > pd->par.ztol) {
      if (singles < 2) x[singles] = k;
      ++singles;
    }
  }
  if (singles == 0 || singles > kMaxSingles) return 0;
  int merged = 0;
  if (singles >= 2) {
    merged = merge_duplicate_singletons(pd, ps, i, singles);
    if (presolve_stops(merged)) return merged;
    if (merged == 2) return 1;  // the row went with a free merged column
    // Nothing merged: two singletons may disaggregate a variable upper
    // bound; more are left to the other reductions.
    if (!merged) return singles == 2 ? mip_disagg_vub(pd, ps, i, x[0], x[1]) : 0;
  }
  int nremoved = 0;
  int r = mip_check_cols_in_row(i, pd, ps, static_cast<int>(list.size()), list.data(), &nremoved,
                                removed.data(), 0, lp->n);
  if (r == 0 && merged) r = 1;
  if (r != 0 || lp->rowtype[i] != LPD_ROW_EQ) return r;
  return mip_binary_split(pd, ps, i, w);
}

// Closing sweep: at least three two-term equalities of set rows.
int closing_sweep(predata *pd, presize *ps) {
  lpdata *lp = pd->lp;
  std::vector<int> rows;
  for (int i = 0; i < lp->m; ++i) {
    if (!row_live(lp, i) || row_nl(lp, i) || lp->rowtype[i] != LPD_ROW_EQ) continue;
    const int cls = static_cast<unsigned char>(lp->rowclass[i]);
    if (struct_nnz(lp, i) == 2 && (cls == 15 || cls == 3)) rows.push_back(i);
  }
  if (rows.size() < 3) return 0;
  const size_t n = static_cast<size_t>(lp->n), m = static_cast<size_t>(lp->m);
  std::vector<int> marks(2 * n + 2), work(2 * (n + 2 * m) + 4 * m + 64);
  const int r = mip_elim_doubleton_cons(
      pd, marks.data(), work.data(), static_cast<int>(work.size()), &pd->par, &pd->prestate.stack,
      ps, rows.data(), static_cast<int>(rows.size()));
  if (r == 2) return PRESOLVE_PASS_NOMEM;
  return r;
}

}  // namespace

int mip_check_rows(predata *pd, presize *ps, int prelevel, int reverse, int any_class) {
  lpdata *lp = pd->lp;
  const size_t n = static_cast<size_t>(lp->n), m = static_cast<size_t>(lp->m);
  std::vector<int> list(n + 2 * m + 64), removed(m + 1);
  disagg_work dw;
  int changed = mip_linearize_fixed_nl_rows(pd), forced = 0, small = 0;
  for (int t = 0; t < lp->m; ++t) {
    const int i = reverse ? lp->m - 1 - t : t;
    for (int visit = 0; visit < kMaxRevisits; ++visit) {
      if (!row_live(lp, i) || row_nl(lp, i)) break;
      int r = reduce_row(pd, ps, i, &forced, &small, list);
      if (r == 0) r = doubleton_row(pd, ps, i, prelevel, any_class, list);
      PRESOLVE_TRY(r);
      if (!r) break;
      changed = 1;
    }
    const int s = singleton_columns(pd, ps, i, list, removed, &dw);
    PRESOLVE_TRY(s);
    if (s) changed = 1;
  }
  if (!changed && (prelevel & kBitElimination)) {
    const int r = closing_sweep(pd, ps);
    PRESOLVE_TRY(r);
    if (r) changed = 1;
  }
  if (forced || (small && changed)) check_row_bounds2(pd);
  return changed;
}
