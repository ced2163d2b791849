// Extreme rays of an unbounded linear model: from the final basis and the
// reduced costs, the direction along which the objective improves without
// limit, over the columns and the row slacks.
#include <cmath>
#include <new>
#include <vector>

#include "model/basis_services.h"
#include "model/model.h"
#include "simplex/glp.h"
#include "tarvo.h"

namespace {

constexpr size_t kMaxRayTries = 50;  // candidate directions tried for a ray

// Candidates for the entering variable of the ray, in index order: a column
// j (>= 0) or the slack of row i (-1-i), with its direction, when its reduced
// cost (dual) violates the tolerance t; a free column or a free row's slack
// may enter in either direction. At most `limit` are listed.
struct RayCandidate {
  int enter;   // column j, or -1-i for the slack of row i
  double dir;  // +1 up from the lower bound, -1 down from the upper
};

std::vector<RayCandidate> ray_candidates(const ZQmodel *model, int sense, double t, size_t limit) {
  const ZQsol *s = model->sol;
  const int n = model->nvars, m = model->ncons;
  std::vector<RayCandidate> out;
  for (int j = 0; j < n && out.size() < limit; ++j) {
    const double d = s->dj[j];
    const int st = s->cbas[j];
    const double dm = sense > 0 ? d : -d;  // minimising form
    if ((st == -1 || st == -3) && dm < -t) out.push_back({j, 1});
    if ((st == -2 || st == -3) && dm > t) out.push_back({j, -1});
  }
  for (int i = 0; i < m && out.size() < limit; ++i) {
    const double ym = sense > 0 ? s->y[i] : -s->y[i];
    if (s->rbas[i] != -1) continue;
    // The slack of a free row is free: it may also move down. A '>=' row's
    // slack stands in its row with -1, so its reduced cost is y_i itself:
    // it improves the objective when the dual is negative.
    const char ty = model->contype[i];
    const bool ge = ty == 'G' || ty == 'g';
    if (ge ? ym < -t : ym > t) out.push_back({-1 - i, 1});
    if ((ty == 'N' || ty == 'n') && ym < -t) out.push_back({-1 - i, -1});
  }
  return out;
}

// Basis representation of the entering variable's column: res = B^-1 a.
int entering_column_ftran(ZQmodel *model, const RayCandidate &c, std::vector<double> &rhs,
                          std::vector<double> &res) {
  const int m = model->ncons;
  std::fill(rhs.begin(), rhs.end(), 0.0);
  if (c.enter >= 0) {
    const int e = c.enter;
    const int len =
        model->acol_len ? model->acol_len[e] : model->acol_beg[e + 1] - model->acol_beg[e];
    for (int k = model->acol_beg[e]; k < model->acol_beg[e] + len; ++k)
      rhs[model->arow[k]] += model->acoef[k];
  } else {
    const int i = -1 - c.enter;
    const char ty = model->contype[i];
    rhs[i] = (ty == 'G' || ty == 'g') ? -1.0 : 1.0;
  }
  return m > 0 ? ZQdoDenseFTRAN(model, rhs.data(), res.data()) : 0;
}

// Whether a slack of row i may move by `delta` per unit without end: an
// inequality's slack is nonnegative, an equality's and a range row's are
// bounded on both sides, a free row's slack is free.
bool slack_moves_freely(const ZQmodel *model, int i, double delta, double eps) {
  const char ty = model->contype[i];
  if (ty == 'N' || ty == 'n' || std::fabs(delta) <= eps) return true;
  if (ty == 'E' || ty == 'e') return false;
  if (model->rng_val && model->rng_val[i] != 0.0) return false;
  return delta > 0;
}

bool column_moves_freely(const ZQmodel *model, int j, double delta, double eps) {
  if (delta > eps) return model->ub[j] >= ZQ_INFINITY;
  if (delta < -eps) return model->lb[j] <= -ZQ_INFINITY;
  return true;
}

// Whether the direction of candidate c (its column representation in res)
// meets no bound: the entering variable and every basic one it moves.
bool direction_unblocked(const ZQmodel *model, const RayCandidate &c,
                         const std::vector<double> &res) {
  const ZQsol *s = model->sol;
  const int n = model->nvars, m = model->ncons;
  const double eps = 1e-9;
  if (c.enter >= 0 ? !column_moves_freely(model, c.enter, c.dir, eps)
                   : !slack_moves_freely(model, -1 - c.enter, c.dir, eps))
    return false;
  for (int j = 0; j < n; ++j) {
    const int p = s->cbas[j];
    if (p >= 0 && p < m && !column_moves_freely(model, j, -c.dir * res[p], eps)) return false;
  }
  for (int i = 0; i < m; ++i) {
    const int p = s->rbas[i];
    if (p >= 0 && p < m && !slack_moves_freely(model, i, -c.dir * res[p], eps)) return false;
  }
  return true;
}

}  // namespace

