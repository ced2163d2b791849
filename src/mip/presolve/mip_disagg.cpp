// Reductions of the MIP row pass that argue over a binary y through its
// variable-bound rows (rows saying that a column is 0, or at least a value,
// when y is 0 or when y is 1).
//
// Binary-split elimination: a short equality row holding one binary y that
// also sits in other rows is read twice, once with y = 0 and once with
// y = 1, each time with the column ranges y's variable-bound rows allow. A
// continuous singleton column whose bounds the row implies in both cases
// is eliminated with the row. When its bounds are implied in one case
// only, and in the other case the row pins some columns at a bound (after
// which the singleton's bounds are implied there too), the singleton is
// eliminated and the row becomes "the pinned columns' distances from their
// bounds sum to at most S y" (or S (1 - y)), S the sum of their ranges:
// exactly the points the argument allows.
//
// Disaggregation: an equality a1 x1 + a2 x2 + az z = 0 over two
// continuous singletons x1, x2 (moved to lower bound 0 with non-positive
// coefficients) and a continuous z bounded by z <= U y, with both bounds of
// z implied by the row, is replaced by the two variable upper bounds
// x1 <= ub1 y and x2 <= ub2 y; z is eliminated and substituted in its other
// rows. Each variable upper bound is then seen by the cuts and the
// branching on its own.
//
// Both are only called by the row pass (mip_row_pass.cpp) for the row it
// visits. Every elimination goes through the kernel's elimination record.
#include "mip/presolve/mip_disagg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"
#include "mip/presolve/presolve_kernel.h"

using namespace mipred;

namespace {

constexpr int kMaxSplitLen = 20;    // columns of a binary-split row (class 8)
constexpr int kMaxSplitShort = 5;   // columns of a binary-split row (other classes)
constexpr int kMaxZRows = 5;        // rows of the disaggregated column z
constexpr double kBig = 1e28;       // bounds of x1, x2 must lie inside
constexpr double kLowMin = 1e-5;    // smallest recorded lower value of marks 0x80/0x100
constexpr int kMaxYRows = 1000;     // rows of the binary read for one split row

double teq_of(const predata *pd) { return std::max(1e-10, pd->par.ztol); }

// One live entry of a row.
struct ent {
  int j;
  double a;
};

// The live entries of row i (at most cap); -1 when there are more.
template <size_t N>
int row_entries(const predata *pd, int i, std::array<ent, N> &out) {
  const lmat *ar = pd->lp->arow;
  int k = 0;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    const int j = ar->indices[q];
    if (ar->values[q] == 0.0 || pd->colcnt[j] < 0) continue;
    if (k == static_cast<int>(N)) return -1;
    out[k++] = {j, ar->values[q]};
  }
  return k;
}

// Sets the coefficient of column j in row i in both copies (0 clears it).
void set_coef(lpdata *lp, int i, int j, double v) {
  lmat *ar = lp->arow, *ac = lp->acol;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
    if (ar->indices[q] == j && ar->values[q] != 0.0) ar->values[q] = v;
  for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
    if (ac->indices[p] == i && ac->values[p] != 0.0) ac->values[p] = v;
}

// Re-reads the sums and the class of a row whose entries or sense changed.
void reclassify(predata *pd, int i) {
  refresh_row(pd, i);
  int inf = 0, fl = 0;
  pd->lp->rowclass[i] = static_cast<char>(mip_rowclass_irow(pd, &pd->par, &inf, &fl, i));
}

// Interval of a_t x_t's partners: the sum over the entries other than skip
// of their contributions within [lo, hi].
void rest_range(const ent *e, int len, const double *lo, const double *hi, int skip, double *smin,
                double *smax) {
  double mn = 0.0, mx = 0.0;
  for (int t = 0; t < len; ++t) {
    if (t == skip) continue;
    const double a = e[t].a;
    mn += a > 0 ? a * lo[t] : a * hi[t];
    mx += a > 0 ? a * hi[t] : a * lo[t];
  }
  *smin = mn, *smax = mx;
}

