// Alternative optima of a solved linear model: each ZQgetNextBestSol call
// hands out one further optimal solution from the model's LP solution pool.
//
// The basic method re-solves once while the simplex may file the optimal
// bases it meets; the edge method holds the objective at its optimum with a
// cut and re-solves with an objective built from the solutions found so far,
// which moves the solution to another vertex of the optimal face.
#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>
#include <vector>

#include "mip/pool/cutpool.h"
#include "mip/mip_state.h"
#include "model/results.h"
#include "optimize/optimize.h"
#include "tarvo.h"

namespace {

// Hands out pooled optimal solutions one per call by moving a cursor along objective 0 of the
// model's kkt_objpool_lp, and searches for more only when the cursor stands at the pool's end.
// ZQgetNextBestSol picks the search method from solver_mode; both methods share the entry test,
// the pool and opt_alt_serve, so the cursor carries the state from call to call. Both also change
// solver settings while they search, and the edge method changes costs, objective constant and cut
// pool too. Their exits therefore run through a closing part that undoes these changes.
constexpr double kEps = 2.220446049250313e-16;  // 2^-52
constexpr int kCollectBit = 1 << 27;
constexpr int kEdgeSetupBits = 0x7;
constexpr int kKeyRelTol = 11076;
constexpr int kKeyObjVal = 11201;

// The shared entry test: 1 to go on, else the call ends with *result.
bool opt_alt_entry(ZQmodel *model, int *status, int *result) {
  int ps = 0;
  if (model_get_info(model, ZQ_IINFO_PRIMAL_STATUS, &ps) != 0) {
    if (status) *status = ZQ_STATUS_UNKNOWN;
    *result = ZQERR_INFO_NOT_AVAILABLE;
    return false;
  }
  if (ps == ZQ_STATUS_UNKNOWN || ps == ZQ_STATUS_LOADED) {
    if (status) *status = ps;
    *result = ZQERR_INFO_NOT_AVAILABLE;
    return false;
  }
  // Any other non-optimal status ends the call with result 0, so only *status tells the caller
  // that no solution was handed out.
  if (ps != ZQ_STATUS_OPTIMAL && ps != ZQ_STATUS_BASIC_OPTIMAL) {
    if (status) *status = ps;
    *result = 0;
    return false;
  }
  // Set only when the search may go on; both methods clear the bit in their closing part.
  model->SplexPam_->altOptFlags |= kCollectBit;
  return true;
}

// Loads the next pooled solution (objective 0) and reports its status when
// it is not basic optimal.
int opt_alt_serve(ZQmodel *model, KKT *pool, int *status) {
  // The cursor moves before the load, so a position whose load fails is still used up and the next
  // call tries the one after it.
  ++pool->cursor;
  int rc = ZQloadSolutionAt(model, 0, pool->cursor);
  if (rc == 0 && model->sol && model->sol->primal_status != ZQ_STATUS_BASIC_OPTIMAL && status)
    *status = model->sol->primal_status;
  return rc;
}

// With an objective list, only the solutions filed under objective 0 count; without one, the whole
// pool does.
int opt_alt_pool_size(ZQmodel *model, KKT *pool) {
  if (pool->objlist && pool->objlist->nentries > 0) {
    int m = 0;
    ZQgetObjPoolNumSol(model, 0, &m);
    return m;
  }
  return KKT_getSize(pool);
}

}  // namespace

