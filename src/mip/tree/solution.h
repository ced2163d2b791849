// The relaxation snapshot of a tree search: after every relaxation solve the
// search copies the working model's solution into a `solution` record
// (objective, primal point, row slacks, cleaned reduced costs and row duals,
// and optionally the interior-point solution of the same solve). Branching,
// pseudo-costs, reduced-cost fixing and the node outcome steps read it.
//
// Reduced costs that are tiny (below 1e-8) but of the wrong sign for the
// column's bound status are cleaned to zero, either by the basis (when one is
// read) or by the distance of the point to its bounds.
#pragma once

struct bnbdata;

struct solution {
  // relaxation point (one allocation starting at x)
  double obj;          // relaxation objective
  double *x;           // primal values [ncols]
  double *slack;       // row slacks [nrows]
  double *redcost;     // cleaned reduced costs [ncols]
  double *rowdual;     // row duals [nrows]; 0 for basic rows when the basis was read
  double pinfeas;      // primal infeasibility of the solve
  double dinfeas;      // dual infeasibility of the solve
  int ncols;           // columns
  int nrows;           // rows
  int ncuts;           // cut rows when the interior-point copy was allocated
  double dualobj;      // dual objective b'y of the solve (from the search record)
  int dualflag;        // companion flag of dualobj; users require 0
  int lp_call;         // the search's relaxation call count (lp_call_count) at the last load
  // interior-point copy (second allocation starting at ipmx)
  int keepipm;         // 1: keep the interior-point solution too
  int hasipm;          // 1 when the copy belongs to the last load
  int ipmstatus;       // interior-point status
  double ipmdist;      // Euclidean distance between ipmx and x
  double ipmpobj;      // interior-point primal objective
  double ipmdobj;      // interior-point dual objective, corrected by bound terms
  double *ipmx;        // interior-point primal values [ncols]
  double *ipmslack;    // interior-point row slacks [nrows]
  double *ipmredcost;  // interior-point reduced costs [ncols]
  double *ipmdual;     // interior-point row duals [nrows + ncuts + 1]
  double ipmpinfeas;   // interior-point primal infeasibility
  double ipmdinfeas;   // interior-point dual infeasibility
  // further figures of the solve
  double info11239;    // information item 11239 after the solve
  double info11240;    // information item 11240 after the solve
};

int solution_initialize(solution *s, int ncols, int nrows, int ignored, int keepipm);
int solution_load(solution *s, bnbdata *bnb, int with_redcost, int *col_basis);
int solution_load_redcost(solution *s, bnbdata *bnb, int *col_basis);
void solution_unload(solution *s);

// Sends changed integer bounds (arrays by integer position) to the working model.
int bnb_apply_int_bounds(bnbdata *bnb, const int *old_lb, const int *old_ub, const int *new_lb,
                         const int *new_ub, int *col_buf, double *val_buf);
