// The bilinear terms of a relaxation as an exact mixed-integer model up to
// a remainder: every pivot x = sum over five powers of ten of a digit times
// the power, each digit chosen by ten binaries, plus a remainder below the
// lowest power; every term w = x·y the same sum over copies of y that are y
// where the digit is chosen and 0 elsewhere, plus a remainder product that
// the McCormick rows bound over the remainder's box. All rows are linear.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "global/multilinear/multilinear.h"
#include "global/relax/ops/product.h"
#include "model/side_records.h"

namespace {

constexpr int kBase = 10;   // digits 0..9 per power
constexpr int kPowers = 5;  // powers p..p + 4 per pivot

// k·b^l for the digit k of power l.
double weight(int b, int l, int k) { return static_cast<double>(k) * std::pow(b, l); }

// The sum of k·b^l·v(l, k) over l = p..P, k >= 1, subtracted from `lead`,
// then the remainder subtracted; closed 'E'.
int value_row(ZQmodel *model, int lead, int p, int P, int b, int first, int rest) {
  RowWriter r(model);
  r.var(lead);
  for (int l = p; l <= P; ++l)
    for (int k = 1; k < b; ++k) r.num(weight(b, l, k)).var(first + (l - p) * b + k).op(EP_MULTIPLY).op(EP_MINUS);
  return r.var(rest).op(EP_MINUS).close('E');
}

// c·v - t {type}
int scaled_row(ZQmodel *model, int c, int v, int t, char type) {
  RowWriter r(model);
  return r.term(c, v).var(t).op(EP_MINUS).close(type);
}

}  // namespace

int BLT_add_1_discretization(ZQmodel *model, int p, int P, int b, int x) {
  VariableTable &vars = model->instr->vars;
  const int i0 = vars.count;
  int j = -1;
  for (int l = p; l <= P; ++l)
    for (int k = 0; k < b; ++k)
      if (int rc = AddVariable(vars, 'B', &j, 0, 1)) return rc;
  int dx = -1;
  if (int rc = AddVariable(vars, 'C', &dx, 0, std::pow(b, p))) return rc;
  if (int rc = value_row(model, x, p, P, b, i0, dx)) return rc;
  for (int l = p; l <= P; ++l) {
    RowWriter r(model);
    r.opnd(-7);
    for (int k = 0; k < b; ++k) r.var(i0 + (l - p) * b + k).op(EP_PLUS);
    if (r.close('E')) return r.rc;
  }
  return 0;
}

int BLT_add_1_term(ZQmodel *model, int p, int L, int b, int w, int y, int z0) {
  Instruction &st = *model->instr;
  VariableTable &vars = st.vars;
  const int P = p + L - 1;
  const double B = std::pow(b, p);
  const double yL = vars.lb[static_cast<size_t>(y)], yU = vars.ub[static_cast<size_t>(y)];
  const int j0 = vars.count;
  int j = -1;
  for (int n = 0; n < L * b; ++n)
    if (int rc = AddVariable(vars, 'C', &j, 0, yU)) return rc;
  int dw = -1;
  if (int rc = AddVariable(vars, 'C', &dw, 0, B * yU)) return rc;
  if (int rc = value_row(model, w, p, P, b, j0, dw)) return rc;
  for (int l = p; l <= P; ++l) {
    RowWriter r(model);
    r.var(y);
    for (int k = 0; k < b; ++k) r.var(j0 + (l - p) * b + k).op(EP_MINUS);
    if (r.close('E')) return r.rc;
  }
  int nU = 0, nL = 0, nB = 0, nBL = 0, nBU = 0;
  if (int rc = AddNumber(st.nums, &nU, yU)) return rc;
  if (int rc = AddNumber(st.nums, &nL, yL)) return rc;
  if (int rc = AddNumber(st.nums, &nB, B)) return rc;
  for (int l = p; l <= P; ++l)
    for (int k = 0; k < b; ++k) {
      const int z = z0 + (l - p) * b + k, yc = j0 + (l - p) * b + k;
      if (int rc = scaled_row(model, nL, z, yc, 'L')) return rc;
      if (int rc = scaled_row(model, nU, z, yc, 'G')) return rc;
    }
  const int dx = z0 + L * b;
  if (int rc = scaled_row(model, nL, dx, dw, 'L')) return rc;
  if (int rc = scaled_row(model, nU, dx, dw, 'G')) return rc;
  if (int rc = AddNumber(st.nums, &nBL, B * yL)) return rc;
  RowWriter r(model);
  r.var(dw).term(nL, dx).op(EP_MINUS).term(nB, y).op(EP_MINUS).opnd(nBL).op(EP_PLUS);
  if (r.close('L')) return r.rc;
  if (int rc = AddNumber(st.nums, &nBU, B * yU)) return rc;
  r.var(dw).term(nU, dx).op(EP_MINUS).term(nB, y).op(EP_MINUS).opnd(nBU).op(EP_PLUS);
  return r.close('G');
}

int BLT_add_terms(ZQmodel *model, ZQmodel *source) {
  if (!model || !model->instr || !source || !source->blt_data) return 0;
  const BLTData &d = *source->blt_data;
  std::vector<int> lowest(static_cast<size_t>(std::max(d.nDisc, 0)), 0);
  std::vector<int> first(lowest.size(), -1);
  VariableTable &vars = model->instr->vars;
  for (int i = 0; i < d.nDisc; ++i) {
    const int x = d.discVar[i];
    const double u = vars.ub[static_cast<size_t>(x)];
    // No lowest power below an upper bound of 0: x is 0 and so are its terms.
    if (!(u > 0)) continue;
    const int m = static_cast<int>(std::floor(std::log(u) / std::log(10.0)));
    first[static_cast<size_t>(i)] = vars.count, lowest[static_cast<size_t>(i)] = m - (kPowers - 1);
    if (int rc = BLT_add_1_discretization(model, m - (kPowers - 1), m, kBase, x)) return rc;
  }
  for (int t = 0; t < d.nTerm; ++t) {
    const int k = d.termDisc[t];
    if (k < 0 || k >= d.nDisc || first[static_cast<size_t>(k)] < 0) continue;
    if (int rc = BLT_add_1_term(model, lowest[static_cast<size_t>(k)], kPowers, kBase, d.termVar[t],
                                d.termPartner[t], first[static_cast<size_t>(k)]))
      return rc;
  }
  return 0;
}
