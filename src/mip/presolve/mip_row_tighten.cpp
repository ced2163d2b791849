// Row tightening of all-integer inequality rows. A row over integer columns
// with finite bounds, shifted to those bounds (a negative coefficient
// complements its column), reads sum p_j y_j >= h (covering) or <= h
// (packing) over y_j >= 0. Its weights and right-hand side can often be
// replaced by small integers with the same integer points: the number of
// columns a cover needs, the number a packing admits, weights capped at the
// right-hand side. Columns too heavy to be non-zero in a packing row are
// fixed; a covering row whose right-hand side is met by any point goes.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/presolve/mip_coef_stages.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr double kMinWeightRatio = 1e-4;  // the smallest weight against h for the roundings
constexpr double kMinWeightRhs = 1e-6;    // the largest weight times h must exceed it
constexpr double kHugeRatio = 1e8;        // h over a weight beyond it says nothing

// Row classes the pass leaves alone: unit binary rows, set rows, covers,
// switched unit rows, precedences, continuous rows and all-unit integer rows.
bool skipped_class(int c) {
  switch (c) {
    case RCLS_BIN_UNIT: case RCLS_SETPACK: case RCLS_COVER: case RCLS_SWITCHK:
    case RCLS_PRECEDENCE: case RCLS_SETPACK_R: case RCLS_CONT: case RCLS_COVER_R:
    case RCLS_CONT_EQ: case RCLS_INT_UNIT:
      return true;
    default:
      return false;
  }
}

// One listed column of the shifted row.
struct term {
  int j;         // column
  bool comp;     // complemented: shifted by its upper bound
  double p;      // weight, > 0
  double w;      // new weight
};

struct shifted_row {
  std::vector<term> t;
  double h = 0.0;                 // shifted right-hand side
  double P = 0.0, E = 0.0;        // smallest and largest weight
  bool all_bin = true;            // every listed column has bounds 0 and 1
};

struct tols {
  double K;     // change and rounding tolerance
  double tol1;  // a covering right-hand side below it is met by any point
  double tol2;  // right-hand side change worth counting
};

// Step 1: the shifted, complemented row; false when a column is continuous
// or lacks the bound it shifts by.
bool shift_row(const predata *pd, int i, int dir, shifted_row *s) {
  const lmat *ar = pd->lp->arow;
  s->h = dir * pd->rhs[i];
  s->P = 1e300, s->E = 0.0;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int j = ar->indices[q];
    const double a = dir * ar->values[q];
    if (a == 0.0 || pd->colcnt[j] < 0) continue;
    if (!is_int(pd, j)) return false;
    if (a > 0 ? !lo_fin(pd, j) : !up_fin(pd, j)) return false;
    const double p = std::fabs(a);
    s->h -= a * (a > 0 ? pd->lb[j] : pd->ub[j]);
    if (s->t.capacity() == 0) s->t.reserve(static_cast<size_t>(ar->starts[i + 1] - q));
    s->t.push_back({j, a < 0, p, p});
    s->P = std::min(s->P, p), s->E = std::max(s->E, p);
    if (pd->lb[j] != 0.0 || pd->ub[j] != 1.0) s->all_bin = false;
  }
  return true;
}

// Step 3: nothing to gain when every weight fits into h a whole number of
// times.
bool already_tight(const predata *pd, const shifted_row &s) {
  for (const term &x : s.t) {
    if (x.p > s.h) return false;
    const double r = s.h / x.p;
    if (r < kHugeRatio && std::fabs(r - std::trunc(pd->par.ztol + r)) > pd->par.inttol)
      return false;
  }
  return true;
}

bool weight_changed(const term &x, double K) { return std::fabs(x.w - x.p) > (x.p + 1) * K; }

