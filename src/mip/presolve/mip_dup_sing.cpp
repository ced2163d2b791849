// Duplicate singleton columns of one row. Columns whose only live entry
// lies in the same row each trade row activity against cost alone, so two
// of them are duplicates in a weak sense: with the same cost per unit of
// row activity they merge into one column (record 8 splits the value back),
// and when one is dearer per unit and the other can take over its share of
// the row, the dearer one goes to a bound. Integer pairs are handled only
// with coefficient ratio +-1, so the merged column stays integral;
// continuous columns are compared in the order of their cost per unit of
// row activity. The row pass and the singleton-column reduction call it.
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "foundation/stack_buffer.h"
#include "mip/data/lpdata_classify.h"
#include "mip/pool/cgraph.h"
#include "mip/presolve/mip_dup_sing_sort.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"
#include "mip/presolve/row_activity.h"

using namespace mipred;

namespace {

// Margin of the rounding of a merged integer bound: 6.999995 is 7.
constexpr double kRoundMargin = 1e-5;
// Infinite-bound threshold of the continuous merges.
constexpr double kHuge = 1e28;

struct sing_ctx {
  predata *pd;
  poststack *st;
  const prepar *par;
  presize *ps;
  double ms;  // objective sign
};

// Row and coefficient of column j's one live entry; false when it has none.
bool live_entry(const predata *pd, int j, int *r, double *a) {
  const lmat *A = pd->lp->acol;
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p)
    if (A->values[p] != 0.0 && row_live(pd->lp, A->indices[p])) {
      *r = A->indices[p], *a = A->values[p];
      return true;
    }
  return false;
}

struct needed {
  int lo = 1, up = 1;
};
needed needed_bounds(predata *pd, int j) {
  needed n;
  mip_relax_bounds(pd, j, &n.lo, &n.up, nullptr, nullptr);
  return n;
}

// The needed bounds of a pair scan's reference column, worked out when a
// pair first asks for them. Taking the reference sets up its unsafe rows
// again at once, as working the bounds out would; until the first ask the
// scan changes nothing, so the late answer is the one an early one gives.
class lazy_needed {
 public:
  lazy_needed(predata *pd, int j) : pd_(pd), j_(j) {
    const lpdata *lp = pd->lp;
    const lmat *ac = lp->acol;
    for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
      const int i = ac->indices[p];
      if (ac->values[p] == 0.0 || !row_live(lp, i) || row_nl(lp, i)) continue;
      if (lp->rowflags[i] & ROWF_UNSAFE) refresh_row(pd, i);
    }
  }
  needed get() {
    if (!set_) n_ = needed_bounds(pd_, j_), set_ = true;
    return n_;
  }

 private:
  predata *pd_;
  int j_;
  bool set_ = false;
  needed n_;
};

bool lo_finite_at(double v, double huge) { return v > -huge; }
bool up_finite_at(double v, double huge) { return v < huge; }

// Fixes column j at its lower (at_lower) or upper bound: 1 done, 3 push
// failed, -3 the bound is infinite (a direction without limit).
int fix_at(sing_ctx &c, int j, bool at_lower) {
  predata *pd = c.pd;
  if (!(at_lower ? lo_fin(pd, j) : up_fin(pd, j))) return PRESOLVE_PASS_INFORUNB;
  if (at_lower) set_ub(pd, j, pd->lb[j]);
  else set_lb(pd, j, pd->ub[j]);
  mip_mark_rows_j(pd, j);
  const int ok = is_int(pd, j) ? remove_fixe_int(pd, c.st, j, c.ps, 0, "dup sing")
                               : remove_fixe_cont(pd, c.st, j, c.ps);
  return ok ? 1 : PRESOLVE_PASS_NOMEM;
}

// Bounds of x_t + F x_v from the two columns' bounds, each side finite
// only when both terms are.
struct merged {
  double lo, up;
};
merged merged_bounds(const predata *pd, int v, int t, double F, double huge) {
  const double lv = pd->lb[v], uv = pd->ub[v], lt = pd->lb[t], ut = pd->ub[t];
  const double vlo = F >= 0 ? lv : uv, vup = F >= 0 ? uv : lv;
  const bool lo_ok =
      lo_finite_at(lt, huge) && (F >= 0 ? lo_finite_at(vlo, huge) : up_finite_at(vlo, huge));
  const bool up_ok =
      up_finite_at(ut, huge) && (F >= 0 ? up_finite_at(vup, huge) : lo_finite_at(vup, huge));
  return {lo_ok ? F * vlo + lt : -PRESOLVE_INF, up_ok ? F * vup + ut : PRESOLVE_INF};
}

