// The cut filing funnel: the one way a cut of any family reaches the cut pool
// of the working model.
//
// bnb_add_cut decides whether the cut is filed at all (pass budget, row limit
// of the stored node bases), turns a one-term cut on an integer column at the
// root into a bound change of that column, grows the integer map so that the
// new cut's slack has an entry (integral cuts have an integer slack), and
// labels the filed cut with flag bits and a class number taken from its
// family tag. Everything downstream (deletion, statistics by class, re-use of
// cuts in the tree) relies on those labels. The funnel raises no statistics
// counter: callers count the cuts it reports as filed. While a separator
// reads the basis of the relaxation with the pooled cuts as rows (ctx->held
// set), the cuts that pass are held back and filed together afterwards
// (flush_held_cuts).
#include <cmath>
#include <cstring>
#include <vector>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cuts.h"
#include "mip/pool/cutpool.h"
#include "mip/tree/tree.h"

namespace {

constexpr double kIntegralRhsLimit = 1e7;  // larger right-hand sides are never integral
constexpr double kInfiniteValue = 1e28;     // from here on a value counts as infinite

// What the scan of the terms found.
struct term_scan {
  int kept;          // terms with |a| above the tiny tolerance
  int integral;      // kept integer terms with an integral coefficient
  int binary;        // kept integer terms on columns with bounds exactly 0 and 1
  int last_col;      // column of the last kept term
  double last_val;   // its coefficient
  double amin;       // smallest kept |a| (1.0 with none)
};

term_scan scan_terms(const bnbdata *bnb, int nnz, const int *ind, const double *val,
                     double tiny_tol) {
  term_scan s{0, 0, 0, -1, 0.0, 1.0};
  for (int k = 0; k < nnz; ++k) {
    const double a = std::fabs(val[k]);
    if (a <= tiny_tol) continue;
    const int j = ind[k];
    ++s.kept;
    s.last_col = j;
    s.last_val = val[k];
    if (a < s.amin) s.amin = a;
    if (bnb->ip.intmap[j] < 0) continue;
    const double r = std::trunc(a + 0.5);
    if (std::fabs(r - a) < bnb->zero_tol) ++s.integral;
    if (bnb->lb[j] == 0.0 && bnb->ub[j] == 1.0) ++s.binary;
  }
  return s;
}

// Terms given twice for one column (a clique that holds a literal and its
// complement writes both) are summed into one, in the order of first
// appearance: the pool and the relaxation hold one entry per column of a
// row, and a row with two entries of a column reads wrongly there (its
// re-solve can end "infeasible" with the model's points still on it).
// False, and mi / mv untouched, when every column appears once.
bool merge_repeated_terms(int nnz, const int *ind, const double *val, std::vector<int> &mi,
                          std::vector<double> &mv) {
  // slot[j]: the merged position of column j while a cut is read, else -1.
  thread_local std::vector<int> slot;
  int merged = 0;
  for (int k = 0; k < nnz; ++k) {
    const size_t j = static_cast<size_t>(ind[k]);
    if (j >= slot.size()) slot.resize(j + 1, -1);
    if (slot[j] < 0) slot[j] = merged++;
  }
  const bool repeated = merged < nnz;
  if (repeated) {
    mi.assign(static_cast<size_t>(merged), 0), mv.assign(static_cast<size_t>(merged), 0.0);
    for (int k = 0; k < nnz; ++k) {
      const size_t p = static_cast<size_t>(slot[static_cast<size_t>(ind[k])]);
      mi[p] = ind[k], mv[p] += val[k];
    }
  }
  for (int k = 0; k < nnz; ++k) slot[static_cast<size_t>(ind[k])] = -1;
  return repeated;
}

// Whether every term and the right-hand side are finite numbers below the
// size the separators count as infinite. A larger one comes from an infinite
// bound taken as a value (a range of 1e30 times a coefficient): the cut says
// nothing valid, and as a row it leaves a relaxation whose unscaled form no
// factorisation can hold (its re-solves end in false "infeasible" answers).
bool finite_cut(int nnz, const double *val, double rhs) {
  if (!(std::fabs(rhs) < kInfiniteValue)) return false;
  for (int k = 0; k < nnz; ++k)
    if (!(std::fabs(val[k]) < kInfiniteValue)) return false;
  return true;
}

// Moves the contribution of a column that became fixed into the caller's
// right-hand sides.
void fold_fixed_column(const bnbdata *bnb, int j, double *row_rhs) {
  const lmat *a = bnb->lp.acol;
  if (!a || !bnb->lp.has_acol) return;
  const double v = bnb->lb[j];
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) row_rhs[a->indices[p]] -= a->values[p] * v;
}

