// Relaxation of ln(e^x1 + ... + e^xn) (LOGSUMEXP) and of
// ln(a1 e^x1 + ... + an e^xn) with fixed non-negative coefficients
// (LOGSUMAEXP). Both are convex in the x, so the result w is bounded below
// by tangent planes and above by the secant planes of the several-variable
// envelope builder over the box of the variable terms. The coefficients
// must be fixed over the box and non-negative; a term whose largest share
// a e^(upper x) is negligible beside the smallest sum of the others leaves
// the envelope (it then sits at its lower bound while the planes are
// built, so the tangents stay below the function), but its variable always
// stays in the function's code and in the defining row.
#include <algorithm>
#include <cmath>
#include <vector>

#include "global/envelope/envelope.h"
#include "global/relax/relax_frame.h"
#include "funcs/interval.h"
#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "model/model.h"

namespace {

struct Term {
  int var = -1;           // its variable, -1 for a constant term
  bool envelope = false;  // the variable is one of the envelope's
  double value = 0, lo = 0, hi = 0, coef = 1;
};

struct LogSum {
  int op = 0, n = 0, first = 0, s = 0, g = 0;
  bool scaled = false;  // LOGSUMAEXP
  std::vector<Term> terms;
  FrameSave save;
};

Equation &list_of(ZQmodel *model, int list) { return list ? model->instr->con : model->instr->obj; }

// The x operands: each separated into a constant or one variable.
int separate_terms(ZQmodel *model, int list, int row, RelaxStack &stack, LogSum &f) {
  const VariableTable &vars = model->instr->vars;
  const int base = f.first + (f.scaled ? f.n : 0);
  for (int l = 0; l < f.n; ++l) {
    const int s = stack.pos[static_cast<size_t>(base + l)];
    const int e = l + 1 < f.n ? stack.pos[static_cast<size_t>(base + l + 1)] : f.g - 1;
    Operand a;
    if (int rc = frame_separate(model, list, row, s, e, a, true)) return rc;
    Term &t = f.terms[static_cast<size_t>(l)];
    t.var = a.isconst ? -1 : a.var;
    t.lo = a.lo, t.hi = a.hi, t.value = a.value;
    if (t.var >= 0) t.value = vars.start[static_cast<size_t>(t.var)];
    else t.lo = t.hi = t.value;
    t.envelope = t.var >= 0;
  }
  return 0;
}

// The coefficients: fixed over the box, non-negative, folded into numbers.
int fold_coefficients(ZQmodel *model, int list, int row, RelaxStack &stack, LogSum &f) {
  const FrameTol tol = frame_tol(model, list, row);
  const Equation &eq = list_of(model, list);
  for (int l = 0; l < f.n; ++l) {
    const int s = stack.pos[static_cast<size_t>(f.first + l)];
    const int e = stack.pos[static_cast<size_t>(f.first + l + 1)];
    double v = 0, lo = 0, hi = 0;
    if (int rc = frame_range(model, list, s, e, &v, &lo, &hi)) return rc;
    if (!frame_fixed(tol, lo, hi)) return ZQERR_INSTRUCTION_SYNTAX;
    const double c = fold_value(v, lo, hi);
    if (c < 0) return ZQERR_INSTRUCTION_SYNTAX;
    if (e - s > 2 || eq.code[static_cast<size_t>(s)] != EP_PUSH_NUM)
      if (int rc = frame_fold(model, list, s, e, c)) return rc;
    f.terms[static_cast<size_t>(l)].coef = c;
  }
  return 0;
}

// A term leaves the envelope when even its largest share is negligible
// beside the smallest sum of the other terms.
void drop_negligible(const FrameTol &tol, LogSum &f) {
  double low_sum = 0;
  for (const Term &t : f.terms) low_sum += t.coef * std::exp(t.lo);
  for (Term &t : f.terms) {
    if (!t.envelope) continue;
    const double share = t.coef * std::exp(t.hi);
    const double others = low_sum - t.coef * std::exp(t.lo);
    if (t.coef == 0 || (others > 0 && share <= tol.flt * others)) t.envelope = false;
  }
}

// ln of the sum at the current values, and the interval over the box.
double point_value(const LogSum &f) {
  double sum = 0;
  for (const Term &t : f.terms) sum += t.coef * std::exp(t.value);
  return std::log(sum);
}
int box_range(const LogSum &f, double *lo, double *hi) {
  double sl = 0, sh = 0;
  for (const Term &t : f.terms) {
    double el = 0, eh = 0, ml = 0, mh = 0;
    IntervalExp(&el, &eh, t.lo, t.hi);
    IntervalMultiply(&ml, &mh, el, eh, t.coef, t.coef);
    IntervalPlus(&sl, &sh, sl, sh, ml, mh);
  }
  return IntervalLn(lo, hi, sl, sh);
}

// The defining row: the coefficients, the terms (variables, or values),
// the operator with its count, minus w, 'E'.
int define_row(ZQmodel *model, const LogSum &f, int w) {
  Instruction &st = *model->instr;
  Equation &con = st.con;
  if (f.scaled)
    for (const Term &t : f.terms)
      if (int rc = PushNumber(con, st.nums, t.coef)) return rc;
  for (const Term &t : f.terms) {
    const int rc = t.var >= 0 ? PushInstruction(con, EP_PUSH_VAR, t.var)
                              : PushNumber(con, st.nums, t.value);
    if (rc) return rc;
  }
  for (int word : {f.op, f.n, EP_PUSH_VAR, w, EP_MINUS})
    if (int rc = PushInstKode(con, word)) return rc;
  return AddConstraint(con, 'E');
}

// The secant planes pass through n + 1 corners of the box only; a convex
// function can rise above such a plane at the other corners. A plane that
// lies on or above the function at every corner of the box lies above it
// over the whole box, so each secant row is raised by its largest excess
// over the corners (with a hair for rounding), or left out when the box has
// too many corners to visit.
constexpr int kMaxCornerVars = 12;

int lift_secants(ZQmodel *model, int list, const LogSum &f, int w, int rows0,
                 const std::vector<int> &vars, const std::vector<double> &lo,
                 const std::vector<double> &hi) {
  Instruction &st = *model->instr;
  Equation &con = st.con;
  const int m = static_cast<int>(vars.size());
  struct Row {
    std::vector<int> words;
    char type;
  };
  std::vector<Row> rows;
  int first = -1;
  for (int r = rows0; r < con.nrows; ++r) {
    if (first < 0 && con.type[static_cast<size_t>(r)] != 'L') continue;
    if (first < 0) first = r;
    rows.push_back({std::vector<int>(con.code.begin() + con.start[static_cast<size_t>(r)],
                                     con.code.begin() + con.end[static_cast<size_t>(r)]),
                    con.type[static_cast<size_t>(r)]});
  }
  if (first < 0) return 0;
  // the corners' points and function values
  std::vector<std::vector<double>> corners;
  if (m <= kMaxCornerVars) {
    for (int c = 0; c < (1 << m); ++c) {
      std::vector<double> x(st.vars.start.begin(), st.vars.start.begin() + st.vars.count);
      for (int k = 0; k < m; ++k) x[static_cast<size_t>(vars[static_cast<size_t>(k)])] = (c >> k & 1) ? hi[static_cast<size_t>(k)] : lo[static_cast<size_t>(k)];
      double fx = 0;
      if (int rc = exec_instruct(model, 1, list, -1, 0, f.s, f.g + 1, x.data(), nullptr, nullptr,
                                 &fx, nullptr, nullptr, nullptr, false))
        return envelope_missing(rc) ? 0 : rc;
      x[static_cast<size_t>(w)] = fx;
      corners.push_back(std::move(x));
    }
  }
  std::vector<double> excess(rows.size(), 0.0);
  for (size_t k = 0; k < rows.size(); ++k) {
    if (rows[k].type != 'L') continue;
    excess[k] = corners.empty() ? -1 : 0;
    for (const auto &x : corners) {
      double v = 0;
      if (int rc = exec_instruct(model, 1, 1, first + static_cast<int>(k), 0, 0, 0, x.data(),
                                 nullptr, nullptr, &v, nullptr, nullptr, nullptr, false))
        return rc;
      excess[k] = std::max(excess[k], v);
    }
  }
  // the rows from the first secant on, written again
  con.rows_added -= con.nrows - first;
  con.nrows = first;
  con.code_len = con.start[static_cast<size_t>(first)];
  for (size_t k = 0; k < rows.size(); ++k) {
    if (excess[k] < 0) continue;
    for (int word : rows[k].words)
      if (int rc = PushInstKode(con, word)) return rc;
    if (excess[k] > 0) {
      const double lift = excess[k] * (1 + 1e-9) + 1e-12;
      if (int rc = PushNumber(con, st.nums, lift)) return rc;
      if (int rc = PushInstKode(con, EP_MINUS)) return rc;
    }
    if (int rc = AddConstraint(con, rows[k].type)) return rc;
  }
  return 0;
}

// The record of the enveloped operator, then the tangent and secant planes.
int envelope_rows(ZQmodel *model, int list, int row, const LogSum &f, int w) {
  std::vector<int> vars;
  std::vector<double> lo, hi;
  for (const Term &t : f.terms)
    if (t.envelope) vars.push_back(t.var), lo.push_back(t.lo), hi.push_back(t.hi);
  const int m = static_cast<int>(vars.size());
  if (m == 0) return 0;
  const relax_state *rs = relax_state_peek(model);
  if (rs && rs->convfRecord && rs->convfModel) {
    if (int rc = allocate_Convex_func(model, m)) return rc;
    relax_state *ws = relax_state_peek(model);
    ConvexFuncRecord &r = ws->convexFunc[ws->nConvexFunc];
    r.row = row, r.codeLength = f.g + 1 - f.s, r.convex = 1, r.auxVar = w, r.hasSplit = 0;
    for (int k = 0; k < m; ++k) r.vars[k] = vars[static_cast<size_t>(k)];
    ++ws->nConvexFunc;
  }
  // terms left out sit at their lower bounds while the planes are built
  VariableTable &v = model->instr->vars;
  std::vector<std::pair<int, double>> moved;
  for (const Term &t : f.terms)
    if (t.var >= 0 && !t.envelope) {
      moved.push_back({t.var, v.start[static_cast<size_t>(t.var)]});
      v.start[static_cast<size_t>(t.var)] = t.lo;
    }
  const int rows0 = model->instr->con.nrows;
  int rc = BuildMultiDimEnvelope(model, list, f.s, f.g + 1, nullptr, w, m, vars.data(), lo.data(),
                                 hi.data(), 1);
  if (envelope_missing(rc)) rc = 0;
  if (!rc) rc = lift_secants(model, list, f, w, rows0, vars, lo, hi);
  for (auto it = moved.rbegin(); it != moved.rend(); ++it)
    v.start[static_cast<size_t>(it->first)] = it->second;
  return rc;
}

// The result: a folded number, the looked-up w, or a new w with its rows.
int relax_result(ZQmodel *model, int list, int row, int level, LogSum &f, Result &res) {
  Instruction &st = *model->instr;
  bool any_var = false;
  for (const Term &t : f.terms) any_var = any_var || t.var >= 0;
  res = Result{};
  if (!any_var) {
    res.value = point_value(f);
    return AddNumber(st.nums, &res.num, res.value);
  }
  int w = -1, atomic = 0;
  double lo = 0, hi = 0;
  if (int rc = look_up_rpkod(model, list_of(model, list), st.con, st.vars, f.s, f.g + 1, -1, &w,
                             &lo, &hi, &atomic))
    return rc;
  if (w >= 0) {
    res.var = w, res.found = 1, res.atomic = atomic, res.lo = lo, res.hi = hi;
  } else {
    if (int rc = box_range(f, &lo, &hi)) return rc;
    if (int rc = AddVariable(st.vars, 'C', &w, lo, hi)) return rc;
    st.vars.start[static_cast<size_t>(w)] = point_value(f);
    res.var = w, res.lo = lo, res.hi = hi;
    if (level == kLevelDefine)
      if (int rc = define_row(model, f, w)) return rc;
  }
  if (level == kLevelDefine || reduced_level(level) == kLevelBoundsOnly) return 0;
  return envelope_rows(model, list, row, f, w);
}

int DoLOGSUMEXPRelax(ZQmodel *model, int list, int row, int g, RelaxStack &stack, int *top,
                     int level) {
  if (list != 0 && list != 1) return ZQERR_INTERNAL_ERROR;
  const Equation &eq = list_of(model, list);
  LogSum f;
  f.g = g, f.op = eq.code[static_cast<size_t>(g) - 1], f.n = eq.code[static_cast<size_t>(g)];
  f.scaled = f.op == EP_LOGSUMAEXP;
  const int k = f.scaled ? 2 * f.n : f.n;
  if (f.n < 1 || *top - k + 1 < 0) return ZQERR_INSTRUCTION_SYNTAX;
  f.first = *top - k + 1;
  f.s = stack.pos[static_cast<size_t>(f.first)];
  if (level == kLevelNone) {
    *top = f.first;
    stack.mark[static_cast<size_t>(f.first)] = 1;
    return 0;
  }
  frame_save(model, list, f.s, g, f.save);
  f.terms.assign(static_cast<size_t>(f.n), Term{});
  Result res;
  int rc = separate_terms(model, list, row, stack, f);
  if (!rc && f.scaled) rc = fold_coefficients(model, list, row, stack, f);
  if (!rc) drop_negligible(frame_tol(model, list, row), f);
  if (!rc) rc = relax_result(model, list, row, level, f, res);
  if (rc) return frame_fail(model, f.save, rc);
  *top = f.first;
  frame_replace(model, list, row, f.s, g, res, stack, f.first);
  return 0;
}

const relax_member kMembers[] = {
    {EP_LOGSUMEXP, nullptr, DoLOGSUMEXPRelax, nullptr},
    {EP_LOGSUMAEXP, nullptr, DoLOGSUMEXPRelax, nullptr},
};

}  // namespace

const relax_member *relax_ops_logsumexp(int *count) {
  *count = static_cast<int>(sizeof kMembers / sizeof kMembers[0]);
  return kMembers;
}