// Values of entry t that the equality sum a x = b allows given the others.
void implied(const ent *e, int len, const double *lo, const double *hi, int t, double b,
             double *xlo, double *xhi) {
  double smin = 0.0, smax = 0.0;
  rest_range(e, len, lo, hi, t, &smin, &smax);
  const double a = e[t].a;
  const double v1 = (b - smax) / a, v2 = (b - smin) / a;
  *xlo = std::min(v1, v2), *xhi = std::max(v1, v2);
}

}  // namespace

int test_if_sb_disagg_j(int z, const predata *pd, int *lit, int *row, double *bound, double tol,
                        int only) {
  *lit = *row = -1;
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  for (int p = ac->starts[z]; p < ac->starts[z + 1]; ++p) {
    const int c = ac->indices[p];
    const double e = ac->values[p];
    const int sense = lp->rowtype[c];
    if (e == 0.0 || !row_live(lp, c) || row_nl(lp, c)) continue;
    if (sense != LPD_ROW_LE && sense != LPD_ROW_GE) continue;
    const double sg = sense;
    if (e * sg <= 0.0) continue;
    std::array<ent, 3> r{};
    const int len = row_entries(pd, c, r);
    if (len != 2) continue;
    const ent o = r[0].j == z ? r[1] : r[0];
    if (o.j == z || !is_bin(pd, o.j) || (only >= 0 && o.j != only)) continue;
    const double t = sg * o.a, b = sg * pd->rhs[c];
    const double U = std::fabs(t / (e * sg));
    if (t < 0 && std::fabs(b) <= tol) {
      *lit = o.j, *row = c, *bound = U;
      return 1;
    }
    if (t > 0 && std::fabs(b - t) <= tol) {
      *lit = ~o.j, *row = c, *bound = U;
      return 1;
    }
  }
  return 0;
}

namespace {

// Marks of one of y's rows, c: a variable-bound row over y (every other
// column sits with a positive oriented coefficient and a non-negative lower
// bound, or is alone) makes its columns 0 in one case; a row of y and one
// column o gives o a lower value in one case. Returns the marks set.
int mark_from_row(predata *pd, int y, int c, double ay, int *marks, double *val) {
  const lpdata *lp = pd->lp;
  const double sg = lp->rowtype[c];
  const double e = ay * sg, b = pd->rhs[c] * sg, ztol = pd->par.ztol;
  const lmat *ar = lp->arow;
  int nother = 0, o = -1;
  double t = 0.0;
  bool allpos = true;
  for (int q = ar->starts[c]; q < ar->starts[c + 1]; ++q) {
    const int k = ar->indices[q];
    const double v = ar->values[q];
    if (v == 0.0 || pd->colcnt[k] < 0 || k == y) continue;
    ++nother, o = k, t = v;
    if (v * sg <= 0.0 || pd->lb[k] < 0.0) allpos = false;
  }
  const bool by_y = e < 0 && std::fabs(b) <= ztol;
  const bool by_compl = e > 0 && std::fabs(b - e) <= ztol;
  int count = 0;
  if ((by_y || by_compl) && (allpos || nother == 1)) {
    for (int q = ar->starts[c]; q < ar->starts[c + 1]; ++q) {
      const int k = ar->indices[q];
      const double v = ar->values[q];
      if (v == 0.0 || pd->colcnt[k] < 0 || k == y || !(marks[k] & DMARK_ROWCOL)) continue;
      if (v * sg <= 0.0) continue;
      marks[k] |= by_y ? DMARK_ZERO_Y0 : DMARK_ZERO_Y1;
      ++count;
    }
    return count;
  }
  if (nother != 1 || !(marks[o] & DMARK_ROWCOL) || t * sg >= 0.0 || pd->lb[o] < 0.0) return 0;
  // e y - |t| x_o <= b: x_o >= (e y - b) / |t|.
  const double u = -b, at = std::fabs(t);
  if (e > 0 && u + e > kLowMin) {
    const double w = (u + e) / at;
    if ((marks[o] & DMARK_LOW_Y0) || ((marks[o] & DMARK_LOW_Y1) && val[o] >= w)) return 0;
    marks[o] |= DMARK_LOW_Y1, val[o] = w;
    return 1;
  }
  if (e <= 0 && u > kLowMin) {
    const double w = u / at;
    if ((marks[o] & DMARK_LOW_Y1) || ((marks[o] & DMARK_LOW_Y0) && val[o] >= w)) return 0;
    marks[o] |= DMARK_LOW_Y0, val[o] = w;
    return 1;
  }
  return 0;
}

}  // namespace

