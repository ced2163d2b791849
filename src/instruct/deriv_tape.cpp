// Reverse-mode gradients. While the interpreter runs a row in its reverse
// kind, every differentiable operator appends one record to the tape: per
// operand the operand's tape node and the partial of the result by it, then
// a closing entry holding the operand count. One backward sweep over the
// tape then yields the whole gradient. The tape's columns are the store's
// derivative stack (partials) and linear-form stack (links); the slots' tape
// nodes live in the quadratic-form stack (variable index, -1 computed,
// -2 constant). Also the row-gradient assembly of the second-order method.
#include <cmath>
#include <limits>
#include <new>

#include "instruct/deriv.h"

namespace {

template <class T>
int add_stack(std::vector<T> &stack, int index, T value) {
  const size_t need = static_cast<size_t>(index) + 2;
  if (stack.size() < need) {
    try {
      stack.resize(std::max(need, 2 * stack.size()));
    } catch (const std::bad_alloc &) {
      return ZQERR_OUT_OF_MEMORY;
    }
  }
  stack[static_cast<size_t>(index)] = value;
  return 0;
}

bool is_finite_mult(double v) { return std::fabs(v) <= std::numeric_limits<double>::max(); }

// A variable of the row's nonlinear list: its derivative from the row's
// vector already holds its linear part (a quadratic row keeps its linear
// coefficients in the model's data as well).
bool in_row(const DerivWork &dw, int j) {
  return j >= 0 && j < static_cast<int>(dw.pos.size()) && dw.pos[static_cast<size_t>(j)] >= 0;
}

}  // namespace

int add_dou_stack(std::vector<double> &stack, int index, double value) {
  return add_stack(stack, index, value);
}

int add_int_stack(std::vector<int> &stack, int index, int value) {
  return add_stack(stack, index, value);
}

int load_bkdev_stack_m2(ExecState &s, int k, int p, double d1, double d2) {
  if (k != 1 && k != 2) return ZQERR_INTERNAL_ERROR;
  const int slots[2] = {p, p + 1};
  const double d[2] = {d1, d2};
  return tape_record(s, slots, k, d);
}

int tape_record(ExecState &s, const int *slots, int n, const double *partials) {
  Instruction &st = *s.st;
  for (int i = 0; i < n; ++i) {
    ++s.tape_top;
    if (int rc = add_dou_stack(st.deriv, s.tape_top, partials[i])) return rc;
    if (int rc = add_int_stack(st.lf, s.tape_top, st.qf[slots[i]])) return rc;
  }
  ++s.tape_top;
  if (int rc = add_dou_stack(st.deriv, s.tape_top, 0.0)) return rc;
  if (int rc = add_int_stack(st.lf, s.tape_top, n)) return rc;
  st.qf[slots[0]] = -1;
  return 0;
}

int calc_bkward_dev(Instruction &st, int top, double *grad) {
  for (int j = 0; j < st.vars.count; ++j) grad[j] = 0.0;
  if (top < 0) return 0;
  // Deferred (link, multiplier) pairs live in the quadratic-form and value
  // stacks, which are scratch during the sweep.
  std::vector<double> &mult = st.value;
  std::vector<int> &link = st.qf;
  int depth = 0, result = 0;
  double run = 1.0;
  int pos = top;
  while (pos >= 0) {
    const int k = st.lf[static_cast<size_t>(pos)];
    const int first = pos - k;
    pos = first - 1;
    for (int i = 0; i < k - 1; ++i) {
      if (int rc = add_dou_stack(mult, depth, run * st.deriv[static_cast<size_t>(first + i)]))
        return rc;
      if (int rc = add_int_stack(link, depth, st.lf[static_cast<size_t>(first + i)])) return rc;
      ++depth;
    }
    run *= st.deriv[static_cast<size_t>(first + k - 1)];
    int cur = st.lf[static_cast<size_t>(first + k - 1)];
    if (!is_finite_mult(run)) result = kInstDomainError;
    // Resolve: a variable or a constant ends this path, a deferred operand
    // resumes; a computed operand continues at the record below.
    bool done = false;
    while (cur >= 0 || cur == -2) {
      if (cur >= 0) grad[cur] += run;
      if (depth == 0) {
        done = true;  // every path is resolved; records left below are unreachable
        break;
      }
      --depth;
      cur = link[static_cast<size_t>(depth)];
      run = mult[static_cast<size_t>(depth)];
      if (!is_finite_mult(run)) result = kInstDomainError;
    }
    if (done) break;
  }
  return result;
}

int load_rowhes2fundev_dev(ZQmodel *m, int kind, int row, double *grad) {
  Instruction &st = *m->instr;
  DerivWork &dw = st.dw;
  if (grad)
    for (int p = 0; p < dw.nrowvars; ++p)
      grad[dw.rowvars[static_cast<size_t>(p)]] = dw.row_hes[static_cast<size_t>(2 + p)];
  if (dw.lnz_head.empty()) return 0;
  const int n = m->nvars;
  if (kind == 0) {
    for (int e = dw.lnz_head[0]; e > 0; e = dw.lnz_next[static_cast<size_t>(e) - 1])
      if (grad && !in_row(dw, dw.lnz_col[static_cast<size_t>(e) - 1]))
        grad[dw.lnz_col[static_cast<size_t>(e) - 1]] = m->cost[e - 1];
  } else if (kind == 1) {
    if (row + 1 >= static_cast<int>(dw.lnz_head.size())) return ZQERR_INTERNAL_ERROR;
    for (int e = dw.lnz_head[static_cast<size_t>(row) + 1]; e > 0;
         e = dw.lnz_next[static_cast<size_t>(n + e - 1)]) {
      if (m->arow[e - 1] != row) return ZQERR_INTERNAL_ERROR;
      const int j = dw.lnz_col[static_cast<size_t>(n + e - 1)];
      if (grad && !in_row(dw, j)) grad[j] = m->acoef[e - 1];
    }
  }
  return 0;
}