// One-term cut a x_j (sense) rhs at the root: a bound change of x_j instead.
void one_term_bound(cut_ctx *ctx, int sense, int j, double a, double rhs, double *row_rhs) {
  const double t = std::fmax(1e-6, ctx->bnb->feas_tol);
  const double q = rhs / a;
  // The value moves away from zero by t, then is truncated toward zero.
  const double v = q >= 0 ? std::trunc(q + t) : std::trunc(q - t);
  cut_apply_int_bound(ctx, j, sense * a > 0, v, row_rhs);
}

bool over_row_limit(const cut_ctx *ctx, int rows, const char *tag) {
  if (ctx->max_basis_rows == -1) return false;
  if (rows >= ctx->max_basis_rows - 1 && std::strcmp(tag, "OBJ") != 0) return true;
  return rows >= ctx->max_basis_rows;
}

// Integer map entry of the new cut's slack (the map grows first).
bool mark_slack(bnbdata *bnb, int slot, int cut, bool integral) {
  if (!ipdate_reallocate_var_num(&bnb->ip, slot + 1)) return false;
  bnb->pool.int_index = bnb->ip.intmap;
  bnb->ip.intmap[slot] = integral ? cut : -1;
  return true;
}

void label_cut(ZQmodel *model, int cut, const term_scan &s, int basis_flag, const char *tag) {
  char flags = 0;
  if (s.binary == s.kept) flags |= CP_FLAG_BINARY;
  if (basis_flag) flags |= CP_FLAG_BASIS;
  if (std::strcmp(tag, "CLIQUE") == 0) flags |= CP_FLAG_CLIQUE;
  if (flags) ZQsetCutsFlag(model, 1, &cut, &flags);
  const char cls = static_cast<char>(cut_tag_class(tag));
  if (cls) ZQsetCutsClass(model, 1, &cut, &cls);
}

// Below the top node a derived bound holds in the whole tree: the tree-wide
// bound moves, and the node's own integer bound only when it is looser (a
// node bound is never widened).
int tree_int_bound(cut_ctx *ctx, int j, int k, bool upper, double v, double *row_rhs) {
  bnbdata *bnb = ctx->bnb;
  ++ctx->bound_moves;
  if (upper ? !(bnb->ub[j] > v) : !(v > bnb->lb[j])) return 0;
  if (upper ? !(v >= bnb->lb[j]) : !(bnb->ub[j] >= v)) return -1;
  (upper ? bnb->ub[j] : bnb->lb[j]) = v;
  modification mod{};
  mod.index = j;
  mod.new_value = static_cast<int64_t>(v);
  int crossed = 0;
  if (upper && bnb->ip.iub[k] > v) {
    mod.kind = MOD_INT_UB, mod.old_value = bnb->ip.iub[k];
    if (upperbound_apply(&mod, bnb, 0, 0, &crossed)) return 0;
  } else if (!upper && bnb->ip.ilb[k] < v) {
    mod.kind = MOD_INT_LB, mod.old_value = bnb->ip.ilb[k];
    if (lowerbound_apply(&mod, bnb, 0, 0, &crossed)) return 0;
  }
  if (bnb->lb[j] == bnb->ub[j]) {
    ++ctx->fixed_int_count;
    if (row_rhs) fold_fixed_column(bnb, j, row_rhs);
  }
  return 1;
}

