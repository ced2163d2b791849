// The objective-bound cut.
//
// When every attainable objective value is the objective constant plus a
// multiple of the step s (the search record's obj_unit, usable while its
// margin obj_step_cut is positive), the best bound can be rounded up to the
// next attainable value, and the cut  sum sense*c_j x_j >= F  states that
// rounded level for every relaxation. bnb_add_objcut files the cut once
// ("OBJCUT", untouchable in the pool) and afterwards raises its right-hand
// side whenever the best bound rises; with the re-solve switch it re-solves
// the relaxation and raises the bound to the rounded level.
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/cuts/cuts.h"
#include "mip/pool/cutpool.h"
#include "model/model.h"

namespace {

constexpr double kNearStep =
    0.995;  // within half a percent of a step above counts as that multiple
constexpr double kMaxLevel = 1e8;    // larger levels are never rounded
constexpr int kBasicRow = 1;         // row status of a basic slack in a loaded basis

struct level {
  double t;     // level above the constant (rounded when strict)
  double T;     // target bound, internal sense
  bool strict;  // rounding gained something
  bool ok;      // a level could be formed
};

level rounded_level(const cut_ctx *ctx, int mode, int resolve, bool cut_exists) {
  const bnbdata *bnb = ctx->bnb;
  const double sc = bnb_sense(bnb) * bnb->model->objconst;
  level L{bnb->best_bound - sc, bnb->best_bound, true, true};
  const double s = bnb->obj_unit;
  const double w = 1000 * s;
  const bool usable = bnb->obj_step_cut > 0 && w > 0 && std::fabs(w - std::round(w)) < 1e-9;
  if (usable || mode != 0) {
    if (s > 0) {
      // The levels lie on the grid through the columns fixed when the unit
      // was found, not on multiples of the unit itself.
      const double d = bnb_sense(bnb) * (bnb->obj_grid_base - bnb->model->objconst);
      const double F = d + cut_objective_round(L.t - d, s, bnb->inttol);
      if (mode == 0 && std::fabs(L.t - F) < (std::fabs(L.t) + 1) * bnb->relopttol) L.strict = false;
      L.T = std::fmax(sc + F, bnb->best_bound);
      L.t = F;
    }
  } else {
    if (!resolve && cut_exists) L.ok = false;
    L.strict = false;
  }
  return L;
}

// Raises the pooled cut's right-hand side to the level; 1 when it moved.
int update_cut(cut_ctx *ctx, const level &L, int resolve) {
  bnbdata *bnb = ctx->bnb;
  if (bnb->obj_cut_ref <= 0) return 0;
  int k = bnb->obj_cut_ref - 1;
  double r = 0;
  ZQgetCutsRHS(ctx->model, 1, &k, &r);
  ZQsetCutsActive(ctx->model, 1, &k);
  if (!(L.t - r > (std::fabs(r) + 1) * bnb->relopttol)) return 0;
  const double sc = bnb_sense(bnb) * bnb->model->objconst;
  if (L.strict) {
    double t = L.t;
    ZQmodifyCutsRHS(ctx->model, 1, &k, &t);
    if (!resolve)
      bnb_update_global_bound(bnb, bnb->relax.x, 0, 0, 8, sc + L.t,
                              bnb->has_timlim ? bnb->timlim : -1.0);
  }
  bnb->obj_cut_level = L.t + sc;
  return 1;
}

// The basis of the last solve over the model's rows and the pooled cuts,
// kept so that a cut filed next joins it with a basic slack and the next
// solve starts from the same vertex. rows is -1 when none was had.
struct row_basis {
  std::vector<int> stat;  // column statuses, then the row statuses
  int rows = -1;
};

row_basis save_basis(bnbdata *bnb) {
  row_basis b;
  if (bnb->is_nlp || bnb_get_basis_with_cuts(bnb, &b.stat) != 0) return b;
  b.rows = static_cast<int>(b.stat.size()) - bnb->lp.n - 1;
  return b;
}

// Loads the kept basis with the one cut filed since (its slack basic).
void reload_basis(bnbdata *bnb, row_basis &b) {
  if (b.rows < 0 || bnb->lp.m + cp_num_cuts(bnb->model) != b.rows + 1) return;
  const int n = bnb->lp.n;
  b.stat.push_back(0);
  b.stat[static_cast<size_t>(n + b.rows)] = kBasicRow;
  if (ZQloadBasis(bnb->model, b.stat.data(), b.stat.data() + n) == 0)
    bnb->start_state = START_INSTALLED;
}

// Files the cut at the level; 2 when filed, 0 otherwise. In mode 0 the
// basis goes on with the cut's slack basic.
int file_cut(cut_ctx *ctx, const level &L, int mode, int *budget, int *filed) {
  bnbdata *bnb = ctx->bnb;
  const double s = bnb->obj_unit;
  if (!L.strict || !budget || *budget <= 0 || s > std::fabs(L.T - bnb->cutoff)) return 0;
  const double sense = bnb_sense(bnb);
  std::vector<int> ind;
  std::vector<double> val;
  for (int t = 0; t < bnb->lp.obj_nnz; ++t) {
    const double c = bnb->lp.obj_val[t];
    if (std::fabs(c) > bnb->zero_tol) ind.push_back(bnb->lp.obj_ind[t]), val.push_back(sense * c);
  }
  if (ind.empty() || *filed >= *budget) return 0;
  row_basis basis;
  if (mode == 0) basis = save_basis(bnb);
  if (bnb_add_cut(ctx, *budget, -1, static_cast<int>(ind.size()), ind.data(), val.data(),
                  bnb->zero_tol, L.t, filed, 0, nullptr, 0, "OBJCUT") != CUT_FILED)
    return 0;
  const int k = cp_num_cuts(ctx->model);
  cp_mark_cut_as_notouch(ctx->model, k - 1);
  reload_basis(bnb, basis);
  bnb->obj_cut_level = L.t + sense * bnb->model->objconst;
  bnb->obj_cut_flags |= 2;
  bnb->obj_cut_ref = k;
  return 2;
}

bool objective_usable(const cut_ctx *ctx, int cut_level, const int *budget) {
  const bnbdata *bnb = ctx->bnb;
  if (bnb->ntrees) return false;
  if (!(cut_level & CUT_LEVEL_OBJ_INTEGRALITY) && ctx->bnb->obj_cut_ref == 0) return false;
  if (bnb->lp.obj_nnz == 1 || bnb->lp.is_nonlinear) return false;
  const double t = bnb->best_bound - bnb_sense(bnb) * bnb->model->objconst;
  if (10 * std::fabs(t) > kMaxLevel) return false;
  if (ctx->bnb->obj_cut_ref == 0 && (!budget || *budget == 0)) return false;
  return true;
}

// The re-solve after a new or raised cut.
int resolve(cut_ctx *ctx, const level &L, int target_switch, int *lp_status, int *int_found) {
  bnbdata *bnb = ctx->bnb;
  int st = 0;
  bnb_optimizeLP(bnb, &st, 4, bnb_get_globalbound_opt(bnb), 1);
  if (lp_status) *lp_status = st;
  if (st == ZQERR_TIME_LIMIT || st == ZQERR_USER_INTERRUPT) return st;
  if (st != RLX_OPTIMAL && st != RLX_BASIC_OPTIMAL) return 0;
  if (int rc = solution_load(&bnb->relax, bnb, 1, nullptr)) return rc;
  const double lim = bnb->has_timlim ? bnb->timlim : -1.0;
  const double obj = bnb_sense(bnb) * bnb->relax.obj;
  const double target = target_switch == 0 ? L.T : obj;
  if (target > bnb->best_bound)
    if (int rc = bnb_update_global_bound(bnb, target_switch ? bnb->relax.x : nullptr, 0, 0, 9,
                                         target, lim))
      return rc;
  return cut_offer_integral_relaxation(bnb, int_found);
}

}  // namespace

