// Re-solve of a box's relaxation LP and repair of the atomic model around
// it. The re-solve tries the LP again with presolve off and scaling toggled
// when the first answer is not a clean optimum, and classifies the second
// answer so that numerical trouble never reads as infeasibility (a box is
// only discarded on a proof). The repairs derive the bounds and values of
// the atomic model's auxiliary variables from their defining rows, and test
// and apply a symmetric magnitude limit on flagged variables.
#include <cmath>
#include <new>
#include <vector>

#include "env/env.h"
#include "model/model_access.h"
#include "global/process/box_process.h"
#include "instruct/opcode_classes.h"
#include "instruct/store.h"
#include "tarvo.h"

namespace {

// A NaN in either infeasibility measure fails its comparison, so such an answer is not clean and
// the LP is solved again.
bool clean_optimum(int rc, const ZQsol *s) {
  return !rc && s && (s->model_status == 1 || s->model_status == 2 || s->model_status == 8) &&
         s->pinfeas < 1000 && s->dinfeas < 1000;
}

// Failures leave by two ways: the return value carries a limit or callback stop, which ends the
// whole re-solve, while the solver's own code goes to rc_out for the caller to judge.
int solve_once(ZQmodel *cm, ZQmodel *om, ZQgopsol *g, double time_limit, int method,
               lt_time start, int lim_mode, int *rc_out) {
  if (int rc = gop_set_limit(cm, 0, lim_mode, start, time_limit, 60, 1000)) return rc;
  if (lim_mode & 2) ZQsetModelDouParameter(cm, ZQ_DPARAM_LP_ITRLMT, 1000);
  ZQfreeSolverMemory(cm);
  ZQfreeSolutionMemory(cm);
  if (g) g->lp_count += 1;
  int st = 0;
  *rc_out = gopsub_zqoptimize(cm, method, &st);
  if (int rc = gop_plain_callback_check(om, start, time_limit)) return rc;
  if (g && cm->sol) accum_sol2gopsol(cm->sol, g);
  return 0;
}

// The defining row r of the store: expression [start, end - 3) minus v.
int defined_var(const Equation &e, int r) {
  // A defining row ends in the codes EP_PUSH_VAR, v, EP_MINUS. With start 10 and end 20 these sit
  // at 17, 18 and 19, and the expression for v is [10, 17). Other shapes give -1.
  const int b = e.start[r], end = e.end[r];
  if (end - b < 3 || e.code[end - 1] != EP_MINUS || e.code[end - 3] != EP_PUSH_VAR) return -1;
  return e.code[end - 2];
}

// Steps by instruction width, because a wrong step would read an operand as an opcode. A variable
// index outside done counts as unresolved.
bool operands_resolved(const Equation &e, int r, const std::vector<char> &done) {
  const int end = e.end[r] - 3;
  for (int p = e.start[r]; p < end;) {
    const int op = e.code[p];
    if (op == EP_PUSH_VAR) {
      const int v = e.code[p + 1];
      if (v < 0 || v >= static_cast<int>(done.size()) || !done[v]) return false;
      p += 2;
    } else if (comp1_arg_ok(op)) {
      p += 2;
    } else if (comp2_arg_ok(op)) {
      p += 3;
    } else if (many_arg_ok(op) && p + 1 < end) {
      // The clamp keeps a negative count from moving p backwards, so the walk always ends.
      p += 2 + std::max(e.code[p + 1], 0);
    } else {
      p += 1;
    }
  }
  return true;
}

}  // namespace

// Returns 0 when the outcome can be expressed as a status, and hands rc back only when
// mult_slverr_ok rejects it. In mode 2 with corelevel bit 2 and a box bound at or below -1e30, a
// failed solve gives 4 where it would otherwise give 11 or 12; code 2016 gives 12 regardless.
int classify_lp_resolve(int rc, int model_status, double pinf, double dinf, int mode,
                        int corelevel, double box_bnd, int *status) {
  const bool unb = mode == 2 && (corelevel & 2) && box_bnd <= -1e30;
  if (rc == 2019 || rc == 11) return *status = unb ? 4 : 11, 0;
  if (rc == 2016) return *status = 12, 0;
  if (rc) {
    if (!mult_slverr_ok(rc)) return rc;
    return *status = unb ? 4 : 12, 0;
  }
  *status = model_status;
  // With mode 0 and status 1, pinf 2000 and dinf 5 give 11, while dinf 1e10 gives 12. Mode 2 keeps
  // the 1.
  if ((model_status == 1 || model_status == 2 || model_status == 8) && (pinf > 1000 || dinf > 1000) &&
      mode != 2)
    // Twice "optimal" with implausible infeasibility measures is numerical
    // trouble, never a proof that the relaxation is infeasible.
    *status = dinf > 9e9 ? 12 : 11;
  return 0;
}

