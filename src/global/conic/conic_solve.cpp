// The conic route: ZQconicReform copies the host's instruction store into
// a new model, rewrites every objective and row whose property code says
// convex (minimised or bounded above) or concave (maximised or bounded
// below) with the conic row rewrite, reloads the rewritten code as a
// linear model and attaches the cones; ZQconicSolve solves that model with
// the conic interior point (or the MIP solver for integer models) and
// installs a usable solution in the host. A model that is not conic, or
// whose conic solve gives nothing usable, answers status 0 and the host is
// left as it was. Quadratic parts left by the rewrite become cones too.
#include <algorithm>
#include <new>

#include "global/conic/conic.h"
#include "global/reduce/reduce_common.h"
#include "model/model.h"
#include "model/model_access.h"
#include "nlp/slp.h"

namespace {

// Tries the host as a cone problem and leaves the answer in *status. ZQconicSolve has
// ZQconicReform build a child model, picks the continuous or integer solver from the host's data,
// and installs the solution if the status is usable. Inside reform the order is fixed: rewrite the
// copied store, collect its code, detach the copy, load, turn leftover quadratics into cones, and
// attach the cones last. One CONEdata gathers cones from both the row rewrite and the quadratic
// step.
constexpr int kLinear = 2, kConvex = 3, kConcave = 4;
constexpr int kClassConic = 12, kClassIntegerConic = 17;

// Accepts only rows whose feasible or improving side is convex. An equality row with a convex or
// concave code fails both tests, as does an unknown code.
bool row_qualifies(int code, bool objective, int sense, char type) {
  if (code == kConvex) return objective ? sense == ZQ_MIN : type == 'L';
  if (code == kConcave) return objective ? sense == ZQ_MAX : type == 'G';
  return false;
}

// Rewrites every qualifying row; *conic 0 at the first row that is not.
int rewrite_rows(ZQmodel *model, int sense, CONEdata &cones, int *conic) {
  OperandStack stack;
  stack.reserve(64);
  const Instruction &st = *model->instr;
  // Rows that the rewrite appends are definitions and are not rewritten.
  const int rows_of[2] = {st.obj.nrows, st.con.nrows};
  for (int list : {0, 1}) {
    const Equation &eq = list ? st.con : st.obj;
    for (int i = 0; i < rows_of[list]; ++i) {
      const size_t r = static_cast<size_t>(i);
      // A row without a property code counts as 0, which is neither linear nor qualifying and ends
      // the attempt.
      const int code = r < eq.props.size() ? eq.props[r] : 0;
      if (code == kLinear) continue;
      if (!row_qualifies(code, list == 0, sense, eq.type[r])) return *conic = 0, 0;
      if (int rc = ZQconicReformEquation(model, list, i, stack, cones, conic)) return rc;
      if (!*conic) return 0;
    }
  }
  return 0;
}

// The rewritten store as the code of a new load.
void collect(const Instruction &st, ChildCode &code, ChildData &data) {
  auto copy_row = [&](const Equation &eq, int i) {
    const int *c = eq.code.data();
    for (int pc = eq.start[static_cast<size_t>(i)]; pc < eq.end[static_cast<size_t>(i)];) {
      const int n = instruction_words(c, pc, eq.end[static_cast<size_t>(i)]);
      if (n < 0) break;
      // The zero words left by the rewrite are skipped here, so the lengths recorded below can be
      // shorter than the rows in the store.
      if (c[pc] != 0) code.code.insert(code.code.end(), c + pc, c + pc + n);
      pc += n;
    }
  };
  for (int k = 0; k < st.obj.nrows; ++k) {
    code.objbeg.push_back(static_cast<int>(code.code.size()));
    copy_row(st.obj, k);
    code.objlen.push_back(static_cast<int>(code.code.size()) - code.objbeg.back());
  }
  // Reads the store's current row count, so the definitions added by the rewrite are loaded along
  // with the host's rows. The variable count below works the same way.
  for (int i = 0; i < st.con.nrows; ++i) {
    code.conbeg.push_back(static_cast<int>(code.code.size()));
    copy_row(st.con, i);
    code.conlen.push_back(static_cast<int>(code.code.size()) - code.conbeg.back());
    data.contypes.push_back(st.con.type[static_cast<size_t>(i)]);
  }
  const VariableTable &v = st.vars;
  const size_t n = static_cast<size_t>(v.count);
  data.lb.assign(v.lb.begin(), v.lb.begin() + static_cast<long>(n));
  data.ub.assign(v.ub.begin(), v.ub.begin() + static_cast<long>(n));
  data.start.assign(v.start.begin(), v.start.begin() + static_cast<long>(n));
  // Variables beyond the stored types default to continuous.
  data.vartypes.assign(n, 'C');
  for (size_t j = 0; j < n && j < v.types.size(); ++j) data.vartypes[j] = v.types[j];
}

int load_conic(ZQmodel *model, const Instruction &st, const ChildCode &code, const ChildData &data,
               int sense) {
  std::vector<int> words = code.code;
  // One zero word keeps the array non-empty when the rows have no code at all.
  if (words.empty()) words.push_back(0);
  std::vector<int> senses(static_cast<size_t>(st.obj.nrows), sense);
  if (int rc = ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_QUADCHK, 1)) return rc;
  // The code refers to numbers by index, so the store's number table is passed along with it; the
  // store must still exist at this point.
  return ZQloadNLPCode(model, static_cast<int>(code.conbeg.size()), st.obj.nrows,
                       static_cast<int>(data.lb.size()), st.nums.count, senses.data(),
                       data.contypes.c_str(), data.vartypes.c_str(), words.data(),
                       static_cast<int>(words.size()), nullptr, st.nums.values.data(),
                       data.start.data(), code.objbeg.data(), code.objlen.data(),
                       code.conbeg.data(), code.conlen.data(), data.lb.data(), data.ub.data());
}

