// Bounds of a defined variable by optimization over its defining row: the
// variable's range is tightened by minimising (finite lower end) and
// maximising (finite upper end) it subject to the row that defines it,
// solved by the global solver on a one-row child with integrality relaxed.
// An end at or beyond 1e30 in magnitude means "no bound" (0 is an ordinary
// bound); a pair with no finite end needs no solve and comes back as it
// went in. The interpreter's power range rule calls this while it bounds
// the variables the relaxation introduced.
//
// A bound is taken from the solve's best bound, not from its incumbent: the
// incumbent of a minimisation stopped within the gap tolerances lies above
// the true minimum, and using it as a lower end would cut feasible points.
#include <algorithm>
#include <cmath>
#include <vector>

#include "env/env.h"
#include "global/bnb/gop.h"
#include "global/linearize/linearize.h"
#include "global/reform/global_rows.h"
#include "global/relax/relax_frame.h"
#include "instruct/code_builder.h"
#include "instruct/opcode_classes.h"
#include "mip/data/ipdata.h"
#include "tarvo.h"

namespace {

constexpr double kNoBound = 1e30;  // an end read as unbounded
constexpr double kFinite = 1e20;   // an end below this magnitude is solved for
constexpr int kChildBranchLimit = 200;
constexpr int kChildPrelevel = 926;
constexpr int kStatusUnknown = 12;

// While alive, the constraint list's code words live in a copy and the
// caller's buffer is set aside untouched: the interpreter may be walking
// that very buffer when its range rule calls here, so the pending code of
// the bound problem must never move it.
struct PendingCode {
  Equation &con;
  std::vector<int> kept;
  int len, cap;
  explicit PendingCode(Equation &c) : con(c), len(c.code_len), cap(c.code_cap) {
    kept.swap(con.code);
    con.code = kept;
  }
  ~PendingCode() {
    con.code.swap(kept);
    con.code_len = len, con.code_cap = cap;
  }
};

// The count of variables the expression writer takes as they stand: the
// list's own count when set, else the first auxiliary variable the global
// solver recorded, else the lowest variable that has a defining row.
int original_count(const Equation &con) {
  if (con.norig_vars > 0) return con.norig_vars;
  if (con.gop_b >= 0) return con.gop_b;
  int first = -1;
  for (int r = 0; r < con.nrows; ++r) {
    const int e = con.end[static_cast<size_t>(r)];
    if (e - con.start[static_cast<size_t>(r)] < 3) continue;
    if (con.code[static_cast<size_t>(e) - 3] != EP_PUSH_VAR ||
        con.code[static_cast<size_t>(e) - 1] != EP_MINUS)
      continue;
    const int v = con.code[static_cast<size_t>(e) - 2];
    if (first < 0 || v < first) first = v;
  }
  return first < 0 ? 0 : first;
}

// Appends "x_j, (defining expression of j), x_j, minus" as pending code of
// the constraint list, after the last row. The expression is read from a
// copy of the list, so that growing the list never moves what is read.
int push_defining_code(ZQmodel *model, int j) {
  Instruction &st = *model->instr;
  Equation &con = st.con;
  con.code_len = con.nrows > 0 ? con.end[static_cast<size_t>(con.nrows) - 1] : 0;
  Equation source = con;
  source.norig_vars = original_count(con);
  int rc = PushInstruction(con, EP_PUSH_VAR, j);
  if (!rc) rc = PushSubVarExp(source, con, st.nums, j, 0);
  if (!rc) rc = PushInstruction(con, EP_PUSH_VAR, j);
  if (!rc) rc = PushInstKode(con, EP_MINUS);
  return rc;
}

// The bound problem's child, made from the pending code.
int make_child(ZQmodel *model, int j, ZQmodel **child) {
  PendingCode pending(model->instr->con);
  int rc = push_defining_code(model, j);
  if (!rc) rc = setup_relax_model(child, model, -8);
  return rc;
}

// The variables the child's code pushes. A vector push or a counted
// operator marks every variable, since its operands are not read here.
std::vector<char> variables_in_code(const Instruction &st) {
  std::vector<char> used(static_cast<size_t>(std::max(st.vars.count, 0)), 0);
  for (const Equation *eq : {&st.obj, &st.con}) {
    if (static_cast<int>(eq->code.size()) < eq->code_len) continue;
    for (int p = 0; p < eq->code_len;) {
      const int op = eq->code[static_cast<size_t>(p)];
      if (op == EP_PUSH_VAR && p + 1 < eq->code_len) {
        const int w = eq->code[static_cast<size_t>(p) + 1];
        if (w >= 0 && w < static_cast<int>(used.size())) used[static_cast<size_t>(w)] = 1;
      } else if (many_arg_ok(op) || comp2_arg_ok(op)) {
        std::fill(used.begin(), used.end(), 1);
        return used;
      }
      p += op == 0 ? 1 : std::max(1, argument_count(eq->code.data(), p));
    }
  }
  return used;
}

// Child settings: the environment's global defaults with a short branch
// limit, silent, integrality relaxed and variables the child never uses
// fixed (no matrix entry and no push in its code).
int prepare_child(ZQmodel *c, ZQmodel *model) {
  if (c->GOPPam_ && model->env && model->env->gopPam) {
    const int bound_solve = c->GOPPam_->gop_bound_solve;  // the child's own switch stays
    *c->GOPPam_ = *model->env->gopPam;
    c->GOPPam_->gop_bound_solve = bound_solve;
  }
  if (global_rows *g = global_rows_get(c)) g->first_search_row = 0, g->atomic_rows = 0;
  if (int rc = ZQsetModelIntParameter(c, ZQ_IPARAM_GOP_BRANCH_LIMIT, kChildBranchLimit)) return rc;
  if (int rc = ZQsetModelIntParameter(c, ZQ_IPARAM_GOP_SUBOUT_MODE, 0)) return rc;
  if (int rc = ZQsetModelIntParameter(c, ZQ_IPARAM_GOP_PRELEVEL, kChildPrelevel)) return rc;
  if (int rc = ZQsetModelIntParameter(c, ZQ_IPARAM_GOP_PRINTLEVEL, 0)) return rc;
  VariableTable &v = c->instr->vars;
  if (ipdata_count_ints(c) > 0 || v.nint > 0) {
    v.nint = 0;
    for (int k = 0; k < v.count; ++k) v.types[k] = 'C';
    if (c->vartype)
      for (int k = 0; k < c->nvars; ++k) c->vartype[k] = 'C';
  }
  const std::vector<char> used = variables_in_code(*c->instr);
  for (int k = 0; k < c->nvars && k < v.count; ++k) {
    if (used[static_cast<size_t>(k)] || (c->acol_len && c->acol_len[k] > 0)) continue;
    double x = v.start[k];
    if (x < v.lb[k] || x > v.ub[k]) x = 0.5 * (v.lb[k] + v.ub[k]);
    v.start[k] = v.lb[k] = v.ub[k] = x;
    c->lb[k] = c->ub[k] = x;
  }
  // Mode -1 is internal (the parameter setter takes 0 and above).
  c->GOPPam_->gop_opt_mode = -1;
  return 0;
}

// The parent's remaining seconds, -1 without a limit; 2017 when none remain.
int remaining_time(ZQmodel *model, const lt_time &start, double *left) {
  *left = -1;
  const double limit = model->SolverPam_ ? model->SolverPam_->solver_timlmt : -1;
  if (limit <= -1) return 0;
  *left = limit - std::floor(get_time_used(start));
  return *left > 0 ? 0 : ZQERR_TIME_LIMIT;
}

// One global solve of the child in `sense`; *bound receives the proven
// bound of the optimum when the solve ends optimal.
int solve_end(ZQmodel *c, ZQmodel *model, int j, int sense, double L, double U,
              const lt_time &start, double *bound) {
  ZQfreeSolverMemory(c);
  ZQfreeSolutionMemory(c);
  if (c->gopsol) c->gopsol->GOPstatus = kStatusUnknown;
  c->lb[j] = L, c->ub[j] = U;
  c->instr->vars.lb[j] = L, c->instr->vars.ub[j] = U;
  c->objsense = sense;
  c->instr->obj.type[0] = sense == ZQ_MAX ? 'G' : 'L';
  if (int rc = ZQsetModelIntParameter(c, ZQ_IPARAM_OBJSENSE, sense)) return rc;
  double left = -1;
  if (int rc = remaining_time(model, start, &left)) return rc;
  if (int rc = ZQsetModelDouParameter(c, ZQ_DPARAM_GOP_TIMLIM, left)) return rc;
  // marks the child as a model that bounds one variable (its loads may
  // substitute fixed variables out, see the loader's relaxation rule)
  if (c->GOPPam_) c->GOPPam_->gop_bound_solve = 1;
  int status = 0;
  const int rc = gopsub_zqsolvegop(c, &status);
  if (!mult_slverr_ok(rc)) return rc;
  const ZQgopsol *g = c->gopsol;
  if (!g || (g->GOPstatus != ZQ_STATUS_OPTIMAL && g->GOPstatus != ZQ_STATUS_BASIC_OPTIMAL))
    return 0;
  const double b = g->gop_bestbound;
  if (std::isfinite(b) && std::fabs(b) < kNoBound) *bound = b;
  return 0;
}

int solve_ends(ZQmodel *c, ZQmodel *model, int j, double *L, double *U, const lt_time &start) {
  if (int rc = prepare_child(c, model)) return rc;
  if (*L > -kFinite) {
    double b = *L;
    if (int rc = solve_end(c, model, j, ZQ_MIN, *L, *U, start, &b)) return rc;
    *L = std::fmax(*L, b);
  }
  if (*U < kFinite) {
    double b = *U;
    if (int rc = solve_end(c, model, j, ZQ_MAX, *L, *U, start, &b)) return rc;
    *U = std::fmin(*U, b);
  }
  return *L > *U ? ZQERR_INTERNAL_ERROR : 0;
}

// Bound solves in progress on this thread. The global solve of a bound
// problem may evaluate ranges that ask for bounds again; a nested request is
// answered with the range as it stands (always valid), so the solves never
// recurse.
thread_local int bound_solves = 0;

struct BoundSolveScope {
  BoundSolveScope() { ++bound_solves; }
  ~BoundSolveScope() { --bound_solves; }
};

}  // namespace

int CalcOptVarBnd(ZQmodel *model, int j, double *lo, double *hi) {
  if (!model || !model->instr || j < 0 || j >= model->nvars || j >= model->instr->vars.count) {
    if (lo) *lo = 0;
    if (hi) *hi = 0;
    return ZQERR_INTERNAL_ERROR;
  }
  if (!model->has_instructions) return ZQERR_INSTRUCT_NOT_LOADED;
  double L = lo ? *lo : -kNoBound;
  double U = hi ? *hi : kNoBound;
  if ((L <= -kFinite && U >= kFinite) || bound_solves > 0) return 0;
  BoundSolveScope scope;
  const lt_time start = lt_get_cputime();
  ZQmodel *child = nullptr;
  int rc = make_child(model, j, &child);
  if (!rc) rc = solve_ends(child, model, j, &L, &U, start);
  if (child) {
    const int d = ZQdeleteModel(&child);
    if (!rc) rc = d;
  }
  if (lo) *lo = L;
  if (hi) *hi = U;
  return rc;
}
