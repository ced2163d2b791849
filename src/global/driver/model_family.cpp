// The working models of a run: the operational model the boxes are searched
// on (the input model with repeated sums relaxed, or for a constant
// objective the model as loaded), its atomic model on which every box's
// relaxation and cuts are built, the objective variable and its defining
// row, the run's settings in both models, the variable-type copies and
// the box records. The models are deleted by the exit phase.
#include <algorithm>
#include <cmath>

#include "global/driver/driver.h"
#include "global/propagate/propagate.h"
#include "global/relax/relax_frame.h"
#include "instruct/load_state.h"
#include "instruct/opcode_classes.h"
#include "instruct/store.h"
#include "model/model_access.h"
#include "tarvo.h"

Box *run_new_box(int capacity, int n) {
  Box *b = static_cast<Box *>(std::calloc(1, sizeof(Box)));
  if (!b) return nullptr;
  if (AllocBox(b, std::max(capacity, 1), std::max(n, 1))) {
    FreeBox(b);
    return nullptr;
  }
  b->nvars = n;
  return b;
}

void run_free_box(Box *&box) {
  if (box) FreeBox(box);
  box = nullptr;
}

namespace {

// First pool room: enough for most searches, doubled when full.
constexpr int kPoolBoxes = 1000000, kPoolStartCap = 1024;

// The equality row with the smallest right-hand side inside the tolerance window.
bool usable_equality(GopRun &r) {
  const Instruction &st = *r.I->instr;
  const double tiny = st.reserved[4], wid = r.I->GOPPam_->gop_widtol;
  for (int i = 0; i < st.con.nrows; ++i) {
    if (st.con.type[i] != 'E') continue;
    double v = 0, lo = 0, hi = 0;
    if (ZQexecuteInstruct(r.I, 3, 1, i, 0, 0, 0, st.vars.start.data(), st.vars.lb.data(),
                          st.vars.ub.data(), &v, nullptr, &lo, &hi))
      continue;
    const double rhs = std::fabs(v);
    if (rhs > tiny && rhs < wid) return true;
  }
  return false;
}

int build_operational(GopRun &r) {
  if (r.mode != kModeEquations) return run_child(r, &r.O, r.I, -1);
  if (r.purely_logical || usable_equality(r)) return run_child(r, &r.O, r.I, 0);
  ZQmodel *mid = nullptr;
  if (int rc = run_child(r, &mid, r.I, -1)) return rc;
  mid->GOPPam_->gop_quadmd = 0;
  ZQsetModelIntParameter(mid, ZQ_IPARAM_NLP_CR_ALG_REFORM, r.I->GOPPam_->gop_algreformmd);
  const int rc = run_child(r, &r.O, mid, 1);
  run_drop_child(&mid);
  return rc;
}

// The objective variable of the operational model and its defining row.
void find_objective_variable(GopRun &r) {
  const Instruction &st = *r.O->instr;
  const Equation &ob = st.obj;
  if (ob.nrows < 1) return;
  int s = ob.start[0], e = ob.end[0];
  while (s < e && ob.code[s] == 0) ++s;
  while (e > s && ob.code[e - 1] == 0) --e;
  if (e - s != 2 || ob.code[s] != EP_PUSH_VAR) return;
  r.obj_var = ob.code[s + 1];
  const Equation &c = st.con;
  for (int i = 0; i < c.nrows; ++i) {
    if (c.type[i] != 'E' || c.end[i] - c.start[i] < 4) continue;
    const int q = c.end[i];
    if (c.code[q - 3] == EP_PUSH_VAR && c.code[q - 2] == r.obj_var && c.code[q - 1] == EP_MINUS) {
      r.obj_con = i;
      return;
    }
  }
}

void clip_start(ZQmodel *m) {
  VariableTable &v = m->instr->vars;
  for (int j = 0; j < v.count; ++j) v.start[j] = std::clamp(v.start[j], v.lb[j], std::max(v.lb[j], v.ub[j]));
}

// The run's settings in the operational model.
int operational_settings(GopRun &r) {
  ZQmodel *o = r.O;
  GOPPam &p = *o->GOPPam_;
  if (p.gop_maxwidmd == 1) p.gop_decompptmd = 0, p.gop_boxtol = p.gop_widtol;
  const double itlim = run_get_dou(r.I, ZQ_DPARAM_LP_ITRLMT);
  if (itlim != -1) ZQsetModelDouParameter(o, ZQ_DPARAM_LP_ITRLMT, std::max(0.0, itlim - (r.sim + r.ipm + r.nlpit)));
  if (r.time_limit >= 0) {
    const double left = run_time_left(r);
    if (left <= 0) return r.time_hit = true, ZQERR_TIME_LIMIT;
    p.gop_timlim = left;
  }
  ZQfreeSolverMemory(o);
  ZQfreeSolutionMemory(o);
  if (p.gop_bndlim_mode == 1) {
    VariableTable &v = o->instr->vars;
    const double b = p.gop_bndlim;
    for (int j = 0; j < v.count; ++j) {
      if (j == r.obj_var) continue;
      if (v.lb[j] < -b && v.ub[j] >= -b) v.lb[j] = -b;
      if (v.ub[j] > b && v.lb[j] <= b) v.ub[j] = b;
    }
  }
  const double flt = p.gop_flttol;
  if (p.gop_relbrndmd & 8) ZQsetModelDouParameter(o, ZQ_DPARAM_SOLVER_FEASTOL, flt);
  if (p.gop_relbrndmd & 2) {
    ZQsetModelDouParameter(o, ZQ_DPARAM_SOLVER_OPTTOL, flt);
    ZQsetModelDouParameter(o, ZQ_DPARAM_NLP_FEASTOL, flt);
    ZQsetModelIntParameter(o, ZQ_IPARAM_LP_PRELEVEL, 0);
    ZQsetModelIntParameter(o, ZQ_IPARAM_NLP_PRELEVEL, 0);
    ZQsetModelDouParameter(o, ZQ_DPARAM_MIP_INTTOL, flt);
    ZQsetModelDouParameter(o, ZQ_DPARAM_MIP_RELINTTOL, flt);
    ZQsetModelIntParameter(o, ZQ_IPARAM_MIP_PRELEVEL, 0);
  }
  ZQsetModelIntParameter(o, ZQ_IPARAM_NLP_CR_ALG_REFORM, r.I->GOPPam_->gop_algreformmd);
  ZQsetModelIntParameter(o, ZQ_IPARAM_NLP_LINEARZ, 1);
  ZQsetModelIntParameter(o, ZQ_IPARAM_NLP_CONIC_REFORM, 0);
  p.gop_conic_reform = 0;
  for (int id : {ZQ_IPARAM_LP_PRINTLEVEL, ZQ_IPARAM_NLP_PRINTLEVEL, ZQ_IPARAM_MIP_PRINTLEVEL,
                 ZQ_IPARAM_MIP_PREPRINTLEVEL})
    ZQsetModelIntParameter(o, id, 0);
  if (r.saved_nlp_solver >= 0) ZQsetModelIntParameter(o, ZQ_IPARAM_NLP_SOLVER, ZQ_NMETHOD_CONOPT);
  return 0;
}

// The atomic model, its operator check and the integrality it propagates.
int build_atomic(GopRun &r) {
  ZQmodel *o = r.O;
  const int alg = run_get_int(o, ZQ_IPARAM_NLP_CR_ALG_REFORM);
  const bool adjust = (r.I->GOPPam_->gop_corelevel & 2) && alg >= 1 && !(alg & 128);
  if (adjust) ZQsetModelIntParameter(o, ZQ_IPARAM_NLP_CR_ALG_REFORM, alg + 128);
  const int onnz = o->nnz;
  int rc = run_child(r, &r.A, o, 1);
  if (adjust) ZQsetModelIntParameter(o, ZQ_IPARAM_NLP_CR_ALG_REFORM, alg);
  o->nnz = onnz;
  if (rc) return rc;
  if (const instr_load_state *ls = r.A->instr_load)
    for (int k = 0; k < ls->nlfunc_count; ++k)
      if (!gop_func_support(ls->nlfunc_list[k])) return ZQERR_GOP_FUNC_NOT_SUPPORTED;
  rc = prop_intvar(r.A);
  if (rc && rc != kPropNoRule) return rc;
  const VariableTable &av = r.A->instr->vars;
  for (size_t j = 0; j < r.types_prop.size() && j < static_cast<size_t>(av.count); ++j) {
    if (av.types[j] == 'B') r.types_prop[j] = 'B';
    if (av.types[j] == 'I' && r.types_prop[j] == 'C') r.types_prop[j] = 'I';
  }
  r.types_a.assign(av.types.begin(), av.types.begin() + av.count);
  const double itlim = run_get_dou(r.I, ZQ_DPARAM_LP_ITRLMT);
  if (itlim != -1) ZQsetModelDouParameter(r.A, ZQ_DPARAM_LP_ITRLMT, std::max(0.0, itlim - (r.sim + r.ipm + r.nlpit)));
  return AllocAmVects(r.A, &r.am_vects);
}

// Marks the variables of nonlinear rows of the operational model.
void mark_nonlinear(GopRun &r) {
  const Instruction &st = *r.O->instr;
  const int n = st.vars.count;
  r.nlflag.assign(n, 0);
  for (const Equation *e : {&st.obj, &st.con})
    for (int i = 0; i < e->nrows; ++i) {
      if (e->cls.size() > static_cast<size_t>(i) && !e->cls[i]) continue;
      for (int q = e->start[i]; q + 1 < e->end[i]; ++q)
        if (e->code[q] == EP_PUSH_VAR && e->code[q + 1] >= 0 && e->code[q + 1] < n) r.nlflag[e->code[q + 1]] = 1;
    }
}

}  // namespace