// Covering rewrites b0-b2. New rhs in *rhs; true when a rewrite is taken.
bool cover_roundings(const predata *pd, const tols &tl, shifted_row &s, double *rhs) {
  const double h = s.h, P = s.P, D = h - tl.K, R = h - P;
  int k = 0, nmed = 0;
  double L = 0.0;
  if (s.all_bin && P <= D - P) {
    for (const term &x : s.t) {
      if (x.p < R) {
        if (x.p >= D - P) { k = 0, L = 0.0; break; }
        ++k, L += x.p;
      } else if (x.p < D) {
        ++nmed;
      }
    }
  }
  double S = std::trunc(h / P + pd->par.inttol);
  bool rhs_changed = std::fabs(h - S) > tl.tol2 * (std::fabs(h) + 1);
  if (S * P < h) S += 1;
  auto taken = [&](double newrhs) {
    bool any = rhs_changed || std::fabs(newrhs - h) > tl.tol2 * (std::fabs(h) + 1);
    for (const term &x : s.t) any |= weight_changed(x, tl.K);
    if (any) *rhs = newrhs;
    return any;
  };
  auto reset = [&] { for (term &x : s.t) x.w = x.p; };
  if (L > 0 && h >= L) {
    if (k == 1 && nmed == 0) {
      for (term &x : s.t) x.w = x.p == P ? 0.0 : 1.0;
      if (taken(1.0)) return true;
      reset();
      return false;
    }
    if (L < h - (h + 1) * tl.K) ++k;
    for (term &x : s.t) x.w = x.p < D - P ? 1.0 : x.p < D ? k - 1.0 : k;
    if (taken(k)) return true;
    reset();
  }
  const double T1 = S < 2 ? 1e300 : h / (S - 1) - tl.K, T2 = h * (S - 1) / S;
  for (term &x : s.t) {
    if (x.p < T1) x.w = 1.0;
    else if (x.p < T2) { reset(); return false; }
    else x.w = x.p < D ? S - 1 : S;
  }
  if (taken(S)) return true;
  reset();
  return false;
}

// Covering capping (c): weights capped at h, near-covering weights at h - P.
bool cover_capping(const tols &tl, shifted_row &s, double *rhs) {
  const double h = s.h, D = h - tl.K, R = h - s.P;
  if (h <= tl.K) return false;
  bool any = false;
  for (term &x : s.t) {
    if (x.p >= h) { x.w = h; any |= x.p > h + tl.K; }
    else if (x.p > R && x.p < D) { x.w = R; any |= std::fabs(x.p - R) > tl.K; }
  }
  *rhs = h;
  return any;
}

// Packing rounding (b). *fix gets the columns to fix; true when a rewrite
// or a fixing is taken.
bool pack_rounding(const predata *pd, const tols &tl, shifted_row &s, double *rhs,
                   std::vector<int> *fix) {
  const double h = s.h, P = s.P, K = tl.K;
  double c = std::trunc(h / P + pd->par.inttol);
  if ((c + 1) * P <= h) c += 1;
  if (c < 1) return false;
  bool any = h - c > tl.tol2 * (std::fabs(h) + 1);
  auto plus = [K](double v) { return v + (std::fabs(v) + 1) * K; };
  const double Y = plus(h / (c + 1)), X = plus(std::max(h - 2 * P, h / 2)), Z = plus(h - P);
  std::vector<int> heavy;
  for (term &x : s.t) {
    if (x.p <= h / c) {
      if (x.p <= Y) return false;
      x.w = 1.0;
    } else if (x.p <= h * (c - 1) / c) {
      if (x.p <= X) return false;
      x.w = c - 1;
    } else if (x.p <= h + K) {
      if (x.p <= Z) return false;
      x.w = c;
    } else {
      heavy.push_back(x.j);
      x.w = 0.0;
    }
    any |= weight_changed(x, K);
  }
  if (!heavy.empty()) { *fix = heavy; return true; }
  *rhs = c;
  return any;
}

// Packing capping (c).
bool pack_capping(const tols &tl, shifted_row &s, double *rhs, std::vector<int> *fix) {
  const double h = s.h, P = s.P, K = tl.K;
  bool any = false;
  for (term &x : s.t) {
    x.w = x.p;
    if (x.p > h + K) { fix->push_back(x.j); continue; }
    if (x.p > h - 2 * P + K && x.p < h && x.p > K + P && x.p + P > h) {
      x.w = x.p > h - P + K ? h : h - P;
      any |= std::fabs(x.w - x.p) > K;
    }
  }
  *rhs = h;
  return any || !fix->empty();
}

// Fixes listed column j at the bound it was shifted from. false: push failed.
bool fix_at_shift(predata *pd, presize *ps, const term &x) {
  if (x.comp) set_lb(pd, x.j, pd->ub[x.j]);
  else set_ub(pd, x.j, pd->lb[x.j]);
  mip_mark_rows_j(pd, x.j);
  return remove_fixe_int(pd, &pd->prestate.stack, x.j, ps, 1, "tight") != 0;
}