// Whether the slack of a cut is integral: integral coefficients on integer
// columns only and an integral right-hand side below 1e7.
bool integral_cut(const bnbdata *bnb, const term_scan &s, double rhs) {
  return s.integral == s.kept && std::fabs(rhs) < kIntegralRhsLimit &&
         std::fabs(std::fabs(rhs) - std::trunc(std::fabs(rhs) + 0.5)) < 10 * bnb->zero_tol;
}

// Files a cut that passed the funnel's tests into the pool: integer-map
// entry of its slack, the pool row, flags and class.
int file_cut(cut_ctx *ctx, char sense_char, int nnz, const int *ind, const double *val, double rhs,
             int keep_all, int limit, const term_scan &s, bool integral, int basis_flag,
             const char *tag) {
  bnbdata *bnb = ctx->bnb;
  ZQmodel *model = ctx->model;
  const int k = cp_num_cuts(model);
  if (!mark_slack(bnb, bnb->lp.n + bnb->lp.m + k, k, integral)) return CUT_REFUSED;
  const int starts[2] = {0, nnz};
  if (ZQaddCuts(model, 1, nullptr, &sense_char, starts, val, bnb->zero_tol, ind, &rhs, keep_all,
                limit))
    return CUT_REFUSED;
  label_cut(model, k, s, basis_flag, tag);
  return CUT_FILED;
}

// Keeps a cut that passed the funnel's tests for flush_held_cuts.
void hold_cut(held_cuts *h, int sense, int nnz, const int *ind, const double *val, double rhs,
              int keep_all, int basis_flag, int limit, const char *tag) {
  held_cut c{sense, keep_all, basis_flag, limit, static_cast<int>(h->ind.size()), nnz, rhs, {}};
  std::strncpy(c.tag, tag, sizeof c.tag - 1);
  h->ind.insert(h->ind.end(), ind, ind + nnz);
  h->val.insert(h->val.end(), val, val + nnz);
  h->cuts.push_back(c);
}

}  // namespace

int cut_apply_int_bound(cut_ctx *ctx, int j, bool upper, double v, double *row_rhs) {
  bnbdata *bnb = ctx->bnb;
  const int k = bnb->ip.intmap[j];
  if (k < 0) return 0;
  ++ctx->bound_moves;
  modification mod{};
  mod.index = j;
  int crossed = 0;
  if (ctx->cur_depth > 0) return tree_int_bound(ctx, j, k, upper, v, row_rhs);
  if (upper) {
    if (!(bnb->ub[j] > v)) return 0;
    if (!(v >= bnb->lb[j])) return -1;
    mod.kind = MOD_INT_UB;
    mod.old_value = bnb->ip.iub[k];
    mod.new_value = static_cast<int64_t>(v);
    // A bound the model refused is not reported as applied.
    if (upperbound_apply(&mod, bnb, 0, 0, &crossed)) return 0;
    bnb->ub[j] = bnb->ip.iub[k];
  } else {
    if (!(v > bnb->lb[j])) return 0;
    if (!(bnb->ub[j] >= v)) return -1;
    mod.kind = MOD_INT_LB;
    mod.old_value = bnb->ip.ilb[k];
    mod.new_value = static_cast<int64_t>(v);
    if (lowerbound_apply(&mod, bnb, 0, 0, &crossed)) return 0;
    bnb->lb[j] = bnb->ip.ilb[k];
  }
  if (bnb->ip.ilb[k] == bnb->ip.iub[k]) {
    ++ctx->fixed_int_count;
    if (row_rhs) fold_fixed_column(bnb, j, row_rhs);
  }
  return 1;
}