int cut_offer_integral_relaxation(bnbdata *bnb, int *flag) {
  if (!ipdata_is_x_int(&bnb->ip, bnb->relax.x, nullptr, 2, bnb->inttol, bnb->relinttol)) return 0;
  if (flag) *flag = 1;
  return cut_offer_relaxation_point(bnb);
}

int cut_offer_relaxation_point(bnbdata *bnb) {
  // The integer columns take their integral values exactly (the point is
  // integral within the tolerances). The relaxation's objective belongs to
  // the unrounded point: the rounded one is valued afresh, or an incumbent
  // would carry a value its own columns do not give.
  // Rounding leaves the continuous columns where the relaxation put them, so
  // the rounded point can cost more than the relaxation (a continuous column
  // held just short of its switch's bound stays short) or break a row. The
  // node this point closes is bounded by the relaxation's value, so the
  // rounded point is taken only when it costs no more and keeps the rows as
  // well as the relaxation point does; otherwise the relaxation point
  // itself, integral within the tolerances, is offered at its own value.
  const int n = bnb->lp.n;
  std::vector<double> x(bnb->relax.x, bnb->relax.x + n);
  for (int j = 0; j < n; ++j)
    if (bnb->ip.intmap[j] >= 0) x[j] = std::nearbyint(x[j]);
  const bool linear = !bnb->lp.is_nonlinear && bnb->model->nvars == n;
  double obj = bnb->relax.obj;
  const double *point = bnb->relax.x;
  if (linear) {
    const double s = bnb_sense(bnb), rounded = bnb_linear_objective(bnb, x.data());
    const bool no_dearer = s * rounded <= s * obj + bnb->zero_tol * (std::fabs(obj) + 1);
    const double keep = std::fmax(bnb->feas_tol, bnb_point_violation(bnb, bnb->relax.x, nullptr));
    if (no_dearer && bnb_point_violation(bnb, x.data(), nullptr) <= keep)
      obj = rounded, point = x.data();
  } else {
    point = x.data();
  }
  int err = 0;
  bnb_update_ipsol(bnb, point, -1, 1, 0, obj, -1.0, &err, 6);
  return err;
}

