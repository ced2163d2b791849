// The evaluation callbacks through which the nonlinear solvers see an
// instruction-list model: the function value of one row, the partials of a
// row by the listed variables (forward runs, the reverse tape or the
// second-order vectors, by ZQ_IPARAM_NLP_AUTODERIV), and the product of a
// row's Hessian with a direction. Each callback checks the interrupt poll
// and runs the interpreter on one row.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "instruct/instruct.h"
#include "simplex/poll.h"

namespace {

// The test is absolute: near 100, neighbouring doubles are already about 1.4e-14 apart, so at that
// size only equal bounds count as fixed.
constexpr double kFixedWidth = 2.220446049250313e-15;  // bounds closer than this: fixed
constexpr double kPartialBound = 9.99999000001e29;     // partials are clamped to +-this
constexpr double kHessBound = 1e20;                    // Hessian-vector sums: +-this at most

bool interrupted(ZQmodel *m) { return timelapsed(m, m->instr->load_start, 14, 0, -1) < 0; }

// A null bound array means that no variable is fixed, so every listed partial is then computed.
bool is_fixed(const double *lb, const double *ub, int j) {
  return lb && ub && std::fabs(ub[j] - lb[j]) <= kFixedWidth;
}

// Costs one interpreter run per free variable. Mode 2 with a derivative pointer and no value
// pointer selects derivative work, and the tangent for j goes straight into partials[k]. A failing
// run ends the loop, so the partials after it stay at the zeros the caller stored.
int gradient_forward(ZQmodel *m, int sel, int row, double *x, const double *lb, const double *ub,
                     int ncols, const int *cols, double *partials) {
  for (int k = 0; k < ncols; ++k) {
    const int j = cols[k];
    if (is_fixed(lb, ub, j)) continue;
    if (int rc = exec_instruct(m, 2, sel, row, j, 0, 0, x, nullptr, nullptr, nullptr, &partials[k],
                               nullptr, nullptr, false))
      return rc;
  }
  return 0;
}

// Reverse (2) or second-order (3) gradient into the store's work vector.
int gradient_whole(ZQmodel *m, int method, int sel, int row, double *x, const double *lb,
                   const double *ub, int ncols, const int *cols, double *partials) {
  Instruction &st = *m->instr;
  try {
    // Refilled on each call: the vector is shared by all rows, and entries of an earlier row must
    // not show through.
    st.grad_work.assign(static_cast<size_t>(st.vars.count), 0.0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  // Either call gets all partials from one run. Mode -2 computes no single variable's tangent, but
  // the 0 given for var must still pass the range check. In mode 4 the 1 in that place is the
  // derivative level, at which second_order_end assembles the gradient.
  const int rc = method == 2 ? exec_instruct(m, -2, sel, row, 0, 0, 0, x, nullptr, nullptr, nullptr,
                                             st.grad_work.data(), nullptr, nullptr, false)
                             : exec_instruct(m, 4, sel, row, 1, 0, 0, x, nullptr, nullptr, nullptr,
                                             st.grad_work.data(), nullptr, nullptr, false);
  if (rc) return rc;
  // grad_work is indexed by variable, partials by position in cols.
  for (int k = 0; k < ncols; ++k)
    if (!is_fixed(lb, ub, cols[k])) partials[k] = st.grad_work[static_cast<size_t>(cols[k])];
  return 0;
}

}  // namespace

// Only row -1 selects the objective; a lower row goes to the constraint list, where exec_instruct
// rejects it. On failure *value stays as it was, because the run writes into the local v.
int ZQFuncalcNLPCode(ZQmodel *model, void *, int row, double *x, int, double, double *value,
                     void *) {
  if (!model || !value) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->instr || !model->has_instructions) return ZQERR_INSTRUCT_NOT_LOADED;
  if (interrupted(model)) return ZQERR_USER_INTERRUPT;
  ++model->instr->nfun;
  if (row >= model->instr->con.nrows) return *value = 0.0, 0;
  double v = 0.0;
  const int rc = row == -1 ? exec_instruct(model, 1, 0, 0, 0, 0, 0, x, nullptr, nullptr, &v,
                                           nullptr, nullptr, nullptr, false)
                           : exec_instruct(model, 1, 1, row, 0, 0, 0, x, nullptr, nullptr, &v,
                                           nullptr, nullptr, nullptr, false);
  if (rc == 0) *value = v;
  return rc;
}

int ZQGradcalcNLPCode(ZQmodel *model, void *, int row, double *x, double *lb, double *ub, int,
                      int ncols, int *cols, double *partials) {
  if (!model || (ncols > 0 && (!cols || !partials))) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->instr || !model->has_instructions) return ZQERR_INSTRUCT_NOT_LOADED;
  if (interrupted(model)) return ZQERR_USER_INTERRUPT;
  // Counts the partials asked for, fixed variables included, not the calls.
  model->instr->ngrad += ncols;
  int method = 2;
  if (int rc = model_get_int_param(model, ZQ_IPARAM_NLP_AUTODERIV, &method)) return rc;
  if (method < 1 || method > 3) return ZQERR_INTERNAL_ERROR;
  // The zeros must be in place before either method runs: both skip fixed variables and can stop
  // early, leaving entries unwritten.
  for (int k = 0; k < ncols; ++k) partials[k] = 0.0;
  // A row beyond the constraints has zero partials, whatever the method.
  if (row >= model->instr->con.nrows || ncols <= 0) return 0;
  const int sel = row < 0 ? 0 : 1, r = row < 0 ? 0 : row;
  int rc = method == 1 ? gradient_forward(model, sel, r, x, lb, ub, ncols, cols, partials)
                       : gradient_whole(model, method, sel, r, x, lb, ub, ncols, cols, partials);
  // std::fmin returns its other argument when one is NaN, so a NaN partial leaves as
  // +kPartialBound. The clamp also runs when rc is an error.
  for (int k = 0; k < ncols; ++k)
    partials[k] = std::fmax(-kPartialBound, std::fmin(kPartialBound, partials[k]));
  return rc;
}

