// The interpreter's handlers for its commonest operators: number and
// stochastic-parameter pushes, PLUS, MULTIPLY and SUM. Each handler does its
// operator in every kind of work the run asked for in one call: the term
// forms of form analysis, the value, the forward tangent and the range over
// the box. Also the stack growth rule, the nonlinear marking of a form and
// the model's list of nonlinear operators.
#include <algorithm>
#include <new>
#include <vector>

#include "funcs/interval.h"
#include "instruct/convexity.h"
#include "instruct/deriv.h"
#include "instruct/exec_ops.h"
#include "instruct/load_state.h"

namespace {

// Being non-zero matters: multiply_forms folds a product with a constant 0 to 0 and drops the
// other factor's terms, which must not happen for a parameter whose value is not yet fixed.
constexpr double kSparAnalysisValue = 1.23456789;  // a non-zero stand-in constant

// Makes index e valid and keeps the old contents. Doubling keeps repeated pushes cheap: a stack of
// 64 asked for index 64 grows to 128, an empty one asked for index 1 grows to 2.
template <class T>
int grow_stack(std::vector<T> &v, int e) {
  if (static_cast<int>(v.size()) > e) return 0;
  try {
    v.resize(std::max(2 * v.size(), static_cast<size_t>(e) + 1));
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

// A constant has neither a linear nor a quadratic form; a negative head index means that the form
// is empty.
bool is_constant(const Instruction &st, int p) { return st.lf[p] < 0 && st.qf[p] < 0; }

bool quadratic_below(const Instruction &st, int p) {
  for (int k = 0; k < p; ++k)
    if (st.qf[k] >= 0) return true;
  return false;
}

// The result at p is the constant 0.
void constant_zero(ExecState &s, int p) {
  // Clearing the counts means that an error or a string in the other factor does not survive
  // multiplication by 0. The quadratic forms are not touched here; multiply_forms releases them
  // before its call for a constant zero factor.
  Instruction &st = *s.st;
  FreeLF(st.lf[p], st.pool), FreeLF(st.lf[p + 1], st.pool);
  st.lf[p] = st.lf[p + 1] = -1;
  st.value[p] = 0.0, st.err[p] = 0, st.strk[p] = 0;
}

// The form step of PLUS for the entries p and p + 1 (into p).
int add_forms(ExecState &s, int p) {
  Instruction &st = *s.st;
  // Only convexity and forms are combined here; adding the constants in value is left to the
  // caller. After QuadAdd has received them both are set to 0, so that later addition changes
  // nothing.
  st.conv[p] = convexity_add(st.conv[p], st.conv[p + 1]);
  if (!(s.nonlin == 1 && s.quad == 0) && s.quadchk && (st.qf[p] >= 0 || st.qf[p + 1] >= 0)) {
    if (int rc = QuadAdd(0, s.nonlin, s.quad, &st.qf[p], &st.qf[p + 1], st.lf[p], st.value[p],
                         st.value[p + 1], st.lf[p + 1], st.pool))
      return rc;
    st.value[p] = st.value[p + 1] = 0.0;
  }
  if (st.lf[p] >= 0 || st.lf[p + 1] >= 0)
    return MergExp(&s.merge, &st.lf[p + 1], &st.lf[p], &st.lf[p], st.pool);
  return 0;
}

// Scales the linear terms (mark 0) of a form.
void scale_linear(TermPool &pool, int first, double c) {
  // Terms marked nonlinear only record that the variable occurs, so their coefficient is not
  // scaled.
  for (int t = first; t >= 0; t = pool.next[t])
    if (pool.mark[t] == 0) pool.coef[t] *= c;
}

// The form step of MULTIPLY; returns 1 in *done when it finished the handler.
int multiply_forms(ExecState &s, int p, bool *done) {
  // Entries p and p + 1 go into p. Where a linear form or a constant is scaled, *done is true at
  // the end only if no range was asked for; otherwise execute_multiply goes on to the interval
  // product.
  Instruction &st = *s.st;
  TermPool &pool = st.pool;
  const int q = p + 1;
  const double a = st.value[p], b = st.value[q];
  *done = true;
  // A negative constant factor swaps convex and concave, while two non-constant factors give an
  // unknown shape. This is settled first, while both operands are still intact.
  if (is_constant(st, p))
    st.conv[p] = a < 0 ? convexity_negate(st.conv[q]) : st.conv[q];
  else if (!is_constant(st, q))
    st.conv[p] = kConvUnknown;
  else if (b < 0)
    st.conv[p] = convexity_negate(st.conv[p]);
  if ((is_constant(st, p) && a == 0.0) || (is_constant(st, q) && b == 0.0)) {
    st.conv[p] = kConvConstant;
    if (s.quadchk) FreeQF(&st.qf[p], pool), FreeQF(&st.qf[q], pool);
    // If the vanished product held the last quadratic form on the stack, the row counts as linear
    // again, as for 0 * (x * y) with nothing quadratic below.
    if (s.quad && !quadratic_below(st, p)) s.quad = s.nonlin = 0;
    constant_zero(s, p);
    return 0;
  }
  bool quad_scaled = false;
  if (s.quadchk && !(s.nonlin == 1 && s.quad == 0)) {
    const bool lin_p = st.lf[p] >= 0 && st.qf[p] < 0, lin_q = st.lf[q] >= 0 && st.qf[q] < 0;
    // A product of two linear forms, such as (x + 2) * (y + 3), becomes a quadratic form at p.
    // Control then goes on to merge_nonlinear, which joins the variable lists and, unlike
    // nonlinear_pair, leaves quad set.
    if (lin_p && lin_q) {
      ZQaddNLFncList(s.model, EP_MULTIPLY);
      if (int rc = LLQMult(st.lf[p], st.lf[q], &st.qf[p], pool, a, b)) return rc;
      s.quad = 1;
    } else if (is_constant(st, p) && st.qf[q] >= 0 && s.quad == 1) {
      QCMult(st.qf[q], pool, a);
      // The quadratic form changes owner from q to p. Resetting qf[q] keeps one form from being
      // held, and later released, by two entries.
      st.qf[p] = st.qf[q], st.qf[q] = -1;
      quad_scaled = true;
    } else if (st.qf[p] >= 0 && is_constant(st, q) && s.quad == 1) {
      QCMult(st.qf[p], pool, b);
      quad_scaled = true;
    } else if ((st.qf[p] >= 0 && !is_constant(st, q)) || (st.qf[q] >= 0 && !is_constant(st, p))) {
      return nonlinear_pair(s, p, EP_MULTIPLY);  // a quadratic form times a non-constant
    }
  }
  if (!quad_scaled && st.lf[p] >= 0 && st.lf[q] >= 0) {
    // After a product of linear forms this marks the row nonlinear as well
    // as quadratic; the quadratic flag decides its class.
    if (int rc = merge_nonlinear(s, p, EP_MULTIPLY)) return rc;
    if (s.range >= 0)
      IntervalMultiply(&st.lower[p], &st.upper[p], st.lower[p], st.upper[p], st.lower[q],
                       st.upper[q]);
    return 0;
  }
  // One factor is constant: for 3 * (2x + 5), c is 3, the coefficient becomes 6 and the constant 3
  // * 5 = 15. If the form belongs to the right factor, it is moved to p first.
  if (st.lf[p] >= 0 || st.lf[q] >= 0) {
    const double c = st.lf[p] >= 0 ? b : a;
    if (c == 0.0) return constant_zero(s, p), 0;
    if (st.lf[p] < 0) st.lf[p] = st.lf[q], st.lf[q] = -1;
    scale_linear(pool, st.lf[p], c);
  }
  st.value[p] = a * b;
  // A zero product drops the error counts and string state of both factors.
  if (a == 0.0 || b == 0.0)
    st.err[p] = 0, st.strk[p] = 0;
  else
    combine_counts(s, p, EP_MULTIPLY);
  *done = s.range < 0;
  return 0;
}

}  // namespace

// State 0 is a number, 1 a string and -1 an invalid mix. Two strings may only be compared, which
// gives a number; any other use of a string gives -1. Once -1 is reached it stays, and
// exec_instruct reports it as a bad string operation.
int DecideStrStk(int left, int right, int opcode) {
  if (left == 1 && right == 1) return opcode >= EP_EQUAL && opcode <= EP_GTHAN ? 0 : -1;
  return left == 0 && right == 0 ? 0 : -1;
}

// Does nothing when no load is in progress. Each opcode is entered once, and when the list is full
// a further opcode is left out without an error.
void ZQaddNLFncList(ZQmodel *model, int opcode) {
  instr_load_state *s = model ? model->instr_load : nullptr;
  if (!s || !s->nlfunc_list) return;
  for (int k = 0; k < s->nlfunc_count; ++k)
    if (s->nlfunc_list[k] == opcode) return;
  if (s->nlfunc_count < s->nlfunc_alloc) s->nlfunc_list[s->nlfunc_count++] = opcode;
}

// An empty form leaves *nonlin as it is, so callers that need the flag in that case set it
// themselves.
void NonlCheckS(int kind, int *nonlin, int first, TermPool &pool) {
  if (kind != kKindForms || first < 0) return;
  for (int t = first; t >= 0; t = pool.next[t]) pool.mark[t] = 1;
  *nonlin = 1;
}

// Needs the right operand still at p + 1. Errors add up, so a count above 0 at the end of a run
// means that some operator failed on the way.
void combine_counts(ExecState &s, int p, int opcode) {
  Instruction &st = *s.st;
  st.err[p] += st.err[p + 1];
  st.strk[p] = DecideStrStk(st.strk[p], st.strk[p + 1], opcode);
}

// Used when the result can be neither linear nor quadratic. The quadratic forms on the stack are
// released and quad is cleared, so finish_forms will class the row as nonlinear.
int nonlinear_pair(ExecState &s, int p, int opcode) {
  Instruction &st = *s.st;
  if (s.quadchk && s.quad) FreeQFstk(st.qf.data(), p + 1, st.pool);
  s.quad = 0;
  return merge_nonlinear(s, p, opcode);
}

int merge_nonlinear(ExecState &s, int p, int opcode) {
  Instruction &st = *s.st;
  s.nonlin = 1;
  s.merge = 1;
  ZQaddNLFncList(s.model, opcode);
  // Only pairs with one variable from each factor are grouped, and this must come before MergExp
  // joins the two lists. Other operators may couple all their variables, so their grouping is done
  // afterwards on the joined list.
  if (opcode == EP_MULTIPLY) hess_group_cross(s, st.lf[p], st.lf[p + 1]);
  if (int rc = MergExp(&s.merge, &st.lf[p + 1], &st.lf[p], &st.lf[p], st.pool)) return rc;
  if (opcode != EP_MULTIPLY) hess_group_all(s, st.lf[p]);
  // The entry no longer has a separate constant part.
  st.value[p] = 0.0;
  combine_counts(s, p, opcode);
  return 0;
}

// To be called before a push: the new entry goes to top + 1, and e leaves one more slot above it.
// Stacks may move in memory, so pointers into them must be taken afterwards.
int stack_realloc(ExecState &s, int top) {
  Instruction &st = *s.st;
  const int e = top + 2;
  int rc = grow_stack(st.value, e);
  if (!rc && (s.kind == kKindDeriv || s.kind == kKindSecond)) rc = grow_stack(st.deriv, e);
  if (!rc) rc = grow_stack(st.err, e);
  if (!rc) rc = grow_stack(st.strk, e);
  if (!rc && (s.kind == kKindForms || s.kind == kKindSecond)) rc = grow_stack(st.lf, e);
  // Derivative runs need qf as well: the reverse method keeps each entry's link to the tape there.
  if (!rc && (s.kind == kKindForms || s.kind == kKindDeriv)) rc = grow_stack(st.qf, e);
  if (!rc && s.kind == kKindForms) rc = grow_stack(st.conv, e);
  if (!rc) rc = grow_stack(st.lower, e);
  if (!rc) rc = grow_stack(st.upper, e);
  return rc;
}

int execute_pushnum(ExecState &s, int source, const int *code, int *pc, int end,
                    const double *direct) {
  if (s.sel > 1) return ZQERR_ERROR_IN_INPUT;
  if (int rc = stack_realloc(s, s.top)) return rc;
  Instruction &st = *s.st;
  double v;
  bool infinite = false;
  if (source == 0) {
    if (++*pc >= end) return ZQERR_INSTRUCTION_SYNTAX;
    // The operand decides the source: from 0 up it indexes the number table, -1 to -5 pick
    // reserved[0] to reserved[4], and -6, -7 and -8 are the literals 1, -1 and 0. So -3 reads
    // reserved[2], the value divide_forms uses as infinity.
    const int k = code[*pc];
    if (k >= 0 && k < st.nums.count)
      v = st.nums.values[k];
    else if (k >= -5 && k <= -1)
      v = st.reserved[-k - 1];
    else if (k >= -8 && k <= -6)
      v = k == -6 ? 1.0 : k == -7 ? -1.0 : 0.0;
    else
      return ZQERR_INSTRUCTION_SYNTAX;
    infinite = k == -3;
  } else {
    v = *direct;
    infinite = v >= 1e30 || v <= -1e30;
  }
  const int p = ++s.top;
  st.value[p] = v;
  st.strk[p] = 0;
  // An infinite constant counts as an error only when a plain value is wanted; with a range or in
  // other kinds of work it is an ordinary number.
  st.err[p] = (infinite && s.kind == kKindValue && s.range < 0) ? 1 : 0;
  if (s.kind == kKindForms) st.lf[p] = st.qf[p] = -1, st.conv[p] = kConvConstant;
  if (is_forward(s)) st.deriv[p] = 0.0;
  // Tags a constant for the reverse tape; a SUM record copies this tag as its operand's link.
  if (is_reverse(s)) st.qf[p] = -2;
  // Variable -1 says that the entry depends on no variable.
  if (s.kind == kKindSecond)
    if (int rc = hes_push(s, p, -1, v)) return rc;
  // A constant has the range [v, v].
  if (s.range >= 0) st.lower[p] = st.upper[p] = v;
  return 0;
}

int execute_pushsvar(ExecState &s, const int *code, int *pc, int end) {
  if (s.sel > 1) return ZQERR_ERROR_IN_INPUT;
  if (int rc = stack_realloc(s, s.top)) return rc;
  if (++*pc >= end || code[*pc] < 0) return ZQERR_INSTRUCTION_SYNTAX;
  Instruction &st = *s.st;
  double v = 0.0;
  if (s.kind == kKindForms) {
    StoLPData &sto = st.sto;
    const int index = code[*pc];
    // There is one entry per parameter index: a repeated parameter finds its entry again, a new
    // one is appended at position count.
    int e = 0;
    while (e < sto.count && sto.entries[static_cast<size_t>(e)].index != index) ++e;
    if (e == sto.count) {
      if (int rc = setjust_stv_space(sto, -1, -1)) return rc;
      if (sto.count >= sto.cap)
        if (int rc = setjust_stv_space(sto, -1, -1)) return rc;
      sto.entries[static_cast<size_t>(e)] = StoEntry();
      sto.entries[static_cast<size_t>(e)].index = index;
      ++sto.count;
    }
    if (int rc = setjust_stv_space(sto, s.sel, e)) return rc;
    // Taken only after setjust_stv_space, which may move the entries.
    StoEntry &entry = sto.entries[static_cast<size_t>(e)];
    // Stores the code position of the parameter's index, separately for objective and constraints,
    // so that each use of the parameter can be found again.
    try {
      (s.sel == 0 ? entry.obj_pos : entry.con_pos).push_back(*pc);
    } catch (const std::bad_alloc &) {
      return ZQERR_OUT_OF_MEMORY;
    }
    v = kSparAnalysisValue;
  }
  const int p = ++s.top;
  st.value[p] = v, st.err[p] = 0, st.strk[p] = 0;
  if (s.kind == kKindForms) st.lf[p] = st.qf[p] = -1, st.conv[p] = kConvConstant;
  if (is_forward(s)) st.deriv[p] = 0.0;
  if (is_reverse(s)) st.qf[p] = -2;
  if (s.kind == kKindSecond)
    if (int rc = hes_push(s, p, -1, v)) return rc;
  if (s.range >= 0) st.lower[p] = st.upper[p] = v;
  return 0;
}

int execute_add(ExecState &s, int p) {
  if (s.sel > 1) return ZQERR_ERROR_IN_INPUT;
  Instruction &st = *s.st;
  // add_forms joins the terms, and the constants are then added in the point step below.
  if (s.kind == kKindForms)
    if (int rc = add_forms(s, p)) return rc;
  if (s.kind >= 0) {
    if (is_reverse(s))
      if (int rc = load_bkdev_stack_m2(s, 2, p, 1.0, 1.0)) return rc;
    if (s.kind == kKindSecond)
      if (int rc = calc_hes_2arg(s, p, p + 1, EP_PLUS, st.dw.level)) return rc;
    st.value[p] += st.value[p + 1];
    if (is_forward(s)) st.deriv[p] += st.deriv[p + 1];
    combine_counts(s, p, EP_MULTIPLY);
  }
  if (s.range >= 0)
    IntervalPlus(&st.lower[p], &st.upper[p], st.lower[p], st.upper[p], st.lower[p + 1],
                 st.upper[p + 1]);
  return 0;
}

int execute_multiply(ExecState &s, int p, int q) {
  if (s.sel > 1) return ZQERR_ERROR_IN_INPUT;
  Instruction &st = *s.st;
  if (s.kind == kKindForms) {
    bool done = false;
    if (int rc = multiply_forms(s, p, &done)) return rc;
    if (done) return 0;
  } else if (s.kind >= 0) {
    // Both values are copied because the product rule and the partials need the old operands. With
    // a = 3, b = 4 and tangents 1 and 2 the tangent is 4 * 1 + 3 * 2 = 10.
    const double a = st.value[p], b = st.value[q];
    if (is_forward(s)) st.deriv[p] = b * st.deriv[p] + a * st.deriv[q];
    // The partial by the left operand is b and by the right one a.
    if (is_reverse(s))
      if (int rc = load_bkdev_stack_m2(s, 2, p, b, a)) return rc;
    if (s.kind == kKindSecond)
      if (int rc = calc_hes_2arg(s, p, q, EP_MULTIPLY, st.dw.level)) return rc;
    st.value[p] = a * b;
    combine_counts(s, p, EP_MULTIPLY);
  }
  if (s.range >= 0)
    IntervalMultiply(&st.lower[p], &st.upper[p], st.lower[p], st.upper[p], st.lower[q],
                     st.upper[q]);
  return 0;
}

// Point work and range of SUM over the n entries from p (forms aside).
static int sum_values(ExecState &s, int p, int n, bool values_done) {
  Instruction &st = *s.st;
  if (is_reverse(s)) {
    // One record over the n operands, partial 1 each.
    for (int i = 0; i < n; ++i) {
      // The record takes n slots, each with partial 1 and the operand's link, and then a closing
      // slot with n. A sweep from the top therefore meets the count first; a sum of three operands
      // uses four slots.
      ++s.tape_top;
      if (int rc = add_dou_stack(st.deriv, s.tape_top, 1.0)) return rc;
      if (int rc = add_int_stack(st.lf, s.tape_top, st.qf[p + i])) return rc;
    }
    ++s.tape_top;
    if (int rc = add_dou_stack(st.deriv, s.tape_top, 0.0)) return rc;
    if (int rc = add_int_stack(st.lf, s.tape_top, n)) return rc;
    // The result now refers to a tape record, in contrast to the -2 of a constant.
    st.qf[p] = -1;
  }
  if (s.kind == kKindSecond)
    for (int i = 1; i < n; ++i) {
      // value[p] is not advanced in this loop, so the running total in entry 1 is carried by hand:
      // operands 1, 2 and 3 give 3 and then 6.
      const double keep = st.dw.hes[static_cast<size_t>(p)][1] + st.dw.hes[static_cast<size_t>(p + i)][1];
      if (int rc = calc_hes_2arg(s, p, p + i, EP_PLUS, st.dw.level)) return rc;
      st.dw.hes[static_cast<size_t>(p)][1] = keep;
    }
  if (s.kind >= 0) {
    const bool fwd = is_forward(s);
    double v = st.value[p], d = fwd ? st.deriv[p] : 0.0;
    int err = st.err[p], kind = st.strk[p];
    for (int i = 1; i < n; ++i) {
      v += st.value[p + i];
      if (fwd) d += st.deriv[p + i];
      err += st.err[p + i];
      kind = DecideStrStk(kind, st.strk[p + i], EP_SUM);
    }
    // After the pairwise fold value[p] already is the total. Constants 1, 2, 3 have become 6, 5,
    // 3, and storing their sum of 14 would be wrong.
    if (!values_done) st.value[p] = v;
    if (fwd) st.deriv[p] = d;
    st.err[p] = err, st.strk[p] = kind;
  }
  if (s.range >= 0) {
    double lo, hi;
    IntervalSum(&st.lower[p], &st.upper[p], n, &lo, &hi);
    st.lower[p] = lo, st.upper[p] = hi;
  }
  return 0;
}

// Form analysis of SUM as a chain of PLUS from the top down: each entry's
// forms and constant are folded into the entry below it.
static int sum_pairwise(ExecState &s, int p, int n) {
  Instruction &st = *s.st;
  // Going down, each result lands in the entry that the next step reads as its right operand, so
  // the total ends in p.
  for (int i = p + n - 1; i > p; --i) {
    if (int rc = add_forms(s, i - 1)) return rc;
    st.value[i - 1] += st.value[i];
  }
  return 0;
}

int execute_sum_0(ExecState &s, int n) {
  if (s.sel > 1) return ZQERR_ERROR_IN_INPUT;
  // The lowest of the n operands, which also receives the result.
  const int p = s.top - n + 1;
  bool values_done = false;
  if (s.kind == kKindForms) {
    // Keep the operands' own values for the point sum; the fold sums them.
    if (int rc = sum_pairwise(s, p, n)) return rc;
    values_done = true;
  }
  if (int rc = sum_values(s, p, n, values_done)) return rc;
  s.top = p;
  return 0;
}

// The linear forms of a long sum through a table indexed by variable, so
// that the cost stays linear in the number of terms.
static int sum_linear_table(ExecState &s, int p, int n) {
  Instruction &st = *s.st;
  TermPool &pool = st.pool;
  std::vector<int> table;
  try {
    // One slot per variable index from 0 to vars.count, with -1 for none seen yet.
    table.assign(static_cast<size_t>(st.vars.count) + 1, -1);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  for (int i = 0; i < n; ++i) {
    for (int t = st.lf[p + i]; t >= 0;) {
      // Read before the term can go back to the pool, because ReturnSpace takes it over.
      const int nx = pool.next[t], v = pool.var[t];
      int &slot = table[static_cast<size_t>(v)];
      // The first term of a variable becomes its collector; later ones are folded into it and
      // returned. If either is nonlinear, the collector is nonlinear with coefficient 1.
      if (slot < 0) {
        slot = t;
      } else if (s.merge) {
        pool.mark[slot] = 1, pool.coef[slot] = 1.0;
        ReturnSpace(t, pool);
      } else {
        pool.mark[slot] = std::max(pool.mark[slot], pool.mark[t]);
        if (pool.mark[slot] == 0)
          pool.coef[slot] += pool.coef[t];
        else
          pool.coef[slot] = 1.0;
        ReturnSpace(t, pool);
      }
      t = nx;
    }
    // The terms now belong to the table, so the operand must give up its chain.
    st.lf[p + i] = -1;
  }
  for (int i = 1; i < n; ++i) st.conv[p] = convexity_add(st.conv[p], st.conv[p + i]);
  int head = -1, tail = -1;
  // Relinks the collectors into one chain from the highest variable index down to the lowest.
  for (int v = st.vars.count; v >= 0; --v) {
    const int t = table[static_cast<size_t>(v)];
    if (t < 0) continue;
    // Cancelled linear terms are dropped: 2x + 3y - 2x leaves only 3y. A nonlinear term stays,
    // whatever its coefficient.
    if (pool.mark[t] == 0 && pool.coef[t] == 0.0) {
      ReturnSpace(t, pool);
      continue;
    }
    if (tail < 0)
      head = t;
    else
      pool.next[tail] = t;
    tail = t;
    pool.next[t] = -1;
  }
  st.lf[p] = head;
  return 0;
}

int execute_sum_1(ExecState &s, int n) {
  if (s.sel > 1) return ZQERR_ERROR_IN_INPUT;
  const int p = s.top - n + 1;
  Instruction &st = *s.st;
  if (s.kind == kKindForms) {
    bool any_quad = false;
    for (int i = 0; i < n && !any_quad; ++i) any_quad = st.qf[p + i] >= 0;
    // The table merges linear forms only, so quadratic operands in a row that may still be
    // quadratic take the pairwise way. top is unchanged so far, and execute_sum_0 finds the same
    // operands.
    if (any_quad && s.quadchk && !(s.nonlin == 1 && s.quad == 0)) return execute_sum_0(s, n);
    if (int rc = sum_linear_table(s, p, n)) return rc;
  }
  // values_done is false because the table leaves the constants alone; they are added up here.
  if (int rc = sum_values(s, p, n, false)) return rc;
  s.top = p;
  return 0;
}
