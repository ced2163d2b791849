// The relaxation snapshot (see solution.h): reading the working model's last
// relaxation solution into a `solution` record with reduced costs cleaned of
// tiny values of the wrong sign, the optional interior-point copy, and the
// push of integer bound arrays to the working model.
//
// Cleaning: a reduced cost below 1e-8 in magnitude survives only when its sign
// agrees with the column's bound status: by the basis when one is read (at
// upper: <= 0, at lower: >= 0, otherwise 0), else by the point's distance to
// its bounds under the model's feasibility tolerance.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mip/bnb/bnbdata.h"
#include "mip/tree/solution.h"
#include "model/model.h"

namespace {

constexpr double kInf = 1e30;

// Factor that turns reduced costs into minimisation sense; every parameter value except -1 counts
// as minimisation.
double sense_of(ZQmodel *m) {
  int s = 1;
  model_get_int_param(m, ZQ_IPARAM_OBJSENSE, &s);
  return s == -1 ? -1.0 : 1.0;
}

// Fixed columns keep their value whatever its sign. In a minimisation with limit 1e-8, a reduced
// cost of -3e-9 is kept at the upper bound (-2) but zeroed at the lower bound (-1) or when basic.
void basis_rule(solution *s, const ZQmodel *m, const int *cbas, double sense, double limit) {
  for (int j = 0; j < s->ncols; ++j) {
    if (m->lb[j] == m->ub[j]) continue;
    const double d = sense * s->redcost[j];
    if (std::fabs(d) >= limit) continue;
    const bool keep = (cbas[j] == -2 && d <= 0) || (cbas[j] == -1 && d >= 0);
    if (!keep) s->redcost[j] = 0.0;
  }
}

// Stands in for the basis rule when no basis is available. A fixed column lies at both bounds at
// once, so here its tiny reduced cost is zeroed for either sign.
void tolerance_rule(solution *s, ZQmodel *m, double sense) {
  double w = 1e-7;
  model_get_dou_param(m, ZQ_DPARAM_SOLVER_FEASTOL, &w);
  for (int j = 0; j < s->ncols; ++j) {
    const double d = sense * s->redcost[j], x = s->x[j];
    if (std::fabs(d) >= 1e-8) continue;
    const double lb = m->lb[j], ub = m->ub[j];
    if ((lb + w < x && x < ub - w) || (x >= ub - w && d > 0) || (x <= lb + w && d < 0))
      s->redcost[j] = 0.0;
  }
}

// Row duals, 0 for rows basic in the solve when `rbas` is given.
int load_rowduals(solution *s, ZQmodel *m, const int *rbas) {
  if (!s->rowdual || s->nrows == 0) return 0;  // a model without rows has no duals to read
  if (ZQgetDualSolution(m, s->rowdual)) return ZQERR_INTERNAL_ERROR;
  if (rbas)
    for (int i = 0; i < s->nrows; ++i)
      if (rbas[i] >= 0) s->rowdual[i] = 0.0;
  return 0;
}

// Reads and cleans the reduced costs; `limit` is the cleaning threshold.
int load_redcosts(solution *s, bnbdata *bnb, int *col_basis, double limit, bool tol_rule) {
  // col_basis is both the request to clean by basis and the buffer that receives the column
  // statuses. When it is null, no cleaning takes place.
  ZQmodel *m = bnb->model;
  if (ZQgetReducedCosts(m, s->redcost)) return ZQERR_INTERNAL_ERROR;
  s->dualobj = bnb->lp_bty;
  s->dualflag = bnb->lp_bty_flag;
  const double sense = sense_of(m);
  int ipmsol = 0;
  model_get_int_param(m, ZQ_IPARAM_SOLVER_IPMSOL, &ipmsol);
  int rc = 0;
  bool by_basis = false;
  int *rbas = nullptr;
  // For nonlinear models and interior-point solutions no basis is read, so only the distance rule
  // can apply and no row dual is zeroed.
  if (bnb->lp.is_nonlinear || ipmsol == 1) {
    if (col_basis && tol_rule) tolerance_rule(s, m, sense);
  } else if (col_basis) {
    // The extra element keeps the request above zero bytes, since malloc(0) may return null and
    // would then pass for an out-of-memory error.
    rbas = static_cast<int *>(std::malloc(sizeof(int) * (s->nrows + 1)));
    rc = rbas ? ZQgetBasis(m, col_basis, rbas) : ZQERR_OUT_OF_MEMORY;
    if (rc == 0) {
      basis_rule(s, m, col_basis, sense, limit);
      by_basis = true;
    } else if (tol_rule) {
      // A failed basis read still leaves the reduced costs usable through the distance rule; the
      // error code is returned all the same.
      tolerance_rule(s, m, sense);
    }
  }
  const int rd = load_rowduals(s, m, by_basis ? rbas : nullptr);
  std::free(rbas);
  return rc ? rc : rd;
}

// The other three pointers lie inside the ipmx block, so a single free releases them all.
void free_ipm(solution *s) {
  std::free(s->ipmx);
  s->ipmx = s->ipmslack = s->ipmredcost = s->ipmdual = nullptr;
}

// The copy is optional: every path returns 0, and hasipm tells whether it was filled by this load.
int load_ipm(solution *s, bnbdata *bnb) {
  ZQmodel *m = bnb->model;
  int status = 0;
  if (model_get_info(m, ZQ_IINFO_IPM_STATUS, &status) || status == 13 || status == 14) {
    s->hasipm = 0;
    return 0;
  }
  // The block is allocated on the first load that needs it and reused later. With 3 columns and 2
  // rows it has 11 entries: slacks start at 3, reduced costs at 5, duals at 8.
  if (!s->ipmx) {
    int ncuts = 0;
    s->ncuts = ncuts;
    const size_t total = 2 * static_cast<size_t>(s->ncols) + 2 * s->nrows + ncuts + 1;
    s->ipmx = static_cast<double *>(std::calloc(total, sizeof(double)));
    if (!s->ipmx) {
      // Clearing keepipm stops later loads from trying the allocation again.
      s->keepipm = 0;
      s->hasipm = 0;
      return 0;
    }
    s->ipmslack = s->ipmx + s->ncols;
    s->ipmredcost = s->ipmslack + s->nrows;
    s->ipmdual = s->ipmredcost + s->ncols;
  }
  s->ipmstatus = status;
  model_get_info(m, ZQ_DINFO_IPM_POBJ, &s->ipmpobj);
  model_get_info(m, ZQ_DINFO_IPM_DOBJ, &s->ipmdobj);
  model_get_info(m, ZQ_DINFO_IPM_PINFEAS, &s->ipmpinfeas);
  model_get_info(m, ZQ_DINFO_IPM_DINFEAS, &s->ipmdinfeas);
  ZQgetSolution(m, 15, s->ipmx);
  ZQgetSolution(m, 18, s->ipmredcost);
  const double sense = sense_of(m);
  double dist = 0;
  // Takes the finite bound terms out of the dual objective. In a minimisation, r = 2 with lower
  // bound 3 lowers it by 6, and r = -2 with upper bound 5 raises it by 10.
  for (int j = 0; j < s->ncols; ++j) {
    const double r = s->ipmredcost[j];
    if (sense * r < 0 && m->ub[j] < kInf)
      s->ipmdobj -= r * m->ub[j];
    else if (sense * r >= 0 && m->lb[j] > -kInf)
      s->ipmdobj -= r * m->lb[j];
    // Needs s->x from the same solve, which solution_load reads before it calls this function.
    dist += (s->ipmx[j] - s->x[j]) * (s->ipmx[j] - s->x[j]);
  }
  s->ipmdist = std::sqrt(dist);
  s->hasipm = 1;
  return 0;
}

}  // namespace

