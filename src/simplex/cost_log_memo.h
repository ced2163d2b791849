// Memo of the logs behind the geometric mean of a work record's costs. The
// records of one model are built again and again, mostly from the same costs;
// the memo keeps each cost of the last sum with its log, so a new record takes
// the log only of the costs that differ bit for bit. The terms are added in
// index order, so the sum is the very one of adding them all.
#pragma once

#include <atomic>
#include <vector>

struct ZQmodel;

struct spx_cost_memo {
  std::atomic_flag busy = ATOMIC_FLAG_INIT;  // held while one record uses the memo
  std::vector<double> cost;                  // [len] costs of the last sum
  std::vector<double> logs;                  // [len] log|cost[j]|, 0 for a term left out of the sum
};

// Sum of log|c_j| over the terms with |c_j| >= eps, in index order, and the
// number of such terms. Uses and refreshes the model's memo when it has one
// free (a null model, a memo in use elsewhere or no memory: plain sum).
double spx_cost_log_sum(ZQmodel *model, const double *c, int n, double eps, int *nkept);
// Releases the model's memo (when the model is cleared).
void spx_cost_memo_free(ZQmodel *model);
