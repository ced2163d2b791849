// The linearized child of a model: a copy in the same environment whose
// instruction list is loaded again with ZQ_IPARAM_NLP_LINEARZ set to the
// requested level, so that the loader rewrites the logical, nonsmooth and
// integer-valued operators into mixed-integer rows on the way in. Bounds are
// tightened first (integrality and constraint propagation for a model with a
// nonlinear part, interval reduction of the linear data otherwise); when that
// proves the model infeasible no child is made and the status says so. A
// model without nonlinear entries is copied from its linear, quadratic,
// conic and set data instead of its code, and the quadratic loader then
// linearizes its binary and short-integer products.
#include <new>
#include <string>
#include <vector>

#include "foundation/lt_time.h"
#include "global/linearize/linearize.h"
#include "global/propagate/propagate.h"
#include "global/reform/global_rows.h"
#include "global/relax/relax_frame.h"
#include "global/relax/relax_state.h"
#include "instruct/flat_rows.h"
#include "instruct/instruct.h"
#include "mip/entry/sets_reform.h"
#include "model/model.h"
#include "model/model_access.h"
#include "tarvo.h"
#include "tarvo/global.h"

namespace {

constexpr int kInfeasible = 3;

// Settings, callbacks and family links the child takes from its parent.
int take_settings(ZQmodel *c, ZQmodel *p, int level) {
  c->cb_log = p->cb_log, c->cb_log_data = p->cb_log_data;
  c->cb_log_dispatch = p->cb_log_dispatch;
  c->cb_progress = p->cb_progress, c->cb_progress_data = p->cb_progress_data;
  c->cb_mip = p->cb_mip, c->cb_mip_data = p->cb_mip_data;
  c->cb_gop = p->cb_gop, c->cb_gop_data = p->cb_gop_data;
  c->cb_userinstruct = p->cb_userinstruct, c->cb_userinstruct_data = p->cb_userinstruct_data;
  double mul = 1;
  if (model_get_dou_param(p, ZQ_DPARAM_OBJPRINTMUL, &mul) == 0)
    ZQsetModelDouParameter(c, ZQ_DPARAM_OBJPRINTMUL, mul);
  if (const global_rows *pg = global_rows_peek(p)) {
    global_rows *cg = global_rows_get(c);
    if (!cg) return ZQERR_OUT_OF_MEMORY;
    cg->reform_mark = pg->reform_mark;
    cg->first_search_row = pg->first_search_row;
    cg->atomic_rows = pg->atomic_rows;
  }
  relax_state *cs = relax_state_get(c);
  if (!cs) return ZQERR_OUT_OF_MEMORY;
  cs->root = relax_root(p), cs->parent = p;
  c->relax_depth = p->relax_depth + 1;
  if (p->SolverPam_ && c->SolverPam_) {
    c->SolverPam_->solver_timlmt = p->SolverPam_->solver_timlmt;
    c->SolverPam_->tuner_print_level = p->SolverPam_->tuner_print_level;
    c->SolverPam_->solver_method = p->SolverPam_->solver_method;
  }
  if (p->SplexPam_ && c->SplexPam_) *c->SplexPam_ = *p->SplexPam_;
  if (p->BandBPam_ && c->BandBPam_) *c->BandBPam_ = *p->BandBPam_;
  if (p->NLPPam_ && c->NLPPam_) *c->NLPPam_ = *p->NLPPam_;
  if (p->GOPPam_ && c->GOPPam_) *c->GOPPam_ = *p->GOPPam_;
  if (c->BandBPam_) c->BandBPam_->nlp_convex = 0;
  if (p->task_file)
    if (int rc = ZQsetTaskFile(c, p->task_file)) return rc;
  if (int rc = ZQsetModelIntParameter(c, ZQ_IPARAM_NLP_LINEARZ, level)) return rc;
  return 0;
}

int load_code(ZQmodel *c, ZQmodel *p) {
  const Instruction &st = *p->instr;
  FlatRows f;
  flatten_rows(st, f);
  if (int rc = ZQsetModelIntParameter(c, ZQ_IPARAM_INSTRUCT_LOADTYPE, 1)) return rc;
  if (p->string_state == 1 && st.strs.count > 0) {
    if (int rc = ZQsetModelIntParameter(c, ZQ_IPARAM_STRING_LENLMT, p->string_lenlmt)) return rc;
    std::vector<std::string> texts(st.strs.text.begin(), st.strs.text.begin() + st.strs.count);
    std::vector<char *> ptrs;
    for (std::string &t : texts) ptrs.push_back(t.data());
    if (int rc = ZQloadStringData(c, static_cast<int>(ptrs.size()), ptrs.data())) return rc;
  }
  const VariableTable &v = st.vars;
  std::string types(v.types.begin(), v.types.begin() + v.count);
  return ZQloadNLPCode(c, static_cast<int>(f.conbeg.size()), static_cast<int>(f.objbeg.size()),
                       v.count, st.nums.count, f.sense.data(), f.contypes.c_str(), types.c_str(),
                       f.code.data(), static_cast<int>(f.code.size()), v.tags.data(),
                       st.nums.values.data(), v.start.data(), f.objbeg.data(), f.objlen.data(),
                       f.conbeg.data(), f.conlen.data(), v.lb.data(), v.ub.data());
}

// Semicontinuous (upper values the column upper bounds), set and
// all-different data of the parent; `rewrite` turns them into rows.
int carry_structures(ZQmodel *c, ZQmodel *p, bool rewrite) {
  return relax_copy_structures(c, p, p->ub, rewrite);
}

// The linear, quadratic and conic data of the parent, bounds as reduced.
int load_matrix_data(ZQmodel *c, ZQmodel *p, const std::vector<double> &lb,
                     const std::vector<double> &ub) {
  const int m = p->ncons, n = p->nvars;
  std::vector<double> cost(n + 1), rhs(m + 1), coef(p->nnz_used + 1), l(n + 1), u(n + 1);
  std::vector<int> beg(n + 1), len(n + 1), rows(p->nnz_used + 1);
  std::vector<char> types(m + 1);
  int sense = 1;
  double objconst = 0;
  if (int rc = ZQgetLPData(p, &sense, &objconst, cost.data(), rhs.data(), types.data(), beg.data(),
                           len.data(), coef.data(), rows.data(), l.data(), u.data()))
    return rc;
  if (int rc = ZQloadLPData(c, m, n, sense, objconst, cost.data(), rhs.data(), types.data(),
                            beg[n], beg.data(), len.data(), coef.data(), rows.data(), lb.data(),
                            ub.data()))
    return rc;
  std::vector<char> vt(n + 1, 'C');
  if (int rc = ZQgetVarType(p, vt.data())) return rc;
  if (int rc = ZQloadVarType(c, vt.data())) return rc;
  if (p->nqc_nnz > 0) {
    const int q = p->nqc_nnz;
    std::vector<int> qr(q), q1(q), q2(q);
    std::vector<double> qv(q);
    if (int rc = ZQgetQCData(p, qr.data(), q1.data(), q2.data(), qv.data())) return rc;
    if (int rc = ZQloadQCData(c, q, qr.data(), q1.data(), q2.data(), qv.data())) return rc;
  }
  if (p->ncones > 0 && p->ncone_nnz > 0) {
    std::vector<char> ct(p->ncones + 1);
    std::vector<double> alpha(p->ncones);
    std::vector<int> cb(p->ncones + 1), cols;
    for (int k = 0; k < p->ncones; ++k) {
      int nnz = 0;
      std::vector<int> members(p->nvars + 1);
      if (int rc = ZQgetConeDatai(p, k, &ct[k], &alpha[k], &nnz, members.data())) return rc;
      cb[k] = static_cast<int>(cols.size());
      cols.insert(cols.end(), members.begin(), members.begin() + nnz);
    }
    cb[p->ncones] = static_cast<int>(cols.size());
    if (int rc = ZQloadConeData(c, p->ncones, ct.data(), alpha.data(), cb.data(), cols.data()))
      return rc;
  }
  if (int rc = carry_structures(c, p, false)) return rc;
  if (p->nPOSD > 0)
    if (int rc = ZQcopyPOSDData(p, c)) return rc;
  return 0;
}

int build_nonlinear(ZQmodel *c, ZQmodel *p, int level, const lt_time &start) {
  if (int rc = take_settings(c, p, level)) return rc;
  if (int rc = load_code(c, p)) return rc;
  if (int rc = carry_structures(c, p, true)) return rc;
  return relax_charge_child_time(c, p, start);
}

int build_linear(ZQmodel *c, ZQmodel *p, int level, const std::vector<double> &lb, const std::vector<double> &ub) {
  if (int rc = take_settings(c, p, level)) return rc;
  double feastol = 1e-6;
  if (model_get_dou_param(p, ZQ_DPARAM_NLP_FEASTOL, &feastol) == 0)
    if (int rc = ZQsetModelDouParameter(c, ZQ_DPARAM_SOLVER_FEASTOL, feastol)) return rc;
  return load_matrix_data(c, p, lb, ub);
}

// Creates the child and runs `build` on it; the child is deleted on failure.
template <class Build>
int make_child(ZQmodel **child, ZQmodel *model, Build build) {
  int err = 0;
  ZQmodel *c = ZQcreateModel(model->env, &err);
  if (!c) return err ? err : ZQERR_OUT_OF_MEMORY;
  int rc;
  try {
    rc = build(c);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (rc) {
    ZQdeleteModel(&c);
    return rc;
  }
  *child = c;
  return 0;
}

}  // namespace

int setup_linearized_model_LP(ZQmodel **child, ZQmodel *model, int level, int *status) {
  if (!child || !model || !status) return ZQERR_ILLEGAL_NULL_POINTER;
  *child = nullptr;
  const int n = model->nvars;
  std::vector<double> lb(model->lb, model->lb + n), ub(model->ub, model->ub + n);
  int infeasible = 0;
  if (int rc = bound_reduction_LP(model, lb.data(), ub.data(), &infeasible)) return rc;
  if (infeasible) {
    *status = kInfeasible;
    return 0;
  }
  if (model->instr && model->instr->vars.count == n) {
    VariableTable &v = model->instr->vars;
    for (int j = 0; j < n; ++j) v.lb[j] = lb[j], v.ub[j] = ub[j];
  }
  return make_child(child, model, [&](ZQmodel *c) { return build_linear(c, model, level, lb, ub); });
}

int setup_linearized_model(ZQmodel **child, ZQmodel *model, int level, int *status) {
  if (!child || !model || !status) return ZQERR_ILLEGAL_NULL_POINTER;
  *child = nullptr;
  if (int rc = intvar_prop(model)) return rc;
  if (model->nnlp_nnz + model->nnlp_obj_nnz == 0)
    return setup_linearized_model_LP(child, model, level, status);
  if (!model->instr || !model->has_instructions) return ZQERR_INSTRUCT_NOT_LOADED;
  const lt_time start = lt_get_cputime();
  if (int rc = ZQboundPropagation(model, status)) return rc;
  if (*status == kInfeasible) return 0;
  return make_child(child, model, [&](ZQmodel *c) { return build_nonlinear(c, model, level, start); });
}
