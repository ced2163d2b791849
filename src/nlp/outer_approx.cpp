// Outer approximation for convex mixed-integer nonlinear models. The master
// (linear rows and tangents, outer_approx_master.cpp) is solved as a MILP
// with the incumbent as cutoff; its integer values are fixed in an NLP
// sub-model, whose local solution may improve the incumbent; tangents at
// the master's point are added and the master solved again. An empty
// master proves the incumbent optimal (or the model infeasible when there
// is none); a master without a usable answer ends the call with an error;
// the iteration limit ends it with a feasible or unknown status. The flag
// that marks the model as inside a global solve is set for the run and
// cleared again on every exit; the master and the sub-model are deleted.
#include <algorithm>
#include <cmath>
#include <new>

#include "env/param_records.h"
#include "foundation/lt_time.h"
#include "global/bnb/gop.h"
#include "global/relax/relax_frame.h"
#include "instruct/opcode_classes.h"
#include "model/model.h"
#include "nlp/outer_approx.h"
#include "tarvo.h"

namespace {

bool usable(int status) { return mult_slvsol_ok(status) != 0; }

struct OaRun {
  ZQmodel *model = nullptr, *master = nullptr, *nlp = nullptr;
  lt_time start{};
  int sense = 1;
  int saved_flag = 0;
  oa_rows rows;
  std::vector<int> ints;
  std::vector<double> lo, up;  // temporary bounds of the integer columns
  ~OaRun() {
    if (master) ZQdeleteModel(&master);
    if (nlp) ZQdeleteModel(&nlp);
    if (model && model->GOPPam_) model->GOPPam_->inGOP = saved_flag;
  }
  double elapsed() const { return get_time_used(start); }
};

int fresh_mipsol(ZQmodel *m) {
  if (m->mipsol) ZQmipdeleteSolution(&m->mipsol);
  if (int rc = ZQmipallocateSolution(m)) return rc;
  m->mipsol->MIPstatus = ZQ_STATUS_UNKNOWN;
  m->mipsol->mip_obj = 1e30 * (m->objsense == ZQ_MAX ? -1 : 1);
  m->mipsol->mip_bestbound = -m->mipsol->mip_obj;
  return 0;
}

int setup(OaRun &r) {
  ZQmodel *m = r.model;
  r.saved_flag = m->GOPPam_->inGOP;
  m->GOPPam_->inGOP = 1;
  if (int rc = fresh_mipsol(m)) return rc;
  if (int rc = oa_split_rows(m, &r.rows)) return rc;
  if (int rc = slp_cminlp_setup_milp(&r.master, m, r.rows)) return rc;
  // The master keeps the model's gap tolerances: a loose relative gap would
  // let the cutoff prune boxes holding better points, and an empty master
  // would then prove nothing.
  ZQsetModelDouParameter(r.master, ZQ_DPARAM_MIP_AOPTTIMLIM, 2);
  ZQsetModelDouParameter(r.master, ZQ_DPARAM_MIP_CUTOFFOBJ, r.sense * 1e30);
  if (int rc = setup_relax_model(&r.nlp, m, 0)) return rc;
  r.nlp->cb_log = nullptr, r.nlp->cb_log_dispatch = nullptr;
  for (int j = 0; j < m->nvars; ++j)
    if (m->vartype && m->vartype[j] != 'C') r.ints.push_back(j);
  r.lo.resize(r.ints.size()), r.up.resize(r.ints.size());
  return 0;
}

}  // namespace

bool slp_cminlp_better_obj(const ZQmodel *m, double a, double b) {
  const BandBPam &p = *m->BandBPam_;
  const double floor = m->GOPPam_ ? m->GOPPam_->gop_flttol : 1e-10;
  return p.mip_relopttol < calc_gap(1, a, b, floor) || p.mip_absopttol < calc_gap(0, a, b, floor);
}