int find_disagg_sb_with_j(predata *pd, int y, int *marks, double *val) {
  const lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  int count = 0;
  for (int p = ac->starts[y]; p < ac->starts[y + 1]; ++p) {
    const int c = ac->indices[p];
    const int sense = lp->rowtype[c];
    if (ac->values[p] == 0.0 || !row_live(lp, c) || row_nl(lp, c)) continue;
    if (sense != LPD_ROW_LE && sense != LPD_ROW_GE) continue;
    count += mark_from_row(pd, y, c, ac->values[p], marks, val);
  }
  return count;
}

namespace {

// Row i becomes: distances of the listed literals from their bounds sum to
// at most S ylit. The entries it keeps are a subset of its own.
void rewrite_as_switch(predata *pd, presize *ps, int i, int k, const int *lits, int ylit) {
  lpdata *lp = pd->lp;
  double S = 0.0, rhs = 0.0;
  for (int t = 0; t < k; ++t) {
    const int c = lits[t] >= 0 ? lits[t] - 1 : ~lits[t];
    S += pd->ub[c] - pd->lb[c];
    rhs += lits[t] >= 0 ? pd->lb[c] : -pd->ub[c];
  }
  const int y = ylit >= 0 ? ylit : ~ylit;
  if (ylit < 0) rhs += S;
  std::array<ent, kMaxSplitLen + 1> e{};
  const int len = row_entries(pd, i, e);
  for (int t = 0; t < len; ++t) {
    const int c = e[t].j;
    double v = 0.0;
    if (c == y) v = ylit >= 0 ? -S : S;
    for (int s = 0; s < k; ++s) {
      if (lits[s] == c + 1) v = 1.0;
      if (lits[s] == ~c) v = -1.0;
    }
    if (v == e[t].a) continue;
    set_coef(lp, i, c, v);
    if (v == 0.0) {
      --pd->colcnt[c];
      if (ps) --ps->nnzA;
    }
  }
  lp->rowtype[i] = LPD_ROW_LE;
  lp->rowflags[i] &= ~ROWF_EQLIKE;
  pd->rhs[i] = rhs;
  reclassify(pd, i);
}

}  // namespace

int eliminate_j_change_irow(int j, int i, int k, const int *lits, int ylit, predata *pd, double a,
                            presize *ps) {
  lpdata *lp = pd->lp;
  poststack *st = &pd->prestate.stack;
  const bool drop = k == 0;
  if (!store_elimination_row(pd, st, lp, pd->lb, pd->ub, pd->cost, a, pd->rhs, pd->colcnt,
                             drop ? 1 : 0, i, j, ps, 0))
    return PRESOLVE_PASS_NOMEM;
  if (pd->cost[j] != 0.0) lp->obj_flags |= OBJF_UNSAFE;
  lp->objconst += pd->cost[j] * pd->rhs[i] / a;
  set_coef(lp, i, j, 0.0);
  pd->colcnt[j] = -1;
  if (ps) --ps->nvars, --ps->nnzA;
  if (!drop) {
    rewrite_as_switch(pd, ps, i, k, lits, ylit);
    return 1;
  }
  lp->rowflags[i] |= ROWF_REMOVED;
  lp->rowclass[i] = RCLS_REMOVED;
  if (ps) --ps->ncons;
  std::vector<int> list(static_cast<size_t>(lp->n) + 2 * static_cast<size_t>(lp->m) + 64);
  int nremoved = 0;
  const int r = mip_check_cols_in_row(i, pd, ps, static_cast<int>(list.size()), list.data(),
                                      &nremoved, nullptr, 0, lp->n);
  PRESOLVE_TRY(r);
  return 1;
}

