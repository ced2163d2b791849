// Probing inside the branch and bound: the family header.
//
// Probing tries integer columns of the current relaxation point at their
// possible values and propagates each trial through the rows' activity
// bounds and the conflict graph, without solving an LP. A trial that cannot
// hold fixes the column the other way; bounds that both sides of a binary
// imply become global; a trial that forces another binary adds a conflict
// edge. Before the column trials the slacks of set-packing inequality rows
// are probed: a row whose members cannot all be out of the set at once is
// tight at every feasible point and becomes an equality.
//
// Everything works on the caller's search record at the search's root: the
// conclusions are global (saved bounds, model bounds, row types), so
// bnb_do_probe refuses to run anywhere else. Every trial is undone through
// the incremental activity updates before the next one starts.
#pragma once

#include "mip/bnb/bnbdata.h"

// Column flag of lpdata (a bit no other flag uses): the column was probed.
constexpr int COLF_PROBED = 0x4;
// Row mark of lpdata (the presolve's re-examination bit, unused in the
// search): the row's slack was probed.
constexpr int ROWM_SLACK_PROBED = 0x200;

// Probing entry. enable 0 skips every probing step; quick skips columns
// already probed (and the lifting); resolve asks for relaxation re-solves
// after changes; spare is not read. *nfixed receives the scan's fixings (-1
// when a fixing after a probe proved the root infeasible), *err 0, 2001,
// 2017 or 2023, *lpstatus (when given) -1 or the status of the last
// re-solve. 0 nothing changed (or an error is set), 1 changed.
int bnb_do_probe(bnbdata *bnb, int enable, int quick, int resolve, int spare, int *nfixed,
                 int *err, int *lpstatus);

// Candidate score of column j: how many rows it shares with other
// fractional columns (rowcount), weighted by its length. x is not read.
float cal_score_active_constraints_j(bnbdata *bnb, int j, const double *x, const double *slack,
                                     const int *rowcount, double tol);

// Whether the working model is at the root of its search (no node below
// the root is installed and the tree is not split into blocks).
bool probe_at_root(const bnbdata *bnb);

// Moves the integer bounds *lo and *up (either may be null) inward to
// values x with a x a multiple of d, within [lomin, upmax]. 64-bit products.
void bnb_improve_bound_use_frac2(bnbdata *bnb, int j, int a, int d, int *lo, int *up, int lomin,
                                 int upmax);

// Rule of the two-column rows of column j (run from the propagation after
// a probe): a bound of the other column from j's bound just past the probe.
// mode 0 after an up probe, 1 after a down probe. 1 changed a bound, -1
// infeasible, 0 nothing. A bound is only ever tightened.
int check_im_round_bounds(int j, int mode, bnbdata *bnb, double *clb, double *unused, double *lo,
                          double *hi);