int gop_build_family(GopRun &r) {
  ZQmodel *m = r.I;
  if (r.mode == kModeEquations || r.opt_param == 0)
    if (m->GOPPam_->gop_algreformmd & 32)
      run_override_int(r, ZQ_IPARAM_GOP_ALGREFORMMD, m->GOPPam_->gop_algreformmd - 32);
  if (int rc = build_operational(r)) return rc;
  const VariableTable &ov = r.O->instr->vars;
  r.types_o.assign(ov.types.begin(), ov.types.begin() + ov.count);
  r.types_prop = r.types_o;
  clip_start(r.O);
  find_objective_variable(r);
  if (int rc = operational_settings(r)) return rc;
  const int n = ov.count;
  if (r.O->nqc_nnz > 0 || (run_get_int(r.O, ZQ_IPARAM_NLP_AUTOHESS) & 1)) setup_model_qp2hesvec(r.O);
  // The point array grows to the operational model's columns, with or
  // without an incumbent (the box workers write points of that length); the
  // block keeps its status (the resize itself marks it unknown). The columns
  // the operational model added get their start values, kept within their
  // bounds: an incumbent's point covers only the model's own columns, and the
  // initial box is widened to hold that point.
  {
    const int kept = m->gopsol->GOPstatus;
    if (int rc = load_realloc_gopsol(m->gopsol, std::max(n, m->nvars))) return rc;
    m->gopsol->GOPstatus = kept;
    double *x = m->gopsol->gop_x;
    const int from = r.om_feas ? std::max(r.inc_len, m->nvars) : m->nvars;
    for (int j = std::max(from, 0); j < n; ++j) {
      const double s = j < static_cast<int>(ov.start.size()) ? ov.start[j] : 0.0;
      x[j] = std::min(std::max(s, ov.lb[j]), ov.ub[j]);
    }
  }
  if (int rc = build_atomic(r)) return rc;
  mark_nonlinear(r);
  r.cm_mip = r.integer && (m->nnlp_nnz + m->nnlp_obj_nnz == 0 || m->GOPPam_->gop_heu_mode == 4);
  if (!r.integer) r.cm_mip = m->GOPPam_->gop_heu_mode == 4;
  run_store_stats(r);
  const int cap = std::max(1, std::min(kPoolBoxes / std::max(n, 1), kPoolStartCap));
  run_free_box(r.sol_list);
  r.init = run_new_box(1, n), r.work = run_new_box(1, n), r.incbox = run_new_box(1, n);
  r.sol_list = run_new_box(2, n), r.pool = run_new_box(cap, n);
  if (!r.init || !r.work || !r.incbox || !r.sol_list || !r.pool) return ZQERR_OUT_OF_MEMORY;
  return 0;
}
