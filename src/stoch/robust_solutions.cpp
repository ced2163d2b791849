// Scenario solutions carried from one model to the scenario model of a
// second model of the same size (robust chance-constrained models): model
// A is the one solved stochastically, model B the one whose scenario model
// receives A's scenario solution through the solution recovery of a
// reformulated model. A's scenario values are installed in a copy of A, so
// the host's own solution of A stays as it was.
#include <new>
#include <vector>

#include "model/model_access.h"
#include "tarvo.h"

namespace {

constexpr double kNoObjective = 1e30;  // objective installed with a dual solution

int same_sizes(ZQmodel *a, ZQmodel *b, int *cols, int *rows, int *cont) {
  int na = 0, ma = 0, ca = 0, nb = 0, mb = 0, cb = 0;
  if (int rc = model_get_info(a, ZQ_IINFO_NUM_VARS, &na)) return rc;
  if (int rc = model_get_info(a, ZQ_IINFO_NUM_CONT, &ca)) return rc;
  if (int rc = model_get_info(a, ZQ_IINFO_NUM_CONS, &ma)) return rc;
  if (int rc = model_get_info(b, ZQ_IINFO_NUM_VARS, &nb)) return rc;
  if (int rc = model_get_info(b, ZQ_IINFO_NUM_CONS, &mb)) return rc;
  if (int rc = model_get_info(b, ZQ_IINFO_NUM_CONT, &cb)) return rc;
  if (na != nb || ma != mb || ca != cb) return ZQERR_INTERNAL_ERROR;
  *cols = na, *rows = ma, *cont = ca;
  return 0;
}

// The copy of A holding the scenario's values, and B's scenario model.
struct carried {
  ZQmodel *copy = nullptr, *scen = nullptr;
  ~carried() {
    ZQdeleteModel(&copy);
    ZQdeleteModel(&scen);
  }
};

int carry(ZQmodel *a, ZQmodel *b, int scenario, bool dual, double *v1, double *v2, double *obj) {
  if (!a || !b) return ZQERR_ILLEGAL_NULL_POINTER;
  int n = 0, m = 0, cont = 0;
  if (int rc = same_sizes(a, b, &n, &m, &cont)) return rc;
  std::vector<double> work(static_cast<size_t>(n) + static_cast<size_t>(m));
  double *cols = work.data(), *rows = cols + n, o = 0;
  int status = 0;
  if (dual) {
    if (int rc = ZQgetScenarioReducedCost(a, scenario, cols)) return rc;
    if (int rc = ZQgetScenarioDualSolution(a, scenario, rows)) return rc;
  } else {
    if (int rc = ZQgetScenarioPrimalSolution(a, scenario, cols, &o)) return rc;
    if (int rc = ZQgetScenarioSlacks(a, scenario, rows)) return rc;
  }
  if (int rc = ZQgetStocInfo(a, ZQ_IINFO_STOC_STATUS, -1, &status)) return rc;
  carried c;
  int rc = 0;
  c.scen = ZQgetScenarioModel(b, scenario, &rc);
  if (rc) return rc;
  if (dual && cont < n) return ZQERR_INFO_NOT_AVAILABLE;
  c.copy = ZQcopyModel(a, &rc);
  if (!c.copy) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  const double inf = kNoObjective;
  rc = dual ? ZQloadDualSolution(c.copy, &status, &inf, rows, cols, nullptr)
            : ZQloadPrimalSolution(c.copy, &status, &o, cols, rows, nullptr);
  if (rc) return rc;
  if ((rc = ZQrestoreSolution(c.copy, c.scen))) return rc;
  if (dual) {
    if (v1 && (rc = ZQgetReducedCosts(c.scen, v1))) return rc;
    if (v2 && (rc = ZQgetDualSolution(c.scen, v2))) return rc;
    return 0;
  }
  if (v1 && (rc = ZQgetPrimalSolution(c.scen, v1))) return rc;
  if (v2 && (rc = ZQgetSlacks(c.scen, v2))) return rc;
  if (obj) *obj = o;
  return 0;
}

int guarded(ZQmodel *a, ZQmodel *b, int scenario, bool dual, double *v1, double *v2, double *obj) {
  try {
    return carry(a, b, scenario, dual, v1, v2, obj);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

}  // namespace

extern "C" ZQ_API int ZQgetRCCPScenarioPrimalSolution(ZQmodel *a, ZQmodel *b, int scenario, double *x,
                                                      double *slacks, double *obj) {
  if (!b) return ZQERR_ILLEGAL_NULL_POINTER;
  return guarded(a, b, scenario, false, x, slacks, obj);
}

extern "C" ZQ_API int ZQgetRCCPScenarioDualSolution(ZQmodel *a, ZQmodel *b, int scenario,
                                                    double *reduced_costs, double *duals) {
  if (!b) return ZQERR_ILLEGAL_NULL_POINTER;
  return guarded(a, b, scenario, true, reduced_costs, duals, nullptr);
}