int reform(ZQmodel *model, ZQmodel *host, int *conic) {
  Instruction *copy = nullptr;
  if (int rc = ZQgetInstruction(host, &copy)) return rc;
  // The copy serves the rewrite's evaluations, then leaves the model again.
  model->instr = copy, model->has_instructions = 1;
  CONEdata cones;
  const int sense = host->objsense == ZQ_MAX ? ZQ_MAX : ZQ_MIN;
  int rc = rewrite_rows(model, sense, cones, conic);
  ChildCode code;
  ChildData data;
  if (!rc && *conic) collect(*copy, code, data);
  // Detached before the load and the delete, so the model is not left pointing to a store that is
  // freed just below.
  model->instr = nullptr, model->has_instructions = 0;
  if (!rc && *conic) rc = load_conic(model, *copy, code, data, sense);
  ZQdeleteInstruction(&copy);
  if (rc || !*conic) return rc;
  // Nonlinear entries that remain after the load cannot be expressed by cones, so the model is
  // given up.
  if (model->nnlp_nnz > 0 || model->nnlp_obj_nnz > 0) return *conic = 0, 0;
  if (model->nqc_nnz > 0) {
    // The new cones join those of the row rewrite before the single ZQloadConeData call below.
    if (int qrc = QP_conicReform(model, cones, conic)) return qrc;
    if (!*conic) return 0;
  }
  return ZQloadConeData(model, cones.count(), cones.types.data(), cones.powers.data(),
                        cones.begins.data(), cones.members.data());
}

// A positive nsets or nsc is enough to choose the MIP solver, even if the variable types are all
// 'C'. A null vartype counts as continuous.
bool integer_model(ZQmodel *m) {
  if (m->nsets > 0 || m->nsc > 0) return true;
  for (int j = 0; m->vartype && j < m->nvars; ++j)
    if (m->vartype[j] != 'C') return true;
  return false;
}

// Takes the highest of the host's print levels, so output asked for under either the LP or the NLP
// setting still appears.
int print_level(ZQmodel *host, bool integer) {
  int lp = 0, nlp = 0, mip = 0;
  model_get_int_param(host, ZQ_IPARAM_LP_PRINTLEVEL, &lp);
  model_get_int_param(host, ZQ_IPARAM_NLP_PRINTLEVEL, &nlp);
  if (integer) model_get_int_param(host, ZQ_IPARAM_MIP_PRINTLEVEL, &mip);
  return std::max({lp, nlp, mip});
}