// Leaves the interior-point pointers untouched, so they must be null on entry: load_ipm allocates
// only when ipmx is null, and solution_unload frees it.
int solution_initialize(solution *s, int ncols, int nrows, int, int keepipm) {
  s->ncols = ncols;
  s->nrows = nrows;
  s->keepipm = keepipm;
  const size_t total = 2 * static_cast<size_t>(ncols) + 2 * static_cast<size_t>(nrows);
  s->x = static_cast<double *>(std::calloc(total > 0 ? total : 1, sizeof(double)));
  if (!s->x) return ZQERR_OUT_OF_MEMORY;
  s->slack = s->x + ncols;
  s->redcost = s->slack + nrows;
  s->rowdual = s->redcost + ncols;
  return 0;
}

// The objective and the point are read first, and a failure there ends the load before lp_call is
// updated.
int solution_load(solution *s, bnbdata *bnb, int with_redcost, int *col_basis) {
  ZQmodel *m = bnb->model;
  if (ZQgetObjective(m, &s->obj) || ZQgetPrimalSolution(m, s->x)) return ZQERR_INTERNAL_ERROR;
  s->lp_call = bnb->lp_call_count;
  ZQgetSlacks(m, s->slack);
  ZQgetSolutionInfo(m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, &s->pinfeas, &s->dinfeas);
  model_get_info(m, 11239, &s->info11239);
  model_get_info(m, 11240, &s->info11240);
  int rc = 0;
  if (with_redcost && s->redcost) rc = load_redcosts(s, bnb, col_basis, 1e-8, true);
  // Other error codes, such as out of memory during the basis read, still let the interior-point
  // copy load and are returned at the end.
  if (rc == ZQERR_INTERNAL_ERROR) return rc;
  if (s->keepipm) load_ipm(s, bnb);
  return rc;
}