namespace {

// Integer columns boxed around the nearest integer of the master's value.
int box_integers(OaRun &r, const double *xm) {
  ZQmodel *m = r.model;
  const double tol = m->BandBPam_->mip_inttol;
  const int k = static_cast<int>(r.ints.size());
  for (int t = 0; t < k; ++t) {
    const int j = r.ints[t];
    const double v = xm[j], near = std::floor(v + 0.5);
    r.lo[t] = std::max(m->lb[j], std::min(near - tol, v));
    r.up[t] = std::min(m->ub[j], std::max(v, near + tol));
  }
  if (k == 0) return 0;
  if (int rc = ZQmodifyLowerBounds(r.nlp, k, r.ints.data(), r.lo.data())) return rc;
  return ZQmodifyUpperBounds(r.nlp, k, r.ints.data(), r.up.data());
}

int slp_cminlp_nlp_solve(OaRun &r, const double *xm, int *improved) {
  ZQmodel *m = r.model, *nlp = r.nlp;
  *improved = 0;
  ZQmipsol *ms = m->mipsol;
  const double ref = usable(ms->MIPstatus) ? ms->mip_obj : 1e30;
  const double s = m->objsense == ZQ_MAX ? -1 : 1;
  if (int rc = box_integers(r, xm)) return rc;
  if (int rc = ZQloadVarStartPoint(nlp, xm)) return rc;
  int st = 0;
  const int rc = ZQoptimize(nlp, m->GOPPam_->gop_local_method, &st);
  if (nlp->sol) accum_sol2mipsol(nlp->sol, ms);
  if (rc && !mult_slverr_ok(rc)) return rc;
  if (!nlp->sol || !usable(nlp->sol->model_status)) return 0;
  const double obj = nlp->sol->pobj;
  const double sref = ref >= 1e30 ? 1e30 : s * ref;
  if (!slp_cminlp_better_obj(m, sref, s * obj)) return 0;
  const double bound = ms->mip_bestbound;
  if (int e = load_sol2mipsol(nlp->sol, ms, nlp->nvars, m->nvars)) return e;
  ms->mip_bestbound = bound, ms->MIPstatus = ZQ_STATUS_FEASIBLE;
  *improved = 1;
  return 0;
}

// The model's best bound moves towards the master's.
void raise_bound(OaRun &r) {
  ZQmipsol *ms = r.model->mipsol;
  const double b = r.master->mipsol->mip_bestbound;
  ms->mip_bestbound = r.sense > 0 ? std::max(ms->mip_bestbound, b) : std::min(ms->mip_bestbound, b);
}

enum class Step { again, done };

// One master solve and what follows it.
int iterate(OaRun &r, int j, Step *next) {
  ZQmodel *m = r.model, *mm = r.master;
  *next = Step::again;
  ZQlogmod(m, 1, "time = %6.2f, niter = %d\n", r.elapsed(), j);
  int st = 0;
  if (int rc = ZQsolveMIP(mm, &st)) return rc;
  const int ms = mm->mipsol ? mm->mipsol->MIPstatus : ZQ_STATUS_UNKNOWN;
  if (mm->mipsol) {
    accum_mipsol2mipsol(mm->mipsol, m->mipsol);
    ZQlogmod(m, 1, "time = %6.2f, Lmodel status = %d, obj = %f, ncons = %d\n", r.elapsed(), ms,
             mm->mipsol->mip_obj, mm->ncons);
  }
  if (ms == ZQ_STATUS_INFEASIBLE || ms == 10) {
    ZQmipsol *s = m->mipsol;
    if (usable(s->MIPstatus)) s->mip_bestbound = s->mip_obj, s->MIPstatus = ZQ_STATUS_OPTIMAL;
    else s->MIPstatus = ZQ_STATUS_INFEASIBLE;
    *next = Step::done;
    return 0;
  }
  if (!usable(ms)) {
    ZQlogmod(m, 1, "The outer approximation master ended with status %d.\n", ms);
    return ZQERR_INTERNAL_ERROR;
  }
  raise_bound(r);
  std::vector<double> xbar(mm->mipsol->mip_x, mm->mipsol->mip_x + m->nvars);
  int improved = 0;
  if (int rc = slp_cminlp_nlp_solve(r, xbar.data(), &improved)) return rc;
  if (improved) {
    ZQsetModelDouParameter(mm, ZQ_DPARAM_MIP_CUTOFFOBJ, m->mipsol->mip_obj);
    ZQlogmod(m, 1, "time = %6.2f, new obj = %f*\n", r.elapsed(), m->mipsol->mip_obj);
  }
  return slp_cminlp_add_cuts(mm, m, r.rows, xbar.data(), r.ints);
}

int run(OaRun &r) {
  if (int rc = setup(r)) return rc;
  const int limit = r.model->BandBPam_->mip_branch_limit;
  for (int j = 1;; ++j) {
    Step next = Step::again;
    if (int rc = iterate(r, j, &next)) return rc;
    if (next == Step::done) return 0;
    if (limit > 0 && j >= limit) {
      ZQmipsol *s = r.model->mipsol;
      s->MIPstatus = usable(s->MIPstatus) ? ZQ_STATUS_FEASIBLE : ZQ_STATUS_UNKNOWN;
      return 0;
    }
  }
}

}  // namespace

int ZQoptimizeSLP_cMINLP(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->has_instructions || !model->instr) return ZQERR_INSTRUCT_NOT_LOADED;
  int rc = 0;
  try {
    OaRun r;
    r.model = model, r.start = lt_get_cputime();
    r.sense = model->objsense == ZQ_MAX ? -1 : 1;
    rc = run(r);
    if (model->mipsol)
      ZQlogmod(model, 1, "time = %6.2f, status = %d, obj = %f, bnd = %f\n", r.elapsed(), model->mipsol->MIPstatus,
               model->mipsol->mip_obj, model->mipsol->mip_bestbound);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  return rc;
}