int gop_bnb_LP_reoptimize(ZQmodel *cm, ZQmodel *, ZQmodel *om, const Box *box, ZQgopsol *g,
                          int *status, double time_limit, int mode, int method, lt_time start,
                          FILE *trace) {
  if (!cm || !om || !status || !om->GOPPam_) return ZQERR_ILLEGAL_NULL_POINTER;
  const int lim_mode = om->GOPPam_->gop_lim_mode, plev = om->GOPPam_->gop_printlevel;
  if (!((plev & 0x4000) && !(plev & 0x10000))) trace = nullptr;
  int refac = 0, pre = 0, scale = 0;
  if (!model_get_int_param(om, ZQ_IPARAM_SPLEX_REFACFRQ, &refac))
    ZQsetModelIntParameter(cm, ZQ_IPARAM_SPLEX_REFACFRQ, refac);
  model_get_int_param(cm, ZQ_IPARAM_LP_PRELEVEL, &pre);
  model_get_int_param(cm, ZQ_IPARAM_LP_SCALE, &scale);
  int envpre = 0;
  if (pre <= 0 && cm->env) env_get_int_param(cm->env, ZQ_IPARAM_LP_PRELEVEL, &envpre);
  // Holds for both attempts; only scaling differs between them. A child level of 1 becomes 0,
  // while a level of 0 or less takes the environment's level, or 0 without an environment.
  ZQsetModelIntParameter(cm, ZQ_IPARAM_LP_PRELEVEL, pre > 0 ? 0 : envpre);
  int rc = 0, e = 0;
  if (trace) std::fprintf(trace, "Line %5d: LP Reoptimize, call gopsub_zqoptimize, CPUtime = %6.2f\n",
                          __LINE__, get_time_used(start));
  if (!(rc = solve_once(cm, om, g, time_limit, method, start, lim_mode, &e))) {
    if (clean_optimum(e, cm->sol)) {
      *status = cm->sol->model_status;
    } else {
      ZQsetModelIntParameter(cm, ZQ_IPARAM_LP_SCALE, scale ? 0 : 1);
      if (!(rc = solve_once(cm, om, g, time_limit, method, start, lim_mode, &e))) {
        const ZQsol *s = cm->sol;
        // With no solution the status defaults to 12 and the measures to 0, so classification
        // cannot see an optimum. A missing box counts as a bound of -1e30.
        rc = classify_lp_resolve(e, s ? s->model_status : 12, s ? s->pinfeas : 0,
                                 s ? s->dinfeas : 0, mode, om->GOPPam_->gop_corelevel,
                                 box ? box->box_bnd[0] : -1e30, status);
      }
    }
  }
  if (trace && cm->sol)
    std::fprintf(trace, "After call gopsub_zqoptimize, CPUtime = %6.2f\n\t\t m_status=%d, s_status=%d\n",
                 get_time_used(start), cm->sol->model_status, *status);
  // Reached after failed solves too, so the child gets its own presolve and scaling back; the
  // refactorisation frequency copied from om stays.
  ZQsetModelIntParameter(cm, ZQ_IPARAM_LP_PRELEVEL, pre);
  ZQsetModelIntParameter(cm, ZQ_IPARAM_LP_SCALE, scale);
  return rc;
}