namespace {

// State of one binary-split attempt on row i.
struct split_row {
  std::array<ent, kMaxSplitLen> e{};  // the row's entries other than y
  int len = 0;
  int y = -1;                          // the binary met in other rows
  double ay = 0.0;
  std::array<double, kMaxSplitLen> lo[2], hi[2];  // ranges in the cases y = 0, y = 1
  bool empty[2] = {false, false};      // the case has no point
};

// Case ranges of the entries from the marks of y's variable-bound rows.
void case_ranges(const predata *pd, split_row &s, const double *val, double teq) {
  const int *marks = pd->colmarks;
  for (int t = 0; t < s.len; ++t) {
    const int c = s.e[t].j, mk = marks[c];
    for (int y = 0; y < 2; ++y) {
      double l = pd->lb[c], u = pd->ub[c];
      if (mk & (y ? DMARK_ZERO_Y1 : DMARK_ZERO_Y0)) u = std::min(u, 0.0);
      if (mk & (y ? DMARK_LOW_Y1 : DMARK_LOW_Y0)) l = std::max(l, val[c]);
      s.lo[y][t] = l, s.hi[y][t] = u;
      if (l > u + teq) s.empty[y] = true;
    }
  }
}

// Whether the bounds of entry t are implied in case y (upper side widened
// by wide).
bool inside(const split_row &s, const std::array<double, kMaxSplitLen> &lo,
            const std::array<double, kMaxSplitLen> &hi, int t, double rhs, int y, double teq,
            double wide, const predata *pd) {
  double xlo = 0.0, xhi = 0.0;
  implied(s.e.data(), s.len, lo.data(), hi.data(), t, rhs - s.ay * y, &xlo, &xhi);
  const int c = s.e[t].j;
  return xlo >= pd->lb[c] - teq && xhi <= pd->ub[c] + wide;
}

// Case y pins columns at a bound (the row lists them in lits) until the
// bounds of entry t are implied there too. The number listed, 0 when the
// case does not get there.
int pin_columns(const predata *pd, const split_row &s, int t, int y, double rhs, double teq,
                int *lits) {
  std::array<double, kMaxSplitLen> lo = s.lo[y], hi = s.hi[y];
  const int skip = y ? (DMARK_ZERO_Y1 | DMARK_LOW_Y1) : (DMARK_ZERO_Y0 | DMARK_LOW_Y0);
  // The singleton itself ranges over its own bounds.
  lo[t] = pd->lb[s.e[t].j], hi[t] = pd->ub[s.e[t].j];
  int k = 0;
  for (int q = 0; q < s.len; ++q) {
    const int c = s.e[q].j;
    if (q == t || (pd->colmarks[c] & skip) || hi[q] - lo[q] <= teq) continue;
    if (pd->ub[c] - pd->lb[c] <= teq) continue;
    double xlo = 0.0, xhi = 0.0;
    implied(s.e.data(), s.len, lo.data(), hi.data(), q, rhs - s.ay * y, &xlo, &xhi);
    // Only columns whose case range is their whole range: the rewritten
    // row measures distances from the column's own bounds.
    if (lo[q] != pd->lb[c] || hi[q] != pd->ub[c]) continue;
    if (xhi <= lo[q] + teq) {
      lits[k++] = c + 1, hi[q] = lo[q];
    } else if (xlo >= hi[q] - teq) {
      lits[k++] = ~c, lo[q] = hi[q];
    }
  }
  if (k == 0 || !inside(s, lo, hi, t, rhs, y, teq, teq, pd)) return 0;
  return k;
}

// Whether entry t may be eliminated: a continuous singleton of the loaded
// model with room between its bounds.
bool candidate(const predata *pd, const split_row &s, int t, double teq) {
  const int c = s.e[t].j;
  const int norig = pd->prestate.stack.norig;
  return pd->colcnt[c] == 1 && !col_nl(pd->lp, c) && !is_int(pd, c) &&
         (norig <= 0 || c < norig) && pd->ub[c] - pd->lb[c] > teq;
}

// What the binary split decided for one row: eliminate entry t (column
// col, coefficient a) with k listed literals and the binary literal ylit.
struct split_choice {
  int col = -1;
  double a = 0.0;
  int k = 0;
  int ylit = -1;
};

// Tries each candidate of the row; false when none can go.
bool split_columns(const predata *pd, int i, const split_row &s, disagg_work *w, double teq,
                   split_choice *out) {
  const double rhs = pd->rhs[i];
  for (int t = 0; t < s.len; ++t) {
    if (!candidate(pd, s, t, teq)) continue;
    const int c = s.e[t].j;
    const double wide = teq * (std::min(std::fabs(pd->ub[c]), 100.0) + 1.0);
    const bool in1 = s.empty[1] || inside(s, s.lo[1], s.hi[1], t, rhs, 1, teq, wide, pd);
    const bool in0 = s.empty[0] || inside(s, s.lo[0], s.hi[0], t, rhs, 0, teq, teq, pd);
    if (in0 && in1) {
      *out = {c, s.e[t].a, 0, -1};
      return true;
    }
    if (in0 == in1) continue;
    const int y = in1 ? 0 : 1;
    const int k = pin_columns(pd, s, t, y, rhs, teq, w->lits.data());
    if (k == 0) continue;
    *out = {c, s.e[t].a, k, y == 0 ? s.y : ~s.y};
    return true;
  }
  return false;
}

// Reads row i into s: exactly one binary met in other rows and at least
// two other columns, every bound finite. False when the row does not fit.
bool read_split_row(const predata *pd, int i, split_row &s) {
  std::array<ent, kMaxSplitLen + 1> all{};
  const int len = row_entries(pd, i, all);
  if (len < 3) return false;
  for (int t = 0; t < len; ++t) {
    const int c = all[t].j;
    if (!lo_fin(pd, c) || !up_fin(pd, c)) return false;
    if (is_bin(pd, c) && pd->colcnt[c] >= 2) {
      if (s.y >= 0) return false;
      s.y = c, s.ay = all[t].a;
      continue;
    }
    if (s.len == kMaxSplitLen) return false;
    s.e[s.len++] = all[t];
  }
  // A binary in very many rows is left alone: reading its rows for every
  // short row it sits in would grow with the square of its length.
  return s.y >= 0 && s.len >= 2 && pd->colcnt[s.y] <= kMaxYRows;
}

}  // namespace

