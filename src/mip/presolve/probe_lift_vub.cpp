// Variable-bound rows that the implications of a probe make redundant.
// The probe of binary y showed that side u of y fixes column c at 0, and
// it knows which binaries b each side of y fixes (the implication bits).
// A variable-bound row R of c switched by b (c <= M b or c <= M (1 - b))
// and the row g of c switched by y then imply each other through the
// implication between y and b: when the side y = u forces b to the value
// at which R forces c to 0, g is implied by R and the implication; when
// the value of b at which R forces c to 0 forces y to u, R is implied by
// g. The implied row is deleted when the model already holds the
// implication as a two-literal set-packing row, rewritten into that row
// when it does not (it says no more than the implication then), or, in a
// row of several columns, loses c and the switch's share of c's bound.
// With u = 0, b = 0 whenever y = 0, R: c - 4b <= 0 and g: c - 4y <= 0, g
// becomes -y + b <= 0, or goes when (1 - y) + b <= 1 exists.
#include <cmath>
#include <vector>

#include "mip/data/lpdata_classify.h"
#include "mip/presolve/mip_probe.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"

namespace {

// A coefficient of a class-6 row above this is its switch.
constexpr double kSwitchCoef = 1.5;

bool scanned_class(int cls) {
  switch (cls) {
    case 1: case 2: case 3: case 6: case 7: case 12: case 14: case 15: case 19: case 20: case 21:
    case 23: case 26: case 27:
      return true;
    default:
      return false;
  }
}
bool vb_class(int cls) {
  return cls == 7 || cls == 12 || cls == 19 || cls == 20 || cls == 21 || cls == 27;
}

int row_pos(const lpdata *lp, int r, int k) {
  const lmat *ar = lp->arow;
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p)
    if (mipred::live_entry(ar, p, k)) return p;
  return -1;
}
double coef_in(const lpdata *lp, int r, int k) {
  const int p = row_pos(lp, r, k);
  return p < 0 ? 0.0 : lp->arow->values[p];
}
void set_value(lpdata *lp, int r, int k, double v) {
  const lmat *ar = lp->arow, *a = lp->acol;
  for (int p = ar->starts[r]; p < ar->starts[r + 1]; ++p)
    if (mipred::live_entry(ar, p, k)) ar->values[p] = v;
  for (int p = a->starts[k]; p < a->starts[k + 1]; ++p)
    if (mipred::live_entry(a, p, r)) a->values[p] = v;
}

bool binary(const predata *pd, int k) {
  return mipred::is_int(pd, k) && pd->colcnt[k] >= 0 && pd->lb[k] == 0.0 && pd->ub[k] == 1.0;
}

bool usable_row(const lpdata *lp, int r) {
  return mipred::row_live(lp, r) && !(lp->rowflags[r] & ROWF_SCLINK) &&
         (lp->rowtype[r] == LPD_ROW_LE || lp->rowtype[r] == LPD_ROW_GE);
}

// Whether R (class 12 or 19) is a variable-bound row of c switched by b:
// c's coefficient positive in the <= form and R forcing c to 0 at b = 0
// (b's negative, right-hand side 0) or at b = 1 (b's positive, right-hand
// side equal to it).
bool vb_row_of(const predata *pd, int R, int c, int b, double eps) {
  const lpdata *lp = pd->lp;
  const int s = lp->rowtype[R];
  const double ac = coef_in(lp, R, c), ab = coef_in(lp, R, b);
  if (!(s * ac > 0) || ab == 0.0) return false;
  if (s * ab < 0) return std::fabs(pd->rhs[R]) <= eps;
  return std::fabs(pd->rhs[R] - ab) <= eps;
}

bool room_in(const lmat *a) { return a->maxnnz > a->starts[a->nvec]; }

struct vub_ctx {
  predata *pd;
  presize *ps;
  probe_scratch *s;
  int j, c, u;
  double eps;
};

void mark_row(vub_ctx &v, int R) {
  int &m = v.s->liftmark[R];
  if (!m) v.s->liftmarked.push_back(R);
  m |= v.u ? 2 : 4;
}