// Step 6: the new weights and right-hand side written back. 1 when a
// weight became 0. The row is reclassified and goes when it became empty.
int write_rewrite(predata *pd, presize *ps, int i, int dir, const shifted_row &s, double rhs) {
  double b = rhs;
  int zeroed = 0;
  for (const term &x : s.t) {
    const double u = x.comp ? -x.w : x.w;
    b += u * (x.comp ? pd->ub[x.j] : pd->lb[x.j]);
    coef_stage_set(pd, ps, i, x.j, dir * u);
    zeroed |= u == 0.0;
  }
  pd->rhs[i] = dir * b;
  refresh_row(pd, i);
  int infeasible = 0, intflag = 0;
  const int cls = mip_rowclass_irow(pd, &pd->par, &infeasible, &intflag, i);
  pd->lp->rowclass[i] = static_cast<char>(cls);
  if (cls == RCLS_REMOVED) delete_row(i, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, "tight");
  return zeroed;
}

// One row read as dir times itself; s is the caller's, kept from row to row
// (its list is emptied and its figures set afresh here).
int try_tight_row(predata *pd, presize *ps, int i, int dir, shifted_row &s) {
  lpdata *lp = pd->lp;
  if (lp->rowtype[i] == LPD_ROW_EQ || lp->rowtype[i] == LPD_ROW_FREE) return 0;
  const tols tl{std::max(1e-6, pd->par.feastol), std::min(1e-7, pd->par.feastol),
                std::max(1e-5, pd->par.feastol)};
  s.t.clear(), s.h = 0.0, s.P = 0.0, s.E = 0.0, s.all_bin = true;
  if (!shift_row(pd, i, dir, &s) || s.t.size() < 2 || s.h <= 0 || already_tight(pd, s)) return 0;
  const bool covering = dir * lp->rowtype[i] < 0;
  const bool roundable = s.P > kMinWeightRatio * s.h && s.E * s.h > kMinWeightRhs;
  double rhs = s.h;
  std::vector<int> fix;
  bool taken = false;
  if (covering) {
    if (s.h < tl.tol1) {
      const int d = delete_row(i, pd, ps, 1, 0, nullptr, nullptr, nullptr, 0, "tight");
      return presolve_stops(d) ? d : 1;
    }
    taken = roundable && cover_roundings(pd, tl, s, &rhs);
    if (!taken) taken = cover_capping(tl, s, &rhs);
  } else {
    if (s.h < tl.K) return 0;
    taken = roundable && pack_rounding(pd, tl, s, &rhs, &fix);
    if (!taken) {
      fix.clear();
      taken = pack_capping(tl, s, &rhs, &fix);
    }
  }
  if (!taken) return 0;
  if (!fix.empty()) {
    for (int j : fix)
      for (const term &x : s.t)
        if (x.j == j && pd->colcnt[j] >= 0 && !fix_at_shift(pd, ps, x)) return PRESOLVE_PASS_NOMEM;
    return 2;
  }
  const int zeroed = write_rewrite(pd, ps, i, dir, s, rhs);
  return std::min(2, 1 + zeroed);
}

// What the rewrites read of column j's kind: integer, lower and upper bound
// finite (integer bounds included).
int column_kind(const predata *pd, int j) {
  return (is_int(pd, j) ? 1 : 0) | (lo_fin(pd, j) ? 2 : 0) | (up_fin(pd, j) ? 4 : 0);
}

// The memo holds for this pass only when the graph, its size and room and
// the tolerances are those it was kept under; otherwise it starts empty.
// Rows are matched by their contents, so rows added or removed since only
// resize it. Its rows are kept in place, so it is also emptied once
// abandoned room outgrows the matrix.
void memo_frame(tight_memo &k, const predata *pd) {
  const lpdata *lp = pd->lp;
  const int cgn = pd->cg ? pd->cg->n : -1, room = pd->cg && pd->cg->n >= lp->n ? 1 : 0;
  const size_t limit = 4 * static_cast<size_t>(lp->arow->starts[lp->m]) + 1024;
  if (k.cg != pd->cg || k.cgn != cgn || k.room != room || !same_bits(k.ztol, pd->par.ztol) ||
      !same_bits(k.inttol, pd->par.inttol) || !same_bits(k.feastol, pd->par.feastol) ||
      k.ent.size() > limit || k.edges.size() > limit) {
    k.rows.clear(), k.ent.clear(), k.edges.clear();
    k.cg = pd->cg, k.cgn = cgn, k.room = room;
    k.ztol = pd->par.ztol, k.inttol = pd->par.inttol, k.feastol = pd->par.feastol;
  }
  k.rows.resize(static_cast<size_t>(lp->m));
}