extern "C" ZQ_API int ZQgetExtremeRay(ZQmodel *model, int *enter, double *colray, double *rowray) {
  if (!model || (!enter && !colray && !rowray)) return ZQERR_ILLEGAL_NULL_POINTER;
  const ZQsol *s = model->sol;
  const int n = model->nvars, m = model->ncons;
  // No direction exists for a model without a feasible point, and an
  // undecided outcome cannot tell which it is.
  if (!s || s->model_status == ZQ_STATUS_INFORUNB || s->model_status == ZQ_STATUS_INFEASIBLE ||
      s->basic_status == 13 || s->primal_status == 13 || (n > 0 && (!s->x || !s->dj)) || !s->cbas ||
      (m > 0 && (!s->rbas || !s->y)))
    return ZQERR_INFO_NOT_AVAILABLE;
  try {
    std::vector<double> rhs(m, 0.0), res(m, 0.0);
    if (enter) *enter = 0;
    if (colray)
      for (int j = 0; j < n; ++j) colray[j] = 0;
    if (rowray)
      for (int i = 0; i < m; ++i) rowray[i] = 0;
    double t = 0;
    if (int rc = model_get_dou_param(model, ZQ_DPARAM_SOLVER_OPTTOL, &t)) return rc;
    const int sense = model->objsense == -1 ? -1 : 1;
    // The first candidate whose direction meets no bound is a ray; a
    // candidate whose basic variables run into a bound is only an improving
    // edge. The tries are capped, each costs one FTRAN.
    const std::vector<RayCandidate> cands = ray_candidates(model, sense, t, kMaxRayTries);
    if (cands.empty()) return ZQERR_INTERNAL_ERROR;
    RayCandidate chosen = cands.front();
    bool found = false;
    for (const RayCandidate &c : cands) {
      if (int rc = entering_column_ftran(model, c, rhs, res)) return rc;
      if (direction_unblocked(model, c, res)) {
        chosen = c;
        found = true;
        break;
      }
    }
    if (!found)
      if (int rc = entering_column_ftran(model, chosen, rhs, res)) return rc;
    const int e = chosen.enter;
    const double dir = chosen.dir;
    // Basic variables by position from the solution block's statuses.
    for (int j = 0; j < n; ++j) {
      int p = s->cbas[j];
      if (p >= 0 && p < m && colray) colray[j] = -dir * res[p];
    }
    for (int i = 0; i < m; ++i) {
      int p = s->rbas[i];
      if (p >= 0 && p < m && rowray) rowray[i] = -dir * res[p];
    }
    if (e >= 0) {
      if (colray) colray[e] = dir;
    } else if (rowray) {
      rowray[-1 - e] = dir;
    }
    if (enter) *enter = e;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int ZQI_FindXray(ZQmodel *model, int n, int m, int sense, const int *colbeg, const int *rowidx,
                 const double *val, const char *rowtype, double *ray) {
  if (!model || !colbeg || !rowidx || !val || !rowtype || !ray) return ZQERR_ILLEGAL_NULL_POINTER;
  if (n != model->nvars || m != model->ncons) return ZQERR_INTERNAL_ERROR;
  try {
    std::vector<double> dj(n), y(m), rhs(m, 0.0), res(m, 0.0);
    std::vector<int> cbas(n), rbas(m);
    if (int rc = ZQgetReducedCosts(model, dj.data())) return rc;
    if (int rc = ZQgetDualSolution(model, y.data())) return rc;
    // The record the solve below uses is settled first: the positions read
    // are then its own.
    is_tran_ok(model);
    if (int rc = ZQgetBasis(model, cbas.data(), rbas.data())) return rc;
    double t = 0;
    if (int rc = model_get_dou_param(model, ZQ_DPARAM_SOLVER_OPTTOL, &t)) return rc;
    for (int j = 0; j < n; ++j) ray[j] = 0;
    int e = -1;
    for (int j = 0; j < n && e < 0; ++j) {
      const double d = dj[j];
      if ((cbas[j] == -1 && (sense > 0 ? d < -t : d > t)) ||
          (cbas[j] == -2 && (sense > 0 ? d > t : d < -t)))
        e = j;
    }
    int slack = -1;
    // As in ZQgetExtremeRay: a '>=' row's slack improves on a negative dual.
    for (int i = 0; i < m && e < 0 && slack < 0; ++i) {
      const double ym = sense > 0 ? y[i] : -y[i];
      const bool ge = rowtype[i] == 'G' || rowtype[i] == 'g';
      if (rbas[i] == -1 && (ge ? ym < -t : ym > t)) slack = i;
    }
    if (e < 0 && slack < 0) return ZQERR_INTERNAL_ERROR;
    if (e >= 0) {
      for (int k = colbeg[e]; k < colbeg[e + 1]; ++k) rhs[rowidx[k]] += val[k];
    } else {
      rhs[slack] = (rowtype[slack] == 'G' || rowtype[slack] == 'g') ? -1.0 : 1.0;
    }
    if (m > 0)
      if (int rc = ZQdoDenseFTRAN(model, rhs.data(), res.data())) return rc;
    for (int j = 0; j < n; ++j)
      if (cbas[j] >= 0 && cbas[j] < m) ray[j] = -res[cbas[j]];
    if (e >= 0) ray[e] = 1.0;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int ZQI_convert2LE(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  const int n = model->nvars, m = model->ncons;
  for (int j = 0; j < n; ++j) {
    int len = model->acol_len ? model->acol_len[j] : model->acol_beg[j + 1] - model->acol_beg[j];
    for (int k = model->acol_beg[j]; k < model->acol_beg[j] + len; ++k) {
      int r = model->arow[k];
      if (model->contype[r] == 'G' || model->contype[r] == 'g') model->acoef[k] = -model->acoef[k];
    }
  }
  for (int i = 0; i < m; ++i)
    if (model->contype[i] == 'G' || model->contype[i] == 'g') {
      model->contype[i] = 'L';
      model->rhs[i] = -model->rhs[i];
    }
  return 0;
}
