// Operations the global driver relies on between its rounds of boxes: the
// pruning of its list of solution points, the hull of two boxes, the columns
// that are intermediate variables of nonlinear equalities, the callback of
// its parallel workers, the solution-limit test, the operators the global
// solver accepts, and small tests and repairs of points and bounds.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "global/bnb/gop.h"
#include "global/reform/global_rows.h"
#include "instruct/deriv.h"
#include "instruct/opcode_classes.h"
#include "instruct/store.h"
#include "simplex/poll.h"

namespace {

// These helpers work directly on the structures the search shares: the instruction store, the
// stored solution, the box list and the status word of the workers. The setup routines return 0 or
// an error code, while the tests answer by their return value or through a flag. Rows are read as
// word codes in postfix order, so a walk must step over whole instructions to avoid taking an
// operand for an opcode. Several routines write their result over the model's own data, which
// makes the order of saving, testing and restoring matter.
constexpr double kInf = 1e30;
constexpr double kSnapTol = 1e-10;     // a value this close outside a bound is put on it
constexpr double kLargeBound = 1e6;    // bounds beyond this make a box too wide
constexpr int kAcceptedSolution = 4;   // pt_stat of a point accepted as a solution
constexpr int kSolutionLimit = 2089;   // the solution limit was reached

// Relative distance of two points of the list.
double point_distance(const Box *L, int a, int b) {
  const double *x = L->box_pt + static_cast<long>(a) * L->nvars;
  const double *y = L->box_pt + static_cast<long>(b) * L->nvars;
  double s = 0;
  for (int i = 0; i < L->nvars; ++i) {
    // The scale is at least 1, so near zero the difference is absolute: 200 against 100 gives 0.5,
    // but 0.2 against 0.1 gives 0.1. The result is the root mean square over the variables, which
    // keeps the distance limit independent of their number.
    const double d = (x[i] - y[i]) / std::max({std::fabs(x[i]), std::fabs(y[i]), 1.0});
    s += d * d;
  }
  return std::sqrt(s / std::max(L->nvars, 1));
}

// Moves slot `from` to slot `to` of the list (identifier, values, rows).
void move_slot(Box *L, int from, int to) {
  // Returning here also keeps std::copy away from a source and target that are the same range;
  // different slots do not overlap.
  if (from == to) return;
  L->box_id[to] = L->box_id[from];
  L->box_bnd[to] = L->box_bnd[from], L->box_obj[to] = L->box_obj[from];
  L->pt_stat[to] = L->pt_stat[from];
  const long n = L->nvars;
  std::copy(L->box_lb + from * n, L->box_lb + (from + 1) * n, L->box_lb + to * n);
  std::copy(L->box_ub + from * n, L->box_ub + (from + 1) * n, L->box_ub + to * n);
  std::copy(L->box_pt + from * n, L->box_pt + (from + 1) * n, L->box_pt + to * n);
}

// Words of the instruction at code position p (the opcode and its operand words).
int instruction_words(const std::vector<int> &code, int p, int end) {
  const int op = code[p];
  // A counted instruction is the opcode, its count and that many operands, so a count of 3 gives 5
  // words. The result is at least 1 even for a cut-off or negative count, so a walk always
  // advances.
  if (many_arg_ok(op)) return p + 1 < end ? 2 + std::max(code[p + 1], 0) : 1;
  if (comp2_arg_ok(op)) return 3;
  if (comp1_arg_ok(op)) return 2;
  return 1;
}

bool is_push(int op) {
  return op == EP_PUSH_NUM || op == EP_PUSH_VAR || op == EP_PUSH_STR || op == EP_PUSH_SPAR;
}

// The operator of a defining row [beg, end) that ends with a push of its
// variable and a subtraction: a counted operator when the row's length
// matches its form, else the word four places before the end.
int defining_operator(const std::vector<int> &c, int beg, int end) {
  // The caller guarantees at least four words, which the last line relies on.
  const int len = end - beg;
  if (len >= 5) {
    const int op = c[end - 5], k = c[end - 4];
    // Pushes are excluded because they too carry one operand word and could pass for a counted
    // operator.
    if (comp1_arg_ok(op) && !comp2_arg_ok(op) && !is_push(op) && k >= 0) {
      // The length test assumes two-word pushes as arguments. With k = 3 the usual form has 6
      // argument words, the operator with its count and the three closing words: 2 * 3 + 5 = 11.
      const long want = op == EP_SUMIF ? 4L * k + 7 : op == EP_LOGSUMAEXP ? 4L * k + 5 : 2L * k + 5;
      if (len == want) return op;
    }
  }
  if (len >= 6) {
    const int op = c[end - 6], k = c[end - 5], m = c[end - 4];
    // Here the operator has two operand words. For k = 2 and m = 3 there are 12 argument words, 3
    // for the operator and 3 at the end, 18 in all.
    if (op == EP_SUMPROD && k >= 0 && m >= 0 && len == 2L * k * m + 6) return op;
    if (op == EP_VLOOKUP && k >= 0 && len == 4L * k + 8) return op;
  }
  return c[end - 4];
}

}  // namespace

