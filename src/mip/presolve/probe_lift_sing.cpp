// Singleton lifting after a probe of binary y: when one side of y fixes a
// column c at 0 (c's reference bounds [0, U]), c can join a tight
// variable-upper-bound row of y. x1 + 2x2 <= 5y with the down side fixing
// c in [0, 3] at 0 becomes x1 + 2x2 + c <= 8y: at y = 1 the row still
// allows every point (the others add up to at most 5, c to at most 3), at
// y = 0 it forces c to 0 as the probe proved. The new entry goes into both
// matrix copies through addnew_aij, which keeps the row sums, the column
// counts and the size report current; room in both copies is made and
// checked before anything changes, so a matrix without room is left as it
// was. A side that fixes c at its upper bound U instead lifts c' = U - c
// (recorded for postsolve as an affine move), which that side fixes at 0.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_probe.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"
#include "mip/presolve/row_activity.h"

namespace {

// Lifted coefficients stay below this, so the row sums stay well
// conditioned.
constexpr double kMaxLiftCoef = 1e6;
// A lifted column's upper bound must be below this (finite).
constexpr double kMaxLiftBound = 1e30;
// An integer column is lifted only with a range above this (a binary is
// better served by the conflict graph).
constexpr double kMinIntRange = 1.1;
// Bounds beyond this count as infinite for the finiteness flags.
constexpr double kFiniteBound = 1e28;
// Flags of best_bounds_j: lower, upper bound improved.
constexpr int kBoundLo = 2;
constexpr int kBoundUp = 4;
// Bounds from the rows are taken only below this magnitude.
constexpr double kMaxTightBound = 1e8;
// PRELEVEL bit that enables the lifting.
constexpr int kBitLift = 0x100;
// A column is complemented only with both bounds inside this magnitude (its
// shifted rows keep their right-hand sides well scaled).
constexpr double kMaxCompBound = 1e5;


bool room_in(const lmat *a) { return a->maxnnz > a->starts[a->nvec]; }

// Position of column k in row i of the row-wise copy, -1 when absent.
int row_pos(const lpdata *lp, int i, int k) {
  const lmat *ar = lp->arow;
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p)
    if (ar->indices[p] == k && ar->values[p] != 0.0) return p;
  return -1;
}

// Position of row i in column k of the column-wise copy, -1 when absent.
int col_pos(const lpdata *lp, int k, int i) {
  const lmat *a = lp->acol;
  for (int p = a->starts[k]; p < a->starts[k + 1]; ++p)
    if (a->indices[p] == i && a->values[p] != 0.0) return p;
  return -1;
}

// The only live row of c holds j (a column with one row is lifted only
// into a row of j).
bool single_row_holds(const predata *pd, int c, int j) {
  const lmat *a = pd->lp->acol;
  for (int p = a->starts[c]; p < a->starts[c + 1]; ++p) {
    const int i = a->indices[p];
    if (a->values[p] != 0.0 && mipred::row_live(pd->lp, i)) return row_pos(pd->lp, i, j) >= 0;
  }
  return false;
}

// Packs one storage vector [b, e): kept entries in order, (idx, val)
// inserted by index, the slots left over zeroed. False, nothing changed,
// when no slot is free.
// The vector is packed in place: a kept entry only ever moves towards b,
// so no entry is overwritten before it is read, and the slots past the
// packed ones keep their indices.
template <class Keep>
bool insert_sorted(lmat *m, int b, int e, int idx, double val, Keep keep) {
  int *ind = m->indices;
  double *v = m->values;
  int n = 0;
  for (int p = b; p < e; ++p) n += keep(ind[p], v[p]) ? 1 : 0;
  if (n >= e - b) return false;
  int w = b;
  for (int p = b; p < e; ++p)
    if (keep(ind[p], v[p])) ind[w] = ind[p], v[w] = v[p], ++w;
  int at = b;
  while (at < w && ind[at] <= idx) ++at;
  for (int p = w; p > at; --p) ind[p] = ind[p - 1], v[p] = v[p - 1];
  ind[at] = idx, v[at] = val;
  for (++w; w < e; ++w) v[w] = 0.0;
  return true;
}

// Free slots (zero values or dead members) of column c and of row r.
int col_free(const predata *pd, int c) {
  const lmat *a = pd->lp->acol;
  int f = 0;
  for (int p = a->starts[c]; p < a->starts[c + 1]; ++p)
    f += a->values[p] == 0.0 || !mipred::row_live(pd->lp, a->indices[p]);
  return f;
}
int row_free(const predata *pd, int r) {
  const lmat *a = pd->lp->arow;
  int f = 0;
  for (int p = a->starts[r]; p < a->starts[r + 1]; ++p)
    f += a->values[p] == 0.0 || a->indices[p] < 0 || pd->colcnt[a->indices[p]] < 0;
  return f;
}

