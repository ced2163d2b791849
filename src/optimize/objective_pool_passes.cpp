// Objective-pool passes: after the LP route has solved a model with its own
// objective, the pool's further objectives are optimised in rank order. Each
// pass adds a cut that keeps the previous objective within its tolerance of
// its optimum, makes the next objective the model's and re-solves; every
// optimum is filed in the pool under its objective.
//
// The objective cuts are kept in the objective pool's own cut pool, which is
// the model's active cut pool during the passes; each re-solve appends them
// as rows and takes them out again.
#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>
#include <vector>

#include "mip/pool/cutpool.h"
#include "mip/mip_state.h"
#include "model/results.h"
#include "optimize/optimize.h"
#include "simplex/poll.h"
#include "tarvo.h"

namespace {

// One threshold serves three tests: a cost at or below it counts as zero, an objective constant
// below it is left in place, and a given absolute tolerance is raised to at least this value.
constexpr double kEps = 2.220446049250313e-16;  // 2^-52
constexpr int kKeyRank = 11073;
constexpr int kKeyWeight = 11074;
constexpr int kKeySense = 11075;
constexpr int kKeyRelTol = 11076;
constexpr int kKeyAbsTol = 11077;
constexpr int kKeyObjVal = 11201;
constexpr int kTimeLocation = 27;

double opt_pool_attr(ZQmodel *model, int k, int key) {
  // The starting 0 is what the caller gets for a key the getter leaves unset; its return code is
  // not looked at.
  double v = 0;
  ZQgetObjPoolParam(model, k, key, &v);
  return v;
}

// Scale of an objective: the geometric mean of its nonzero cost magnitudes.
double opt_cost_scale(const double *c, int n) {
  double logsum = 0;
  int cnt = 0;
  for (int j = 0; j < n; ++j)
    if (std::fabs(c[j]) > kEps) {
      // Summing logarithms avoids the overflow or underflow that a running product of many costs
      // could hit. Costs 4, 0 and 9 give exp((ln 4 + ln 9) / 2) = 6, the zero being left out of
      // the count as well.
      logsum += std::log(std::fabs(c[j]));
      ++cnt;
    }
  // With no nonzero cost there is no mean to take, and 1 leaves the row unscaled.
  return cnt ? std::exp(logsum / cnt) : 1.0;
}

// Files the cut of one objective in the pool's cut pool: coefficients c_j / o
// for |c_j| > 2^-52, at most (minimising) or at least (maximising) the
// objective's optimum with its tolerance. The scratch halves hold the terms.
int opt_file_objective_cut(ZQmodel *model, KKT_objlist *list, const double *c, double z,
                           double reltol, double abstol) {
  const int n = model->nvars;
  int *idx = static_cast<int *>(list->aux[0]);
  double *val = static_cast<double *>(list->aux[1]);
  // The scale only ever shrinks a row: costs that average 0.1 are divided by 1, not blown up
  // tenfold.
  const double o = std::max(opt_cost_scale(c, n), 1.0);
  // The 1e-7 keeps a relative tolerance effective when the optimum is 0: with reltol 0.01 the
  // slack is then 1e-9.
  const double u = std::max(0.0, (std::fabs(z) + 1e-7) * reltol);
  // When both tolerances are given the tighter one wins. For z = 100, reltol 0.01 and abstol 0.5,
  // u is about 1 and tol is 0.5. A reltol of 0 makes u and so tol 0, whatever abstol says.
  const double tol = abstol > 1e-30 ? std::min(std::max(kEps, abstol), u) : u;
  int cnt = 0;
  for (int j = 0; j < n; ++j)
    if (std::fabs(c[j]) > kEps) {
      idx[cnt] = j;
      val[cnt++] = c[j] / o;
    }
  const bool maximise = model->objsense == -1;
  (void)list;
  // Both sides are divided by the same positive scale, so the cut admits the same points.
  // Minimising with costs 4 and 9, z = 100 and tol = 0.5 files 0.667 x + 1.5 y <= 16.75.
  return cp_insert_one_cut_cutpool2(model, cnt, idx, val, (maximise ? z - tol : z + tol) / o, kEps,
                                    maximise ? -1 : 1);
}

}  // namespace