int mip_binary_split(predata *pd, presize *ps, int i, disagg_work *w) {
  lpdata *lp = pd->lp;
  if (lp->rowtype[i] != LPD_ROW_EQ || !row_live(lp, i) || row_nl(lp, i)) return 0;
  const int cls = static_cast<unsigned char>(lp->rowclass[i]);
  if (struct_nnz(lp, i) > (cls == RCLS_MIX1BIN ? kMaxSplitLen : kMaxSplitShort)) return 0;
  split_row s;
  if (!read_split_row(pd, i, s)) return 0;
  const double teq = teq_of(pd);
  int *marks = pd->colmarks;
  if (!marks) return 0;
  if (w->val.size() < static_cast<size_t>(lp->n)) w->val.resize(static_cast<size_t>(lp->n));
  if (w->lits.size() < static_cast<size_t>(kMaxSplitLen)) w->lits.resize(kMaxSplitLen);
  for (int t = 0; t < s.len; ++t) marks[s.e[t].j] = DMARK_ROWCOL;
  marks[s.y] = DMARK_BIN;
  split_choice ch;
  bool found = false;
  if (find_disagg_sb_with_j(pd, s.y, marks, w->val.data()) > 0) {
    case_ranges(pd, s, w->val.data(), teq);
    found = split_columns(pd, i, s, w, teq, &ch);
  }
  // The marks are cleared before the elimination: the singleton reductions
  // it may call use the same scratch array.
  for (int t = 0; t < s.len; ++t) marks[s.e[t].j] = 0;
  marks[s.y] = 0;
  if (!found) return 0;
  return eliminate_j_change_irow(ch.col, i, ch.k, w->lits.data(), ch.ylit, pd, ch.a, ps);
}

