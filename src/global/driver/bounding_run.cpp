// The exported bound reduction of instruction-list models: a copy of the
// model is searched by the global driver in its reduced-bound mode for one
// box (propagation and one relaxation, no local searches), and the region
// the run leaves in the copy's working bound copies is handed back. The
// caller's model is not changed.
#include <algorithm>
#include <new>

#include "global/driver/driver.h"
#include "global/relax/relax_frame.h"
#include "instruct/store.h"
#include "model/model_access.h"
#include "tarvo.h"

namespace {

constexpr int kBoundingPrelevel = 28;  // propagation before the loop, no local searches

bool has_nonlinear_terms(const ZQmodel *m) {
  const Instruction &st = *m->instr;
  if (st.obj_part.nl_nnz + st.con_part.nl_nnz > 0) return true;
  for (const Equation *e : {&st.obj, &st.con})
    for (int i = 0; i < e->nrows; ++i)
      if (e->cls.size() > static_cast<size_t>(i) && e->cls[static_cast<size_t>(i)] != 0) return true;
  return false;
}

// The bounding run's settings in the copy.
void bounding_settings(ZQmodel *c) {
  GOPPam &p = *c->GOPPam_;
  p.inGOP = 0;
  p.gop_opt_mode = kModeReducedBound;
  p.gop_printlevel = 0, p.gop_subout_mode = 0;
  p.gop_prelevel = kBoundingPrelevel, p.gop_corelevel = 0, p.gop_postlevel = 0;
  p.gop_branch_limit = 1.0;
  p.gop_timlim = c->SolverPam_->solver_timlmt;
  ZQsetModelIntParameter(c, ZQ_IPARAM_LP_PRELEVEL, 0);
}

int bound_reduction(ZQmodel *model, double *lower, double *upper, int *status) {
  ZQmodel *c = nullptr;
  int st = ZQ_STATUS_UNKNOWN;
  int rc = setup_relax_model(&c, model, 0);
  if (!rc) {
    bounding_settings(c);
    rc = ZQsolveGOP_main(c, &st);
    if (rc == ZQERR_GOP_BRANCH_LIMIT) rc = 0;
    if (st == ZQ_STATUS_INFEASIBLE && rc) st = ZQ_STATUS_UNKNOWN;
  }
  if (status) *status = st;
  if (c && c->instr) {
    const Instruction &cs = *c->instr;
    const size_t n = static_cast<size_t>(model->instr->vars.count);
    if (lower && cs.work_lb.size() >= n) std::copy(cs.work_lb.begin(), cs.work_lb.begin() + n, lower);
    if (upper && cs.work_ub.size() >= n) std::copy(cs.work_ub.begin(), cs.work_ub.begin() + n, upper);
  }
  if (c) ZQdeleteModel(&c);
  return rc;
}

}  // namespace

extern "C" ZQ_API int ZQboundReduction(ZQmodel *model, double *lower, double *upper, int *status) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!lower && !upper) return 0;
  if (!model->instr || !model->has_instructions) return model_fail(model, ZQERR_NOT_SUPPORTED);
  if (!has_nonlinear_terms(model)) return 0;
  try {
    const int rc = bound_reduction(model, lower, upper, status);
    return rc ? model_fail(model, rc) : 0;
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}