// Refreshes only the dual side; the point and lp_call stay as they were. Cleaning uses the wider
// limit 1e-6 and needs a basis, with no fallback to the distance rule.
int solution_load_redcost(solution *s, bnbdata *bnb, int *col_basis) {
  ZQgetSolutionInfo(bnb->model, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr, nullptr, &s->dinfeas);
  if (!s->redcost) return 0;
  return load_redcosts(s, bnb, col_basis, 1e-6, false);
}

// Nulling the pointers makes a second call harmless, as free accepts null.
void solution_unload(solution *s) {
  std::free(s->x);
  s->x = s->slack = s->redcost = s->rowdual = nullptr;
  free_ipm(s);
}

// With both buffers, changes go out in one call for lower and one for upper bounds; otherwise each
// changed bound gets its own call. The buffers need room for nint entries.
int bnb_apply_int_bounds(bnbdata *bnb, const int *old_lb, const int *old_ub, const int *new_lb,
                         const int *new_ub, int *col_buf, double *val_buf) {
  const ipdata &ip = bnb->ip;
  // Integers at the ends of the int range stand for infinity: 2147483645 becomes 1e30, while
  // 2147483644 is passed on as it is.
  auto lo = [](int v) { return v <= -2147483646 ? -kInf : static_cast<double>(v); };
  auto up = [](int v) { return v >= 2147483645 ? kInf : static_cast<double>(v); };
  if (col_buf && val_buf) {
    int n = 0;
    for (int k = 0; k < ip.nint; ++k)
      if (new_lb[k] != old_lb[k]) col_buf[n] = ip.intlist[k], val_buf[n++] = lo(new_lb[k]);
    bnb_ZQmodifyLowerBounds(bnb, n, col_buf, val_buf);
    n = 0;
    for (int k = 0; k < ip.nint; ++k)
      if (new_ub[k] != old_ub[k]) col_buf[n] = ip.intlist[k], val_buf[n++] = up(new_ub[k]);
    return bnb_ZQmodifyUpperBounds(bnb, n, col_buf, val_buf);
  }
  for (int k = 0; k < ip.nint; ++k) {
    const int j = ip.intlist[k];
    if (new_lb[k] != old_lb[k]) {
      const double v = lo(new_lb[k]);
      bnb_ZQmodifyLowerBounds(bnb, 1, &j, &v);
    }
    if (new_ub[k] != old_ub[k]) {
      const double v = up(new_ub[k]);
      bnb_ZQmodifyUpperBounds(bnb, 1, &j, &v);
    }
  }
  return 0;
}
