// Closed-form solve of a linear model that has no columns or no rows.
//
// Without columns every row is a constant that satisfies its type or not;
// without rows every column goes to the bound its cost prefers.
#include <cmath>

#include "optimize/optimize.h"
#include "simplex/poll.h"

namespace {

constexpr double kInf = 1e30;

// With no columns each row activity is 0, so the slack equals the right-hand side and the row
// holds or fails on b alone. With a tolerance of 1e-7, a 'G' row with b = 3 fails (0 >= 3) and one
// with b = -3 holds.
void opt_trivial_no_columns(ZQmodel *model, double feastol) {
  ZQsol *sol = model->sol;
  double worst = 0;
  bool violated = false;
  sol->model_status = ZQ_STATUS_BASIC_OPTIMAL;
  for (int i = 0; i < model->ncons; ++i) {
    const double b = model->rhs[i];
    sol->rbas[i] = i;
    sol->slack[i] = b;
    sol->y[i] = 0;
    const char t = model->contype[i];
    const bool bad = (t == 'E' && std::fabs(b) > feastol) || (t == 'G' && b > feastol) ||
                     (t == 'L' && b < -feastol);
    if (bad) {
      violated = true;
      // The largest violation, not the sum, becomes the reported primal infeasibility.
      if (std::fabs(b) > worst) worst = std::fabs(b);
    }
  }
  if (violated) {
    sol->dual_status = ZQ_STATUS_UNBOUNDED;
    sol->model_status = sol->primal_status = sol->basic_status = ZQ_STATUS_INFEASIBLE;
  }
  sol->dobj = sol->pobj;
  sol->pinfeas = worst;
  sol->dinfeas = 0;
}

// Returns 2007 for a sense that is neither minimize nor maximize.
int opt_trivial_no_rows(ZQmodel *model) {
  // pobj must already hold the objective constant, because the loop adds to it. model_status is
  // written only on unboundedness; ZQoptimize resets it before the call.
  ZQsol *sol = model->sol;
  const int sense = model->objsense;
  if (sense != 1 && sense != -1) return ZQERR_BAD_OBJECTIVE_SENSE;
  bool unbounded = false;
  for (int j = 0; j < model->nvars; ++j) {
    const double c = model->cost[j], lo = model->lb[j], up = model->ub[j];
    // Without rows there are no duals to subtract, so the reduced cost is the cost itself.
    sol->dj[j] = c;
    double x;
    int st;
    bool unb = false;
    // Maximizing swaps the preferred bound. When minimizing, c = -2 with upper bound 5 puts x at 5
    // and adds -10.
    const bool to_upper = (sense == 1) ? c < 0 : c > 0;
    const bool to_lower = (sense == 1) ? c > 0 : c < 0;
    if (to_upper) {
      x = up;
      st = ZQ_BASTYPE_ATUP;
      unb = up >= kInf;
    } else if (to_lower) {
      x = lo;
      st = ZQ_BASTYPE_ATLO;
      unb = lo <= -kInf;
    } else if (lo > -kInf || up < kInf) {
      // The bound of smaller magnitude, the upper one on a tie.
      if (std::fabs(up) <= std::fabs(lo)) {
        // An infinite bound has the larger magnitude, so a single finite bound wins. [-3, 5] gives
        // -3, and the tie [-4, 4] gives 4.
        x = up;
        st = ZQ_BASTYPE_ATUP;
      } else {
        x = lo;
        st = ZQ_BASTYPE_ATLO;
      }
    } else {
      x = 0;
      st = ZQ_BASTYPE_FNUL;
    }
    sol->x[j] = x;
    sol->cbas[j] = st;
    // The first unbounded column fixes the statuses and the infinite objective; later columns
    // still get values and basis codes but no longer change pobj.
    if (unb && !unbounded) {
      unbounded = true;
      sol->model_status = sol->primal_status = ZQ_STATUS_UNBOUNDED;
      sol->dual_status = ZQ_STATUS_INFEASIBLE;
      sol->pobj = (sense == 1) ? -kInf : kInf;
    }
    if (!unbounded) sol->pobj += c * x;
  }
  sol->dobj = sol->pobj;
  sol->pinfeas = sol->dinfeas = 0;
  return 0;
}

}  // namespace

int ZQtrivialOptimizer(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->sol) {
    if (int rc = ZQallocateSolution(model)) return rc;
  }
  if (!model->sol) return ZQERR_OUT_OF_MEMORY;
  const bool top = opt_is_top_level(model);
  ZQsol *sol = model->sol;
  sol->bar_iter = sol->sim_iter = 0;
  sol->nfact_ok = sol->nfact_stb = sol->nfact = 0;
  sol->pobj = model->objconst;
  int rc = 0;
  if (model->nvars == 0) {
    const double feastol = model->SplexPam_ ? run_solver_feastol(model) : 1e-7;
    opt_trivial_no_columns(model, feastol);
  } else {
    rc = opt_trivial_no_rows(model);
    // A bad objective sense leaves before the statuses are settled and before the progress
    // callback.
    if (rc) return rc;
  }
  // Infeasible and unbounded outcomes set by the helpers are kept; anything else becomes basic
  // optimal.
  if (sol->model_status != ZQ_STATUS_INFEASIBLE && sol->model_status != ZQ_STATUS_UNBOUNDED) {
    sol->model_status = sol->primal_status = sol->basic_status = ZQ_STATUS_BASIC_OPTIMAL;
    sol->dual_status = ZQ_STATUS_OPTIMAL;
  }
  model->rs_end_of_solve = 1;
  model->cb_access = model->cb_access_mode;
  if (model->cb_progress) {
    int ans = timelapsed(model, sol->solve_time, 0, top ? 1 : 0, -1.0);
    // The callback is polled a second time only if the first answer was 0. A nonzero answer turns
    // the return code into an interrupt, while the solution already written stays.
    if (ans == 0 && model->cb_progress)
      ans = timelapsed(model, sol->solve_time, 0, top ? 1 : 0, -1.0);
    if (ans != 0) rc = ZQERR_USER_INTERRUPT;
  }
  // Both marks apply only during the callbacks, so they are cleared on the interrupt path too.
  model->cb_access = 0;
  model->rs_end_of_solve = 0;
  return rc;
}