// Fills the vectors in two passes: the first counts the pushes of each variable in the objective
// and constraint rows, the second records which row defines a variable and by which operator. The
// vectors are reset first, so a repeated call does not add up. Variables without a defining row
// keep -1 in def_row.
int AllocAmVects(const ZQmodel *model, AmodelVects *v) {
  if (!model || !model->instr || !v) return ZQERR_ILLEGAL_NULL_POINTER;
  const Instruction &st = *model->instr;
  const Equation &e = st.con;
  const int nv = st.vars.count;
  try {
    v->use_count.assign(static_cast<size_t>(std::max(nv, 0)), 0);
    v->def_row.assign(static_cast<size_t>(std::max(nv, 0)), -1);
    v->def_op.assign(static_cast<size_t>(std::max(nv, 0)), 0);
    v->row_op.assign(static_cast<size_t>(std::max(e.nrows, 0)), 0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  const int first_aux = std::max(e.gop_a, 0);
  // Rows the reformulation appended before the defining rows are not counted.
  int skip_lo = 0, skip_hi = 0;
  // A negative reform_mark holds the first appended row with its sign changed: a mark of -5 with
  // defining rows from 8 leaves rows 5 to 7 out of the count.
  if (const global_rows *gr = global_rows_peek(model))
    if (gr->reform_mark < 0) skip_lo = -gr->reform_mark, skip_hi = first_aux;
  auto count = [&](const Equation &q, bool constraints) {
    for (int r = 0; r < q.nrows; ++r) {
      if (constraints && r >= skip_lo && r < skip_hi) continue;
      const int end = std::min(q.end[r], q.code_len);
      for (int p = q.start[r]; p >= 0 && p < end;) {
        if (q.code[p] == EP_PUSH_VAR && p + 1 < end) {
          const int var = q.code[p + 1];
          if (var >= 0 && var < nv) ++v->use_count[var];
          p += 2;
        } else {
          p += instruction_words(q.code, p, end);
        }
      }
    }
  };
  count(st.obj, false);
  count(e, true);
  auto pushed = [&](int p, int end) {
    return p >= 0 && p + 1 < end && e.code[p] == EP_PUSH_VAR ? e.code[p + 1] : -1;
  };
  for (int r = first_aux; r < e.nrows; ++r) {
    const int beg = e.start[r], end = std::min(e.end[r], e.code_len);
    if (e.type[r] != 'E' || beg < 0 || end - beg < 4 || e.code[end - 1] != EP_MINUS ||
        e.code[end - 3] != EP_PUSH_VAR)
      continue;
    const int dv = e.code[end - 2];
    if (dv < 0 || dv >= nv) continue;
    // When two rows define the same variable, the later one stays recorded.
    v->def_row[dv] = r;
    const int op = defining_operator(e.code, beg, end);
    v->row_op[r] = op;
    // def_op is indexed by the argument of the operator, not by the defined variable: for a row "x
    // LNX v -" the entry of x is set. The argument is the first push of the row for EP_IF and the
    // last one before the operator for EP_POWER, EP_LOGX and EP_LNX.
    int arg = -1;
    if (op == EP_IF)
      arg = pushed(beg, end);
    else if ((op == EP_POWER || op == EP_LOGX || op == EP_LNX) && end - beg >= 6)
      arg = pushed(end - 6, end);
    else if (op == EP_PEB && end - beg >= 6 && e.code[beg + 2] == EP_PUSH_VAR)
      arg = e.code[end - 5];
    if (arg >= 0 && arg < nv) v->def_op[arg] = op;
  }
  return 0;
}

int gop_perfomance_analysis(GopPerfRecord *rec, int kind, int stop, const double *lo,
                            const double *hi) {
  if (!rec) return ZQERR_ILLEGAL_NULL_POINTER;
  if (kind < 0 || kind >= kPerfKinds) return ZQERR_ERROR_IN_INPUT;
  const int n = std::max(rec->nvars, 0);
  if (stop == 0) {
    // A start while the clock runs is ignored, so the first start time and bounds stay in force.
    if (rec->running) return 0;
    rec->have_bounds = false;
    if (lo && hi && n > 0) {
      try {
        rec->lo.assign(lo, lo + n);
        rec->hi.assign(hi, hi + n);
      } catch (const std::bad_alloc &) {
        return ZQERR_OUT_OF_MEMORY;
      }
      rec->have_bounds = true;
    }
    rec->started = lt_get_realtime();
    rec->running = true;
    return 0;
  }
  // A stop needs an earlier start. The time goes to the kind given at the stop, since the kind
  // given at the start is checked but not stored.
  if (!rec->running) return ZQERR_INTERNAL_ERROR;
  rec->running = false;
  rec->seconds[kind] += get_time_used(rec->started);
  ++rec->calls[kind];
  if (rec->have_bounds && lo && hi) {
    double sum = 0;
    for (int j = 0; j < n; ++j) {
      const double w0 = rec->hi[j] - rec->lo[j];
      // Skips variables that were already almost fixed, where the division would be meaningless;
      // the negated test also catches NaN.
      if (!(w0 >= 1e-10)) continue;
      // Share of the old width that was removed: [0, 10] narrowed to [2, 6] adds 0.6. A range that
      // grew adds nothing.
      const double r = (w0 - (hi[j] - lo[j])) / w0;
      if (r > 0) sum += r;
    }
    rec->narrowing[kind] += sum;
  }
  return 0;
}

// Thins the list in place. Slots are only marked during the comparison and moved at the end,
// because kept holds slot numbers that must stay valid until then.
int recon_sol_list(Box *L, int *n, int type, double incumbent, double tol, double dist,
                   double floor) {
  const int count = *n;
  std::vector<char> removed;
  std::vector<int> kept;
  try {
    removed.assign(static_cast<size_t>(std::max(count, 0)), 0);
    kept.reserve(static_cast<size_t>(std::max(count, 0)));
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  auto gap = [&](double v) { return std::fabs(calc_gap(type, v, incumbent, floor)); };
  int first = 0;
  while (first < count &&
         !(gap(L->box_obj[first]) <= floor + 10 * tol && L->pt_stat[first] == kAcceptedSolution))
    removed[static_cast<size_t>(first++)] = 1;
  if (first < count) kept.push_back(first);
  for (int j = first + 1; j < count; ++j) {
    if (gap(L->box_bnd[j]) > tol || gap(L->box_obj[j]) > 10 * tol ||
        L->pt_stat[j] != kAcceptedSolution) {
      removed[static_cast<size_t>(j)] = 1;
      continue;
    }
    // Takes the first kept point within dist, not the nearest one, so the result depends on the
    // order of the list.
    auto close = std::find_if(kept.begin(), kept.end(),
                              [&](int k) { return point_distance(L, k, j) < dist; });
    if (close == kept.end()) {
      kept.push_back(j);
    } else if (L->box_obj[*close] > L->box_obj[j]) {
      removed[static_cast<size_t>(*close)] = 1;
      *close = j;
    } else {
      removed[static_cast<size_t>(j)] = 1;
    }
  }
  int m = 0;
  for (int j = 0; j < count; ++j)
    if (!removed[static_cast<size_t>(j)]) move_slot(L, j, m++);
  *n = m;
  // An emptied list gives last_box -1.
  L->last_box = m - 1;
  return 0;
}

void get_united_bnds(int n, const double *lo1, const double *hi1, const double *lo2,
                     const double *hi2, double *lo, double *hi) {
  // The hull includes the gap between the boxes: [0, 2] and [5, 6] give [0, 6]. The lo and hi
  // arrays may be the matching input arrays, since index i is read before it is written.
  for (int i = 0; i < n; ++i) lo[i] = std::min(lo2[i], lo1[i]), hi[i] = std::max(hi1[i], hi2[i]);
}

// On entry flags marks the candidates; a flag is cleared when the column can be paired with a
// nonlinear equality it appears in. Columns are served in index order and a row pairs with one
// column only, so of two candidates that share a single such row just the first is cleared.
int identify_intermediate_variable(ZQmodel *model, int *flags) {
  const Instruction *st = model->instr;
  std::vector<char> claimed;
  try {
    claimed.assign(static_cast<size_t>(std::max(model->ncons, 0)), 0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  for (int j = 0; j < model->nvars && model->acol_beg; ++j) {
    if (!flags[j]) continue;
    for (int q = model->acol_beg[j]; q < model->acol_beg[j] + model->acol_len[j]; ++q) {
      const int r = model->arow[q];
      if (model->acoef[q] == 0 || r < 0 || r >= model->ncons || model->contype[r] != 'E') continue;
      const bool nonlinear = st && r < st->con.nrows && st->con.cls[static_cast<size_t>(r)] != 0;
      if (!nonlinear || claimed[static_cast<size_t>(r)]) continue;
      flags[j] = 0;
      claimed[static_cast<size_t>(r)] = 1;
      break;
    }
  }
  return 0;
}

// The shared status word is read and raised by every worker's callback and
// by the first thread's poll while the others work: atomically.
int GOP_thread_cbfun(ZQmodel *model, int location, void *data) {
  GopThreadData *d = static_cast<GopThreadData *>(data);
  if (__atomic_load_n(d->status, __ATOMIC_SEQ_CST) == ZQERR_USER_INTERRUPT) {
    // Keeps a stop code that this worker recorded earlier.
    if (d->stop == 0) d->stop = ZQERR_USER_INTERRUPT;
    return 1;
  }
  int seen = 0;
#pragma omp critical(gop_thread_interrupt)
  {
    // Testing and resetting the interrupt must be one step for the whole team. The status word is
    // raised before the reset, so the other workers still learn of an interrupt that is no longer
    // pending.
    if (ZQcheckctrlc()) {
      d->stop = ZQERR_USER_INTERRUPT;
      __atomic_store_n(d->status, ZQERR_USER_INTERRUPT, __ATOMIC_SEQ_CST);
      ZQresetctrlc();
      seen = 1;
    }
  }
  // Only thread 0 calls the host's callback, so the host is not entered by several workers at
  // once. A non-zero answer is also put in the shared word, which stops the others at their next
  // callback.
  if (omp_get_thread_num() == 0 && d->host) {
    const int answer = d->host(model, location, d->host_data);
    if (answer) {
      d->stop = ZQERR_USER_INTERRUPT;
      __atomic_store_n(d->status, ZQERR_USER_INTERRUPT, __ATOMIC_SEQ_CST);
    }
    return answer;
  }
  return seen;
}

int gop_check_sol_lim(const ZQmodel *model) {
  if (!model->gopsol || !model->GOPPam_) return 0;
  const int lim = model->GOPPam_->gop_sollim;
  // A negative limit means no limit.
  return (lim >= 0 && model->gopsol->nsols >= lim) ? kSolutionLimit : 0;
}

int gop_func_support(int opcode) {
  // Both ends of a range are refused: 1049 and 1054 are, 1055 is not. An opcode outside the table
  // counts as accepted, so a new unsupported operator must be added here.
  static constexpr int kRefused[][2] = {
      {1045, 1047}, {1049, 1054}, {1059, 1059}, {1066, 1066}, {1068, 1069}, {1099, 1102},
      {1105, 1105}, {1107, 1113}, {1115, 1118}, {1121, 1124}, {1126, 1140}, {1142, 1142},
      {1144, 1150}, {1152, 1153}, {1155, 1160}, {1167, 1173}};
  for (const auto &r : kRefused)
    if (opcode >= r[0] && opcode <= r[1]) return 0;
  return 1;
}

int check_var_in_model(const ZQmodel *model, int j) {
  if (model->cost && model->cost[j] != 0) return 1;
  if (model->acol_len && model->acol_len[j] > 0) return 1;
  const Instruction *st = model->instr;
  if (st && std::find(st->nl_obj_vars.begin(), st->nl_obj_vars.end(), j) != st->nl_obj_vars.end())
    return 1;
  return 0;
}

void check_model_var_inbnd(const ZQmodel *model, int skip, const double *lo, const double *hi,
                           int *ok) {
  *ok = 1;
  const Instruction *st = model->instr;
  if (!st) return;
  // Without counts in nl_var every variable is tested; with them, only those whose count is not
  // zero.
  const bool counted = !st->nl_var.empty();
  for (int i = 0; i < st->vars.count; ++i) {
    if (i == skip || (counted && !st->nl_var[static_cast<size_t>(i)])) continue;
    if (std::fabs(lo[i]) > kLargeBound || std::fabs(hi[i]) > kLargeBound) {
      *ok = 0;
      return;
    }
  }
}

void check_dobvect_mag_minmax(int n, const double *v, double *max, double *min) {
  // For n = 0 the results are 0 for the maximum and 1e30 for the minimum.
  double big = 0, small = kInf;
  for (int i = 0; i < n; ++i) big = std::max(big, std::fabs(v[i])), small = std::min(small, std::fabs(v[i]));
  if (max) *max = big;
  if (min) *min = small;
}

void conf_varbnd(double *lo, double *hi, double a, double b) {
  // Both ends are confined to [-1e30, 1e30], whichever side they pass.
  *lo = std::clamp(a, -kInf, kInf);
  *hi = std::clamp(b, -kInf, kInf);
}

int set_point_in_model(ZQmodel *model) {
  VariableTable &v = model->instr->vars;
  try {
    if (v.start.size() < static_cast<size_t>(v.count)) v.start.resize(static_cast<size_t>(v.count), 0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  for (int i = 0; i < v.count; ++i) {
    const size_t k = static_cast<size_t>(i);
    double &x = v.start[k];
    // Rounding noise is put on the bound, a real violation goes to the middle: with bounds [0,
    // 10], 10 + 1e-11 becomes 10 but 12 becomes 5.
    if (x < v.lb[k])
      x = v.lb[k] - x < kSnapTol ? v.lb[k] : 0.5 * (v.lb[k] + v.ub[k]);
    else if (x > v.ub[k])
      x = x - v.ub[k] < kSnapTol ? v.ub[k] : 0.5 * (v.lb[k] + v.ub[k]);
  }
  return 0;
}

int adjust_bin_bnd(ZQmodel *model) {
  VariableTable &v = model->instr->vars;
  for (int i = 0; i < v.count; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (v.types[k] != 'B') continue;
    // Intersects with [0, 1] instead of overwriting, so a binary already fixed at 1 stays fixed.
    // The store can hold more variables than the model, hence the index test before the model's
    // own arrays are changed.
    v.lb[k] = std::max(v.lb[k], 0.0), v.ub[k] = std::min(v.ub[k], 1.0);
    if (i < model->nvars && model->lb && model->ub)
      model->lb[i] = std::max(model->lb[i], 0.0), model->ub[i] = std::min(model->ub[i], 1.0);
  }
  return 0;
}

void round_int_vec(double *x, const char *types, int n, int on) {
  if (n <= 0 || on <= 0) return;
  for (int i = 0; i < n; ++i)
    if (types[i] != 'C') x[i] = round_int_val(x[i]);
}

int check_gop_solution(ZQmodel *model, int *found) {
  ZQgopsol *g = model->gopsol;
  if (!g) return 0;
  const int s = g->GOPstatus;
  if ((s == 1 || s == 5 || s == 8) && IA_feas_sol_test(model, 2)) {
    g->GOPstatus = ZQ_STATUS_FEASIBLE;
    // found is only ever set, so the caller must clear it beforehand.
    if (found) *found = 1;
  }
  return 0;
}

int IA_feas_point_test(ZQmodel *model, const double *x) {
  const Instruction *st = model->instr;
  if (!st) return 1;
  // The variables may move by t but the rows only by a tenth of it. The interval result [a, b]
  // covers the small box around x, so a row passes only if it holds over that whole range; one
  // that cannot be evaluated fails the point.
  const double t = model->GOPPam_->gop_flttol, t1 = 0.1 * t;
  std::vector<double> lo(x, x + st->vars.count), up(x, x + st->vars.count);
  for (size_t i = 0; i < lo.size(); ++i) lo[i] -= t, up[i] += t;
  for (int r = 0; r < st->con.nrows; ++r) {
    double a = 0, b = 0;
    if (ZQexecuteInstruct(model, -1, 1, r, 0, 0, 0, lo.data(), lo.data(), up.data(), nullptr,
                          nullptr, &a, &b))
      return 0;
    const char ty = st->con.type[static_cast<size_t>(r)];
    if ((ty == 'E' && (b > t1 || a < -t1)) || (ty == 'L' && b > t1) || (ty == 'G' && a < -t1))
      return 0;
  }
  return 1;
}

int obj_bound_IA_check(ZQmodel *model, int *flag) {
  if (!model || !model->instr) return ZQERR_ILLEGAL_NULL_POINTER;
  VariableTable &v = model->instr->vars;
  double a = 0, b = 0;
  if (int rc = ZQexecuteInstruct(model, -1, 0, 0, 0, 0, 0, v.lb.data(), v.lb.data(), v.ub.data(),
                                 nullptr, nullptr, &a, &b))
    return rc;
  const double ft = model->GOPPam_->gop_flttol, bt = model->GOPPam_->gop_boxtol;
  // The flag is cleared only when both ends of the objective's range are near zero and close to
  // each other; otherwise it keeps the caller's value.
  if (calc_gap(2, b, a, ft) <= ft && std::fabs(a) <= bt && std::fabs(b) <= bt) *flag = 0;
  return 0;
}

int gopbnb_mem_lim(int n) {
  const size_t k = static_cast<size_t>(200) * static_cast<size_t>(std::max(n, 0));
  // A trial allocation: the three blocks are held together before being freed, so n = 1000 asks
  // for 600000 doubles at once. The minimum of one element avoids malloc(0), which may return null
  // without any shortage.
  void *a = std::malloc(sizeof(double) * std::max<size_t>(k, 1));
  void *b = std::malloc(sizeof(double) * std::max<size_t>(k, 1));
  void *c = std::malloc(sizeof(double) * std::max<size_t>(k, 1));
  const int short_of_memory = !(a && b && c);
  std::free(a), std::free(b), std::free(c);
  return short_of_memory;
}

namespace {

bool holds_solution(int s) { return s == 1 || s == 5 || s == 8; }

}  // namespace

// Tries the start point in place of the stored solution, in gop_x itself, so the old values are
// saved first and put back if the point fails, cannot be evaluated or is no better. Without
// var_start the stored point is tested again.
int check_gop_start_point(ZQmodel *model) {
  ZQgopsol *g = model->gopsol;
  if (!g || !g->gop_x) return 0;
  const int n = model->nvars;
  const bool had = holds_solution(g->GOPstatus);
  std::vector<double> saved_x;
  try {
    if (had) saved_x.assign(g->gop_x, g->gop_x + n);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  const double saved_obj = g->gop_obj;
  if (model->var_start) std::copy(model->var_start, model->var_start + n, g->gop_x);
  auto restore = [&] {
    // With no earlier solution there is nothing to put back, and the start point stays in gop_x.
    if (!had) return;
    std::copy(saved_x.begin(), saved_x.end(), g->gop_x);
    g->gop_obj = saved_obj;
  };
  if (!IA_feas_sol_test(model, 2)) return restore(), 0;
  double up = 0, lo = 0;
  if (int rc = IA_sol_obj_eval(model, &up, &lo, 2, 0)) return restore(), rc;
  const int sense = model->objsense == -1 ? -1 : 1;
  g->gop_obj = sense == 1 ? lo : up;
  // Multiplying by the sense lets one comparison serve both directions: when maximising, 5 and 7
  // are compared as -5 and -7.
  if (!had || check_better_obj(model, saved_obj * sense, g->gop_obj * sense))
    g->GOPstatus = ZQ_STATUS_FEASIBLE;
  else
    restore();
  return 0;
}

namespace {

// Makes row `r` the prepared row of the derivative work, as the interpreter
// does before a second-order run: the previous row's positions are cleared,
// the row's variables get theirs and their count is recorded, since the
// Hessian extraction sizes its vector and reads positions from it. The
// interpreter's remembered row list no longer holds, so its key is dropped.
int prepare_row_positions(ZQmodel *model, int r, int sel) {
  Instruction &st = *model->instr;
  DerivWork &dw = st.dw;
  for (int p = 0; p < dw.nrowvars; ++p) {
    const int j = dw.rowvars[static_cast<size_t>(p)];
    if (j >= 0 && j < static_cast<int>(dw.pos.size())) dw.pos[static_cast<size_t>(j)] = -1;
  }
  // Set to zero before the setup, so a failure leaves an empty row instead of the old count over
  // cleared positions.
  dw.nrowvars = 0;
  st.cached_row_key = -2;
  int count = 0;
  if (int rc = setup_row_nlvar_vec(model, r, sel, 0, 0, st.vars.start.data(), &count)) return rc;
  dw.nrowvars = count;
  return 0;
}

}  // namespace

int setup_model_qp2hesvec(ZQmodel *model) {
  Instruction *st = model->instr;
  if (!st) return 0;
  constexpr int kQuadraticRow = 2;  // row class of a quadratic row
  for (int sel = 0; sel < 2; ++sel) {
    const Equation &eq = sel == 0 ? st->obj : st->con;
    for (int r = 0; r < eq.nrows; ++r) {
      if (eq.cls[static_cast<size_t>(r)] != kQuadraticRow) continue;
      int found = 0;
      // The positions must be prepared for this very row before its vector is built. The first
      // error ends the whole setup, leaving earlier rows done.
      if (int rc = prepare_row_positions(model, r, sel)) return rc;
      if (int rc = setup_row_qp2hesvec(model, r, sel, 0, &found)) return rc;
    }
  }
  return 0;
}
