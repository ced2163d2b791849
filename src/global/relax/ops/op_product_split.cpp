// Exact mixed-integer structure for products. The sign split: when the
// product's bounds say it is zero, nonnegative or nonpositive while the
// factors' bounds leave their signs open, binaries b1 + b2 = 1 choose which
// sign pattern of the factors holds (each binary pins a factor to one side
// of zero through its bounds). The bit expansion: a small integer factor is
// its lower bound plus weighted 0-1 digits, and the product becomes a sum
// of digit-times-factor products, each relaxed by a nested walk of its own
// defining row.
#include <cmath>
#include <vector>

#include "global/relax/ops/product.h"

namespace {

// Sign tolerance of the split: the double one unit below 1e-30.
const double kSignEps = std::nextafter(1e-30, 0.0);

enum class Split { none, zero, same, opposite };

bool is_zero(double lo, double up) { return lo >= -kSignEps && up <= kSignEps; }

Split split_case(const ProductFactors &f) {
  const double e = kSignEps;
  if (f.L >= -e && f.U <= e && !is_zero(f.lo1, f.up1) && !is_zero(f.lo2, f.up2))
    return Split::zero;
  if (f.L > -e && !((f.lo1 >= -e && f.lo2 >= -e) || (f.up1 <= e && f.up2 <= e)))
    return Split::same;
  if (f.U < e && !((f.lo1 >= -e && f.up2 <= e) || (f.up1 <= e && f.lo2 >= -e)))
    return Split::opposite;
  return Split::none;
}

}  // namespace

int BuildProductSignSplit(ZQmodel *model, const ProductFactors &f, int *code) {
  const Split c = split_case(f);
  if (c == Split::none) return 0;
  *code = kProductStructured;
  VariableTable &v = model->instr->vars;
  int b1 = -1, b2 = -1;
  if (int rc = AddVariable(v, 'B', &b1, 0, 1)) return rc;
  if (int rc = AddVariable(v, 'B', &b2, 0, 1)) return rc;
  // Which binary each factor bound is tied to (rows 3, 4, 5 of the split).
  const int x_lo = c == Split::zero ? b1 : b2;
  const int y_up = c == Split::opposite ? b2 : b1;
  const int y_lo = c == Split::opposite ? b1 : b2;
  const int y_up_z = c == Split::zero ? b2 : y_up;
  RowWriter r(model);
  if (r.var(b1).var(b2).op(EP_PLUS).opnd(kProdNumOne).op(EP_MINUS).close('E')) return r.rc;
  if (r.var(f.x).term(f.nup1, b1).op(EP_MINUS).close('L')) return r.rc;
  if (r.var(f.x).term(f.nlo1, x_lo).op(EP_MINUS).close('G')) return r.rc;
  if (r.var(f.y).term(f.nup2, y_up_z).op(EP_MINUS).close('L')) return r.rc;
  return r.var(f.y).term(f.nlo2, y_lo).op(EP_MINUS).close('G');
}

int BuildProductBitExpansion(ZQmodel *model, int e, int lo_opnd, int m, int o, int w,
                             RelaxStack &stack, int top, int level) {
  if (m < 1) return 0;
  Instruction &st = *model->instr;
  std::vector<int> digit(static_cast<size_t>(m), -1), prod(static_cast<size_t>(m), -1);
  for (int k = 0; k < m; ++k)
    if (int rc = AddVariable(st.vars, 'B', &digit[static_cast<size_t>(k)], 0, 1)) return rc;
  RowWriter r(model);
  // lo + sum 2^k d_k - e = 0
  r.opnd(lo_opnd);
  for (int k = 0; k < m; ++k) r.term_v(std::exp2(k), digit[static_cast<size_t>(k)]).op(EP_PLUS);
  if (r.var(e).op(EP_MINUS).close('E')) return r.rc;
  for (int k = 0; k < m; ++k) {
    const int c0 = st.con.code_len;
    if (r.var(digit[static_cast<size_t>(k)]).var(o).op(EP_MULTIPLY).rc) return r.rc;
    double value = 0, pl = 0, pu = 0;
    if (int rc = frame_range(model, 1, c0, st.con.code_len, &value, &pl, &pu)) return rc;
    int &pk = prod[static_cast<size_t>(k)];
    if (int rc = AddVariable(st.vars, 'C', &pk, pl, pu)) return rc;
    if (r.var(pk).op(EP_MINUS).close('E')) return r.rc;
    // The digit is binary, so the nested product is never expanded again.
    if (int rc = ZQconvexrelaxEquation(model, 1, st.con.nrows - 1, 0, 0, stack, top, level))
      return rc;
  }
  // lo·o + sum 2^k p_k - w = 0
  r.term(lo_opnd, o);
  for (int k = 0; k < m; ++k) r.term_v(std::exp2(k), prod[static_cast<size_t>(k)]).op(EP_PLUS);
  return r.var(w).op(EP_MINUS).close('E');
}