// Whether row r, read as <=, leaves the other columns free when j sits at
// 1 - u: their largest activity is within the right-hand side there. Only
// then is j the row's switch and the row, once lifted, still says all it
// said on that side (a member of the row passes the class test as well).
bool free_on_other_side(const predata *pd, int r, int j, int u, double sa) {
  const lpdata *lp = pd->lp;
  const lmat *ar = lp->arow;
  const double sg = lp->rowtype[r];
  double most = 0.0;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int k = ar->indices[q];
    if (ar->values[q] == 0.0 || k < 0 || k == j || pd->colcnt[k] < 0) continue;
    const double a = sg * ar->values[q];
    const double b = a > 0 ? pd->ub[k] : pd->lb[k];
    if (!(std::fabs(b) < kFiniteBound)) return false;
    most += a * b;
  }
  const double rhs = sg * pd->rhs[r] - (u == 0 ? sa : 0.0);
  return most <= rhs + probe_fixed_tol(pd) * std::max(1.0, std::fabs(rhs));
}

// A row of j that c can join: a tight variable-upper-bound row whose
// switch y is on the side that fixes c (side u), or, at lifting level 2
// and on the down side, a class-12 row x_k <= savedub[k] y (as a_k x_k +
// a y <= 0), with y's coefficient and c's bound small enough and c not in
// it yet.
struct lift_target {
  int r = -1;       // the row, -1 when none
  int k = -1;       // class-12 row: its other column
  double ak = 0.0;  // and that column's coefficient
};
lift_target lift_row(const predata *pd, int j, int c, int u, double U, int liftlvl) {
  const lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  const double tol = probe_fixed_tol(pd);
  for (int p = a->starts[j]; p < a->starts[j + 1]; ++p) {
    const int r = a->indices[p];
    const double aj = a->values[p];
    const int cls = lp->rowclass[r];
    if (aj == 0.0 || !mipred::row_live(lp, r) || lp->rowtype[r] == LPD_ROW_EQ ||
        lp->rowtype[r] == LPD_ROW_FREE || row_pos(lp, r, c) >= 0 ||
        !(std::max(std::fabs(aj), U) < kMaxLiftCoef))
      continue;
    const double sa = lp->rowtype[r] * aj;
    if (cls == RCLS_VUB_EXACT && ((sa < 0 && u == 0) || (sa > 0 && u == 1))) {
      if (free_on_other_side(pd, r, j, u, sa)) return {r, -1, 0.0};
      continue;
    }
    if (cls != RCLS_VARBOUND || liftlvl <= 1 || u != 0 || !(std::fabs(pd->rhs[r]) < tol) ||
        !(sa < 0))
      continue;
    const lmat *ar = lp->arow;
    int k = -1;
    double ak = 0.0;
    for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
      const int col = ar->indices[q];
      if (ar->values[q] != 0.0 && col >= 0 && col != j && pd->colcnt[col] >= 0)
        k = col, ak = ar->values[q];
    }
    if (k >= 0 && lp->rowtype[r] * ak > 0 && std::fabs(aj / ak + pd->ub[k]) < tol)
      return {r, k, ak};
  }
  return {};
}

// Divides row r's live coefficients by d in both copies.
void divide_row(predata *pd, int r, double d) {
  lpdata *lp = pd->lp;
  const lmat *ar = lp->arow, *a = lp->acol;
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p) {
    const int k = ar->indices[p];
    if (ar->values[p] == 0.0 || k < 0 || pd->colcnt[k] < 0) continue;
    ar->values[p] /= d;
    for (int q = a->starts[k]; q < a->starts[k + 1]; ++q)
      if (a->indices[q] == r) a->values[q] /= d;
  }
}