// pos and direction are indexed by variable, out by position in cols. out must not overlap
// direction, which later columns still read.
int hessvec_from_row_result(const double *hes, int m, const int *pos, int ncols, const int *cols,
                            const double *direction, double *out) {
  int rc = 0;
  // The symmetric Hessian is a lower triangle packed by rows behind 2 + m leading entries. With m
  // = 3, element (1, 2) gives a = 2, b = 1 and index 2 + 3 + 1 + 3 = 9.
  auto element = [&](int i, int k) {
    const int a = std::max(i, k), b = std::min(i, k);
    return hes[2 + m + b + a * (a + 1) / 2];
  };
  for (int jj = 0; jj < ncols; ++jj) {
    const int pj = pos[cols[jj]];
    double sum = 0.0;
    if (pj >= 0)  // a variable outside the row's nonlinear list has no second derivative
      for (int kk = 0; kk < ncols; ++kk) {
        const double d = direction[cols[kk]];
        const int pk = pos[cols[kk]];
        // Skipping zero directions also keeps 0 times infinity, a NaN, out of the sum.
        if (d == 0.0 || pk < 0) continue;
        sum += d * element(pj, pk);
      }
    // The loop goes on after a NaN, so each out entry is set even when the error is returned.
    if (std::isnan(sum)) {
      rc = ZQERR_NUMERIC_INSTABILITY;
      sum = 0.0;
    }
    out[jj] = std::fmax(-kHessBound, std::fmin(kHessBound, sum));
  }
  return rc;
}

int ZQHessdccalcNLPCode(ZQmodel *model, void *, int row, double *x, double *direction, double *,
                        double *, int, int ncols, int *cols, double *result) {
  if (!model || (ncols > 0 && (!cols || !direction || !result))) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->instr || !model->has_instructions) return ZQERR_INSTRUCT_NOT_LOADED;
  if (interrupted(model)) return ZQERR_USER_INTERRUPT;
  // The number of distinct elements in a symmetric matrix over the columns: 4 columns add 10.
  model->instr->nhess += (ncols + ncols * ncols) / 2;
  bool any = false;
  // A zero direction gives a zero product without an interpreter run; ncols = 0 ends here too.
  for (int k = 0; k < ncols; ++k) any = any || direction[cols[k]] != 0.0;
  if (!any) {
    for (int k = 0; k < ncols; ++k) result[k] = 0.0;
    return 0;
  }
  const bool objective = row < 0 || row >= model->instr->con.nrows;
  Instruction &st = *model->instr;
  // Level 2 needs no output pointer: the run leaves its result in st.dw.row_hes, which the product
  // below reads.
  if (int rc = exec_instruct(model, 4, objective ? 0 : 1, objective ? 0 : row, 2, 0, 0, x, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, false))
    return rc;
  return hessvec_from_row_result(st.dw.row_hes.data(), st.dw.nrowvars, st.dw.pos.data(), ncols,
                                 cols, direction, result);
}