namespace {

// The disaggregation's view of row i: x1, x2 and z with coefficients.
struct vub_row {
  int x[2] = {-1, -1};
  double a[2] = {0.0, 0.0};
  int z = -1;
  double az = 0.0;
};

bool read_vub_row(const predata *pd, int i, int x1, int x2, vub_row &v) {
  std::array<ent, 3> e{};
  if (row_entries(pd, i, e) != 3) return false;
  for (const ent &t : e) {
    if (t.j == x1) v.x[0] = t.j, v.a[0] = t.a;
    else if (t.j == x2) v.x[1] = t.j, v.a[1] = t.a;
    else v.z = t.j, v.az = t.a;
  }
  return v.x[0] >= 0 && v.x[1] >= 0 && v.z >= 0;
}

// Range of sum a_k x_k over the two singletons.
void x_range(const predata *pd, const vub_row &v, double *smin, double *smax) {
  *smin = *smax = 0.0;
  for (int k = 0; k < 2; ++k) {
    const double a = v.a[k], l = pd->lb[v.x[k]], u = pd->ub[v.x[k]];
    *smin += a > 0 ? a * l : a * u;
    *smax += a > 0 ? a * u : a * l;
  }
}

// Interval of z that row i implies from the bounds of x1 and x2.
void z_implied(const predata *pd, int i, const vub_row &v, double *zlo, double *zhi) {
  double smin = 0.0, smax = 0.0;
  x_range(pd, v, &smin, &smax);
  const double b = pd->rhs[i];
  const double v1 = (b - smax) / v.az, v2 = (b - smin) / v.az;
  *zlo = std::min(v1, v2), *zhi = std::max(v1, v2);
}

// Tightens x_k to the interval the row implies from the other two columns.
// 1 changed, 0 not, -1 the interval is empty.
int tighten_x(predata *pd, int i, const vub_row &v, int k, double teq) {
  const int o = v.x[1 - k], c = v.x[k];
  const double ao = v.a[1 - k], a = v.a[k];
  const double zl = pd->lb[v.z], zu = pd->ub[v.z];
  if (!(zl > -kBig && zu < kBig)) return 0;
  double smin = ao > 0 ? ao * pd->lb[o] : ao * pd->ub[o];
  double smax = ao > 0 ? ao * pd->ub[o] : ao * pd->lb[o];
  smin += v.az > 0 ? v.az * zl : v.az * zu;
  smax += v.az > 0 ? v.az * zu : v.az * zl;
  const double b = pd->rhs[i];
  const double v1 = (b - smax) / a, v2 = (b - smin) / a;
  const double lo = std::min(v1, v2), hi = std::max(v1, v2);
  if (lo > pd->ub[c] + pd->par.feastol || hi < pd->lb[c] - pd->par.feastol) return -1;
  int changed = 0;
  if (lo > pd->lb[c] + teq) set_lb(pd, c, std::min(lo, pd->ub[c])), changed = 1;
  if (hi < pd->ub[c] - teq) set_ub(pd, c, std::max(hi, pd->lb[c])), changed = 1;
  return changed;
}

// When the costs give no reason to raise x1 and x2 together along the row
// (a1 / a2 <= 0, so both rise together with z held; neither cost gains
// from it), some optimal point has one of them at its lower bound: each
// upper bound drops to what the row needs of it with the other at its
// lower bound and z at the end that needs the most. x1 first, then x2
// with the bounds as they stand. 1 when a bound moved.
int lower_by_costs(predata *pd, int i, const vub_row &v, double teq) {
  const int x1 = v.x[0], x2 = v.x[1], z = v.z;
  const double a1 = v.a[0], a2 = v.a[1], az = v.az, os = pd->lp->objsign;
  const double c1 = pd->cost[x1], c2 = pd->cost[x2];
  if (!(a1 / a2 <= 0) || !(std::fabs((c2 * a1 / a2 + c1) * os) > teq) || !(c1 * os >= -teq) ||
      !(-os * (a1 / a2) * c2 >= -teq))
    return 0;
  const double s1 = a1 > 0 ? 1.0 : -1.0;
  int changed = 0;
  for (int k = 0; k < 2; ++k) {
    const int x = v.x[k];
    const double a = v.a[k];
    // z at the end that leaves x the most: x1 needs ub(z) when
    // sign(a1) az < 0, x2 when sign(a1) az > 0.
    const bool zup = k == 0 ? s1 * az < 0 : s1 * az > 0;
    const double zv = zup ? pd->ub[z] : pd->lb[z];
    if (!(std::fabs(zv) < kBig)) continue;
    const double rest = pd->rhs[i] - a1 * pd->lb[x1] - a2 * pd->lb[x2] - az * zv;
    const double u = pd->lb[x] + std::max(0.0, rest / a);
    if (u < pd->ub[x] - teq) set_ub(pd, x, u), changed = 1;
  }
  return changed;
}

// x1 and x2 moved to lower bound 0 with a non-positive coefficient.
// 0 or move_mul_j's positive status; *moved set when a move was recorded.
int move_to_zero(predata *pd, int i, int x1, int x2, int *moved) {
  for (int c : {x1, x2}) {
    vub_row v;
    if (!read_vub_row(pd, i, x1, x2, v)) return 0;
    const double a = c == x1 ? v.a[0] : v.a[1];
    double s = 0.0, m = 0.0;
    if (a > 0) s = pd->ub[c], m = -1.0;
    else if (pd->lb[c] != 0.0) s = pd->lb[c], m = 1.0;
    else continue;
    const int r = move_mul_j(pd, c, pd->lp, pd->ip, pd->rhs, pd->cost, s, m, pd->lb, pd->ub,
                             pd->colcnt, &pd->par, &pd->prestate.stack);
    if (r > 0) return r;
    *moved = 1;
  }
  refresh_row(pd, i);
  return 0;
}

// Writes the entries of row i (sorted by column) into its slot, which has
// room for them; the rest of the slot is cleared.
void write_row(lpdata *lp, int i, std::vector<ent> &e) {
  std::sort(e.begin(), e.end(), [](const ent &a, const ent &b) { return a.j < b.j; });
  lmat *ar = lp->arow;
  int q = ar->starts[i];
  for (const ent &t : e) ar->indices[q] = t.j, ar->values[q] = t.a, ++q;
  for (; q < ar->starts[i + 1]; ++q) ar->indices[q] = 0, ar->values[q] = 0.0;
}

// The other rows of z (not i, not c); false when one is nonlinear or
// there is no room for the entry each gains.
bool z_rows(predata *pd, int z, int i, int c, std::vector<std::pair<int, double>> &rows) {
  lpdata *lp = pd->lp;
  const lmat *ac = lp->acol;
  for (int p = ac->starts[z]; p < ac->starts[z + 1]; ++p) {
    const int k = ac->indices[p];
    if (ac->values[p] == 0.0 || !row_live(lp, k) || k == i || k == c) continue;
    if (row_nl(lp, k)) return false;
    rows.push_back({k, ac->values[p]});
  }
  for (const auto &rk : rows)
    if (!make_room_row(lp, pd->colcnt, rk.first, 1)) return false;
  return true;
}

// Step 4: z eliminated through row i, rows i and c become the variable
// upper bounds of x1 and x2, z's other rows take x1 and x2 in its place.
int disaggregate(predata *pd, presize *ps, int i, const vub_row &v, int lit, int c) {
  lpdata *lp = pd->lp;
  std::vector<std::pair<int, double>> rows;
  if (!z_rows(pd, v.z, i, c, rows)) return 0;
  if (!store_elimination_row(pd, &pd->prestate.stack, lp, pd->lb, pd->ub, pd->cost, v.az, pd->rhs,
                             pd->colcnt, 0, i, v.z, ps, 0))
    return PRESOLVE_PASS_NOMEM;
  const double ri = pd->rhs[i];
  if (pd->cost[v.z] != 0.0) lp->obj_flags |= OBJF_UNSAFE;
  lp->objconst += pd->cost[v.z] * ri / v.az;
  const int y = lit >= 0 ? lit : ~lit;
  std::vector<ent> e;
  for (int k = 0; k < 2; ++k) {
    const int r = k == 0 ? i : c, x = v.x[k];
    const double u = pd->ub[x];
    e.assign({{x, 1.0}, {y, lit >= 0 ? -u : u}});
    write_row(lp, r, e);
    lp->rowtype[r] = LPD_ROW_LE;
    lp->rowflags[r] &= ~ROWF_EQLIKE;
    pd->rhs[r] = lit >= 0 ? 0.0 : u;
  }
  const lmat *ar = lp->arow;
  for (const auto &[k, a] : rows) {
    e.clear();
    for (int q = ar->starts[k]; q < ar->starts[k + 1]; ++q)
      if (ar->values[q] != 0.0 && pd->colcnt[ar->indices[q]] >= 0 && ar->indices[q] != v.z)
        e.push_back({ar->indices[q], ar->values[q]});
    e.push_back({v.x[0], -v.a[0] * a / v.az});
    e.push_back({v.x[1], -v.a[1] * a / v.az});
    write_row(lp, k, e);
    pd->rhs[k] -= a * ri / v.az;
  }
  pd->colcnt[v.z] = -1;
  if (ps) --ps->nvars, ps->nnzA += static_cast<int>(rows.size()) - 1;
  // Both copies again: the row copy was written, the column copy follows.
  remove_zeros_arow(lp, pd->colcnt, 1, "disaggregation");
  remove_zeros_a(lp, pd->colcnt, 0, "disaggregation");
  reclassify(pd, i);
  reclassify(pd, c);
  for (const auto &rk : rows) reclassify(pd, rk.first);
  return 1;
}

}  // namespace