// The one search runs while the pool is empty; later calls only walk the pool. With three
// solutions pooled, the first two calls serve positions 1 and 2, the third resets the cursor to 0
// and reports ZQERR_INFO_NOT_AVAILABLE, and the fourth serves position 1 again.
int ZQIgetNextBasicSol(ZQmodel *model, int *status) {
  SplexPam *sp = model->SplexPam_;
  const double t0 = lt_tic_cputime();
  // Saved ahead of the try block so that the closing part can restore them on each path, also
  // after a failed allocation.
  const int L = sp->lp_printlevel, mode = sp->solver_mode, ext = sp->splex_use_external,
            iusol = sp->solver_iusol, scale = sp->lp_scale;
  // The pool is filled by the simplex as it meets optimal bases, so the re-solve must not go to an
  // external solver.
  sp->splex_use_external = 0;
  sp->solver_iusol = 0;
  int result = 0;
  try {
    if (!opt_alt_entry(model, status, &result)) goto closing;
    if (!model->kkt_objpool_lp) {
      int rc = 0;
      model->kkt_objpool_lp = KKT_create_pool(model, 1, &rc);
      if (rc || !model->kkt_objpool_lp) {
        result = rc ? rc : ZQERR_OUT_OF_MEMORY;
        goto closing;
      }
    }
    KKT *pool = model->kkt_objpool_lp;
    // Taken before the resident solution is added and not refreshed. A size of 0 thus marks the
    // first call; a positive size leaves at one of the exits before the re-solve.
    const int size = opt_alt_pool_size(model, pool);
    if (size == 0) {
      sp->lp_printlevel = 0;
      // Filed before the search, so that position 0 holds the solution the caller already has and
      // serving starts with position 1.
      result = KKT_add_sol2pool(model, 0, model->sol, pool->objlist, nullptr);
      sp->lp_printlevel = L;
      if (result) goto closing;
      ZQlogmod(model, L, "\nAdded resident optimal solution to the solution pool.");
      ZQlogmod(model, L, "\nSearching for alternative optimal solutions...");
    }
    if (pool->cursor + 1 < size) {
      result = opt_alt_serve(model, pool, status);
      goto closing;
    }
    pool->cursor = 0;
    ZQlogmod(model, L, "\nSolution pool marker has been reset...");
    int lim = 20;
    model_get_int_param(model, ZQ_IPARAM_SOLPOOL_LIM, &lim);
    if (size > 0 && size >= lim) {
      result = ZQERR_SOLPOOL_FULL;
      goto closing;
    }
    if (size > 0) {
      result = ZQERR_INFO_NOT_AVAILABLE;
      goto closing;
    }
    model->use_namedata = 0;
    sp->lp_printlevel = std::max(L - 2, 0);
    sp->lp_scale = 0;
    opt_totals_take_current(model->sol);
    // The return code is not used; how many solutions the pool holds afterwards decides the
    // result.
    ydo_the_lp_opt(model, OPT_METHOD_PSIMPLEX);
    opt_totals_zero(model->sol);
    const int found = opt_alt_pool_size(model, pool);
    const double t = lt_tic_cputime() - t0;
    // The resident solution is in the count, so 1 means nothing new was found, and 4 is logged as
    // 3 alternatives.
    if (found <= 1) {
      ZQlogmod(model, L, "\nNo alternative optimal solutions were found (%.2f secs).", t);
      result = ZQERR_INFO_NOT_AVAILABLE;
      goto closing;
    }
    ZQlogmod(model, L, "\n%d alternative optimal solution(s) were found (%.2f secs).", found - 1,
             t);
    result =
        pool->cursor + 1 < found ? opt_alt_serve(model, pool, status) : ZQERR_INFO_NOT_AVAILABLE;
  } catch (const std::bad_alloc &) {
    result = ZQERR_OUT_OF_MEMORY;
  }
closing:
  sp->lp_printlevel = L;
  sp->solver_mode = mode;
  sp->lp_scale = scale;
  sp->splex_use_external = ext;
  sp->solver_iusol = iusol;
  sp->altOptFlags &= ~kCollectBit;
  return result;
}

