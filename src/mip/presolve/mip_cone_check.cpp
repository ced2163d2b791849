// Cone checks after the linear reductions (see mip_cone_check.h). A removed
// member's value is its lower bound, the value it was fixed at. Cones:
//  'Q'  x0 >= ||x1..||                 'R'  2 x0 x1 >= ||x2..||^2, x0, x1 >= 0
//  'E'  x0 >= x1 exp(x2 / x1)          'P'  x0^a x1^(1-a) >= |x2|
// The cone loader leaves head bounds alone, so a removed head below zero
// is a violation here, not a square that happens to be large enough.
#include "mip/presolve/mip_cone_check.h"

#include <cmath>

#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/presolve_kernel.h"
#include "tarvo/model.h"

using namespace mipred;

namespace {

constexpr const char *kFixTag = "spc";
constexpr int kChanged = 1;
constexpr int kNoHeadProduct = 2;  // H when no head member is removed

struct cone_ctx {
  predata *pd;
  presize *ps;
  poststack *st;
  int changed = 0;
};

bool removed(const predata *pd, int j) { return pd->colcnt[j] < 0; }
double value(const predata *pd, int j) { return pd->lb[j]; }

// Fixes j once its bounds meet. A pass status.
int fix_if_equal(cone_ctx &c, int j) {
  predata *pd = c.pd;
  if (pd->lb[j] != pd->ub[j]) return 0;
  mip_mark_rows_j(pd, j);
  const int ok = is_int(pd, j) ? remove_fixe_int(pd, c.st, j, c.ps, 1, kFixTag)
                               : remove_fixe_cont(pd, c.st, j, c.ps);
  return ok ? 0 : PRESOLVE_PASS_NOMEM;
}

// Raises j's lower bound to nb (rounded up for an integer column). A NaN
// is never applied; a bound past the other one is infeasible.
int raise_lb(cone_ctx &c, int j, double nb) {
  predata *pd = c.pd;
  if (std::isnan(nb)) return 0;
  if (is_int(pd, j)) {
    const double l = std::floor(nb);
    nb = nb - pd->par.inttol > l ? l + 1 : l;
  }
  if (nb <= pd->lb[j]) return 0;
  if (nb > pd->ub[j] + pd->par.feastol) return PRESOLVE_PASS_INFEASIBLE;
  set_lb(pd, j, std::min(nb, pd->ub[j]));
  c.changed = kChanged;
  return fix_if_equal(c, j);
}
int lower_ub(cone_ctx &c, int j, double nb) {
  predata *pd = c.pd;
  if (std::isnan(nb)) return 0;
  if (is_int(pd, j)) {
    const double u = std::floor(nb);
    nb = nb + pd->par.inttol > u + 1 ? u + 1 : u;
  }
  if (nb >= pd->ub[j]) return 0;
  if (nb < pd->lb[j] - pd->par.feastol) return PRESOLVE_PASS_INFEASIBLE;
  set_ub(pd, j, std::max(nb, pd->lb[j]));
  c.changed = kChanged;
  return fix_if_equal(c, j);
}

void restore(cone_ctx &c, int j) {
  if (!removed(c.pd, j)) return;
  restore_fixed_col(c.pd, c.ps, j);
  c.changed = kChanged;
}
void restore_all(cone_ctx &c, const cone_members &k) {
  for (int j : k.cols) restore(c, j);
}

// Exponential cone. A pass status; *resolved set when settled. The bounds
// below read x1 exp(x2 / x1) with x1 > 0 only: with x1 fixed at 0 the cone
// still asks x0 >= 0 and x2 <= 0, and a negative x1 lies outside it, so
// such a cone keeps all its members and goes to the reduced model whole.
int exp_cone(cone_ctx &c, const cone_members &k, bool *resolved) {
  const predata *pd = c.pd;
  const int m0 = k.cols[0], m1 = k.cols[1], m2 = k.cols[2];
  const double ftol = pd->par.feastol;
  const bool x1_inside = removed(pd, m1) && value(pd, m1) > 0;
  if (x1_inside && removed(pd, m2)) {
    const double q = value(pd, m1) * std::exp(value(pd, m2) / value(pd, m1));
    if (!std::isnan(q)) {
      *resolved = true;
      if (!removed(pd, m0)) return raise_lb(c, m0, q);
      if (q > value(pd, m0) + ftol) return PRESOLVE_PASS_INFEASIBLE;
      c.changed = kChanged;
      return 0;
    }
  } else if (x1_inside && removed(pd, m0)) {
    const double b = value(pd, m1) * std::log(value(pd, m0) / value(pd, m1));
    if (!std::isnan(b)) {
      *resolved = true;
      return lower_ub(c, m2, b);
    }
  }
  restore_all(c, k);
  return 0;
}

// Power cone. Its heads x0 and x1 are non-negative: a head fixed below 0
// (where the powers are not numbers) leaves the cone whole, and so does a
// bound that is not a number.
int power_cone(cone_ctx &c, const cone_members &k, bool *resolved) {
  const predata *pd = c.pd;
  const int m0 = k.cols[0], m1 = k.cols[1], m2 = k.cols[2];
  const double a = k.alpha, ftol = pd->par.feastol;
  auto head_ok = [&](int j) { return !removed(pd, j) || value(pd, j) >= 0; };
  if (!head_ok(m0) || !head_ok(m1)) {
    restore_all(c, k);
    return 0;
  }
  if (removed(pd, m0) && removed(pd, m1)) {
    *resolved = true;
    const double l = std::pow(value(pd, m0), a) * std::pow(value(pd, m1), 1 - a);
    if (removed(pd, m2)) {
      if (std::fabs(value(pd, m2)) > l + ftol) return PRESOLVE_PASS_INFEASIBLE;
      c.changed = kChanged;
      return 0;
    }
    PRESOLVE_TRY(raise_lb(c, m2, -l));
    return lower_ub(c, m2, l);
  }
  if (removed(pd, m2) && removed(pd, m0) != removed(pd, m1)) {
    const bool f0 = removed(pd, m0);
    const int f = f0 ? m0 : m1, g = f0 ? m1 : m0;
    const double wf = f0 ? a : 1 - a, wg = f0 ? 1 - a : a;
    const double b = std::pow(std::fabs(value(pd, m2)) / std::pow(value(pd, f), wf), 1 / wg);
    if (!std::isnan(b)) {
      *resolved = true;
      return raise_lb(c, g, b);
    }
  }
  restore_all(c, k);
  return 0;
}

// Quadratic and rotated quadratic cones.
int quad_cone(cone_ctx &c, const cone_members &k, bool *resolved) {
  const predata *pd = c.pd;
  const double ftol = pd->par.feastol, ztol = pd->par.ztol;
  const int nhead = k.type == 'R' ? 2 : 1;
  const int nk = static_cast<int>(k.cols.size());
  int v = 0;
  bool head_removed = false;
  double s = 0.0, h = kNoHeadProduct;
  for (int t = 0; t < nk; ++t) {
    const int j = k.cols[t];
    if (!removed(pd, j)) continue;
    ++v;
    const double x = value(pd, j);
    if (t >= nhead) {
      s += x * x;
      continue;
    }
    if (x < -ftol) return PRESOLVE_PASS_INFEASIBLE;  // a head below zero
    if (k.type == 'Q') h = x * x;
    else h = head_removed ? h * x : 2 * x;
    head_removed = true;
  }
  if (v == nk) {
    if (s > h + ftol) return PRESOLVE_PASS_INFEASIBLE;
    *resolved = true;
    c.changed = kChanged;
    return 0;
  }
  if (head_removed && std::fabs(h) < ztol) {  // the head forces the tail to 0
    for (int t = nhead; t < nk; ++t) {
      const int j = k.cols[t];
      if (removed(pd, j)) {
        if (std::fabs(value(pd, j)) > ftol) return PRESOLVE_PASS_INFEASIBLE;
        continue;
      }
      PRESOLVE_TRY(raise_lb(c, j, 0.0));
      if (removed(pd, j)) continue;
      PRESOLVE_TRY(lower_ub(c, j, 0.0));
    }
    *resolved = true;
    return 0;
  }
  if (v == 0) return 0;
  for (int t = 0; t < nk; ++t) {
    const int j = k.cols[t];
    if (t < nhead || value(pd, j) != 0.0) restore(c, j);
  }
  return 0;
}

bool well_formed(const cone_members &k, int n) {
  const int nk = static_cast<int>(k.cols.size());
  const bool three = k.type == 'E' || k.type == 'P';
  if (!k.readable || (three && nk != 3) || (!three && nk < (k.type == 'R' ? 2 : 1))) return false;
  for (int j : k.cols)
    if (j < 0 || j >= n) return false;
  return k.type == 'Q' || k.type == 'R' || three;
}

}  // namespace

