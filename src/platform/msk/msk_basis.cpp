// Basis identification (crossover from the interior solution to an optimal
// basis for linear tasks), solves with the basis, and MSK_putsolution.
//
// The crossover works on a sparse LU factor of the basis (msk_basis_factor)
// with Forrest-Tomlin updates. It starts from the m items the interior point
// puts farthest inside their bounds relative to their duals (or from the
// logicals when that basis is too ill-conditioned), a primal push moves
// every nonbasic item that sits between its bounds to a bound or into the
// basis, then primal simplex iterations clean up the remaining dual
// infeasibilities. Basic values are recomputed from the nonbasic ones at
// every refactorisation.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "platform/msk/crossover.h"
#include "platform/msk/msk_task.h"

using namespace tarvo_msk;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kInfBound = 1e30;

// The basis variables: v < m is constraint v (activity column -e_v),
// v >= m is structural column v - m.
struct Crossover {
  msk_task_s *t;
  msk_basis_factor *F;
  int m, n;
  std::vector<double> lo, up, cost, val;
  std::vector<int> head, pos;  // pos[v] = basis position or -1
  msk_pos_vec alpha;           // B^-1 column of the entering variable
  std::vector<double> wr, wp;  // work by row and by position
  std::vector<int> dropped;
  int64_t iters = 0;
  int64_t repaired = 0;  // items the singular-basis repairs took out

  void bounds() {
    lo.assign(m + n, -kInf);
    up.assign(m + n, kInf);
    auto set = [&](int v, int bk, double l, double u) {
      if ((bk == MSK_BK_LO || bk == MSK_BK_RA || bk == MSK_BK_FX) && l > -kInfBound) lo[v] = l;
      if ((bk == MSK_BK_UP || bk == MSK_BK_RA || bk == MSK_BK_FX) && u < kInfBound) up[v] = u;
    };
    for (int i = 0; i < m; ++i) set(i, t->bkc[i], t->blc[i], t->buc[i]);
    for (int j = 0; j < n; ++j) set(m + j, t->bkx[j], t->blx[j], t->bux[j]);
  }

  // Basic values from the nonbasic ones: B x_B = -N x_N.
  void compute_basic() {
    std::fill(wr.begin(), wr.end(), 0.0);
    for (int v = 0; v < m + n; ++v) {
      if (pos[v] >= 0 || val[v] == 0.0) continue;
      const lu_spcol &c = F->column(v);
      for (int k = 0; k < c.len; ++k) wr[c.ind[k]] -= c.val[k] * val[v];
    }
    F->ftran_dense(wr, wp);
    for (int p = 0; p < m; ++p) val[head[p]] = wp[p];
  }

  // Factorises the current basis (repairing a singular one with logicals)
  // and recomputes the basic values. False when the engine fails.
  bool refactor() {
    dropped.clear();
    if (F->factor(head, true, &dropped) != 0) return false;
    for (int v : dropped) pos[v] = -1;
    repaired += static_cast<int64_t>(dropped.size());
    for (int p = 0; p < m; ++p) pos[head[p]] = p;
    compute_basic();
    return true;
  }

  // Largest bound violation of a basic item, relative to the bound.
  double max_violation() const {
    double worst = 0;
    for (int v : head) {
      if (val[v] < lo[v]) worst = std::max(worst, (lo[v] - val[v]) / (1 + std::fabs(lo[v])));
      if (val[v] > up[v]) worst = std::max(worst, (val[v] - up[v]) / (1 + std::fabs(up[v])));
    }
    return worst;
  }

  // Variable v enters at position r (alpha from the last ftran_var).
  bool pivot(int r, int v) {
    double piv = alpha.x[r];
    bool fresh = F->update(r, piv);
    pos[head[r]] = -1;
    head[r] = v;
    pos[v] = r;
    ++iters;
    return fresh || refactor();
  }

  void duals(std::vector<double> &y) {
    for (int p = 0; p < m; ++p) wp[p] = cost[head[p]];
    F->btran_dense(wp, y);
  }