// Each search files the optimum of one re-solve. A call first serves what the pool still holds
// beyond the cursor and re-solves only when nothing is left there.
int ZQIgetNextEdgeSol(ZQmodel *model, int *status) {
  SplexPam *sp = model->SplexPam_;
  cutpool *saved_cutpool = model->mip->cutpool;
  // This flag, costs_saved and cut_rows record which changes are in force, so that the closing
  // part undoes exactly those.
  bool swapped = false;
  const int L = sp->lp_printlevel;
  const double k0 = model->objconst;
  // From here to the closing part the model's objective has no constant; values that need it add
  // k0 themselves.
  model->objconst = 0;
  const int n = model->nvars;
  int result = 0;
  std::vector<double> saved_costs;
  bool costs_saved = false;
  int cut_rows = 0;
  try {
    KKT *pool = model->kkt_objpool_lp;
    // A pool of two or more objectives that this method did not set up is
    // someone else's objective pool; the one set up here serves later calls.
    if (pool && pool->objlist && pool->objlist->nentries >= 2 &&
        (pool->flags & kEdgeSetupBits) != kEdgeSetupBits) {
      ZQlogmod(model, L, "\nAlternative optima cannot be searched next to an objective pool.");
      result = ZQERR_NOT_SUPPORTED;
      goto closing;
    }
    std::vector<double> buf(std::max(n, 1));
    if (!opt_alt_entry(model, status, &result)) goto closing;
    if (!pool || !pool->objlist || pool->objlist->nentries < 2) {
      // First call: the resident optimum x* becomes the pool's second objective.
      std::copy(model->sol->x, model->sol->x + n, buf.begin());
      if ((result = ZQaddObjPool(model, buf.data(), 1, 1, -1.0))) goto closing;
      pool = model->kkt_objpool_lp;
      int cnt = 0;
      if ((result = ZQgetObjPoolNumSol(model, 0, &cnt))) goto closing;
      // The resident solution must be pooled, because the direction is built from the pool; the
      // test avoids filing it twice.
      if (cnt == 0) {
        const int pl = sp->lp_printlevel;
        sp->lp_printlevel = 0;
        result = KKT_add_sol2pool(model, 0, model->sol, pool->objlist, nullptr);
        sp->lp_printlevel = pl;
        if (result) goto closing;
      }
      // Marks the two-objective pool as this method's own. Without the mark the next call would
      // refuse it as someone else's.
      pool->flags |= kEdgeSetupBits;
      // The cut bounds the cost terms alone, so the constant comes off: with pobj 10 and a
      // constant of 3 the stored optimum is 7.
      if ((result = ZQsetObjPoolParam(model, 0, kKeyObjVal, model->sol->pobj - k0))) goto closing;
    }
    KKT_objlist *list = pool->objlist;
    // The direction buffer and the loops below run over n columns, so a pool set up for another
    // column count is refused.
    if (list->ncols != n) {
      result = model_fail(model, ZQERR_BAD_MODEL);
      goto closing;
    }
    int cnt = 0;
    if ((result = ZQgetObjPoolNumSol(model, 0, &cnt))) goto closing;
    if (pool->cursor + 1 < cnt) {
      result = opt_alt_serve(model, pool, status);
      goto closing;
    }
    int lim = 20;
    model_get_int_param(model, ZQ_IPARAM_SOLPOOL_LIM, &lim);
    // The resident solution counts towards the limit: 20 leaves room for 19 alternatives.
    if (cnt >= lim) {
      result = ZQERR_SOLPOOL_FULL;
      goto closing;
    }

    // New direction: the sum of the solutions found so far.
    std::fill(buf.begin(), buf.end(), 0.0);
    const KKT_objlist_entry &e0 = list->entries[0];
    for (int s = 0; s < e0.count; ++s) {
      const ZQsol *sol = static_cast<const ZQsol *>(e0.refs[s]);
      for (int j = 0; j < n; ++j) buf[j] += sol->x[j];
    }
    double norm = 0;
    for (int j = 0; j < n; ++j) norm += std::fabs(buf[j]);
    if (norm <= kEps) {
      // Every pooled solution is the origin: there is no direction to move
      // away from them.
      ZQlogmod(model, L, "\nNo alternative optimal solutions were found (zero direction).");
      result = ZQERR_INFO_NOT_AVAILABLE;
      goto closing;
    }
    double *dir = static_cast<double *>(list->entries[1].aux2);
    // The sign makes both senses prefer points with a small product with the sum. With only (4, 0)
    // pooled, a minimising model gets (1, 0) and a maximising one (-1, 0); another optimum (0, 4)
    // then scores 0 against 4, or 0 against -4, and wins either way.
    for (int j = 0; j < n; ++j) dir[j] = model->objsense * buf[j] / norm;
    saved_costs.assign(model->cost, model->cost + n);
    // Set before the objective is touched, so that a change that fails is undone as well.
    costs_saved = true;
    std::vector<int> ident(std::max(n, 1));
    std::iota(ident.begin(), ident.end(), 0);
    if ((result = ZQmodifyObjective(model, n, ident.data(), dir))) goto closing;

    // The cut that holds the own objective at its optimum, filed once in the
    // objective pool's cut pool; every re-solve appends it as a row.
    {
      cutpool *cuts = static_cast<cutpool *>(list->cutpool);
      if (!cuts) {
        result = ZQERR_OUT_OF_MEMORY;
        goto closing;
      }
      saved_cutpool = cp_swap_model_pool(model, cuts);
      swapped = true;
      if (cuts->ncuts == 0) {
        const double *c = saved_costs.data();
        double z = 0, reltol = 0;
        ZQgetObjPoolParam(model, 0, kKeyObjVal, &z);
        ZQgetObjPoolParam(model, 0, kKeyRelTol, &reltol);
        double logsum = 0;
        int nz = 0;
        std::vector<int> cols;
        std::vector<double> coef;
        for (int j = 0; j < n; ++j)
          if (std::fabs(c[j]) > kEps) {
            logsum += std::log(std::fabs(c[j]));
            ++nz;
          }
        // Scales the row by the geometric mean of the nonzero costs, but never by less than 1.
        // Costs 2 and 8 give 4, hence coefficients 0.5 and 2; costs of 0.1 give 1 and stay as they
        // are. Summing logarithms keeps the product from overflowing.
        const double o = std::max(nz ? std::exp(logsum / nz) : 1.0, 1.0);
        for (int j = 0; j < n; ++j)
          if (std::fabs(c[j]) > kEps) {
            cols.push_back(j);
            coef.push_back(c[j] / o);
          }
        // The slack keeps known optima feasible despite rounding. With reltol 1e-9, an optimum of
        // 5000 gets 5e-6, while one of 10 gets the floor of 1e-6.
        const double tol = std::max(1e-6, reltol * std::fabs(z));
        const bool maximise = model->objsense == -1;
        const double rhs = (maximise ? z - tol : z + tol) / o;
        if ((result =
                 cp_insert_one_cut_cutpool2(model, static_cast<int>(cols.size()), cols.data(),
                                            coef.data(), rhs, kEps, maximise ? -1 : 1)))
          goto closing;
      }
      list->nlevels = 1;
      if ((result = ZQuseCuts(model))) goto closing;
      cut_rows = 1;
    }
    model->use_namedata = 0;
    sp->lp_printlevel = std::max(L - 2, 0);
    opt_totals_take_current(model->sol);
    const int r = ydo_the_lp_opt(model, OPT_METHOD_PSIMPLEX);
    opt_totals_zero(model->sol);
    // Read before rows and costs are put back, so that the verdict is that of the re-solve.
    const int ps = model->sol ? model->sol->primal_status : ZQ_STATUS_UNKNOWN;
    const bool found = ps == ZQ_STATUS_OPTIMAL || ps == ZQ_STATUS_BASIC_OPTIMAL;

    // Back to the model's own rows and objective before the new vertex is
    // filed, so that it carries the model's objective value.
    if (cut_rows) ZQunuseCuts(model);
    cut_rows = 0;
    ZQmodifyObjective(model, n, ident.data(), saved_costs.data());
    costs_saved = false;
    // A pool that fills up during the re-solve is no failure here; the count read below decides.
    if (r != 0 && r != ZQERR_SOLPOOL_FULL) {
      result = r;
      goto closing;
    }
    ZQsol *sol = model->sol;
    if (sol && found) {
      // The re-solve's own objective value belongs to the direction, so it is computed anew: costs
      // (2, 3), x = (1, 2) and a constant of 5 give 13.
      double obj = k0;
      for (int j = 0; j < n; ++j) obj += model->cost[j] * sol->x[j];
      sol->pobj = sol->dobj = obj;
      sol->model_status = sol->primal_status = sol->basic_status = ZQ_STATUS_BASIC_OPTIMAL;
      if ((result = KKT_add_sol2pool(model, 0, sol, list, nullptr))) goto closing;
    }
    if ((result = ZQgetObjPoolNumSol(model, 0, &cnt))) goto closing;
    // If the pool did not grow, the cursor is still at its last entry and the search has found
    // nothing.
    result = pool->cursor + 1 < cnt ? opt_alt_serve(model, pool, status) : ZQERR_INFO_NOT_AVAILABLE;
    if (result == ZQERR_INFO_NOT_AVAILABLE)
      ZQlogmod(model, L, "\nNo alternative optimal solutions were found.");
  } catch (const std::bad_alloc &) {
    result = ZQERR_OUT_OF_MEMORY;
  }
closing:
  // The rows come off first, while the cut pool they were taken from is still the model's; the
  // pool is swapped back last.
  if (cut_rows) ZQunuseCuts(model);
  sp->lp_printlevel = L;
  model->objconst = k0;
  sp->altOptFlags &= ~kCollectBit;
  if (costs_saved) {
    std::vector<int> ident(std::max(n, 1));
    std::iota(ident.begin(), ident.end(), 0);
    ZQmodifyObjective(model, n, ident.data(), saved_costs.data());
  }
  if (swapped) cp_swap_model_pool(model, saved_cutpool);
  return result;
}

// Bit 0x2 of solver_mode selects the edge method, otherwise the basic one runs. The catch keeps an
// allocation failure outside the methods' own try blocks from crossing the C interface.
extern "C" ZQ_API int ZQgetNextBestSol(ZQmodel *model, int *status) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->SplexPam_) return model_fail(model, ZQERR_MODEL_NOT_LOADED);
  if (model->status == ZQ_STATUS_UNLOADED) return model_fail(model, ZQERR_MODEL_NOT_LOADED);
  try {
    return (model->SplexPam_->solver_mode & 0x2) ? ZQIgetNextEdgeSol(model, status)
                                                 : ZQIgetNextBasicSol(model, status);
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}