// Rewrites G into the two-literal row p + q <= 1 of its switch (first,
// plain when first_plain) and the added column (second): c leaves G.
void rewrite_as_pair(vub_ctx &v, int G, int first, bool first_plain, int second,
                     bool second_plain) {
  predata *pd = v.pd;
  lpdata *lp = pd->lp;
  const lmat *ar = lp->arow, *a = lp->acol;
  for (int p = ar->starts[G]; p < ar->starts[G + 1]; ++p) {
    const int k = ar->indices[p];
    if (ar->values[p] == 0.0 || k < 0 || pd->colcnt[k] < 0 || k == first) continue;
    for (int q = a->starts[k]; q < a->starts[k + 1]; ++q)
      if (a->indices[q] == G) a->values[q] = 0.0;
    --pd->colcnt[k];
    if (v.ps) --v.ps->nnzA;
  }
  for (int p = ar->starts[G]; p < ar->starts[G + 1]; ++p) ar->values[p] = 0.0;
  const double a1 = first_plain ? 1.0 : -1.0, a2 = second_plain ? 1.0 : -1.0;
  for (int q = a->starts[first]; q < a->starts[first + 1]; ++q)
    if (mipred::live_entry(a, q, G)) a->values[q] = a1;
  ar->indices[ar->starts[G]] = first, ar->values[ar->starts[G]] = a1;
  lp->rowclass[G] = RCLS_SETPACK;
  lp->rowtype[G] = LPD_ROW_LE;
  mipred::flag_unsafe(lp, G);
  pd->rhs[G] = 1.0 - (first_plain ? 0.0 : 1.0) - (second_plain ? 0.0 : 1.0);
  mipred::refresh_row(pd, G);
  addnew_aij(pd, v.ps, second, G, mipred::lo_fin(pd, second), mipred::up_fin(pd, second), a2,
             pd->lb, pd->ub);
}

// G (class 19, or class 12 without room) loses c, and its switch sw the
// share of c's bound.
void reduce_row(vub_ctx &v, int G, int sw) {
  predata *pd = v.pd;
  lpdata *lp = pd->lp;
  const double M = std::fabs(coef_in(lp, G, v.c)) * pd->ub[v.c];
  const double as = coef_in(lp, G, sw);
  set_value(lp, G, v.c, 0.0);
  --pd->colcnt[v.c];
  if (v.ps) --v.ps->nnzA;
  const double na = as > 0 ? as - M : as + M;
  set_value(lp, G, sw, na);
  if (lp->rowtype[G] * as > 0) pd->rhs[G] += as > 0 ? -M : M;
  mipred::flag_unsafe(lp, G);
  mipred::refresh_row(pd, G);
  if (lp->row_nnz[G] == 3) lp->rowclass[G] = RCLS_VARBOUND;
}

// Whether the literals of y (complemented when fj) and b (when fb) share
// the two-literal row x + z <= 1 of the pair (a set-packing row, or a
// class-6 row through its switch).
}  // namespace

bool probe_gub_relation(const predata *pd, int y, int b, int fj, int fb) {
  const lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  for (int p = a->starts[y]; p < a->starts[y + 1]; ++p) {
    const int r = a->indices[p];
    const double ay = a->values[p];
    const int cls = lp->rowclass[r];
    if (ay == 0.0 || !mipred::row_live(lp, r) || (cls != 3 && cls != 15 && cls != 6)) continue;
    const double sg = (cls == 15 || lp->rowtype[r] == LPD_ROW_GE) ? -1.0 : 1.0;
    const double ey = sg * ay;
    if (!((ey > 0 && fj == 0) || (ey < 0 && fj == 1))) continue;
    const double ab = coef_in(lp, r, b);
    if (ab == 0.0) continue;
    // Two small members of a class-6 row are not related to each other.
    if (cls == 6 && std::fabs(ay) <= kSwitchCoef && std::fabs(ab) <= kSwitchCoef) continue;
    const double eb = sg * ab;
    if ((eb > 0 && fb == 0) || (eb < 0 && fb == 1)) return true;
  }
  return false;
}

int probe_find_vb_row(const predata *pd, int j, int c, int u, double ubc) {
  const lpdata *lp = pd->lp;
  const lmat *a = lp->acol;
  const double eps = pd->par.ztol;
  for (int p = a->starts[c]; p < a->starts[c + 1]; ++p) {
    const int g = a->indices[p];
    const int cls = lp->rowclass[g];
    if (a->values[p] == 0.0 || !mipred::row_live(lp, g) ||
        (lp->rowtype[g] != LPD_ROW_LE && lp->rowtype[g] != LPD_ROW_GE) ||
        (cls != 12 && cls != 19) || !(lp->rowtype[g] * a->values[p] > 0))
      continue;
    const double aj = coef_in(lp, g, j);
    if (aj == 0.0) continue;
    const double w = lp->rowtype[g] * aj;
    const bool forces = u == 0 ? w < 0 && std::fabs(pd->rhs[g]) <= eps
                               : w > 0 && std::fabs(pd->rhs[g] - aj) <= eps;
    // A two-column row says no more than the switch when the bound it
    // gives c at the switch's open value, |aj| / |ac|, is not below c's
    // own (2 x0 - 3 x4 >= 0 holds x4 to 2/3, not to 2).
    if (forces && (cls == 19 || ubc <= std::fabs(aj) / std::fabs(a->values[p]) + eps)) return g;
  }
  return -1;
}