// Expects a model whose LP solve has just ended at a basic optimum. Once the pool is found, each
// exit runs through the closing block, which undoes only the changes whose flags are set and
// returns the first error met.
int ZQoptimizePool(ZQmodel *model) {
  if (!model || !model->sol || !model->SplexPam_ || !model->SolverPam_)
    return ZQERR_ILLEGAL_NULL_POINTER;
  SplexPam *sp = model->SplexPam_;
  const lt_time start = model->sol->solve_time;
  cutpool *saved_cutpool = model->mip->cutpool;
  bool swapped = false;
  const int L = sp->lp_printlevel;
  // This is the budget for the whole hierarchy, measured from the start of the first solve. Each
  // pass overwrites the model's limit with what is left, so the original value is kept here.
  const double tlim = model->SolverPam_->solver_timlmt;
  const double ilim = sp->lp_itrlmt;
  KKT *pool = model->kkt_objpool_lp;
  if (!pool) return ZQERR_ILLEGAL_NULL_POINTER;
  KKT_objlist *list = pool->objlist;
  if (!list) return ZQERR_INFO_NOT_AVAILABLE;

  const int n = model->nvars;
  int result = 0;
  // The closing block reads these, so they must be declared ahead of the first goto: C++ forbids a
  // jump past an initialisation that is still in scope at the label.
  bool costs_saved = false, const_zeroed = false, summary = false;
  std::vector<double> saved_costs;
  const double saved_const = model->objconst;
  cutpool *cuts = static_cast<cutpool *>(list->cutpool);
  bool active = false;
  try {
    if (list->nentries == 0) {
      result = ZQERR_SOLPOOL_EMPTY;
      goto closing;
    }
    // Objectives filed before columns were added or deleted do not fit the
    // model any more.
    if (list->ncols != n) {
      ZQlogmod(model, 1, "\nThe objective pool was filed for %d columns; the model has %d.",
               list->ncols, n);
      result = ZQERR_BAD_MODEL;
      goto closing;
    }
    summary = true;
    if (model->sol->primal_status != ZQ_STATUS_BASIC_OPTIMAL) {
      result = ZQERR_INFO_NOT_AVAILABLE;
      goto closing;
    }
    double iters = model->sol->sim_iter + model->sol->bar_iter + model->sol->nlp_iter;
    // A negative limit means none. The count starts with the first solve's iterations, so that
    // solve may already have used up the allowance.
    if (ilim >= 0 && iters >= ilim) {
      result = ZQERR_ITER_LIMIT;
      goto closing;
    }
    if ((result = KKT_add_sol2pool(model, 0, model->sol, list, nullptr))) goto closing;
    sp->lp_printlevel = std::max(L - 2, 0);
    if ((result = ZQI_DispSolStatsLP(model))) goto closing;
    saved_costs.assign(model->cost, model->cost + n);
    costs_saved = true;
    std::vector<int> ident(std::max(n, 1));
    std::iota(ident.begin(), ident.end(), 0);

    // Entries by ascending rank; the model's own objective has rank -1.
    {
      const int ne = list->nentries;
      std::vector<int> order(ne);
      std::vector<double> rank(ne);
      // Ranks are read by position, so they are all fetched before any entry moves.
      for (int k = 0; k < ne; ++k) rank[k] = opt_pool_attr(model, k, kKeyRank);
      std::iota(order.begin(), order.end(), 0);
      // Equal ranks keep their filing order. Ranks -1, 3, 1 give the order 0, 2, 1; from here on
      // an index means the place in the hierarchy.
      std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return rank[a] < rank[b]; });
      std::vector<KKT_objlist_entry> sorted(ne);
      for (int k = 0; k < ne; ++k) sorted[k] = list->entries[order[k]];
      std::copy(sorted.begin(), sorted.end(), list->entries);
    }

    double z0 = model->sol->pobj;
    if (std::fabs(model->objconst) >= kEps) {
      // The cuts are built from cost terms alone, so the optimum they hold must exclude the
      // constant: an objective of 105 with constant 5 is filed as 100. Zeroing the constant keeps
      // it out of the later passes' optima too.
      z0 -= model->objconst;
      model->objconst = 0;
      const_zeroed = true;
    }
    if ((result = ZQsetObjPoolParam(model, 0, kKeyObjVal, z0))) goto closing;
    if (!cuts || !list->aux[0] || !list->aux[1]) {
      result = ZQERR_OUT_OF_MEMORY;
      goto closing;
    }
    // A fresh hierarchy: cuts of an earlier run hold earlier optima.
    cp_clear(cuts);
    saved_cutpool = cp_swap_model_pool(model, cuts);
    swapped = true;
    active = true;
    ZQlogmod(model, 1, "\nOptimizing other objective functions (remaining '%d')",
             list->nentries - 1);

    // Entry i is held while entry i + 1 is optimised. Cuts accumulate: with three entries the
    // second pass runs under the cuts of entries 0 and 1, and the last entry gets no cut. A single
    // entry skips the loop.
    for (int i = 0; i + 1 < list->nentries; ++i) {
      // Cut of entry i.
      if ((result = opt_file_objective_cut(
               model, list, static_cast<const double *>(list->entries[i].aux2),
               opt_pool_attr(model, i, kKeyObjVal), opt_pool_attr(model, i, kKeyRelTol),
               opt_pool_attr(model, i, kKeyAbsTol))))
        goto closing;

      const double *next = static_cast<const double *>(list->entries[i + 1].aux2);
      if ((result = ZQmodifyObjective(model, n, ident.data(), next))) goto closing;
      const int t = timelapsed(model, start, kTimeLocation, 1, tlim);
      if (t > 0) {
        result = ZQERR_TIME_LIMIT;
        goto closing;
      }
      if (t < 0) {
        result = ZQERR_USER_INTERRUPT;
        goto closing;
      }
      list->nlevels = i + 1;
      if ((result = ZQuseCuts(model))) goto closing;
      model->use_namedata = 0;
      ZQlogmod(model, 1, "\n");
      ZQlogmod(model, 1,
               "\nOptimizing w.r.t obj #%d (rank:%d, reltol:%g, abstol:%g, wgt:%g, sense:%d)",
               i + 1, static_cast<int>(opt_pool_attr(model, i + 1, kKeyRank)),
               opt_pool_attr(model, i + 1, kKeyRelTol), opt_pool_attr(model, i + 1, kKeyAbsTol),
               opt_pool_attr(model, i + 1, kKeyWeight),
               static_cast<int>(opt_pool_attr(model, i + 1, kKeySense)));
      if (tlim >= 0) {
        lt_time now = lt_get_realtime();
        lt_time el = lt_diff_time(&now, &start);
        const double elapsed = lt_get_dsec(el);
        const double left = tlim - elapsed;
        // With a limit of 60 and 45 seconds gone, the pass gets 15.
        if (left < 0) {
          result = ZQERR_TIME_LIMIT;
          goto closing;
        }
        model->SolverPam_->solver_timlmt = left;
        ZQlogmod(model, 1, " elapsed:%.2f, left:%.2f", elapsed, left);
      }
      if (ilim >= 0) {
        if (ilim - iters <= 0) {
          result = ZQERR_ITER_LIMIT;
          goto closing;
        }
        ZQlogmod(model, 1, " iters:%g, left:%g", iters, ilim - iters);
      }
      opt_totals_take_current(model->sol);
      // The code is held back until the status has been examined: a solve that reached an optimum
      // but returned an error still has that optimum filed before the passes stop.
      const int r = ydo_the_lp_opt(model, OPT_METHOD_PSIMPLEX);
      opt_totals_zero(model->sol);
      if ((result = ZQI_DispSolStatsLP(model))) goto closing;
      const int s = model->sol ? model->sol->primal_status : ZQ_STATUS_UNKNOWN;
      if (s != ZQ_STATUS_OPTIMAL && s != ZQ_STATUS_BASIC_OPTIMAL) {
        ZQlogmod(model, 1, "\nWarning: optimality has been lost (status: %d)", s);
        ZQlogmod(model, 1, "\nWarning: stopping optimization beyond obj #%d", i);
        result = r;
        goto closing;
      }
      list->word_a = list->word_c = i + 1;
      // The next round reads this value back as the optimum its cut must hold.
      if ((result = ZQsetObjPoolParam(model, i + 1, kKeyObjVal, model->sol->pobj))) goto closing;
      if ((result = KKT_add_sol2pool(model, i + 1, model->sol, list, nullptr))) goto closing;
      // The rows must come out before the next round, which appends the whole pool again,
      // including the cuts used here.
      ZQunuseCuts(model);
      if (r) {
        result = r;
        goto closing;
      }
      iters += model->sol->sim_iter + model->sol->bar_iter + model->sol->nlp_iter;
    }
  } catch (const std::bad_alloc &) {
    result = ZQERR_OUT_OF_MEMORY;
  }