// Bounds of c from its rows once a side fixed it strictly inside them
// (only then can the rows say more than the probe already used). An
// integer bound is truncated after the integrality tolerance (4.9999995
// becomes 5, -2.5 becomes -2). A column whose bounds then meet is fixed
// for good at its proven value, which goes into both bounds first, so
// that the fixing records that value. 0 nothing, 1 tightened, 2 fixed, 3
// the fixing's postsolve record failed.
int tighten_from_rows(predata *pd, presize *ps, const probe_lift_fact &f, std::vector<int> *fixed) {
  const int c = f.c;
  const double L = pd->lb[c], U = pd->ub[c], tol = probe_fixed_tol(pd);
  if (!(f.cl > L) || !(U > f.cu) || U - L == 1.0) return 0;
  double bl = L, bu = U;
  const int flags = best_bounds_j(pd->lp, pd->ip, pd->lb, pd->ub, pd->rhs, c, nullptr, &bl, &bu);
  const bool integer = mipred::is_int(pd, c);
  const double itol = pd->par.inttol;
  auto int_bound = [&](double v) { return std::trunc(v >= 0 ? v + itol : v - itol); };
  int r = 0;
  if ((flags & kBoundUp) && bu < kMaxTightBound && bu < U && bu > L - tol) {
    const double v = integer ? int_bound(bu) : bu;
    if (v < pd->ub[c]) mipred::set_ub(pd, c, v), r = 1;
  }
  if ((flags & kBoundLo) && std::fabs(bl) < kMaxTightBound && bl > L && bl < pd->ub[c] + tol) {
    const double v = integer ? int_bound(bl) : bl;
    if (v > pd->lb[c] && v <= pd->ub[c]) mipred::set_lb(pd, c, v), r = 1;
  }
  if (!flags || !(std::fabs(pd->ub[c] - pd->lb[c]) < tol / 10)) return r;
  if (pd->ub[c] != pd->lb[c]) mipred::set_ub(pd, c, pd->lb[c]);
  poststack *st = &pd->prestate.stack;
  const int ok = integer ? remove_fixe_int(pd, st, c, ps, 0, "probe lift")
                         : remove_fixe_cont(pd, st, c, ps);
  if (!ok) return 3;
  if (fixed) fixed->push_back(c);
  return 2;
}

// Whether side u's fixing of c at its upper bound U (U in (1, 1e5), lower
// bound above -1e5) calls for replacing c by U - c, so that the side fixes
// the new column at 0 and it can join a switched row of the probe's binary.
bool wants_complement(const predata *pd, const probe_lift_fact &f, double tol) {
  const int c = f.c;
  const double L = pd->lb[c], U = pd->ub[c];
  return f.cl > tol && L > -kMaxCompBound && U > 1.0 && U < kMaxCompBound &&
         std::fabs(U - f.cl) < tol && !mipred::col_nl(pd->lp, c);
}

// What the pass still holds about c is rewritten for x_c = U - x'_c:
// the facts of later sides on c (their bounds mirrored) and the implied
// equations aj x_j - x_c = rhs through c, which must be eliminated in the
// space the model now has, not in the one they were found in.
void follow_complement(probe_scratch *s, int c, double U, size_t done) {
  if (!s) return;
  for (size_t t = done; t < s->facts.size(); ++t) {
    probe_lift_fact &g = s->facts[t];
    if (g.c != c) continue;
    const double cl = g.cl;
    g.cl = U - g.cu, g.cu = U - cl;
  }
  for (probe_implied_eq &e : s->implied) {
    if (e.c == c) e.aj = -e.aj, e.rhs = -(e.rhs + U);
    else if (e.j == c) e.rhs -= e.aj * U, e.aj = -e.aj;
  }
}

// Replaces c by U - c (U its upper bound) through the recorded affine
// move, and what the pass holds about c follows (facts from position next
// on). 2 done, 0 refused, 3 the postsolve record failed.
int complement_column(predata *pd, probe_scratch *s, int c, size_t next) {
  lpdata *lp = pd->lp;
  const double U = pd->ub[c];
  const int r = move_mul_j(pd, c, lp, pd->ip, pd->rhs, pd->cost, U, -1.0, pd->lb, pd->ub,
                           pd->colcnt, &pd->par, &pd->prestate.stack);
  if (r == 3) return 3;
  if (r != 0) return 0;
  if (pd->cost[c] != 0.0) lp->obj_flags |= OBJF_UNSAFE;  // the objective's sums are stale
  follow_complement(s, c, U, next);
  return 2;
}

}  // namespace

double probe_fixed_tol(const predata *pd) { return std::max(pd->par.feastol, 1e-8); }

bool addnew_aij(predata *pd, presize *ps, int c, int r, int lbfin, int ubfin, double a,
                const double *lb, const double *ub) {
  lpdata *lp = pd->lp;
  if (row_free(pd, r) < 1 || col_free(pd, c) < 1) return false;
  lmat *ar = lp->arow, *ac = lp->acol;
  insert_sorted(ar, ar->starts[r], ar->starts[r + 1], c, a, [&](int k, double v) {
    return k >= 0 && pd->colcnt[k] >= 0 && v != 0.0;
  });
  insert_sorted(ac, ac->starts[c], ac->starts[c + 1], r, a, [&](int i, double v) {
    return mipred::row_live(lp, i) && v != 0.0;
  });
  if (ps) ++ps->nnzA;
  ++pd->colcnt[c];
  add_el_rb(lp, r, lbfin, ubfin, a, lb[c], ub[c]);
  // A set-packing row that grew is compared with its column's others later.
  if (lp->rowclass[r] == RCLS_SETPACK || lp->rowclass[r] == RCLS_SETPACK_R)
    lp->rowflags[r] |= ROWF_GUB_GAINED;
  return true;
}