int mip_disagg_vub(predata *pd, presize *ps, int i, int x1, int x2) {
  lpdata *lp = pd->lp;
  if (lp->rowtype[i] != LPD_ROW_EQ || !row_live(lp, i) || row_nl(lp, i)) return 0;
  vub_row v;
  if (!read_vub_row(pd, i, x1, x2, v)) return 0;
  const int norig = pd->prestate.stack.norig;
  for (int k = 0; k < 2; ++k) {
    const int x = v.x[k];
    if (is_int(pd, x) || col_nl(lp, x) || pd->colcnt[x] != 1 || (norig > 0 && x >= norig))
      return 0;
    if (!(pd->lb[x] > -kBig && pd->ub[x] < kBig)) return 0;
  }
  const int z = v.z;
  if (is_int(pd, z) || col_nl(lp, z) || pd->colcnt[z] > kMaxZRows || (norig > 0 && z >= norig))
    return 0;
  int lit = -1, c = -1;
  double U = 0.0;
  if (!test_if_sb_disagg_j(z, pd, &lit, &c, &U, pd->par.ztol) || !(U > 0.0)) return 0;
  const double teq = teq_of(pd);
  int changed = 0;
  if (U < pd->ub[z] - teq) set_ub(pd, z, U), changed = 1;
  double zlo = 0.0, zhi = 0.0;
  z_implied(pd, i, v, &zlo, &zhi);
  if (pd->ub[z] < zhi - teq || pd->lb[z] > zlo + teq) {
    changed |= lower_by_costs(pd, i, v, teq);
    for (int k = 0; k < 2; ++k) {
      const int t = tighten_x(pd, i, v, k, teq);
      if (t < 0) return PRESOLVE_PASS_INFEASIBLE;
      changed |= t;
    }
    z_implied(pd, i, v, &zlo, &zhi);
    if (pd->ub[z] < zhi - teq) return changed;
  }
  if (pd->lb[z] > zlo + teq) return changed;
  const int mv = move_to_zero(pd, i, x1, x2, &changed);
  if (mv > 0) return mv;
  if (!read_vub_row(pd, i, x1, x2, v) || std::fabs(pd->rhs[i]) > teq) return changed;
  // With rhs 0 and both x at or above 0 with non-positive coefficients, z
  // is non-negative only for a positive coefficient; otherwise z <= U y
  // does not tie x1 and x2 to y.
  if (!(v.az > 0.0) || !(v.a[0] < 0.0) || !(v.a[1] < 0.0)) return changed;
  const int d = disaggregate(pd, ps, i, v, lit, c);
  return d ? d : changed;
}
