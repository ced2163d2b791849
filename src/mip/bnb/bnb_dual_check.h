// Dual checks of a relaxation answer (bnb_dual_check.cpp): the recomputed
// dual bound with its confirmation, the scaled dual infeasibility read from
// the basis statuses, and the dual bound b'y of the last solve.
#pragma once

#include "mip/bnb/bnbdata.h"

// Recomputes the dual bound of the working model's solution from its reduced
// costs and row duals. Writes the bound and the dual infeasibility found;
// returns 1 when the dual solution is feasible and proves the answer (the
// bound meets the primal objective, or reaches the active cutoff C).
int make_dual_feas(bnbdata *bnb, double *dual_bound, double *dual_infeas, int cutoff_active,
                   double C);

// Scaled dual infeasibility of the last solve by the basis statuses; the
// solver's own figure when the violations carry weight against the objective.
double cal_rel_dual_feas(bnbdata *bnb);

// Dual bound b'y of the last solve; *invalid = 1 when it may not be used (the
// value is then -BNB_INF, never read).
double cal_bTy(bnbdata *bnb, int *invalid, int status);