  double reduced(int v, const std::vector<double> &y) const {
    const lu_spcol &c = F->column(v);
    double d = cost[v];
    for (int k = 0; k < c.len; ++k) d -= c.val[k] * y[c.ind[k]];
    return d;
  }

  // Reduced cost of v from its FTRANned column: c_v - c_B' alpha.
  double reduced_from_alpha(int v) const {
    double d = cost[v];
    for (int p : alpha.nz) d -= cost[head[p]] * alpha.x[p];
    return d;
  }
};

}  // namespace

namespace tarvo_msk {

int64_t identify_basis(msk_task_s *t) {
  const int m = t->numcon, n = t->numvar;
  Solution &bs = t->bas;
  const Solution &is = t->itr;
  // Without an optimal interior point (or when the factor cannot be built),
  // the basic solution repeats the interior one.
  auto copy_interior = [&]() {
    bs = is;
    bs.defined = true;
  };
  if (is.solsta != MSK_SOL_STA_OPTIMAL) {
    copy_interior();
    return 0;
  }
  const double sgn = t->sense == MSK_OBJECTIVE_SENSE_MAXIMIZE ? -1.0 : 1.0;
  std::unique_ptr<msk_basis_factor> factor;
  Crossover X;
  X.t = t;
  X.m = m;
  X.n = n;
  try {
    factor = std::make_unique<msk_basis_factor>(t, -1.0);
    if (!factor->ok()) {
      copy_interior();
      return 0;
    }
    X.F = factor.get();
    X.bounds();
    X.cost.assign(m + n, 0.0);
    for (int j = 0; j < n; ++j) X.cost[m + j] = sgn * t->c[j];
    X.val.assign(m + n, 0.0);
    for (int j = 0; j < n; ++j)
      X.val[m + j] = std::min(X.up[m + j], std::max(X.lo[m + j], is.xx[j]));
    for (int i = 0; i < m; ++i)
      X.val[i] =
          std::min(X.up[i], std::max(X.lo[i], i < static_cast<int>(is.xc.size()) ? is.xc[i] : 0.0));
    const std::vector<double> start = X.val;
    // Starting basis from the interior point: the m items farthest from
    // their bounds relative to their duals (those inside the optimal face);
    // a singular choice is repaired with logicals by the factorisation.
    {
      auto dual = [&](const std::vector<double> &a, int k) {
        return k < static_cast<int>(a.size()) ? std::fabs(a[k]) : 0.0;
      };
      std::vector<double> score(m + n);
      for (int v = 0; v < m + n; ++v) {
        double dist = std::min(X.val[v] - X.lo[v], X.up[v] - X.val[v]);
        double z =
            v < m ? dual(is.slc, v) + dual(is.suc, v) : dual(is.slx, v - m) + dual(is.sux, v - m);
        score[v] = dist == kInf ? kInf : dist / (z + 1e-300);
      }
      std::vector<int> order(m + n);
      for (int v = 0; v < m + n; ++v) order[v] = v;
      std::nth_element(order.begin(), order.begin() + m, order.end(), [&](int a, int b) {
        return score[a] > score[b] || (score[a] == score[b] && a < b);
      });
      X.head.assign(order.begin(), order.begin() + m);
      std::sort(X.head.begin(), X.head.end());
    }
    X.pos.assign(m + n, -1);
    for (int p = 0; p < m; ++p) X.pos[X.head[p]] = p;
    X.alpha.resize(m);
    X.wr.assign(m, 0.0);
    X.wp.assign(m, 0.0);
    if (!X.refactor()) {
      copy_interior();
      return 0;
    }
    // An ill-conditioned choice shows in basic values far outside their
    // bounds; the push then starts from whichever of this basis and the
    // logicals violates the bounds less.
    const double crash_violation = X.max_violation();
    if (crash_violation > 1e3) {
      const std::vector<int> crash_head = X.head;
      const std::vector<double> crash_val = X.val;
      auto install = [&](const std::vector<int> &h, const std::vector<double> &v) {
        for (int b : X.head) X.pos[b] = -1;
        X.head = h;
        X.val = v;
        for (int p = 0; p < m; ++p) X.pos[X.head[p]] = p;
        return X.refactor();
      };
      std::vector<int> logicals(m);
      for (int i = 0; i < m; ++i) logicals[i] = i;
      bool ok = install(logicals, start);
      if (ok && X.max_violation() > crash_violation) ok = install(crash_head, crash_val);
      if (!ok) {
        copy_interior();
        return 0;
      }
    }
  } catch (const std::bad_alloc &) {
    copy_interior();
    return 0;
  }
  const double ptol = 1e-9, dtol = 1e-9, pivtol = 1e-9;
  const int64_t maxit = ipar(t, "MSK_IPAR_BI_MAX_ITERATIONS");
  auto feas_tol = [&](double b) { return ptol * (1 + std::fabs(b)); };
  msk_pos_vec &alpha = X.alpha;

  // Ratio test along direction dir for entering v (x_v += dir * theta).
  // Returns the blocking position (-1: v reaches its own bound, -2: unbounded).
  auto ratio = [&](int v, double dir, double &theta, double &leave_to) {
    theta = dir > 0 ? X.up[v] - X.val[v] : X.val[v] - X.lo[v];
    int r = theta < kInf ? -1 : -2;
    // Two passes: the largest step the bounds allow when relaxed by their
    // tolerance, then the largest pivot among the items that block within
    // that step.
    double relaxed = theta;
    for (int p : alpha.nz) {
      double a = -dir * alpha.x[p];  // change of basic p per unit theta
      if (std::fabs(a) < pivtol) continue;
      int b = X.head[p];
      if (a > 0 && X.up[b] < kInf)
        relaxed = std::min(relaxed, (X.up[b] - X.val[b] + feas_tol(X.up[b])) / a);
      else if (a < 0 && X.lo[b] > -kInf)
        relaxed = std::min(relaxed, (X.lo[b] - X.val[b] - feas_tol(X.lo[b])) / a);
    }
    relaxed = std::max(relaxed, 0.0);
    if (r == -1 && theta <= relaxed) return -1;  // own bound first
    double best = 0;
    for (int p : alpha.nz) {
      double a = -dir * alpha.x[p];
      if (std::fabs(a) < pivtol) continue;
      int b = X.head[p];
      double bound;
      if (a > 0 && X.up[b] < kInf)
        bound = X.up[b];
      else if (a < 0 && X.lo[b] > -kInf)
        bound = X.lo[b];
      else
        continue;
      double lim = (bound - X.val[b]) / a;
      if (lim <= relaxed && std::fabs(a) > best) {
        best = std::fabs(a);
        r = p;
        leave_to = bound;
        theta = std::max(0.0, lim);
      }
    }
    return r;
  };
  auto move = [&](int v, double dir, double theta) {
    if (theta == 0.0) return;
    X.val[v] += dir * theta;
    for (int p : alpha.nz) X.val[X.head[p]] -= dir * theta * alpha.x[p];
  };
  bool failed = false;

  try {
    // Primal push: each nonbasic item between its bounds moves in the
    // direction that does not worsen the objective (reduced costs of the
    // current basis) until it reaches a bound or a basic variable blocks and
    // it enters.
    auto push = [&](int v) {
      if (X.pos[v] >= 0) return;
      bool at_lo = X.lo[v] > -kInf && std::fabs(X.val[v] - X.lo[v]) <= feas_tol(X.lo[v]);
      bool at_up = X.up[v] < kInf && std::fabs(X.val[v] - X.up[v]) <= feas_tol(X.up[v]);
      if (at_lo || at_up) {
        // Snapping moves the basic values a little; the next refactorisation
        // recomputes them.
        X.val[v] = at_lo ? X.lo[v] : X.up[v];
        return;
      }
      X.F->ftran_var(v, alpha);
      double dv = X.reduced_from_alpha(v);
      double dir;
      if (dv > dtol * (1 + std::fabs(X.cost[v])))
        dir = -1;
      else if (dv < -dtol * (1 + std::fabs(X.cost[v])))
        dir = 1;
      else if (X.lo[v] > -kInf && (X.up[v] == kInf || X.val[v] - X.lo[v] <= X.up[v] - X.val[v]))
        dir = -1;
      else if (X.up[v] < kInf)
        dir = 1;
      else
        dir = -1;
      double theta, leave_to = 0;
      int r = ratio(v, dir, theta, leave_to);
      if (r == -2) {
        r = ratio(v, -dir, theta, leave_to);
        dir = -dir;
      }
      if (r == -2) return;  // free with no blocking: stays superbasic
      move(v, dir, theta);
      if (r >= 0) {
        X.val[X.head[r]] = leave_to;
        failed = !X.pivot(r, v);
      } else {
        X.val[v] = dir > 0 ? X.up[v] : X.lo[v];
      }
    };
    // Items a singular-basis repair takes out of the basis may sit between
    // their bounds again; further passes push them.
    for (int pass = 0; pass < 4 && !failed; ++pass) {
      const int64_t repairs = X.repaired;
      for (int v = 0; v < m + n && X.iters < maxit && !failed; ++v) push(v);
      if (!failed) failed = !X.refactor();
      if (X.repaired == repairs) break;
    }
  } catch (const std::bad_alloc &) {
    failed = true;
  }
  // Primal simplex clean-up (Dantzig pricing, Bland's rule when stalling).
  bool optimal = false;
  std::vector<double> y;
  try {
    y.assign(m, 0.0);
    int degenerate = 0;
    bool bland = false;
    while (!failed && X.iters < maxit) {
      X.duals(y);
      int enter = -1;
      double best = 0, edir = 0;
      // Bland's rule while a long run of steps makes no progress.
      bland = degenerate > 50;
      for (int v = 0; v < m + n; ++v) {
        if (X.pos[v] >= 0) continue;
        if (X.lo[v] == X.up[v]) continue;
        double d = X.reduced(v, y);
        double dir = 0;
        bool can_up = X.up[v] == kInf || X.val[v] < X.up[v] - feas_tol(X.up[v]);
        bool can_dn = X.lo[v] == -kInf || X.val[v] > X.lo[v] + feas_tol(X.lo[v]);
        double scale = 1 + std::fabs(X.cost[v]);
        if (d < -dtol * scale && can_up)
          dir = 1;
        else if (d > dtol * scale && can_dn)
          dir = -1;
        if (dir == 0) continue;
        if (bland) {
          enter = v;
          edir = dir;
          break;
        }
        if (std::fabs(d) / scale > best) {
          best = std::fabs(d) / scale;
          enter = v;
          edir = dir;
        }
      }
      if (enter < 0) {
        optimal = true;
        break;
      }
      X.F->ftran_var(enter, alpha);
      double theta, leave_to = 0;
      int r = ratio(enter, edir, theta, leave_to);
      if (r == -2) break;  // unbounded direction: leave the basis as it is
      double gain = theta * std::fabs(X.reduced(enter, y));
      degenerate = gain <= 1e-12 ? degenerate + 1 : 0;
      move(enter, edir, theta);
      if (r >= 0) {
        X.val[X.head[r]] = leave_to;
        failed = !X.pivot(r, enter);
      } else {
        X.val[enter] = edir > 0 ? X.up[enter] : X.lo[enter];
        ++X.iters;
      }
    }
    if (!failed) failed = !X.refactor();
    if (!failed) X.duals(y);
  } catch (const std::bad_alloc &) {
    failed = true;
  }
  if (failed) {
    copy_interior();
    return X.iters;
  }
  // Fill the basic solution.
  bs = Solution();
  bs.defined = true;
  bs.prosta = is.prosta;
  bs.skc.assign(m, MSK_SK_BAS);
  bs.skx.assign(n, MSK_SK_BAS);
  bs.skn.assign(t->cones.size(), MSK_SK_BAS);
  bs.xc.assign(m, 0.0);
  bs.xx.assign(n, 0.0);
  bs.y.assign(m, 0.0);
  bs.slc.assign(m, 0.0);
  bs.suc.assign(m, 0.0);
  bs.slx.assign(n, 0.0);
  bs.sux.assign(n, 0.0);
  bs.snx.assign(n, 0.0);
  double pviol = 0, dviol = 0;
  for (int v = 0; v < m + n; ++v) {
    double d = X.pos[v] >= 0 ? 0.0 : X.reduced(v, y);
    double l = 0, u = 0;
    int key;
    if (X.pos[v] >= 0) {
      key = MSK_SK_BAS;
    } else if (X.lo[v] == X.up[v]) {
      key = MSK_SK_FIX;
      (d >= 0 ? l : u) = std::fabs(d);
    } else if (X.lo[v] > -kInf && X.val[v] == X.lo[v]) {
      key = MSK_SK_LOW;
      l = d;
    } else if (X.up[v] < kInf && X.val[v] == X.up[v]) {
      key = MSK_SK_UPR;
      u = -d;
    } else {
      key = MSK_SK_SUPBAS;
      (d >= 0 ? l : u) = std::fabs(d);
    }
    dviol = std::max(dviol, std::max(-l, -u));
    if (X.lo[v] > -kInf) pviol = std::max(pviol, X.lo[v] - X.val[v]);
    if (X.up[v] < kInf) pviol = std::max(pviol, X.val[v] - X.up[v]);
    if (v < m) {
      bs.skc[v] = key;
      bs.xc[v] = X.val[v];
      bs.slc[v] = sgn * l;
      bs.suc[v] = sgn * u;
      bs.y[v] = sgn * y[v];
    } else {
      bs.skx[v - m] = key;
      bs.xx[v - m] = X.val[v];
      bs.slx[v - m] = sgn * l;
      bs.sux[v - m] = sgn * u;
    }
  }
  double pobj = t->cfix, dobj = t->cfix;
  for (int j = 0; j < n; ++j) pobj += t->c[j] * bs.xx[j];
  auto dterm = [&](double lo, double up, double sl, double su) {
    double s = 0;
    if (lo > -kInf) s += lo * sl;
    if (up < kInf) s -= up * su;
    return s;
  };
  for (int i = 0; i < m; ++i) dobj += dterm(X.lo[i], X.up[i], bs.slc[i], bs.suc[i]);
  for (int j = 0; j < n; ++j) dobj += dterm(X.lo[m + j], X.up[m + j], bs.slx[j], bs.sux[j]);
  bs.pobj = pobj;
  bs.dobj = dobj;
  double scale = 1e-6 * (1 + std::fabs(pobj));
  if (optimal && pviol <= scale && dviol <= scale)
    bs.solsta = MSK_SOL_STA_OPTIMAL;
  else if (pviol <= scale)
    bs.solsta = MSK_SOL_STA_PRIM_FEAS;
  else
    bs.solsta = MSK_SOL_STA_UNKNOWN;
  t->head = X.head;
  t->basis_ready = false;
  t->liinf[MSK_LIINF_BI_PRIMAL_ITER] = X.iters;
  return X.iters;
}

}  // namespace tarvo_msk

