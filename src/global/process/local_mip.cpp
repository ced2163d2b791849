// Local search of a mixed-integer model at an integer point: the integer
// variables of a relaxed child are held at the integers the point stands
// for, the remaining continuous problem is solved once with the local NLP
// method, and an accepted point, valued conservatively in interval
// arithmetic, becomes the worker's incumbent when it is better.
#include <cmath>
#include <new>
#include <vector>

#include "model/model_access.h"
#include "global/process/box_process.h"
#include "global/relax/relax_frame.h"
#include "instruct/opcode_classes.h"
#include "tarvo.h"

namespace {

struct ChildGuard {
  ZQmodel *m = nullptr;
  ~ChildGuard() {
    if (m) ZQdeleteModel(&m);
  }
};

// Fixes the child's integer columns around the point; loads the point.
int hold_integers(ZQmodel *c, const double *x, double tol) {
  std::vector<int> cols;
  std::vector<double> lo, hi;
  for (int j = 0; j < c->nvars; ++j) {
    if (!c->vartype || c->vartype[j] == 'C') continue;
    double nl = 0, nu = 0;
    local_mip_int_range(x[j], tol, c->lb[j], c->ub[j], &nl, &nu);
    cols.push_back(j), lo.push_back(nl), hi.push_back(nu);
  }
  const int k = static_cast<int>(cols.size());
  int rc = 0;
  if (k && ((rc = ZQmodifyLowerBounds(c, k, cols.data(), lo.data())) ||
            (rc = ZQmodifyUpperBounds(c, k, cols.data(), hi.data()))))
    return rc;
  return ZQloadVarStartPoint(c, x);
}

int install(ZQmodel *om, ZQmodel *c, ZQgopsol *g, lt_time start, int niter, double v, double L,
            double p) {
  const int sense = om->objsense;
  std::vector<double> x(std::max(om->nvars, c->nvars), 0.0);
  if (int rc = ZQgetPrimalSolution(c, x.data())) return rc;
  const int objvar = om->nvars == c->nvars + 1 ? c->nvars : -1;
  if (objvar >= 0 && c->sol) x[objvar] = c->sol->pobj;
  if (!om->mipsol)
    if (int rc = ZQmipallocateSolution(om)) return rc;
  if (c->sol) load_sol2mipsol(c->sol, om->mipsol, c->nvars, om->nvars);
  if (g->gop_x)
    for (int j = 0; j < om->nvars; ++j) g->gop_x[j] = x[j];
  g->best_time = get_time_used(start);
  if (g->first_time < 0) g->first_time = g->best_time;
  g->best_iter = niter;
  g->GOPstatus = om->mipsol->MIPstatus;
  g->gop_obj = sense * v;
  g->gop_bestbound = sense * L;
  g->measures[0] = p;
  g->new_sol = 1;
  return 0;
}

}  // namespace

void local_mip_int_range(double x, double tol, double lower, double upper, double *nlo,
                         double *nhi) {
  // The integer is kept in double precision: values beyond the int range
  // keep their own integer instead of a clamped one.
  const double k = x >= 0 ? std::trunc(x + tol) : std::trunc(x - tol);
  *nlo = std::fmax(lower, std::fmin(k - tol, x));
  *nhi = std::fmin(upper, std::fmax(k + tol, x));
}

int gop_bnb_local_mip(ZQmodel *om, const ZQmipsol *point, ZQgopsol *g, lt_time start, int niter,
                      int objvar, double iter_lim, double time_lim) {
  (void)objvar;
  if (!om || !point || !point->mip_x || !g || !om->GOPPam_) return ZQERR_ILLEGAL_NULL_POINTER;
  double tol = 1e-6;
  model_get_dou_param(om, ZQ_DPARAM_MIP_INTTOL, &tol);
  const int sense = om->objsense;
  const double z = sense * g->gop_obj, L = sense * g->gop_bestbound;
  const bool has_inc = gop_status_good(g->GOPstatus);
  ChildGuard child;
  int rc = setup_relax_model(&child.m, om, 0);
  if (rc) return rc;
  ZQmodel *c = child.m;
  try {
    if ((rc = hold_integers(c, point->mip_x, tol))) return rc;
    if ((rc = gop_set_limit(c, 0, om->GOPPam_->gop_lim_mode, start, time_lim, has_inc ? 10 : 120,
                            iter_lim)))
      return rc;
    g->nlp_count += 1;
    int status = 0;
    const int e = ZQoptimize(c, om->GOPPam_->gop_local_method, &status);
    if (c->sol) accum_sol2gopsol(c->sol, g);
    if (e == 2015 || e == 2019)
      status = 11;
    else if (e && !mult_slverr_ok(e))
      return e;
    const bool cand = gop_status_accepted(status);
    const double p = cand && c->sol ? c->sol->pinfeas : 0;
    if ((rc = gop_plain_callback_check(om, start, time_lim))) return rc;
    if (!cand) return 0;
    double hi = 0, lo = 0;
    if (IA_sol_obj_eval(c, &hi, &lo, 0, 1)) return 0;
    const double v = sense > 0 ? hi : sense * lo;
    if (has_inc && !check_better_obj(om, z, v)) return 0;
    return install(om, c, g, start, niter, v, L, p);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
