// Local search in a box: a copy of the operational model, bounded by the
// box and started at the box's point, is solved with the local NLP method.
// An accepted point that passes the row test is valued conservatively (the
// upper end of its objective enclosure) and becomes the task's incumbent
// when it is better. A failed attempt is retried once with the presolve of
// the operational model off and automatic derivatives on; the settings the
// retry changes are put back on every exit.
#include <cmath>
#include <new>
#include <vector>

#include "model/model_access.h"
#include "global/process/box_process.h"
#include "global/relax/relax_frame.h"
#include "instruct/opcode_classes.h"
#include "instruct/store.h"
#include "tarvo.h"

namespace {

// The three settings the retries change, restored when the guard ends.
struct RetrySettings {
  ZQmodel *m;
  int mip_pre = 0, nlp_pre = 0, autoderiv = 0;
  explicit RetrySettings(ZQmodel *model) : m(model) {
    model_get_int_param(m, ZQ_IPARAM_MIP_PRELEVEL, &mip_pre);
    model_get_int_param(m, ZQ_IPARAM_NLP_PRELEVEL, &nlp_pre);
    model_get_int_param(m, ZQ_IPARAM_NLP_AUTODERIV, &autoderiv);
  }
  ~RetrySettings() {
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PRELEVEL, mip_pre);
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_PRELEVEL, nlp_pre);
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_AUTODERIV, autoderiv);
  }
  RetrySettings(const RetrySettings &) = delete;
  RetrySettings &operator=(const RetrySettings &) = delete;
};

struct Child {
  ZQmodel *m = nullptr;
  ~Child() {
    if (m) ZQdeleteModel(&m);
  }
};

// One attempt; *v and x receive an accepted point's value and values.
int attempt(ZQmodel *om, Box *box, SolveCounts *cnt, bool *got, double *v, std::vector<double> &x) {
  *got = false;
  Child c;
  if (int rc = setup_relax_model(&c.m, om, 0)) return rc;
  if (int rc = load_box2model(c.m, box, nullptr, -1, 0)) return rc;
  std::vector<double> start(c.m->nvars, 0.0);
  for (int j = 0; j < c.m->nvars && j < box->nvars; ++j) start[j] = box->box_pt[j];
  ZQloadVarStartPoint(c.m, start.data());
  int st = 0;
  cnt->nlp += 1;
  const int rc = ZQoptimize(c.m, om->GOPPam_->gop_local_method, &st);
  if (const ZQsol *s = c.m->sol)
    cnt->sim += s->sim_iter, cnt->ipm += s->bar_iter, cnt->nlpit += s->nlp_iter;
  if (rc && rc != 2015 && rc != 2019 && !mult_slverr_ok(rc)) return rc;
  const ZQsol *s = c.m->sol;
  if (rc || !s || !gop_status_accepted(s->model_status)) return 0;
  int idx = -1;
  double viol = 0;
  if (!FP_feas_sol_test(c.m, 0, &idx, &viol)) return 0;
  double hi = 0, lo = 0;
  if (IA_sol_obj_eval(c.m, &hi, &lo, 0, 1)) return 0;
  *v = c.m->objsense == ZQ_MAX ? -lo : hi;  // minimisation form, the worse end
  x.assign(s->x, s->x + c.m->nvars);
  *got = true;
  return 0;
}

int install(ZQmodel *om, ZQgopsol *g, lt_time start, int niter, double v, const std::vector<double> &x) {
  if (!g->gop_x)
    if (int rc = load_alloc_gopsol(g, om->nvars)) return rc;
  for (int j = 0; j < om->nvars && j < static_cast<int>(x.size()); ++j) g->gop_x[j] = x[j];
  g->gop_obj = (om->objsense == ZQ_MAX ? -1 : 1) * v;
  g->GOPstatus = 8;
  g->new_sol = 1;
  g->nsols += 1;
  g->best_iter = niter;
  g->best_time = get_time_used(start);
  if (g->first_time < 0) g->first_time = g->best_time;
  return 0;
}

}  // namespace

int gop_box_local_search(ZQmodel *om, Box *box, ZQgopsol *g, lt_time start, int niter,
                         SolveCounts *cnt, int *improved) {
  if (!om || !box || !g || !cnt || !om->GOPPam_) return ZQERR_ILLEGAL_NULL_POINTER;
  if (improved) *improved = 0;
  RetrySettings keep(om);
  bool got = false;
  double v = 0;
  std::vector<double> x;
  try {
    for (int tries = 0; tries < 2 && !got; ++tries) {
      if (tries == 1) {
        ZQsetModelIntParameter(om, ZQ_IPARAM_NLP_PRELEVEL, 0);
        ZQsetModelIntParameter(om, ZQ_IPARAM_MIP_PRELEVEL, 0);
        ZQsetModelIntParameter(om, ZQ_IPARAM_NLP_AUTODERIV, 1);
      }
      if (int rc = attempt(om, box, cnt, &got, &v, x)) return rc;
    }
    if (!got) return 0;
    const bool has_inc = gop_status_good(g->GOPstatus);
    const double z = (om->objsense == ZQ_MAX ? -1 : 1) * g->gop_obj;
    if (has_inc && !check_better_obj(om, z, v)) return 0;
    if (int rc = install(om, g, start, niter, v, x)) return rc;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  box->box_obj[0] = v;
  box->pt_stat[0] = 3;
  for (int j = 0; j < box->nvars && j < static_cast<int>(x.size()); ++j) box->box_pt[j] = x[j];
  if (improved) *improved = 1;
  return 0;
}