extern "C" {

MSK_API MSKrescodee MSK_putsolution(MSKtask_t task, MSKsoltypee whichsol, const MSKstakeye *skc,
                                    const MSKstakeye *skx, const MSKstakeye *skn,
                                    const MSKrealt *xc, const MSKrealt *xx, const MSKrealt *y,
                                    const MSKrealt *slc, const MSKrealt *suc, const MSKrealt *slx,
                                    const MSKrealt *sux, const MSKrealt *snx) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (whichsol != MSK_SOL_ITR && whichsol != MSK_SOL_BAS) return MSK_RES_ERR_INDEX;
  const int m = task->numcon, n = task->numvar;
  for (int i = 0; skc && i < m; ++i)
    if (skc[i] < MSK_SK_UNK || skc[i] > MSK_SK_INF) return MSK_RES_ERR_INDEX;
  for (int j = 0; skx && j < n; ++j)
    if (skx[j] < MSK_SK_UNK || skx[j] > MSK_SK_INF) return MSK_RES_ERR_INDEX;
  try {
    Solution &s = whichsol == MSK_SOL_ITR ? task->itr : task->bas;
    Solution ns = s;
    auto take = [](auto &dst, const auto *src, int k) {
      using T = typename std::decay_t<decltype(dst)>::value_type;
      if (dst.size() != static_cast<size_t>(k)) dst.assign(k, T());
      if (src) std::copy(src, src + k, dst.begin());
    };
    take(ns.skc, skc, m);
    take(ns.skx, skx, n);
    take(ns.skn, skn, static_cast<int>(task->cones.size()));
    take(ns.xc, xc, m);
    take(ns.xx, xx, n);
    take(ns.y, y, m);
    take(ns.slc, slc, m);
    take(ns.suc, suc, m);
    take(ns.slx, slx, n);
    take(ns.sux, sux, n);
    take(ns.snx, snx, n);
    ns.defined = true;
    ns.prosta = MSK_PRO_STA_UNKNOWN;
    ns.solsta = MSK_SOL_STA_UNKNOWN;
    std::swap(s, ns);
    if (whichsol == MSK_SOL_BAS) {
      task->basis_ready = false;
      task->basis_factor.reset();
    }
  } catch (const std::bad_alloc &) {
    return MSK_RES_ERR_SPACE;
  }
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_initbasissolve(MSKtask_t task, MSKint32t *basis) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (!basis) return MSK_RES_ERR_NULL_POINTER;
  const Solution &s = task->bas;
  const int m = task->numcon, n = task->numvar;
  if (!s.defined || s.skc.size() != static_cast<size_t>(m) ||
      s.skx.size() != static_cast<size_t>(n))
    return MSK_RES_ERR_BASIS;
  try {
    std::vector<int> head;
    head.reserve(m);
    for (int i = 0; i < m; ++i)
      if (s.skc[i] == MSK_SK_BAS) head.push_back(i);
    for (int j = 0; j < n; ++j)
      if (s.skx[j] == MSK_SK_BAS) head.push_back(m + j);
    if (static_cast<int>(head.size()) != m) return MSK_RES_ERR_BASIS;
    double sign = ipar(task, "MSK_IPAR_BASIS_SOLVE_USE_PLUS_ONE") ? 1.0 : -1.0;
    auto f = std::make_shared<msk_basis_factor>(task, sign);
    if (!f->ok()) return MSK_RES_ERR_SPACE;
    int rc = f->factor(head, false);
    if (rc < 0) return MSK_RES_ERR_SPACE;
    if (rc > 0) return MSK_RES_ERR_BASIS;  // singular basis matrix
    task->head = head;
    task->basis_factor = std::move(f);
    task->basis_ready = true;
    std::copy(head.begin(), head.end(), basis);
  } catch (const std::bad_alloc &) {
    return MSK_RES_ERR_SPACE;
  }
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_solvewithbasis(MSKtask_t task, MSKint32t transp, MSKint32t *numnz,
                                       MSKint32t *sub, MSKrealt *val) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (!numnz || !sub || !val) return MSK_RES_ERR_NULL_POINTER;
  if (!task->basis_ready || !task->basis_factor) return MSK_RES_ERR_BASIS;
  const int m = task->numcon;
  if (task->basis_factor->rows() != m) return MSK_RES_ERR_BASIS;
  if (*numnz < 0 || *numnz > m) return MSK_RES_ERR_DIMENSION;
  for (int k = 0; k < *numnz; ++k)
    if (sub[k] < 0 || sub[k] >= m) return MSK_RES_ERR_INDEX;
  try {
    std::vector<double> x(m, 0.0);
    std::vector<int> idx;
    idx.reserve(m);
    for (int k = 0; k < *numnz; ++k) {
      int i = sub[k];
      if (x[i] == 0.0 && val[i] != 0.0) idx.push_back(i);
      x[i] = val[i];
    }
    task->basis_factor->solve_sparse(transp != 0, x, idx);
    for (int k = 0; k < *numnz; ++k) val[sub[k]] = 0.0;
    int cnt = 0;
    for (int r : idx)
      if (x[r] != 0.0) {
        sub[cnt++] = r;
        val[r] = x[r];
      }
    *numnz = cnt;
  } catch (const std::bad_alloc &) {
    return MSK_RES_ERR_SPACE;
  }
  return MSK_RES_OK;
}

}  // extern "C"