// Whether row i's inputs are the ones kept for it.
bool memo_holds(const tight_memo &k, const predata *pd, int i) {
  const tight_memo::row &r = k.rows[i];
  if (!r.held) return false;
  const lmat *ar = pd->lp->arow;
  const int beg = ar->starts[i], len = ar->starts[i + 1] - beg;
  if (len != r.len || r.type != pd->lp->rowtype[i] || !same_bits(r.rhs, pd->rhs[i])) return false;
  const tight_memo::entry *e = k.ent.data() + r.at;
  const int *idx = ar->indices + beg, *colcnt = pd->colcnt;
  const double *val = ar->values + beg, *lb = pd->lb, *ub = pd->ub;
  for (int q = 0; q < len; ++q) {
    const int j = idx[q];
    const double a = val[q];
    if (e[q].j != j || !same_bits(e[q].a, a)) return false;
    if (a == 0.0) continue;
    if (e[q].cnt != colcnt[j] || !same_bits(e[q].lb, lb[j]) || !same_bits(e[q].ub, ub[j]) ||
        e[q].kind != column_kind(pd, j))
      return false;
  }
  return true;
}

// Keeps row i's inputs and the edges its pass asked for.
void memo_keep(tight_memo &k, const predata *pd, int i, const std::vector<int> &edges) {
  tight_memo::row &r = k.rows[i];
  const lmat *ar = pd->lp->arow;
  const int beg = ar->starts[i], len = ar->starts[i + 1] - beg;
  tight_memo::entry *e = memo_room(r, k.ent, len);
  for (int q = 0; q < len; ++q) {
    const int j = ar->indices[beg + q];
    const double a = ar->values[beg + q];
    e[q] = a == 0.0
               ? tight_memo::entry{a, 0.0, 0.0, j, 0, 0}
               : tight_memo::entry{a, pd->lb[j], pd->ub[j], j, pd->colcnt[j], column_kind(pd, j)};
  }
  r.len = len, r.type = pd->lp->rowtype[i], r.rhs = pd->rhs[i];
  const int elen = static_cast<int>(edges.size() / 2);
  if (elen > r.ecap) {
    r.eat = static_cast<int>(k.edges.size()), r.ecap = elen;
    k.edges.resize(k.edges.size() + edges.size());
  }
  std::copy(edges.begin(), edges.end(), k.edges.begin() + r.eat);
  r.elen = elen;
  r.held = true;
}

}  // namespace

int zq_try_tight_row(predata *pd, presize *ps, int i, int dir) {
  shifted_row s;
  return try_tight_row(pd, ps, i, dir, s);
}

int zq_rows_tighting(predata *pd, presize *ps) {
  lpdata *lp = pd->lp;
  int best = 0;
  shifted_row scratch;  // the shifted rows' lists, kept from row to row
  std::vector<tight_col> kept;
  std::vector<int> edges;
  // Rows left alone are kept only after the first pass, which allows more
  // work: from then on a row's outcome is fixed by the inputs kept for it.
  tight_memo &memo = pd->tmemo;
  memo_frame(memo, pd);
  const bool keep_rows = pd->tight_calls != 0;
  for (int i = 0; i < lp->m; ++i) {
    if (!row_live(lp, i) || row_nl(lp, i)) continue;
    if (skipped_class(static_cast<unsigned char>(lp->rowclass[i]))) continue;
    if (lp->rowflags[i] & ROWF_UNSAFE) refresh_row(pd, i);
    const int s = pd->rhs[i] < 0 ? -1 : 1, sense = lp->rowtype[i];
    const bool ineq = sense == LPD_ROW_LE || sense == LPD_ROW_GE;
    if (!ineq && sense != LPD_ROW_EQ) continue;
    if (memo_holds(memo, pd, i)) {
      const tight_memo::row &k = memo.rows[i];
      if (k.elen > 0) zq_tight_edges_again(pd, memo.edges.data() + k.eat, k.elen);
      continue;
    }
    edges.clear();
    int r = 0;
    if (ineq) {
      r = try_tight_row(pd, ps, i, s, scratch);
      if (r == 0) r = try_tight_row(pd, ps, i, -s, scratch);
      if (r == 0) r = zq_try_tight_row_ge(pd, ps, i, -sense, &kept);
    }
    if (r == 0) r = zq_try_tight_row_le(pd, ps, i, ineq ? sense : s, &kept, &edges);
    if (r == 0 && !ineq) r = zq_try_tight_row_eq(pd, ps, i);
    if (presolve_stops(r)) return r;
    if (r == 0 && keep_rows)
      memo_keep(memo, pd, i, edges);
    else
      memo.rows[i].held = false;
    best = std::max(best, r);
  }
  ++pd->tight_calls;
  return best;
}