// Brings a removed column back as a fixed column of no cost (its cost went
// into the constant when it was fixed, and its rows hold its value in their
// right-hand sides, so its stale entries are cleared).
void restore_fixed_col(predata *pd, presize *ps, int j) {
  lpdata *lp = pd->lp;
  for (int p = lp->acol->starts[j]; p < lp->acol->starts[j + 1]; ++p) {
    const int i = lp->acol->indices[p];
    lp->acol->values[p] = 0.0;
    for (int q = lp->arow->starts[i]; q < lp->arow->starts[i + 1]; ++q)
      if (lp->arow->indices[q] == j) lp->arow->values[q] = 0.0;
  }
  pd->colcnt[j] = 0;
  pd->cost[j] = 0.0;
  ++ps->nvars;
}

int check_cone_list(predata *pd, presize *ps, poststack *st, const std::vector<cone_members> &cones,
                    std::vector<int> &status) {
  cone_ctx c{pd, ps, st};
  status.assign(cones.size(), CONE_KEPT);
  for (size_t t = 0; t < cones.size(); ++t) {
    const cone_members &k = cones[t];
    if (!well_formed(k, pd->lp->n)) {
      status[t] = CONE_RESOLVED;
      continue;
    }
    bool resolved = false;
    const int r = k.type == 'E'   ? exp_cone(c, k, &resolved)
                  : k.type == 'P' ? power_cone(c, k, &resolved)
                                  : quad_cone(c, k, &resolved);
    if (r == PRESOLVE_PASS_INFEASIBLE || presolve_stops(r)) return r;
    if (resolved) status[t] = CONE_RESOLVED;
  }
  return c.changed;
}

int check_cones(predata *pd, ZQmodel *model, presize *ps, poststack *st, std::vector<int> &status) {
  const int ncone = pd->lp->ncone;
  status.clear();
  if (ncone <= 0) return 0;
  std::vector<cone_members> cones(ncone);
  for (int t = 0; t < ncone; ++t) {
    cone_members &k = cones[t];
    int nnz = 0;
    if (ZQgetConeDatai(model, t, &k.type, &k.alpha, &nnz, nullptr) != 0 || nnz <= 0) {
      k.readable = false;
      continue;
    }
    k.cols.resize(nnz);
    k.readable = ZQgetConeDatai(model, t, &k.type, &k.alpha, &nnz, k.cols.data()) == 0;
  }
  return check_cone_list(pd, ps, st, cones, status);
}