// Solves the conic model; the solve status, 12 when nothing came back.
int solve_conic(ZQmodel *host, ZQmodel *conic, bool integer, int *solve_status) {
  const int level = print_level(host, integer);
  *solve_status = ZQ_STATUS_UNKNOWN;
  if (integer) {
    if (host->cb_log && level > 0) ZQlogmod(host, 1, "\nSolving MICONIC with conic solver...\n");
    host->model_type_override = kClassIntegerConic;
    ZQsetModelIntParameter(conic, ZQ_IPARAM_LP_PRINTLEVEL, 0);
    ZQsetModelIntParameter(conic, ZQ_IPARAM_MIP_PRINTLEVEL, level);
    double T = 0, own = 0;
    model_get_dou_param(host, ZQ_DPARAM_SOLVER_TIMLMT, &T);
    model_get_dou_param(conic, ZQ_DPARAM_MIP_TIMLIM, &own);
    // The tighter limit wins, and a value of 0 or less counts as no limit: with T = 60, own = 100
    // gives 60, own = 20 stays 20 and own = 0 gives 60.
    if (T > 0) ZQsetModelDouParameter(conic, ZQ_DPARAM_MIP_TIMLIM, own > 0 ? std::min(own, T) : T);
    if (int rc = ZQsetModelIntParameter(conic, ZQ_IPARAM_MIP_TOPOPT, ZQ_METHOD_BARRIER)) return rc;
    // A failed solve is not returned as an error. The status stays unknown and the caller treats
    // the route as having given nothing.
    if (ZQsolveMIP(conic, nullptr) == 0 && conic->mipsol) *solve_status = conic->mipsol->MIPstatus;
    return 0;
  }
  if (host->cb_log && level > 0) ZQlogmod(host, 1, "\nSolving Conic model with conic solver...\n");
  host->model_type_override = kClassConic;
  double N = 0;
  int own = 0;
  model_get_dou_param(host, ZQ_DPARAM_NLP_ITRLMT, &N);
  model_get_int_param(conic, ZQ_IPARAM_IPM_MAX_ITERATIONS, &own);
  // Same rule as the time limit: the host's NLP iteration limit can tighten the conic model's own
  // limit but not loosen it.
  if (N > 0) ZQsetModelIntParameter(conic, ZQ_IPARAM_IPM_MAX_ITERATIONS, own > 0 ? std::min(own, static_cast<int>(N)) : static_cast<int>(N));
  ZQsetModelIntParameter(conic, ZQ_IPARAM_LP_PRINTLEVEL, level);
  if (ZQoptimize(conic, ZQ_METHOD_BARRIER, nullptr) == 0 && conic->sol)
    *solve_status = conic->sol->model_status;
  return 0;
}

// Gates the install: with any other code the host receives no solution and ZQconicSolve answers
// status 0.
bool usable(int s) { return s == 1 || s == 2 || s == 3 || s == 5 || s == 7 || s == 8; }

// Copies the solution that matches the solver used. The host's sizes are passed for both sides,
// although the conic model is larger, so this relies on the rewrite keeping the host's variables
// and rows first and adding its own after them.
int install(ZQmodel *host, ZQmodel *conic, bool integer) {
  if (integer && conic->mipsol) {
    if (int rc = ZQmipallocateSolution(host)) return rc;
    if (int rc = load_mipsol2mipsol(conic->mipsol, host->mipsol, host->nvars, host->nvars)) return rc;
    accum_mipsol2mipsol(conic->mipsol, host->mipsol);
  } else if (!integer && conic->sol) {
    if (int rc = ZQallocateSolution(host)) return rc;
    if (int rc = load_sol2sol(conic->sol, host->sol, host->nvars, host->nvars, host->ncons, host->ncons))
      return rc;
    accum_sol2sol(conic->sol, host->sol);
  }
  return 0;
}

}  // namespace

int ZQconicReform(ZQmodel **conic_model, ZQmodel *host, int *conic) {
  *conic_model = nullptr;
  int err = 0;
  ZQmodel *model = create_child_model(host, &err);
  if (!model) return err ? err : ZQERR_OUT_OF_MEMORY;
  int rc = 0;
  // Catching the allocation failure here turns it into an error code and lets the child model be
  // deleted below.
  try {
    rc = reform(model, host, conic);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  // The child is handed out only on full success, and the caller then owns it and must delete it.
  if (rc || !*conic) {
    ZQdeleteModel(&model);
    return rc;
  }
  *conic_model = model;
  return 0;
}

int ZQconicSolve(ZQmodel *host, int *status) {
  *status = 0;
  if (!host || !host->instr || !host->has_instructions) return 0;
  int flag = 0;
  ZQmodel *conic = nullptr;
  // Errors while building the conic model are deliberately reported like a model that is not
  // conic: status 0 and return code 0.
  if (ZQconicReform(&conic, host, &flag) != 0 || !flag || !conic) return 0;
  // Judged on the host, whose integer parts decide both the solver and the kind of solution to
  // install.
  const bool integer = integer_model(host);
  int solve_status = ZQ_STATUS_UNKNOWN;
  int rc = solve_conic(host, conic, integer, &solve_status);
  if (rc == 0 && usable(solve_status)) {
    *status = solve_status;
    rc = install(host, conic, integer);
  }
  // Reached whether the solve or install succeeded or not; the solution must be copied before this
  // point because it belongs to the conic model.
  ZQdeleteModel(&conic);
  return rc;
}
