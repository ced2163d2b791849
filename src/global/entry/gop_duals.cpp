// Dual values after a global solve. The search itself yields a primal point
// only; when the host asks for duals, one local solve anchored at the global
// point supplies them: a nonlinear solve started there for a continuous
// model (its status set back to the global one), the LP with the integers
// fixed for an integer model. Every parameter changed here is restored.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/model_access.h"
#include "global/entry/entry.h"
#include "tarvo.h"

namespace {

struct param_keep {
  ZQmodel *m;
  int v[5] = {0, 0, 0, 0, 0};
  static constexpr int ids[5] = {ZQ_IPARAM_NLP_PRINTLEVEL, ZQ_IPARAM_NLP_STARTPOINT,
                                 ZQ_IPARAM_NLP_PRELEVEL, ZQ_IPARAM_LP_PRINTLEVEL,
                                 ZQ_IPARAM_LP_PRELEVEL};
  explicit param_keep(ZQmodel *model) : m(model) {
    for (int k = 0; k < 5; ++k) model_get_int_param(m, ids[k], &v[k]);
  }
  ~param_keep() {
    for (int k = 0; k < 5; ++k) ZQsetModelIntParameter(m, ids[k], v[k]);
  }
  void quiet(bool nlp_presolve_off) {
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_PRINTLEVEL, 0);
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_STARTPOINT, 1);
    ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRINTLEVEL, 0);
    ZQsetModelIntParameter(m, ZQ_IPARAM_LP_PRELEVEL, 0);
    if (nlp_presolve_off) ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_PRELEVEL, 0);
  }
};

int continuous_duals(ZQmodel *m) {
  if (!m->sol || !m->sol->x) return 0;
  const int n = m->nvars;
  std::vector<double> old;
  const bool had_start = m->var_start != nullptr;
  if (had_start) old.assign(m->var_start, m->var_start + n);
  const std::vector<double> point(m->sol->x, m->sol->x + n);
  if (int rc = ZQloadVarStartPoint(m, point.data())) return rc;
  param_keep keep(m);
  keep.quiet(true);
  const int status = m->sol->model_status;
  const int rc = ZQoptimize(m, ZQ_METHOD_NLP, nullptr);
  if (m->sol) m->sol->model_status = status;
  if (had_start) {
    ZQloadVarStartPoint(m, old.data());
  } else {
    std::free(m->var_start);
    m->var_start = nullptr;
  }
  return rc;
}

int integer_duals(ZQmodel *m) {
  ZQmipsol *s = m->mipsol;
  if (!s || s->mip_y) return 0;
  const bool had[4] = {s->mip_rbas != nullptr, s->mip_cbas != nullptr, false, s->mip_dj != nullptr};
  const size_t rows = static_cast<size_t>(std::max(m->ncons, 1)), cols = std::max(m->nvars, 1);
  if (!s->mip_rbas) s->mip_rbas = static_cast<int *>(std::calloc(rows, sizeof(int)));
  if (!s->mip_cbas) s->mip_cbas = static_cast<int *>(std::calloc(cols, sizeof(int)));
  s->mip_y = static_cast<double *>(std::calloc(rows, sizeof(double)));
  if (!s->mip_dj) s->mip_dj = static_cast<double *>(std::calloc(cols, sizeof(double)));
  int rc = (!s->mip_rbas || !s->mip_cbas || !s->mip_y || !s->mip_dj) ? ZQERR_OUT_OF_MEMORY : 0;
  if (!rc) {
    param_keep keep(m);
    keep.quiet(false);
    const int status = s->MIPstatus;
    rc = ZQgetDualMIPsolution(m, nullptr, s->mip_y, s->mip_dj, s->mip_cbas, s->mip_rbas);
    s->MIPstatus = status;
  }
  if (rc) {
    // No partial dual arrays stay behind.
    if (!had[0]) std::free(s->mip_rbas), s->mip_rbas = nullptr;
    if (!had[1]) std::free(s->mip_cbas), s->mip_cbas = nullptr;
    std::free(s->mip_y), s->mip_y = nullptr;
    if (!had[3]) std::free(s->mip_dj), s->mip_dj = nullptr;
  }
  return rc;
}

}  // namespace

int gop_calcDualSolution(ZQmodel *model) {
  return gop_integer_model(model) ? integer_duals(model) : continuous_duals(model);
}