probe_vub_result probe_vub_redundant(predata *pd, presize *ps, probe_scratch *s,
                                     const probe_lift_fact &f) {
  lpdata *lp = pd->lp;
  vub_ctx v{pd, ps, s, f.j, f.c, f.u, pd->par.ztol};
  probe_vub_result out{0, true};
  if (s->liftmark.size() < static_cast<size_t>(lp->m)) s->liftmark.resize(lp->m, 0);
  if (s->relbits.size() < static_cast<size_t>(lp->n)) s->relbits.resize(lp->n, 0);
  const int side_bit = f.u ? 2 : 4;
  // The side's continuous bounds carry the propagation's small margin.
  const double ftol = probe_fixed_tol(pd);
  const bool zero = std::fabs(f.cl) <= ftol && std::fabs(f.cu) <= ftol;
  const lmat *a = lp->acol;
restart:
  for (int p = a->starts[f.c]; p < a->starts[f.c + 1]; ++p) {
    const int R = a->indices[p];
    if (a->values[p] == 0.0 || !usable_row(lp, R) || !scanned_class(lp->rowclass[R])) continue;
    if (s->liftmark[R] & side_bit) return out.complete = false, out;
    if (!vb_class(lp->rowclass[R])) continue;
    const lmat *ar = lp->arow;
    for (int q = ar->starts[R]; q < ar->starts[R + 1]; ++q) {
      const int b = ar->indices[q];
      const double ab = ar->values[q];
      // A column without implication bits gives neither X nor Y below.
      if (ab == 0.0 || b < 0 || !s->relbits[b]) continue;
      if (b == f.j || b == f.c || !binary(pd, b)) continue;
      const double t = lp->rowtype[R] * ab;
      const int rel = s->relbits[b];
      bool X, Y;
      if (f.u)
        X = ((rel & 2) && t < 0) || ((rel & 4) && t > 0),
        Y = ((rel & 8) && t > 0) || ((rel & 0x10) && t < 0);
      else
        X = ((rel & 8) && t < 0) || ((rel & 0x10) && t > 0),
        Y = ((rel & 2) && t > 0) || ((rel & 4) && t < 0);
      if (!X && !Y) continue;
      const int cls = lp->rowclass[R];
      const int g = zero && (cls == 12 || cls == 19) && vb_row_of(pd, R, f.c, b, v.eps)
                        ? probe_find_vb_row(pd, f.j, f.c, f.u, pd->ub[f.c])
                        : -1;
      // The implication: y at yval forces b to bval.
      const int yval = X ? f.u : 1 - f.u;
      const int bval = (rel & (yval ? 4 : 0x10)) ? 1 : 0;
      const bool y_plain = yval == 1, b_plain = bval == 0;
      if (X) {
        if (g < 0) return mark_row(v, R), out.complete = false, out;
        const bool exists =
            g >= 0 && probe_gub_relation(pd, f.j, b, y_plain ? 0 : 1, b_plain ? 0 : 1);
        if (lp->rowclass[g] == 12 && room_in(lp->acol)) {
          if (exists) {
            delete_row(g, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, "probe vub");
            out.result = std::max(out.result, 1);
            return mark_row(v, R), out.complete = false, out;
          }
          if (!make_room_col2(lp, pd->colcnt, b, 1, 1) || probe_col_free(pd, b) < 1) return out;
          rewrite_as_pair(v, g, f.j, y_plain, b, b_plain);
          out.result = 2;
          goto restart;
        }
        if (exists) reduce_row(v, g, f.j), out.result = 2;
        return mark_row(v, R), out.complete = false, out;
      }
      if (g < 0) continue;
      const bool exists = probe_gub_relation(pd, f.j, b, y_plain ? 0 : 1, b_plain ? 0 : 1);
      if (cls == 12) {
        const double ac = std::fabs(coef_in(lp, R, f.c));
        if (!(std::fabs(ab) / ac + v.eps >= pd->ub[f.c]) || !room_in(lp->acol)) continue;
        if (exists) {
          delete_row(R, pd, ps, 0, 0, nullptr, nullptr, nullptr, 0, "probe vub");
          out.result = std::max(out.result, 1);
          break;  // on with c's next entry
        }
        if (!make_room_col2(lp, pd->colcnt, f.j, 1, 1) || probe_col_free(pd, f.j) < 1) continue;
        rewrite_as_pair(v, R, b, b_plain, f.j, y_plain);
        out.result = 2;
        goto restart;
      }
      if (exists) reduce_row(v, R, b), out.result = 2;
    }
  }
  return out;
}
