// Envelope facets of trilinear terms w = f1·f2·f3. Every row is the plane
// through four vertices of the factors' box (where the product is exact):
// convex facets below the graph, concave ones above. A factor of one sign
// that lies below zero is reflected (negated) so every one-signed factor is
// nonnegative; the factors are ordered so the facet formulas of the
// nonnegative box apply; factors whose range crosses zero have their own
// facet tables (tlt_mixed.cpp, tlt_three_mixed.cpp).
#include <cmath>

#include "global/multilinear/multilinear.h"
#include "global/multilinear/tlt.h"
#include "global/relax/ops/product.h"
#include "model/side_records.h"

namespace {

using Factor = TltFactor;

}  // namespace

int tlt_facet(ZQmodel *model, const TltFactor &x, const TltFactor &y, const TltFactor &z, int w,
              double ca, double cb, double cc, double d, char type) {
  Instruction &st = *model->instr;
  RowWriter r(model);
  int n = 0;
  auto coef = [&](double c, const TltFactor &f) {
    if (!r.rc) r.rc = AddNumber(st.nums, &n, f.reflected ? -c : c);
    return n;
  };
  r.term(coef(ca, x), x.var);
  r.term(coef(cb, y), y.var).op(EP_PLUS);
  r.term(coef(cc, z), z.var).op(EP_PLUS);
  const int flips = x.reflected + y.reflected + z.reflected;
  r.var(w).op(flips % 2 == 0 ? EP_MINUS : EP_PLUS);
  if (!r.rc) r.rc = AddNumber(st.nums, &n, d);
  r.opnd(n).op(EP_MINUS);
  return r.close(type);
}

namespace {

// Nonnegative box with x, y, z ordered: the twelve facets. Rows 4 and 5
// divide by x's width and are left out when it is zero.
int nonnegative_facets(ZQmodel *model, const Factor &x, const Factor &y, const Factor &z, int w) {
  const double xL = x.L, xU = x.U, yL = y.L, yU = y.U, zL = z.L, zU = z.U;
  const double t1 = xU * yL * zU + xU * yU * zL - xL * yU * zU - xU * yL * zL;
  const double t2 = xU * yL * zL + xL * yU * zU - xL * yL * zU - xL * yU * zL;
  struct Row {
    double ca, cb, cc, d;
    char type;
  };
  const bool wide = xU != xL;
  const double a4 = wide ? t1 / (xU - xL) : 0, a5 = wide ? t2 / (xU - xL) : 0;
  const Row rows[12] = {
      {yL * zL, xL * zL, xL * yL, 2 * xL * yL * zL, 'L'},
      {yU * zU, xU * zU, xU * yU, 2 * xU * yU * zU, 'L'},
      {yL * zU, xL * zU, xU * yL, xL * yL * zU + xU * yL * zU, 'L'},
      {yU * zL, xU * zL, xL * yU, xL * yU * zL + xU * yU * zL, 'L'},
      {a4, xU * zL, xU * yL, xL * a4 + xU * yU * zL + xU * yL * zU - xL * yU * zU, 'L'},
      {a5, xL * zU, xL * yU, xL * a5 + xL * yU * zU, 'L'},
      {yL * zL, xU * zL, xU * yU, xU * yL * zL + xU * yU * zL, 'G'},
      {yU * zL, xL * zL, xU * yU, xL * yU * zL + xU * yU * zL, 'G'},
      {yL * zL, xU * zU, xU * yL, xU * yL * zL + xU * yL * zU, 'G'},
      {yU * zU, xL * zL, xL * yU, xL * yU * zL + xL * yU * zU, 'G'},
      {yL * zU, xU * zU, xL * yL, xL * yL * zU + xU * yL * zU, 'G'},
      {yU * zU, xL * zU, xL * yL, xL * yL * zU + xL * yU * zU, 'G'},
  };
  for (int k = 0; k < 12; ++k) {
    if ((k == 4 || k == 5) && !wide) continue;
    const Row &r = rows[k];
    if (int rc = tlt_facet(model, x, y, z, w, r.ca, r.cb, r.cc, r.d, r.type)) return rc;
  }
  return 0;
}

}  // namespace

int TLT_add_1_term(ZQmodel *model, int w, int f1, int f2, int f3, double f1L, double f1U,
                   double f2L, double f2U, double f3L, double f3U) {
  Factor a{f1, f1L, f1U}, b{f2, f2L, f2U}, c{f3, f3L, f3U};
  const int P = (tlt_mixed(f1L, f1U) ? 1 : 0) + (tlt_mixed(f2L, f2U) ? 2 : 0) + (tlt_mixed(f3L, f3U) ? 4 : 0);
  Factor f[3] = {a, b, c};
  if (P == 1 || P == 2 || P == 4) return tlt_one_mixed(model, w, f, P);
  if (P == 3 || P == 5 || P == 6) return tlt_two_mixed(model, w, f, P);
  if (P == 7) return tlt_three_mixed(model, w, f);
  tlt_reflect(a), tlt_reflect(b), tlt_reflect(c);
  const double S1 = a.L * b.U * c.U + a.U * b.L * c.L;
  const double S2 = a.L * b.U * c.L + a.U * b.L * c.U;
  const double S3 = a.L * b.L * c.U + a.U * b.U * c.L;
  if (S1 <= S2 && S1 <= S3) return nonnegative_facets(model, a, b, c, w);
  if (S2 <= S1 && S2 <= S3) return nonnegative_facets(model, b, a, c, w);
  return nonnegative_facets(model, c, b, a, w);
}

int TLT_add_terms(ZQmodel *model, ZQmodel *source) {
  if (!model || !model->instr || !source || !source->instr || !source->tlt_data) return 0;
  const TLTData &d = *source->tlt_data;
  const VariableTable &v = source->instr->vars;
  for (int i = 0; i < d.nTerm; ++i) {
    const auto f1 = static_cast<size_t>(d.fac1Var[i]), f2 = static_cast<size_t>(d.fac2Var[i]),
               f3 = static_cast<size_t>(d.fac3Var[i]);
    if (int rc = TLT_add_1_term(model, d.termVar[i], d.fac1Var[i], d.fac2Var[i], d.fac3Var[i],
                                v.lb[f1], v.ub[f1], v.lb[f2], v.ub[f2], v.lb[f3], v.ub[f3]))
      return rc;
  }
  return 0;
}