// Column v's and t's terms leave row r's sums, t's merged term enters.
void swap_terms(predata *pd, int r, int v, double av, int t, double at, merged nb) {
  lpdata *lp = pd->lp;
  remove_el_rb(lp, r, lo_fin(pd, v), up_fin(pd, v), av, pd->lb[v], pd->ub[v]);
  remove_el_rb(lp, r, lo_fin(pd, t), up_fin(pd, t), at, pd->lb[t], pd->ub[t]);
  add_el_rb(lp, r, nb.lo > -PRESOLVE_INF_TEST, nb.up < PRESOLVE_INF_TEST, at, nb.lo, nb.up);
}

// ---- Integer columns --------------------------------------------------------

// Integer bound of a rounded real bound, the stored infinities beyond range.
int int_lower(double v) { return v <= LPD_IINF_LO ? LPD_IINF_LO_STORE : static_cast<int>(v); }
int int_upper(double v) { return v >= LPD_IINF_UP ? LPD_IINF_UP_STORE : static_cast<int>(v); }

// Merges integer column ref into t (ratio F = +-1): t stands for
// x_t + F x_ref. 1 done, 3 push failed.
int merge_int(sing_ctx &c, int ref, double aref, int t, double at, int r, double F) {
  predata *pd = c.pd;
  presize *ps = c.ps;
  lpdata *lp = pd->lp;
  merged nb = merged_bounds(pd, ref, t, F, PRESOLVE_INF_TEST);
  if (!mip_store_post_dup_col(ref, t, t, 1, pd->lb[ref], pd->ub[ref], pd->lb[t], pd->ub[t], F, pd))
    return PRESOLVE_PASS_NOMEM;
  if (nb.lo > -PRESOLVE_INF_TEST) nb.lo = std::ceil(nb.lo - kRoundMargin);
  if (nb.up < PRESOLVE_INF_TEST) nb.up = std::floor(nb.up + kRoundMargin);
  if (pd->cg) cgraph_delete_vertex(pd->cg, t, 1), cgraph_delete_vertex(pd->cg, ref, 1);
  swap_terms(pd, r, ref, aref, t, at, nb);
  pd->lb[t] = nb.lo, pd->ub[t] = nb.up;
  ilb(pd, t) = int_lower(nb.lo), iub(pd, t) = int_upper(nb.up);
  if (ps) {
    --ps->nvars, ps->nnzA -= pd->colcnt[ref], --ps->nint;
    if (pd->isbin && pd->isbin[ref]) pd->isbin[ref] = 0, --ps->nbin;
  }
  const bool left_binary = pd->isbin && pd->isbin[t] && !(nb.lo == 0.0 && nb.up == 1.0);
  if (left_binary) {
    pd->isbin[t] = 0;
    if (ps) --ps->nbin;
    const int k = static_cast<unsigned char>(lp->rowclass[r]);
    if (k != RCLS_REMOVED && k != RCLS_CONT && k != RCLS_CONT_EQ) lp->rowclass[r] = RCLS_MIXED;
  }
  pd->colcnt[ref] = -1;
  return 1;
}

// Dominance of an integer pair with ratio F = +-1 and cost difference P
// (dearer reference when P > 0): the column to fix and where. -1 none.
struct dom_fix {
  int col = -1;
  bool at_lower = true;
};
dom_fix int_dominance(double P, double F, needed rf, needed cd, int ref, int cand) {
  if (P > 0 && F > 0) {
    if (!cd.up) return {ref, true};
    if (!rf.lo) return {cand, false};
  } else if (P > 0) {
    if (!cd.lo) return {ref, true};
    if (!rf.lo) return {cand, true};
  } else if (F > 0) {
    if (!cd.lo) return {ref, false};
    if (!rf.up) return {cand, true};
  } else {
    if (!cd.up) return {ref, false};
    if (!rf.up) return {cand, false};
  }
  return {};
}

