// The nonlinear route of ZQoptimize: a model with nonlinear terms goes to
// the local solve for the solver choices 4 (free), 7 and 9 with at most one
// local search. Multistart above one local search, successive linear
// programming and least squares are not part of this build and answer 2029.
#include "nlp/nlp.h"
#include "optimize/optimize.h"
#include "tarvo.h"

int opt_nlp_route(ZQmodel *model) {
  const NLPPam *np = model->NLPPam_;
  const int s = np->nlp_solver;
  const bool local = s == 4 || s == 7 || (s == 9 && np->nlp_maxlocalsearch <= 1);
  if (!local) {
    const char *what = s == 9 ? "multistart search" : s == 8 ? "successive LP solver"
                       : s == 5                    ? "least-squares solver"
                                                   : nullptr;
    if (!what) return ZQERR_BAD_SOLVER_TYPE;
    ZQlogmod(model, 1, "\nThe %s is not available in this build.", what);
    return ZQERR_NOT_SUPPORTED;
  }
  int warm = 100, pass = 0, failed = 0;
  return conopt_slp2con3(model, 0, nullptr, &warm, &pass, &failed);
}