closing:
  // The flag keeps this table out of runs rejected for an empty or mismatched pool.
  if (summary) {
    ZQlogmod(model, 1, "\n");
    for (int k = 0; k < list->nentries; ++k) {
      const KKT_objlist_entry &e = list->entries[k];
      const int rank = static_cast<int>(opt_pool_attr(model, k, kKeyRank));
      const ZQsol *first = e.count > 0 ? static_cast<const ZQsol *>(e.refs[0]) : nullptr;
      if (first)
        ZQlogmod(model, 1, "\nObjRank:%2d  #Solutions:%2d, Objval:%16.7f, Status:%d", rank, e.count,
                 first->pobj, first->primal_status);
      else
        ZQlogmod(model, 1, "\nObjRank:%2d  #Solutions:%2d, Objval:%16s, Status:%s", rank, e.count,
                 "N/A", "N/A");
    }
  }
  if (active) ZQunuseCuts(model);
  sp->lp_printlevel = L;
  model->SolverPam_->solver_timlmt = tlim;
  if (const_zeroed) model->objconst = saved_const;
  if (costs_saved) {
    std::vector<int> ident(std::max(n, 1));
    std::iota(ident.begin(), ident.end(), 0);
    // The model still carries the costs of the last pass reached, so its own are put back even
    // after a failure. An earlier error takes precedence over this call's code.
    const int rc = ZQmodifyObjective(model, n, ident.data(), saved_costs.data());
    if (!result) result = rc;
  }
  if (summary && list->nentries > 0 && list->entries[0].count > 0) {
    const ZQsol *first = static_cast<const ZQsol *>(list->entries[0].refs[0]);
    if (first && first->primal_status == ZQ_STATUS_BASIC_OPTIMAL) {
      const int rc = ZQloadSolutionAt(model, 0, 0);
      if (!result) result = rc;
    }
  }
  // The model's own cut pool returns last, after the objective rows have been taken out.
  if (swapped) cp_swap_model_pool(model, saved_cutpool);
  return result;
}