// Integer singleton columns of one row, scanned in pairs. 0, 1, 3 or -3.
int check_dup_sing_ip(sing_ctx &c, int n, int *list) {
  predata *pd = c.pd;
  const double z = c.par->ztol;
  int changed = 0;
  for (int i = 0; i < n; ++i) {
    int ref = list[i], r = -1;
    double aref = 0.0;
    if (pd->colcnt[ref] < 0 || !live_entry(pd, ref, &r, &aref)) continue;
    lazy_needed rf(pd, ref);
    for (int g = i + 1; g < n && pd->colcnt[ref] >= 0; ++g) {
      const int cand = list[g];
      int rc = -1;
      double ac = 0.0;
      if (pd->colcnt[cand] < 0 || !live_entry(pd, cand, &rc, &ac) || rc != r) continue;
      double F = aref / ac;
      if (std::fabs(F - 0.5) < z) {
        // The larger coefficient leads the rest of the scan.
        std::swap(list[i], list[g]);
        ref = list[i], aref = ac;
        rf = lazy_needed(pd, ref);
        continue;
      }
      const double P = (pd->cost[ref] - F * pd->cost[cand]) * c.ms;
      const bool both_unit = pd->ub[ref] - pd->lb[ref] == 1.0 && pd->ub[cand] - pd->lb[cand] == 1.0;
      if (std::fabs(P) < z && std::fabs(std::fabs(F) - 1.0) < z && !both_unit) {
        const int m = merge_int(c, ref, aref, cand, ac, r, F > 0 ? 1.0 : -1.0);
        if (m != 1) return m;
        changed = 1;
        break;
      }
      if (std::fabs(P) <= z || std::fabs(F) != 1.0) continue;
      const needed rn = rf.get();
      const dom_fix f = int_dominance(P, F, rn, needed_bounds(pd, cand), ref, cand);
      if (f.col < 0) continue;
      const int s = fix_at(c, f.col, f.at_lower);
      if (s != 1) return s;
      changed = 1;
      if (f.col == cand) list[g--] = list[--n];
    }
  }
  return changed;
}

// ---- Continuous columns -----------------------------------------------------

// One column of the continuous routines with its cost per unit of row
// activity in the row's orientation.
struct pair_rec {
  int col;
  int pos;
  double key;
};

// Merges continuous column v into w by the ratio of their coefficients.
// 1 done, 3 push failed.
int merge_cont(sing_ctx &c, int r, int v, double av, int w, double aw) {
  predata *pd = c.pd;
  const double rho = av / aw;
  const merged nb = merged_bounds(pd, v, w, rho, kHuge);
  if (!mip_store_post_dup_col(v, w, w, 0, pd->lb[v], pd->ub[v], pd->lb[w], pd->ub[w], rho, pd))
    return PRESOLVE_PASS_NOMEM;
  swap_terms(pd, r, v, av, w, aw, nb);
  pd->lb[w] = nb.lo, pd->ub[w] = nb.up;
  if (c.ps) --c.ps->nvars, c.ps->nnzA -= pd->colcnt[v];
  if (pd->cg) cgraph_delete_vertex(pd->cg, v, 1);
  pd->colcnt[v] = -1;
  return 1;
}

// A merged column free in its equality row takes the row with it. 2 done,
// 0 not applicable, 3 push failed.
int eliminate_free_row(sing_ctx &c, int r, int w, double aw) {
  predata *pd = c.pd;
  lpdata *lp = pd->lp;
  if (lp->rowtype[r] != LPD_ROW_EQ) return 0;
  const needed nw = needed_bounds(pd, w);
  if (nw.lo || nw.up) return 0;
  if (!store_elimination_row(pd, c.st, lp, pd->lb, pd->ub, pd->cost, aw, pd->rhs, pd->colcnt, 1, r,
                             w, c.ps, 0))
    return PRESOLVE_PASS_NOMEM;
  const double y = -pd->cost[w] / aw;
  if (c.ps) --c.ps->nvars, --c.ps->ncons, --c.ps->nnzA;
  if (pd->cg) cgraph_delete_vertex(pd->cg, w, 1);
  if (y != 0.0) lp->obj_flags |= 2;
  pd->colcnt[w] = -1;
  lp->rowflags[r] |= ROWF_REMOVED;
  lp->rowclass[r] = RCLS_REMOVED;
  lp->objconst -= pd->rhs[r] * y;
  return 2;
}

double coef_of(const predata *pd, int j) {
  int r = -1;
  double a = 0.0;
  live_entry(pd, j, &r, &a);
  return a;
}

// Neighbours in key order with equal keys merge. 0, 1, 2 (a row went) or 3.
int merge_neighbours(sing_ctx &c, int r, std::vector<pair_rec> &pairs) {
  predata *pd = c.pd;
  int changed = 0;
  for (size_t p = 0; p < pairs.size(); ++p) {
    const int v = pairs[p].col;
    if (pd->colcnt[v] < 0) continue;
    size_t q = p + 1;
    while (q < pairs.size() && pd->colcnt[pairs[q].col] < 0) ++q;
    if (q == pairs.size()) break;
    if (std::fabs(pairs[q].key - pairs[p].key) > c.par->ztol) continue;
    const int w = pairs[q].col;
    const double aw = coef_of(pd, w);
    const int m = merge_cont(c, r, v, coef_of(pd, v), w, aw);
    if (m != 1) return m;
    changed = 1;
    const int e = eliminate_free_row(c, r, w, aw);
    if (e) return e;
  }
  return changed;
}