double cut_objective_round(double t, double s, double inttol) {
  const double r = t / s;
  const double q = t >= 0 ? std::trunc(r) : std::trunc(r - inttol);
  double F = r > q ? (q + 1) * s : q * s;
  if (F - t > kNearStep * s) F -= s;
  return F;
}

int bnb_add_objcut(cut_ctx *ctx, int mode, int resolve_switch, int *budget, int *filed,
                   int *lp_status, int *int_found, int cut_level, int target_switch, int *result) {
  *result = 0;
  if (int_found) *int_found = 0;
  if (!objective_usable(ctx, cut_level, budget)) return 0;
  const bool exists = (ctx->bnb->obj_cut_flags & 2) != 0;
  const level L = rounded_level(ctx, mode, resolve_switch, exists);
  if (!L.ok) return 0;
  int local = 0;
  if (!filed) filed = &local;
  if (exists || (!resolve_switch && mode <= 1))
    *result = update_cut(ctx, L, resolve_switch);
  else
    *result = file_cut(ctx, L, mode, budget, filed);
  if (*result == 0) return 0;
  // The search's work arrays follow the rows.
  if (int rc = bnb_increase_work(ctx->bnb)) return rc;
  if (!resolve_switch) return 0;
  return resolve(ctx, L, target_switch, lp_status, int_found);
}

int bnb_try_add_obj_cut(cut_ctx *ctx, int *total, int *budget, int *node_state, int *added,
                        int *lp_status, int cut_level, int skip) {
  bnbdata *bnb = ctx->bnb;
  *added = 0;
  if (*budget < 1) return 0;
  int filed = 0, result = 0, found = 0;
  if (!skip && (!bnb->nested || bnb->usecutoffobj > 1))
    if (int rc =
            bnb_add_objcut(ctx, 0, 1, budget, &filed, lp_status, &found, cut_level, 0, &result))
      return rc;
  if (found && node_state) *node_state = 1;
  if (filed == 0)
    if (int rc = bnb_add_objcut_2(ctx, *budget, &filed, lp_status, node_state, cut_level))
      return rc;
  *total += filed;
  *budget -= filed;
  *added = filed > 0;
  if (lp_status && node_state && (*lp_status == RLX_INFEASIBLE || *lp_status == RLX_CUTOFF))
    *node_state = -1;
  return 0;
}
