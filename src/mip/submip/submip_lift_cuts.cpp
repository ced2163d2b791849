// Contra cuts of the objective-lift heuristic. A sub-MIP solved completely
// with a set of integer columns fixed at bounds proves that no better
// point has all of them there; the cut says that at least one unit of
// movement away from the fixings is needed. It goes to the pool through
// the search's cut funnel (tag "HEU"), or, with a single term, becomes a
// bound change of the search; then the relaxation is solved again with
// reduced-cost fixing, which profits from the raised bound. A filed cut
// holds only at points better than the incumbent and is marked so in the
// pool.
#include <cmath>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cuts.h"
#include "mip/pool/cutpool.h"
#include "mip/submip/submip.h"
#include "mip/tighten/tighten.h"
#include "tarvo.h"

namespace submip {

namespace {

constexpr int kLocationPoll = 5;  // location code of the time poll
constexpr int kGreaterEqual = -1; // cut sense of the funnel

// A one-term cut a x_j >= rhs as a bound: 1 tightened, 0 not.
int as_bound(cut_ctx *ctx, int j, double a, double rhs) {
  bnbdata *bnb = ctx->bnb;
  if (bnb->ip.intmap[j] < 0 || a == 0) return 0;
  const double v = rhs / a;
  const double k = v > 0 ? std::trunc(v + bnb->feas_tol) : std::trunc(v - bnb->feas_tol);
  return cut_apply_int_bound(ctx, j, a < 0, k, nullptr) == 1 ? 1 : 0;
}

// The relaxation after the cut, with reduced-cost fixing around it.
int resolve(cut_ctx *ctx, int rcfix, int filed, int *status, int *finished, int *nfixed) {
  bnbdata *bnb = ctx->bnb;
  if (rcfix) {
    const int r = bnb_rec_cost_fixing_ini(bnb, 1, nullptr);
    if (r < 0) return *finished = 1, 0;
    *nfixed += r;
  }
  int err = 0;
  const relaxation_outcome o = resolve_after_cut(bnb, &err);
  if (err) *status = err;
  if (o == relaxation_outcome::infeasible && filed) *finished = 1;
  if (o != relaxation_outcome::solved) return 0;
  if (rcfix) {
    const int r = bnb_rec_cost_fixing_ini(bnb, 1, nullptr);
    if (r < 0) *finished = 1;
    else *nfixed += r;
  }
  return 1;
}

}  // namespace

void make_contra_cut2(const bnbdata *bnb, double *rhs, int n, const int *list, const int *saved_lb,
                      const int *saved_ub, int *nterms, double *coefs, int *cols) {
  *rhs = 1;
  *nterms = 0;
  for (int t = 0; t < n; ++t) {
    const int e = list[t], j = e < 0 ? ~e : e, p = bnb->ip.intmap[j];
    cols[t] = j;
    if (e >= 0) coefs[t] = 1, *rhs += saved_lb[p];
    else coefs[t] = -1, *rhs -= saved_ub[p];
  }
  *nterms = n > 0 ? n : 0;
}

int add_cut_red_heu(cut_ctx *ctx, double rhs, int cut_room, int *ncuts_added, int nterms,
                    const int *cols, const double *coefs, int *status, int *finished,
                    int resolve_on, int rcfix, int *nfixed, int *cut_pos, int node_cut_mark,
                    int mode) {
  bnbdata *bnb = ctx->bnb;
  const double obj0 = bnb->relax.obj;
  *cut_pos = -1;
  int result = 0;
  if (mode == 0 && *ncuts_added < cut_room && nterms > 0 && cut_room > 0 && !*status) {
    if (nterms == 1 && !node_cut_mark) {
      result = as_bound(ctx, cols[0], coefs[0], rhs);
    } else {
      const int before = *ncuts_added;
      bnb_add_cut(ctx, cut_room, kGreaterEqual, nterms, cols, coefs, bnb->zero_tol, rhs,
                  ncuts_added, 0, nullptr, 0, "HEU");
      if (*ncuts_added > before) {
        *cut_pos = cp_num_cuts(bnb->model) - 1;
        // The cut removes the solved neighbourhood, the incumbent included.
        cp_mark_objective_cut(bnb->model, *cut_pos);
        result = 2;
      }
    }
    if (result && bnb_increase_work(bnb) == ZQERR_OUT_OF_MEMORY) *status = ZQERR_OUT_OF_MEMORY;
  }
  const bool run = mode == 1 || result > 0;
  if (run && !*status && !*finished && resolve_on &&
      !resolve(ctx, rcfix, result == 2, status, finished, nfixed))
    result = 0;
  if (mode == 1) result = 0;
  if (*status || *finished) bnb->relax.obj = obj0;
  if (!*status) {
    const int t = bnb_timelapsed(bnb, kLocationPoll, 1, bnb->has_timlim ? bnb->timlim : -1.0);
    if (t > 0) *status = ZQERR_TIME_LIMIT;
    else if (t < 0) *status = ZQERR_USER_INTERRUPT;
  }
  return result;
}

}  // namespace submip