int cut_tag_class(const char *tag) {
  for (const cut_family &f : kCutFamilies)
    if (std::strcmp(tag, f.tag) == 0) return f.cls;
  return 0;
}

int bnb_add_cut(cut_ctx *ctx, int limit, int sense, int nnz, const int *ind, const double *val,
                double tiny_tol, double rhs, int *filed_count, int keep_all, double *row_rhs,
                int basis_flag, const char *tag) {
  bnbdata *bnb = ctx->bnb;
  ZQmodel *model = ctx->model;
  ZQcheckFreeSpaceCutpool(model, nnz);
  if (*filed_count >= limit) return CUT_REFUSED;
  if (!finite_cut(nnz, val, rhs)) return CUT_REFUSED;
  std::vector<int> merged_ind;
  std::vector<double> merged_val;
  if (merge_repeated_terms(nnz, ind, val, merged_ind, merged_val)) {
    nnz = static_cast<int>(merged_ind.size());
    ind = merged_ind.data(), val = merged_val.data();
  }
  const char sense_char = sense < 0 ? 'G' : (sense == 0 ? 'E' : 'L');
  const term_scan s = scan_terms(bnb, nnz, ind, val, tiny_tol);
  if (std::fabs(rhs) < bnb->zero_tol * s.amin) rhs = 0.0;
  const bool integral = integral_cut(bnb, s, rhs);
  if (basis_flag) {
    ++ctx->basis_cut_count;
    ctx->basis_cut_nnz += s.kept;
  }
  if (s.kept == 0) return CUT_NOTHING;
  if (s.kept == 1 && ctx->cur_depth == 0 && row_rhs && bnb->ip.intmap[s.last_col] >= 0) {
    one_term_bound(ctx, sense, s.last_col, s.last_val, rhs, row_rhs);
    return CUT_NOTHING;
  }
  const int held = ctx->held ? static_cast<int>(ctx->held->cuts.size()) : 0;
  if (over_row_limit(ctx, bnb->lp.m + cp_num_cuts(model) + held, tag)) return CUT_REFUSED;
  if (ctx->held) {
    hold_cut(ctx->held, sense, nnz, ind, val, rhs, keep_all, basis_flag, limit, tag);
  } else if (file_cut(ctx, sense_char, nnz, ind, val, rhs, keep_all, limit, s, integral, basis_flag,
                      tag) != CUT_FILED) {
    return CUT_REFUSED;
  }
  ++*filed_count;
  return CUT_FILED;
}

int flush_held_cuts(cut_ctx *ctx, held_cuts *held) {
  const bnbdata *bnb = ctx->bnb;
  int rc = 0;
  for (const held_cut &h : held->cuts) {
    const int *ind = held->ind.data() + h.first;
    const double *val = held->val.data() + h.first;
    const term_scan s = scan_terms(bnb, h.nnz, ind, val, bnb->zero_tol);
    const char sense_char = h.sense < 0 ? 'G' : (h.sense == 0 ? 'E' : 'L');
    if (file_cut(ctx, sense_char, h.nnz, ind, val, h.rhs, h.keep_all, h.limit, s,
                 integral_cut(bnb, s, h.rhs), h.basis_flag, h.tag) != CUT_FILED)
      rc = -1;
  }
  held->cuts.clear();
  held->ind.clear();
  held->val.clear();
  return rc;
}

bool vub_cut_filed(const cut_ctx *ctx, int j) {
  return ctx->col_pass && j >= 0 && j < ctx->bnb->lp.n && (ctx->col_pass[j] & CUT_MARK_DISAGG);
}

void cut_ctx_init(cut_ctx *ctx, bnbdata *bnb, int depth) {
  *ctx = cut_ctx{};
  ctx->bnb = bnb;
  ctx->model = bnb->model;
  ctx->view = search_view_of(bnb);
  ctx->cur_depth = depth;
  ctx->max_basis_rows = bnb->cut_round;  // the stored bases' row limit, -1 none
}
