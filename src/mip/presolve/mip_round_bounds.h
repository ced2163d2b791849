// The rounded bound tightening of the MIP presolve and its stages. One
// sweep over the columns moves bounds by dual arguments (the objective and
// the rows' activity bounds say in which direction a column may be pushed,
// integrality rounds the result) and deletes rows that such an argument
// proves redundant; the stages share the context below, which carries the
// tolerances, the lock counts taken at the start of the sweep, the slack
// partners of the rows and the changed flags of the call.
#pragma once

#include <vector>

#include "foundation/scratch_vec.h"
#include "mip/presolve/presolve_data.h"

// What every stage of one rounded-tightening sweep reads and writes.
struct rbt_ctx {
  predata *pd;
  presize *ps;
  double *lb_rec;              // [n] bounds a deleted row relies on, or null
  double *ub_rec;              // [n] (both given or both null)
  double ztol;                 // coefficients and values at or below it count as zero
  double feastol;              // feasibility tolerance
  double inttol;               // integrality tolerance
  double min_gain;             // least move of a bound that is applied
  double round_tol;            // rounding allowance of integer limits
  double step_tol;             // margin of continuous limits
  // The lock counts and slack partners are filled by set_round_up_dn_array.
  scratch_vec<int> dn_locks;   // [n] inequality rows that lowering the column tightens
  scratch_vec<int> up_locks;   // [n] inequality rows that raising the column tightens
  scratch_vec<int> slack_col;  // [m] 1 + a continuous column slack of the row, 0 none
  std::vector<int> marks;      // [n] column marks of the two-row stage
  std::vector<int> list;       // scratch list for the kernel (rows of a column, singletons)
  int changed = 0;             // a bound moved or a column went
  int rows_deleted = 0;        // a row went or a coefficient changed
  bool plain = true;           // the general column stage kept to what its memo records
};

// Fills the lock counts and (slack may be null) the slack partner of every
// row, as round_bound_tighing reads them.
void set_round_up_dn_array(const predata *pd, int *dn_locks, int *up_locks, int *slack,
                           double ztol);

// One sweep of the rounded bound tightening over all columns (backward != 0:
// from the last one down), then the integer gap stage and a sweep deleting
// the rows the activity bounds prove redundant. lb_rec/ub_rec (both or
// neither) get the bounds of fixed columns and those a deleted row relies
// on. 0 nothing, 1 or 2 changed (2: rows went or coefficients changed too),
// 3 a push failed, -1 infeasible, or a kernel status outside 0..2.
int round_bound_tighing(predata *pd, presize *ps, double *lb_rec, double *ub_rec, int backward);

namespace rbt {

// Bounds of column j as the stages read them: the integer bounds of an
// integer column, the real ones of a continuous column.
double lo(const predata *pd, int j);
double hi(const predata *pd, int j);
bool lo_finite(const predata *pd, int j);
bool hi_finite(const predata *pd, int j);
// The cost of column j in minimisation form.
double dir_cost(const predata *pd, int j);
// Column j with continuous columns marked implied-integer counted as integer.
bool int_or_marked(const predata *pd, int j);
// Recomputes row i when its activity bounds are stale; false when they
// still are.
bool fresh_row(predata *pd, int i);
// The slack partner of row i for column j (its coefficient in *g), or -1.
int partner(const rbt_ctx &c, int i, int j, double *g);
// Column j's coefficient in row i (0 when none).
double coef_in_row(const predata *pd, int i, int j);

// The bound change convention: the activity bounds follow, then the
// integer and real bounds; the changed flag is set.
void move_lb(rbt_ctx &c, int j, double v);
void move_ub(rbt_ctx &c, int j, double v);
// Removes column j when its bounds met (continuous within the zero
// tolerance, integer by its integer bounds); mark: mark its rows first.
// 1 removed, 0 not fixed, 3 a push failed.
int remove_if_fixed(rbt_ctx &c, int j, bool mark);

// Row limits of a column (greatest down limit, least up limit over its
// inequality rows, with the rows' slack partners).
double find_max_ub_j(rbt_ctx &c, int j);
double find_min_lb_j(rbt_ctx &c, int j);
// The same with `h` in place of j's own objective direction as the budget
// that a paid slack-partner move must fit in (what is left of it after
// another row's moves were paid).
double find_max_ub_j(rbt_ctx &c, int j, double h);
double find_min_lb_j(rbt_ctx &c, int j, double h);
// Whether inequality row i makes column j's own bounds irrelevant to it.
int mip_test_if_eq_row_free(predata *pd, int j, int i);

// The general column stage for column j (neither class 3 nor 4, at least
// two nonzeros). *next: the sweep skips the singleton step for j. Pass
// status (3 a push failed).
int general_column(rbt_ctx &c, int j, bool *next);

// Stages of the general column stage; each answers a pass status.
struct col_scan {
  int n_pure_eq = 0, n_slack_eq = 0;  // equality rows without / with a slack partner
  int n_up = 0, n_dn = 0;             // up-locks and down-locks (pure equalities in both)
  int sum_up_terms = 0, sum_dn_terms = 0;
  int last_up = -1, last_dn = -1, last_eq = -1;
  double eq_coef = 0.0;               // j's coefficient in last_eq
};
int single_row_upper(rbt_ctx &c, int j, int r, double D);
int single_row_lower(rbt_ctx &c, int j, int r, double U);
int eq_row_stage(rbt_ctx &c, int j, const col_scan &s);
int slack_eq_stage(rbt_ctx &c, int j, const col_scan &s);
int two_row_stage(rbt_ctx &c, int j, bool *ran);
int step_stage(rbt_ctx &c, int j, const col_scan &s);
int int_gap_stage(rbt_ctx &c);

}  // namespace rbt