int probe_singleton_lifting(predata *pd, presize *ps, const probe_lift_fact &f, int level,
                            std::vector<int> *fixed, probe_scratch *s) {
  lpdata *lp = pd->lp;
  const int j = f.j, c = f.c;
  if (c == j || pd->colcnt[c] < 0 || pd->colcnt[j] < 0 || f.lo != 0 || f.hi != 1) return 0;
  const double tol = probe_fixed_tol(pd);
  if (pd->lb[c] == pd->ub[c] || (f.cl == pd->lb[c] && f.cu == pd->ub[c]) || f.cu - f.cl > tol)
    return 0;
  if (pd->colcnt[c] == 1 && !single_row_holds(pd, c, j)) return 0;
  probe_vub_result scan{0, true};
  if (s) scan = probe_vub_redundant(pd, ps, s, f);
  if (pd->colcnt[c] < 0) return std::max(scan.result, 1);
  const int t = tighten_from_rows(pd, ps, f, fixed);
  if (t == 3) return 3;
  if (t == 2) return 1;
  const int result = std::max(scan.result, t);
  if (!scan.complete) return result;
  // A side that fixes c at its upper bound lifts the complement U - c,
  // which that side fixes at 0. The complement is made only for a lifting
  // it enables: on its own it would change the model for nothing (and two
  // probes fixing c at opposite ends would turn it back and forth).
  const bool comp = wants_complement(pd, f, tol);
  const double L = comp ? 0.0 : pd->lb[c], U = comp ? pd->ub[c] - pd->lb[c] : pd->ub[c];
  const double at = comp ? pd->ub[c] - f.cl : f.cl;  // c's value on the side
  if (pd->colcnt[j] == 1 || !(level & kBitLift) || std::fabs(L) > pd->par.ztol) return result;
  const bool integer = mipred::is_int(pd, c);
  if ((integer && !(U - L > kMinIntRange)) || !(U < kMaxLiftBound) || std::fabs(at) > tol)
    return result;
  if (!room_in(lp->acol) || !room_in(lp->arow)) return result;
  const lift_target target = lift_row(pd, j, c, f.u, U, s ? s->liftlvl : 0);
  const int r = target.r;
  if (r < 0) return result;
  int done = result;
  if (comp) {
    const size_t next = s && &f >= s->facts.data() && &f < s->facts.data() + s->facts.size()
                            ? static_cast<size_t>(&f - s->facts.data()) + 1
                            : 0;
    const int m = complement_column(pd, s, c, next);
    if (m == 3) return 3;
    if (m == 0) return result;
    done = 2;
  }
  // Room first: either call may move storage, so positions are read after.
  if (!make_room_row(lp, pd->colcnt, r, 1) || !make_room_col2(lp, pd->colcnt, c, 1, 1)) return done;
  if (row_free(pd, r) < 1 || col_free(pd, c) < 1) return done;
  const int pc = col_pos(lp, j, r), pr = row_pos(lp, r, j);
  if (pc < 0 || pr < 0) return done;
  const double sg = lp->rowtype[r];
  mipred::flag_unsafe(lp, r);
  if (target.k >= 0) {
    // x_k <= savedub[k] y scaled to unit x_k; the row becomes a variable
    // upper bound of x_k and c together.
    lp->rowclass[r] = RCLS_VUB;
    if (std::fabs(target.ak) != 1.0) divide_row(pd, r, std::fabs(target.ak));
    mipred::refresh_row(pd, r);
  }
  const double aj = lp->acol->values[pc];
  const double na = aj < 0 ? aj - U : aj + U;
  change_el_rb(lp, r, mipred::lo_fin(pd, j), mipred::up_fin(pd, j), aj, na, pd->lb[j], pd->ub[j]);
  lp->acol->values[pc] = na, lp->arow->values[pr] = na;
  if (f.u == 1) {
    pd->rhs[r] += sg * U;
    lp->row_minres[r] += sg * U, lp->row_maxres[r] += sg * U;
  }
  const int lbfin = L > -kFiniteBound && (!integer || mipred::ilb(pd, c) >= LPD_IINF_LO);
  const int ubfin = U < kFiniteBound && (!integer || mipred::iub(pd, c) <= LPD_IINF_UP);
  if (addnew_aij(pd, ps, c, r, lbfin, ubfin, sg, pd->lb, pd->ub) && s) ++s->nsinglift;
  return 2;
}