int eval_amodel_bnd(ZQmodel *am, int k, int selector) {
  if (!am || !am->instr) return ZQERR_ILLEGAL_NULL_POINTER;
  Instruction &st = *am->instr;
  VariableTable &vt = st.vars;
  const Equation &e = st.con;
  const int n = vt.count;
  std::vector<char> done;
  try {
    done.assign(n, 0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  if (vt.start.size() < static_cast<size_t>(n)) vt.start.resize(n, 0.0);
  int left = 0;
  for (int j = 0; j < n; ++j) {
    // Variables below k are the given inputs. Those beyond the model's columns or with an empty
    // column also count as resolved and keep their bounds.
    done[j] = j < k || j >= am->nvars || am->acol_len[j] == 0;
    left += !done[j];
  }
  const int R0 = std::max(e.gop_a, 0);
  // Sweeps repeat because rows may come in any order. If row 0 defines v5 from v6 and row 1
  // defines v6 from v0, the first sweep resolves v6 and the second v5. A sweep without progress
  // ends the loop, which also covers cyclic definitions.
  while (left > 0) {
    int resolved = 0;
    for (int r = R0; r < e.nrows && left > 0; ++r) {
      const int v = defined_var(e, r);
      if (e.type[r] != 'E' || v < 0 || v >= n || done[v] || !operands_resolved(e, r, done)) continue;
      double val = 0, lo = -1e30, hi = 1e30;
      int rc = ZQexecuteInstruct(am, selector == 1 ? -3 : 3, 1, -1, 0, e.start[r], e.end[r] - 3,
                                 vt.start.data(), vt.lb.data(), vt.ub.data(), &val, nullptr, &lo, &hi);
      if (rc == ZQERR_TIME_LIMIT) return rc;
      if (rc) {
        val = 0, lo = -1e30, hi = 1e30;
        if (ZQexecuteInstruct(am, 3, 1, -1, 0, e.start[r], e.end[r] - 3, vt.start.data(),
                              vt.lb.data(), vt.ub.data(), &val, nullptr, &lo, &hi))
          lo = -1e30, hi = 1e30;
        // After a failed first evaluation the point value is 0 whatever the retry returns; only
        // the retry's interval is used.
        val = 0;
      }
      // Stored at once, so later rows of the same sweep can already use v as an operand.
      vt.start[v] = val, vt.lb[v] = lo, vt.ub[v] = hi;
      done[v] = 1, --left, ++resolved;
    }
    if (!resolved) break;  // no usable defining row for the rest: their bounds stay
  }
  for (int j = 0; j < n && j < am->nvars; ++j) am->lb[j] = vt.lb[j], am->ub[j] = vt.ub[j];
  return 0;
}

// Makes a single pass in row order and writes into x as it goes, so a row sees the new values of
// variables defined above it. A failed evaluation leaves x[v] as it was.
int ajdust_pt2amodel(ZQmodel *am, int first_row, double *x) {
  if (!am || !am->instr || !x) return ZQERR_ILLEGAL_NULL_POINTER;
  const Equation &e = am->instr->con;
  for (int r = std::max(first_row, 0); r < e.nrows; ++r) {
    const int v = defined_var(e, r);
    if (v < 0 || v >= am->instr->vars.count) continue;
    double val = 0;
    if (!ZQexecuteInstruct(am, 1, 1, -1, 0, e.start[r], e.end[r] - 3, x, nullptr, nullptr, &val,
                           nullptr, nullptr, nullptr))
      x[v] = val;
  }
  return 0;
}

int chk_logfnc_Am_wid_bnd(ZQmodel *am, int k, int has_point, const int *flags, const double *x,
                          double *g_out) {
  const VariableTable &vt = am->instr->vars;
  double M = 0;
  for (int j = 0; j < k; ++j)
    if (flags[j]) {
      // M is the largest magnitude among the flagged bounds, so the limit cuts something only when
      // the cap is smaller. Bounds [-3, 7] give g = 7 and result 0; [-1e30, 5] without a point
      // gives g = 1e8 and result 1.
      M = std::fmax(M, std::fmax(std::fabs(vt.lb[j]), std::fabs(vt.ub[j])));
      if (has_point && x) M = std::fmax(M, std::fabs(x[j]));
    }
  const double g = std::fmin(has_point ? 1e6 : 1e8, M);
  if (g_out) *g_out = g;
  bool cuts = false;
  for (int j = 0; j < k && !cuts; ++j)
    if (flags[j])
      cuts = (-g > vt.lb[j] && -g <= vt.ub[j]) || (g >= vt.lb[j] && g < vt.ub[j]);
  if (!cuts) return 0;
  int where = 0;
  // A point that satisfies the model vetoes a limit that would exclude it; a point that fails the
  // check has no say.
  if (has_point && x && check_point_in_model(am, k, x, &where))
    for (int j = 0; j < k; ++j)
      if (flags[j] && std::fabs(x[j]) > g) return 0;
  return 1;
}

int adj_logfnc_Am_wid_bnd(ZQmodel *am, int k, const int *flags, double g) {
  VariableTable &vt = am->instr->vars;
  for (int j = 0; j < k && j < vt.count; ++j) {
    if (!flags[j]) continue;
    // Moves a bound only when the limit lies inside the interval, so a nonnegative g cannot empty
    // it. With g = 1e8, [-1e30, 5] becomes [-1e8, 5], while [-1e30, -1e9] stays.
    if (-g > vt.lb[j] && -g <= vt.ub[j]) vt.lb[j] = -g;
    if (g >= vt.lb[j] && g < vt.ub[j]) vt.ub[j] = g;
    if (j < am->nvars) am->lb[j] = vt.lb[j], am->ub[j] = vt.ub[j];
  }
  return 0;
}