// Fix of column M that u, cheaper per unit and free in the needed
// direction, makes: -1 none, else 1 at the lower bound, 0 at the upper.
int cont_dominance(const sing_ctx &c, int u, double au, needed nu, int M) {
  const predata *pd = c.pd;
  const double Q = au / coef_of(pd, M);
  const double R = (pd->cost[u] - pd->cost[M] * Q) * c.ms;
  if (R < 0 && !nu.up) return Q > 0 ? 1 : 0;
  if (R > 0 && !nu.lo) return Q > 0 ? 0 : 1;
  return -1;
}

int dominance_scan(sing_ctx &c, double s, const std::vector<pair_rec> &pairs) {
  predata *pd = c.pd;
  int changed = 0;
  const int n = static_cast<int>(pairs.size());
  for (int p = 0; p < n; ++p) {
    const int u = pairs[p].col;
    if (pd->colcnt[u] < 0) continue;
    const needed nu = needed_bounds(pd, u);
    const double au = coef_of(pd, u), d = au * s;
    const bool before = (!nu.up && d < 0) || (!nu.lo && d > 0);
    const bool after = (!nu.up && d > 0) || (!nu.lo && d < 0);
    for (int q = 0; q < n; ++q) {
      if (q == p || (q < p && (!before || q > p - 2)) || (q > p && !after)) continue;
      const int M = pairs[q].col;
      if (pd->colcnt[M] < 0 || pd->colcnt[u] < 0) continue;
      const int f = cont_dominance(c, u, au, nu, M);
      if (f < 0) continue;
      const int x = fix_at(c, M, f == 1);
      if (x != 1) return x;
      changed = 1;
    }
  }
  return changed;
}

// Continuous singleton columns of row r. 0, 1, 2, 3 or -3.
int check_dup_sing_cont(sing_ctx &c, int n, const int *list, int dlen) {
  predata *pd = c.pd;
  if (n < 2 || dlen < 2 * n) return 0;
  int r = -1;
  double a0 = 0.0;
  if (!live_entry(pd, list[0], &r, &a0)) return 0;
  const double s = pd->lp->rowtype[r] >= 0 ? 1.0 : -1.0;
  std::vector<pair_rec> pairs;
  pairs.reserve(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    int rk = -1;
    double a = 0.0;
    if (!live_entry(pd, list[k], &rk, &a) || rk != r) continue;
    pairs.push_back({list[k], k, pd->cost[list[k]] * c.ms / (a * s)});
  }
  std::sort(pairs.begin(), pairs.end(), [](const pair_rec &x, const pair_rec &y) {
    return x.key != y.key ? x.key < y.key : x.col < y.col;
  });
  const int m = merge_neighbours(c, r, pairs);
  if (m < 0 || m > 1) return m;
  auto drop_removed = [&] {
    std::erase_if(pairs, [pd](const pair_rec &x) { return pd->colcnt[x.col] < 0; });
  };
  drop_removed();
  // The sort's copies of the columns and keys: on the stack for the short
  // lists of nearly every row.
  stack_buffer<int, 32> col_buf(pairs.size());
  stack_buffer<double, 32> key_buf(pairs.size());
  int *cols = col_buf.data();
  double *keys = key_buf.data();
  for (size_t t = 0; t < pairs.size(); ++t) cols[t] = pairs[t].col, keys[t] = pairs[t].key;
  const int w =
      check_dup_sing_cont_sort(pd, c.st, c.par, c.ps, cols, keys, static_cast<int>(pairs.size()));
  if (presolve_stops(w)) return w;
  if (w) drop_removed();
  const int d = dominance_scan(c, s, pairs);
  if (d < 0 || d > 1) return d;
  return m || w || d ? 1 : 0;
}

}  // namespace

int mippre_check_dup_sing(predata *pd, poststack *st, const prepar *par, presize *ps, int count,
                          int *list, double *dwork, int dlen) {
  lpdata *lp = pd->lp;
  int n = 0;
  for (int k = 0; k < count; ++k)
    if (pd->colcnt[list[k]] == 1 && !col_nl(lp, list[k])) list[n++] = list[k];
  int nint = 0;
  for (int k = 0; k < n; ++k)
    if (is_int(pd, list[k])) std::swap(list[k], list[nint++]);
  sing_ctx c{pd, st, par, ps, lp->objsign};
  int r = 0;
  if (nint >= 2) {
    r = check_dup_sing_ip(c, nint, list);
    if (presolve_stops(r)) return r;
  }
  if (n - nint >= 2 && r <= 1) {
    const int s = check_dup_sing_cont(c, n - nint, list + nint, dwork ? dlen : 0);
    if (presolve_stops(s)) return s;
    r = std::max(r, s);
  }
  return r;
}
