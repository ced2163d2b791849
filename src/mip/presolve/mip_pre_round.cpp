// Rounding on a light working copy of a model, and the same on the
// reduced model of a presolve with the point carried back into the loaded
// model. The copy is built as the presolve builds its own (tolerance
// zero_tol / 100 for reading, integer bounds rounded inward and copied
// into the real bounds), with activity sums and classes, so the heuristic
// sees the model as the presolve would. A point found on the reduced model
// reaches the loaded model only after the full check of rows, bounds and
// integrality there.
#include "mip/presolve/mip_pre_round.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "env/param_records.h"
#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_classify.h"
#include "mip/preround/preround.h"
#include "model/model.h"
#include "mip/presolve/mip_feas_check.h"
#include "mip/presolve/mip_relay.h"
#include "presolve/poststack.h"
#include "tarvo.h"

namespace {

// The light copy and its work arrays.
struct round_copy {
  // ---- Working copy ----
  lpdata lp{};
  ipdata ip{};
  std::vector<double> rhs, cost;  // [m], [n]
  // ---- Work arrays ----
  std::vector<double> dwork;
  std::vector<int> iwork, cols_rows;  // cols_rows: n column ints, then m row ints
  ~round_copy() {
    ipdata_delete(&ip);
    lpdata_delete(&lp);
  }
};

struct tolerances {
  double ztol = 1e-10, feastol = 1e-7, inttol = 1e-6;
};

tolerances tolerances_of(const ZQmodel *model) {
  tolerances t;
  if (const BandBPam *bb = model->BandBPam_) {
    if (bb->mip_zero_tol > 0) t.ztol = bb->mip_zero_tol;
    if (bb->mip_feastol > 0) t.feastol = bb->mip_feastol;
    if (bb->mip_inttol > 0) t.inttol = bb->mip_inttol;
  }
  return t;
}

// Integer bounds that differ from the real ones go into the real bounds.
void copy_int_bounds(round_copy *c, double ztol) {
  const ipdata &ip = c->ip;
  for (int k = 0; k < ip.nint; ++k) {
    const int j = ip.intlist[k];
    if (ip.ilb[k] > -2147483647 && std::fabs(ip.ilb[k] - c->lp.lb[j]) > ztol)
      c->lp.lb[j] = ip.ilb[k];
    if (ip.iub[k] < 2147483646 && std::fabs(ip.iub[k] - c->lp.ub[j]) > ztol)
      c->lp.ub[j] = ip.iub[k];
  }
}

// Activity sums and classes of the copy. 0 or 2015.
int classify(ZQmodel *model, round_copy *c, const tolerances &t) {
  lpdata &lp = c->lp;
  if (lp.m > 0 && (!lp.row_nnz || !lp.arow || !lp.rowclass)) return ZQERR_INTERNAL_ERROR;
  const ipdata &ip = c->ip;
  for (int i = 0; i < lp.m; ++i)
    lpdata_setup_rowbounds_irow(&lp, c->rhs.data(), lp.lb, lp.ub, ip.intmap, ip.ilb, ip.iub, i,
                                nullptr);
  std::vector<double> work(2 * static_cast<size_t>(lp.n) + 1);
  int gub = 0, gmax = 0, infeasible = 0;
  lpdata_rowcla_args a{};
  a.model = model, a.cls = lp.rowclass, a.gub_count = &gub, a.gub_max = &gmax;
  a.t = t.feastol, a.u = t.ztol, a.intmap = ip.intmap, a.ilb = ip.ilb, a.iub = ip.iub;
  a.infeasible = &infeasible, a.lb = lp.lb, a.ub = lp.ub, a.rhs = c->rhs.data();
  a.work = work.data();
  if (lp.m > 0) lpdata_rowcla(&lp, &a);
  if (lp.row_amax) lpdata_set_rmax(&lp, lp.row_amax, nullptr);
  std::vector<int> colwork(2 * static_cast<size_t>(lp.n) + 1);
  if (lp.colclass)
    lpdata_colcla(model, &lp, lp.colclass, lp.rowclass, ip.intmap, nullptr, lp.lb, lp.ub,
                  c->cost.data(), c->rhs.data(), colwork.data(), 0, 0);
  int eq = 0;
  if (lp.colclass && lp.m > 0)
    lpdata_rowcla_eq(&lp, lp.rowclass, lp.colclass, ip.nint, t.ztol, ip.intmap, ip.intlist, &eq,
                     nullptr, c->cost.data(), lp.lb, lp.ub, c->rhs.data(), colwork.data());
  return 0;
}

// Reads model into the copy. 0 or an error code.
int build_copy(ZQmodel *model, round_copy *c, const tolerances &t) {
  int n = 0, m = 0;
  if (int rc = ZQgetDimensions(model, &n, &m, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr))
    return rc;
  if (int rc = lpdata_allocate(model, 1, 1, &c->lp, 0, 0, t.ztol / 100, 0, 1, 0)) return rc;
  c->lp.tol = t.ztol;
  const size_t N = static_cast<size_t>(n), M = static_cast<size_t>(m);
  c->rhs.assign(M + 1, 0.0), c->cost.assign(N + 1, 0.0);
  c->dwork.assign(std::max(3 * M, N) + 5 * N + (M > N ? 2 * (M - N) : 0) + 1, 0.0);
  c->iwork.assign(5 * N + 2 * M + std::max(N, M) + 1, 0);
  c->cols_rows.assign(N + M + 1, 0);
  if (int rc = ZQgetLPData(model, nullptr, nullptr, c->cost.data(), c->rhs.data(), nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
    return rc;
  c->lp.obj_dense = c->cost.data();
  int nonint = 0;
  if (int rc = ipdata_allocate(model, &c->lp, 0, 0, 0, &c->ip, t.ztol, t.inttol, 1, &nonint))
    return rc;
  if (nonint) copy_int_bounds(c, t.ztol);
  return classify(model, c, t);
}

// The loaded model's incumbent as it was, put back when a mapped point
// fails the check.
struct saved_incumbent {
  std::vector<double> x;
  double obj = 0.0;
  int status = 0;
};

// Maps the reduced model's incumbent into full and keeps it when it holds
// there. true kept.
bool take_point(ZQmodel *reduced, ZQmodel *full, const poststack *st) {
  ZQmipsol *r = reduced->mipsol, *s = full->mipsol;
  const int n = full->nvars;
  saved_incumbent keep{std::vector<double>(s->mip_x, s->mip_x + n), s->mip_obj, s->MIPstatus};
  std::vector<double> x(static_cast<size_t>(std::max(st->norig, n)) + 1, 0.0);
  int status = 0;
  mip_undo_pre_stack(st, nullptr, x.data(), r->mip_x, &status);
  if (status) return false;
  std::copy(x.begin(), x.begin() + n, s->mip_x);
  const tolerances t = tolerances_of(full);
  double pinf = 0.0, iinf = 0.0;
  int errs = 0;
  const int measured = mip_check_feas_omodel(full, &pinf, &iinf, &errs, 0, 0, nullptr);
  if (measured && errs == 0 && pinf <= t.feastol && iinf <= t.inttol) {
    // The measure leaves the linear objective in the block: the point's
    // value counts its quadratic and evaluated terms too.
    s->mip_obj = mip_relay_objective(full, s->mip_x);
    s->MIPstatus = ZQ_STATUS_FEASIBLE;
    full->BandBPam_->mip_cutoffobj = s->mip_obj;
    full->BandBPam_->mip_usecutoffobj = 2;
    return true;
  }
  std::copy(keep.x.begin(), keep.x.end(), s->mip_x);
  s->mip_obj = keep.obj, s->MIPstatus = keep.status;
  return false;
}

}  // namespace

int mip_pre_round_with(ZQmodel *model, int print_level, int cutoff_flag, double time_limit,
                       double cutoff, mip_round_fn heur) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!heur) heur = &mip_try_get_round_mip_solution;
  const lt_time start = lt_get_realtime();
  try {
    round_copy c;
    const tolerances t = tolerances_of(model);
    if (int rc = build_copy(model, &c, t)) return rc;
    int use_cutoff = cutoff_flag;
    double cut = cutoff;
    const int n = c.lp.n;
    mip_round_call call{&c.lp, &c.ip, c.lp.lb, c.lp.ub, c.rhs.data(), c.cost.data(),
                        time_limit, model->BandBPam_, print_level, model, &use_cutoff, &cut,
                        start, 1, c.cols_rows.data(), c.cols_rows.data() + n, c.dwork.data(),
                        c.iwork.data(), static_cast<int>(c.dwork.size()),
                        static_cast<int>(c.iwork.size())};
    return heur(&call);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

int mip_pre_round(ZQmodel *model, int print_level, int cutoff_flag, void * /*unused*/,
                  double time_limit, double cutoff) {
  return mip_pre_round_with(model, print_level, cutoff_flag, time_limit, cutoff, nullptr);
}

int run_round_reduced_model(ZQmodel *reduced, ZQmodel *full, const poststack *st,
                            double time_limit, mip_round_fn heur) {
  if (!reduced || !full || !st || !full->mipsol || !reduced->BandBPam_) return 0;
  if (full->mipsol->MIPstatus == ZQ_STATUS_FEASIBLE) return 0;
  if (!reduced->mipsol)
    if (int rc = ZQmipallocateSolution(reduced)) return rc;
  const BandBPam *bb = reduced->BandBPam_;
  if (int rc = mip_pre_round_with(reduced, bb->mip_printlevel, bb->mip_usecutoffobj, time_limit,
                                  bb->mip_cutoffobj, heur))
    return rc;
  if (reduced->mipsol->MIPstatus == ZQ_STATUS_FEASIBLE && reduced->mipsol->mip_x)
    take_point(reduced, full, st);
  return 0;
}
