// Basis identification (crossover from the interior solution to an optimal
// basis for linear tasks), solves with the basis, and MSK_putsolution.
//
// The crossover works on a sparse LU factor of the basis (msk_basis_factor)
// with Forrest-Tomlin updates. It starts from the m items the interior point
// puts farthest inside their bounds relative to their duals (or, when that
// basis is too ill-conditioned, from a triangular basis of the items in the
// same order filled up with logicals), a dual push from the
// interior duals takes out of the basis the items whose reduced costs are
// not zero (a nonbasic item whose reduced cost reaches zero enters in their
// place), a primal push moves every nonbasic item that sits between its
// bounds to a bound or into the basis (a free item to zero or into the
// basis; in groups with one solve each where no basic item then leaves its
// bounds),
// then primal simplex iterations clean up the remaining dual
// infeasibilities. A long run of degenerate steps perturbs the bounds of the
// basic items. When a simplex runner is installed the clean-up has a budget
// of steps; should it run out of them or stall, the library's dual simplex
// finishes from the dual push's basis (as it does when the primal push lost
// accuracy). The factor is rebuilt every 100 updates and the basic values
// are then recomputed from the nonbasic ones.
#include <atomic>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "platform/msk/crossover.h"
#include "platform/msk/msk_task.h"
#include "platform/msk/nonbasic_rows.h"

using namespace tarvo_msk;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kInfBound = 1e30;

// Tolerances of the crossover: primal feasibility (relative to the bound and
// the row scale), dual feasibility (relative to the cost) and the smallest
// pivot (smaller pivots in the primal push left ill-conditioned bases that
// the refactorisation then had to repair by hundreds of logicals).
constexpr double kPrimalTol = 1e-9, kDualTol = 1e-9, kPivotTol = 1e-7;
// Updates after which the factor is rebuilt (and the basic values
// recomputed from it), and the most with which the values after a phase of
// the crossover are recomputed through the updated factor.
constexpr int kMaxUpdates = 100, kRefreshUpdates = 50;
// Relative bound violation of a basic item that shows lost accuracy, and
// the one past which the basis is no start for the simplex.
constexpr double kLostTol = 1e-4, kNoStartTol = 1.0;

// The basis variables: v < m is constraint v (activity column -e_v),
// v >= m is structural column v - m.
struct Crossover {
  msk_task_s *t = nullptr;
  msk_basis_factor *F = nullptr;
  int m = 0, n = 0;
  std::vector<double> lo, up, cost, val;
  std::vector<double> scale;             // row scale of constraint items, 1 for columns
  std::vector<double> lo_true, up_true;  // bounds before a perturbation
  bool perturbed = false;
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
    scale.assign(m + n, 1.0);
    for (int j = 0; j < n; ++j)
      for (const auto &e : t->acol[j])
        scale[e.first] = std::max(scale[e.first], std::fabs(e.second));
  }

  // Builds the factor's column store and the work vectors; the caller owns
  // the factor. False when memory ran out.
  bool setup(msk_task_s *task, std::unique_ptr<msk_basis_factor> &factor) {
    t = task;
    m = task->numcon;
    n = task->numvar;
    factor = std::make_unique<msk_basis_factor>(task, -1.0);
    if (!factor->ok()) return false;
    F = factor.get();
    bounds();
    const double sgn = task->sense == MSK_OBJECTIVE_SENSE_MAXIMIZE ? -1.0 : 1.0;
    cost.assign(m + n, 0.0);
    for (int j = 0; j < n; ++j) cost[m + j] = sgn * task->c[j];
    val.assign(m + n, 0.0);
    pos.assign(m + n, -1);
    alpha.resize(m);
    wr.assign(m, 0.0);
    wp.assign(m, 0.0);
    return true;
  }

  double feas_tol(int v, double b) const { return kPrimalTol * scale[v] * (1 + std::fabs(b)); }
  double dual_tol(int v) const { return kDualTol * (1 + std::fabs(cost[v])); }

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

  // Basic values recomputed after a phase of pivots: through the updated
  // factor while it holds few updates (a dense basis factorises at many
  // times the cost of a solve: pilot87's takes 40 ms), else through a new
  // factorisation. False when the engine fails.
  bool refresh() {
    if (F->updates() > kRefreshUpdates) return refactor();
    compute_basic();
    return true;
  }

  // Takes basis h with the item values v, then factorises it as refactor
  // does. False when the engine fails.
  bool install(const std::vector<int> &h, const std::vector<double> &v) {
    std::fill(pos.begin(), pos.end(), -1);
    head = h;
    val = v;
    for (int p = 0; p < m; ++p) pos[head[p]] = p;
    return refactor();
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

  // Variable v enters at position r (alpha from the last ftran_var). The
  // factor is rebuilt when the update fails or after kMaxUpdates updates.
  // (Rebuilding it at once after a small pivot instead recomputes the basic
  // values through a nearly singular basis, which loses more accuracy than
  // the updated values carry.)
  bool pivot(int r, int v) {
    bool fresh = F->update(r, alpha.x[r]);
    pos[head[r]] = -1;
    head[r] = v;
    pos[v] = r;
    ++iters;
    if (fresh && F->updates() < kMaxUpdates) return true;
    return refactor();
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

  // Widens the bounds of the basic items by small random amounts so that
  // degenerate steps gain some length; the true bounds come back with
  // remove_perturbation.
  void perturb() {
    if (perturbed) return;
    perturbed = true;
    lo_true = lo;
    up_true = up;
    uint64_t state = 0x9e3779b97f4a7c15ULL;
    auto rnd = [&]() {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      return static_cast<double>(state >> 11) * (1.0 / 9007199254740992.0);
    };
    for (int v : head) {
      if (lo[v] == up[v]) continue;
      double span = up[v] - lo[v];
      double d = std::min(1e-6 * (1 + rnd()) * scale[v], 0.1 * span);
      if (lo[v] > -kInf) lo[v] -= d * (1 + std::fabs(lo[v]));
      if (up[v] < kInf) up[v] += d * (1 + std::fabs(up[v]));
    }
  }

  // Puts the true bounds back: nonbasic items on a widened bound move to the
  // true one and the basic values are recomputed. False when the engine
  // fails.
  bool remove_perturbation() {
    if (!perturbed) return true;
    perturbed = false;
    for (int v = 0; v < m + n; ++v) {
      if (pos[v] < 0) {
        if (val[v] == lo[v] && lo[v] != lo_true[v]) val[v] = lo_true[v];
        if (val[v] == up[v] && up[v] != up_true[v]) val[v] = up_true[v];
      }
    }
    lo = lo_true;
    up = up_true;
    return refactor();
  }

  // The basis as keys over the items and the column values.
  void keys(std::vector<int> &k, std::vector<double> &xx) const {
    k.assign(m + n, MSK_SK_SUPBAS);
    xx.assign(val.begin() + m, val.end());
    for (int v = 0; v < m + n; ++v) {
      if (pos[v] >= 0)
        k[v] = MSK_SK_BAS;
      else if (lo[v] == up[v] && val[v] == lo[v])
        k[v] = MSK_SK_FIX;
      else if (lo[v] > -kInf && val[v] == lo[v])
        k[v] = MSK_SK_LOW;
      else if (up[v] < kInf && val[v] == up[v])
        k[v] = MSK_SK_UPR;
    }
  }

  // Takes a basis given by keys: nonbasic items at the bound their key
  // names, otherwise at their value (columns from xx, constraints at their
  // activity). False unless the keys name m basic items.
  bool load_keys(const std::vector<int> &k, const std::vector<double> &xx) {
    std::vector<double> act(m, 0.0);
    for (int j = 0; j < n; ++j)
      for (const auto &e : t->acol[j]) act[e.first] += e.second * xx[j];
    head.clear();
    std::fill(pos.begin(), pos.end(), -1);
    for (int v = 0; v < m + n; ++v) {
      double x = v < m ? act[v] : xx[v - m];
      int key = k[v];
      if (key == MSK_SK_BAS) {
        if (static_cast<int>(head.size()) == m) return false;
        pos[v] = static_cast<int>(head.size());
        head.push_back(v);
        val[v] = x;
      } else if ((key == MSK_SK_LOW || key == MSK_SK_FIX) && lo[v] > -kInf) {
        val[v] = lo[v];
      } else if ((key == MSK_SK_UPR || key == MSK_SK_FIX) && up[v] < kInf) {
        val[v] = up[v];
      } else {
        val[v] = x;
      }
    }
    return static_cast<int>(head.size()) == m;
  }

  // Writes the basic solution of the current basis into bs.
  void fill(Solution &bs, int prosta, bool optimal) {
    std::vector<double> y(m, 0.0);
    duals(y);
    const double sgn = t->sense == MSK_OBJECTIVE_SENSE_MAXIMIZE ? -1.0 : 1.0;
    bs = Solution::zeros(m, n, t->cones.size());
    bs.prosta = prosta;
    bs.skc.assign(m, MSK_SK_BAS);
    bs.skx.assign(n, MSK_SK_BAS);
    double pviol = 0, dviol = 0;
    for (int v = 0; v < m + n; ++v) {
      double d = pos[v] >= 0 ? 0.0 : reduced(v, y);
      double l = 0, u = 0;
      int key;
      if (pos[v] >= 0) {
        key = MSK_SK_BAS;
      } else if (lo[v] == up[v]) {
        key = MSK_SK_FIX;
        (d >= 0 ? l : u) = std::fabs(d);
      } else if (lo[v] > -kInf && val[v] == lo[v]) {
        key = MSK_SK_LOW;
        l = d;
      } else if (up[v] < kInf && val[v] == up[v]) {
        key = MSK_SK_UPR;
        u = -d;
      } else {
        key = MSK_SK_SUPBAS;
        (d >= 0 ? l : u) = std::fabs(d);
      }
      dviol = std::max(dviol, std::max(-l, -u));
      if (lo[v] > -kInf) pviol = std::max(pviol, lo[v] - val[v]);
      if (up[v] < kInf) pviol = std::max(pviol, val[v] - up[v]);
      if (v < m) {
        bs.skc[v] = key;
        bs.xc[v] = val[v];
        bs.slc[v] = sgn * l;
        bs.suc[v] = sgn * u;
        bs.y[v] = sgn * y[v];
      } else {
        bs.skx[v - m] = key;
        bs.xx[v - m] = val[v];
        bs.slx[v - m] = sgn * l;
        bs.sux[v - m] = sgn * u;
      }
    }
    double pobj = t->cfix, dobj = t->cfix;
    for (int j = 0; j < n; ++j) pobj += t->c[j] * bs.xx[j];
    auto dterm = [&](double l, double u, double sl, double su) {
      double s = 0;
      if (l > -kInf) s += l * sl;
      if (u < kInf) s -= u * su;
      return s;
    };
    for (int i = 0; i < m; ++i) dobj += dterm(lo[i], up[i], bs.slc[i], bs.suc[i]);
    for (int j = 0; j < n; ++j) dobj += dterm(lo[m + j], up[m + j], bs.slx[j], bs.sux[j]);
    bs.pobj = pobj;
    bs.dobj = dobj;
    double tol = 1e-6 * (1 + std::fabs(pobj));
    if (optimal && pviol <= tol && dviol <= tol)
      bs.solsta = MSK_SOL_STA_OPTIMAL;
    else if (pviol <= tol)
      bs.solsta = MSK_SOL_STA_PRIM_FEAS;
    else
      bs.solsta = MSK_SOL_STA_UNKNOWN;
    t->head = head;
    t->basis_ready = false;
  }
};

// The primal steps of the crossover on one Crossover record.
struct Steps {
  Crossover &X;
  msk_pos_vec &alpha;
  explicit Steps(Crossover &x) : X(x), alpha(x.alpha) {}

  // Ratio test along direction dir for entering v (x_v += dir * theta), with
  // own the step at which v reaches its own bound (or target). Returns the
  // blocking position, -1 when v reaches its own bound first, -2 when nothing
  // blocks.
  int ratio(double dir, double own, double &theta, double &leave_to) const {
    theta = own;
    int r = own < kInf ? -1 : -2;
    const double pivtol = kPivotTol;
    // Two passes: the largest step the bounds allow when relaxed by their
    // tolerance, then the largest pivot among the items that block within
    // that step.
    double relaxed = theta;
    for (int p : alpha.nz) {
      double a = -dir * alpha.x[p];  // change of basic p per unit theta
      if (std::fabs(a) < pivtol) continue;
      int b = X.head[p];
      if (a > 0 && X.up[b] < kInf)
        relaxed = std::min(relaxed, (X.up[b] - X.val[b] + X.feas_tol(b, X.up[b])) / a);
      else if (a < 0 && X.lo[b] > -kInf)
        relaxed = std::min(relaxed, (X.lo[b] - X.val[b] - X.feas_tol(b, X.lo[b])) / a);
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
  }

  double own_step(int v, double dir) const {
    return dir > 0 ? X.up[v] - X.val[v] : X.val[v] - X.lo[v];
  }

  void move(int v, double dir, double theta) {
    if (theta == 0.0) return;
    X.val[v] += dir * theta;
    for (int p : alpha.nz) X.val[X.head[p]] -= dir * theta * alpha.x[p];
  }

  // One step of v (alpha current) to its target: r >= 0 pivots v in, -1
  // puts it at target. False when the factor fails.
  bool finish(int v, double dir, double theta, int r, double leave_to, double target) {
    move(v, dir, theta);
    if (r >= 0) {
      X.val[X.head[r]] = leave_to;
      return X.pivot(r, v);
    }
    X.val[v] = target;
    return true;
  }

  // Nonbasic items between their bounds moved to their bounds group by
  // group: a group whose moves together keep every basic value within its
  // bounds is taken with one solve, one that does not is halved, and an
  // item that cannot move alone (or has no bound to go to) is left for the
  // push one by one. Where the pushes one by one end without a pivot for
  // most items this takes a few solves per pivot instead of one per item
  // (pilot87 pushes 4,000 items and pivots 28). Each item goes to the bound
  // its reduced cost asks for, the nearer one when that is zero, as the
  // push one by one would take it without a blocking item. The basic values
  // are updated by the moves; the refactorisation after the pushes
  // recomputes them.
  void push_groups() {
    const int m = X.m, items = X.m + X.n;
    std::vector<double> y(m, 0.0);
    X.duals(y);
    std::vector<int> cand;
    std::vector<double> target;
    for (int v = 0; v < items; ++v) {
      if (X.pos[v] >= 0) continue;
      const double lo = X.lo[v], up = X.up[v], x = X.val[v];
      if ((lo > -kInf && std::fabs(x - lo) <= X.feas_tol(v, lo)) ||
          (up < kInf && std::fabs(x - up) <= X.feas_tol(v, up)))
        continue;
      const bool free = lo == -kInf && up == kInf;
      if (free && x == 0.0) continue;
      const double dv = X.reduced(v, y), dtol = X.dual_tol(v);
      double t;
      if (free) {
        if (std::fabs(dv) > dtol) continue;
        t = 0.0;
      } else if (dv > dtol) {
        t = lo;
      } else if (dv < -dtol) {
        t = up;
      } else {
        t = lo > -kInf && (up == kInf || x - lo <= up - x) ? lo : up;
      }
      if (!std::isfinite(t)) continue;
      cand.push_back(v);
      target.push_back(t);
    }
    if (cand.empty()) return;
    std::vector<double> w(m, 0.0);
    std::vector<int> idx;
    std::vector<char> mark(m, 0);
    // Moves items [b, e) when the basic values stay within their bounds.
    auto try_move = [&](int b, int e) {
      idx.clear();
      for (int k = b; k < e; ++k) {
        const int v = cand[k];
        const double d = target[k] - X.val[v];
        const lu_spcol &c = X.F->column(v);
        for (int q = 0; q < c.len; ++q) {
          const int i = c.ind[q];
          if (!mark[i]) {
            mark[i] = 1;
            idx.push_back(i);
          }
          w[i] -= c.val[q] * d;
        }
      }
      for (int i : idx) mark[i] = 0;
      X.F->solve_sparse(false, w, idx);
      bool ok = true;
      for (int p : idx) {
        const int bv = X.head[p];
        const double nv = X.val[bv] + w[p];
        if (nv < X.lo[bv] - X.feas_tol(bv, X.lo[bv]) || nv > X.up[bv] + X.feas_tol(bv, X.up[bv])) {
          ok = false;
          break;
        }
      }
      if (ok) {
        for (int p : idx) X.val[X.head[p]] += w[p];
        for (int k = b; k < e; ++k) X.val[cand[k]] = target[k];
      }
      for (int p : idx) w[p] = 0.0;
      return ok;
    };
    // The group grows after a move and halves after a failure from the
    // same item on; a failed group of a few items is left whole to the
    // pushes one by one. Where most moves fail (pushes that pivot often) the
    // solves of the failed groups would be lost work: past a budget of them
    // the rest is left to the pushes one by one as well.
    constexpr int kFirstGroup = 32, kSmallGroup = 4, kFailBase = 8, kMovedPerFail = 16;
    const int total = static_cast<int>(cand.size());
    int b = 0, g = kFirstGroup, fails = 0, moved = 0;
    while (b < total && fails <= kFailBase + moved / kMovedPerFail) {
      const int e = std::min(total, b + g);
      if (try_move(b, e)) {
        moved += e - b;
        b = e;
        g = std::min(2 * g, total);
        continue;
      }
      ++fails;
      if (e - b <= kSmallGroup)
        b = e;
      else
        g = (e - b) / 2;
    }
  }

  // Primal push of one nonbasic item between its bounds: it moves in the
  // direction that does not worsen the objective until it reaches a bound or
  // a basic item blocks and it enters. A free item moves towards zero. An
  // item nothing blocks in either direction stays where it is. False when
  // the factor fails.
  bool push(int v) {
    if (X.pos[v] >= 0) return true;
    bool at_lo = X.lo[v] > -kInf && std::fabs(X.val[v] - X.lo[v]) <= X.feas_tol(v, X.lo[v]);
    bool at_up = X.up[v] < kInf && std::fabs(X.val[v] - X.up[v]) <= X.feas_tol(v, X.up[v]);
    if (at_lo || at_up) {
      // Snapping moves the basic values a little; the next refactorisation
      // recomputes them.
      X.val[v] = at_lo ? X.lo[v] : X.up[v];
      return true;
    }
    const bool free = X.lo[v] == -kInf && X.up[v] == kInf;
    if (free && X.val[v] == 0.0) return true;
    X.F->ftran_var(v, alpha);
    double theta, leave_to = 0;
    double dv = X.reduced_from_alpha(v);
    double dtol = X.dual_tol(v);
    if (free) {
      // In the improving direction until an item blocks and it enters;
      // without one (or reduced cost) towards zero by a ratio step, entering
      // when an item blocks on the way.
      if (std::fabs(dv) > dtol) {
        double dir = dv > 0 ? -1 : 1;
        int r = ratio(dir, kInf, theta, leave_to);
        if (r >= 0) return finish(v, dir, theta, r, leave_to, 0.0);
      }
      double dir = X.val[v] > 0 ? -1 : 1;
      int r = ratio(dir, std::fabs(X.val[v]), theta, leave_to);
      return finish(v, dir, theta, r, leave_to, 0.0);
    }
    double dir;
    if (dv > dtol)
      dir = -1;
    else if (dv < -dtol)
      dir = 1;
    else if (X.lo[v] > -kInf && (X.up[v] == kInf || X.val[v] - X.lo[v] <= X.up[v] - X.val[v]))
      dir = -1;
    else
      dir = 1;
    int r = ratio(dir, own_step(v, dir), theta, leave_to);
    if (r == -2) {
      dir = -dir;
      r = ratio(dir, own_step(v, dir), theta, leave_to);
    }
    if (r == -2) return true;  // nothing blocks: stays superbasic
    return finish(v, dir, theta, r, leave_to, dir > 0 ? X.up[v] : X.lo[v]);
  }
};

// Dual push: every basic item whose reduced cost at the interior duals is
// not zero leaves the basis or has its reduced cost moved to zero. The duals
// y move along the row of B^-1 at the item's position, which changes the
// item's reduced cost and the nonbasic ones only; a nonbasic item whose
// reduced cost would cross zero against its only bound blocks and enters
// in the item's place. Without this the basis padded from the interior
// point carries items with large reduced costs, its duals are far from the
// interior ones and the primal clean-up needs many times m iterations.
class DualPush {
 public:
  DualPush(Crossover &x, const std::vector<double> &y0) : X(x), y(y0) {}

  // Pushes every basic position once. False when the factor fails.
  bool run() {
    build_rows();
    z.assign(X.m + X.n, 0.0);
    for (int v = 0; v < X.m + X.n; ++v) z[v] = X.reduced(v, y);
    rowv.assign(X.m + X.n, 0.0);
    first.assign(X.m + X.n, 0);
    rho.assign(X.m, 0.0);
    for (int p = 0; p < X.m; ++p)
      if (!push(p)) return false;
    return true;
  }

 private:
  // Pivots smaller than this in the row never enter.
  static constexpr double kRowPivotTol = 1e-7;
  Crossover &X;
  std::vector<double> y, z, rowv, rho;

 public:
  // Reduced cost of item v at the pushed duals.
  double reduced_cost(int v) const { return z[v]; }

 private:
  std::vector<int> rhoidx, touched, first;
  struct Blocker {
    int v;
    double rate, room;
  };
  std::vector<Blocker> blockers;
  NonbasicRows rows;
  int64_t repaired = 0;  // X.repaired when rows last matched the basis

  // Row-wise copy of the nonbasic structural columns, so a row of B^-1 A
  // costs the nonbasic entries of the rows rho touches.
  void build_rows() {
    rows.build(X.m, X.n, [&](int v) -> const lu_spcol & { return X.F->column(v); }, X.pos);
    repaired = X.repaired;
  }

  // rho = B^-T e_p and rowv = rho' [A -I] over the nonbasic items in touched.
  void row_of(int p) {
    for (int v : touched) rowv[v] = 0.0;
    touched.clear();
    // The last row's entries are listed in rhoidx: clearing them keeps the
    // cost of a push to the entries it touches.
    for (int i : rhoidx) rho[i] = 0.0;
    rhoidx.assign(1, p);
    rho[p] = 1.0;
    X.F->solve_sparse(true, rho, rhoidx);
    rows.row_product(rho, rhoidx, X.pos, rowv, touched, first);
  }

  // Items in the order the rows reach them: by the first row that reaches
  // them, then by item number (a row's logical before its columns). Ties of
  // the entering choice go to the earlier one.
  bool reached_before(int v, int w) const {
    return first[v] != first[w] ? first[v] < first[w] : v < w;
  }

  // Rate at which nonbasic v's reduced cost moves against its sign limit
  // per unit step (step s along the row: z_v -= s * tau * rowv), and the
  // room it has; zero rate when v never blocks (boxed or fixed items).
  void limit(int v, double s, double &rate, double &room) const {
    const bool has_lo = X.lo[v] > -kInf, has_up = X.up[v] < kInf;
    const double dz = -s * rowv[v];  // change of z_v per unit tau
    rate = 0;
    room = 0;
    if (has_lo && has_up) return;
    if (has_lo) {  // z_v >= 0
      if (dz < 0) rate = -dz, room = std::max(z[v], 0.0);
    } else if (has_up) {  // z_v <= 0
      if (dz > 0) rate = dz, room = std::max(-z[v], 0.0);
    } else {  // free: z_v = 0
      rate = std::fabs(dz);
      room = (z[v] * dz < 0) ? std::fabs(z[v]) : 0.0;
    }
  }

  bool push(int p) {
    const int j = X.head[p];
    if (std::fabs(z[j]) <= X.dual_tol(j)) return true;
    row_of(p);
    const double s = z[j] > 0 ? 1.0 : -1.0;
    const double full = std::fabs(z[j]);
    // Two passes as in the primal ratio test: the longest step the sign
    // limits allow relaxed by their tolerance, then the largest pivot among
    // the items blocking within it (the items that can block, those with a
    // positive rate, are kept from the first pass for the second).
    double relaxed = full;
    blockers.clear();
    for (int v : touched) {
      if (std::fabs(rowv[v]) < kRowPivotTol) continue;
      double rate, room;
      limit(v, s, rate, room);
      if (rate <= 0) continue;
      relaxed = std::min(relaxed, (room + X.dual_tol(v)) / rate);
      blockers.push_back({v, rate, room});
    }
    int enter = -1;
    double tau = full, best = 0;
    if (relaxed < full) {
      for (const Blocker &b : blockers) {
        if (b.room / b.rate > relaxed) continue;
        const int v = b.v;
        const double a = std::fabs(rowv[v]);
        if (a < best || (a == best && !reached_before(v, enter))) continue;
        best = a;
        enter = v;
        tau = b.room / b.rate;
      }
    }
    if (enter >= 0) {
      X.F->ftran_var(enter, X.alpha);
      if (std::fabs(X.alpha.x[p]) < kRowPivotTol) return true;  // lost accuracy: leave it
    }
    const double step = s * tau;
    for (int i : rhoidx) y[i] += step * rho[i];
    for (int v : touched) z[v] -= step * rowv[v];
    z[j] -= step;
    if (enter < 0) {
      z[j] = 0.0;
      return true;
    }
    z[enter] = 0.0;
    if (!X.pivot(p, enter)) return false;
    if (X.repaired != repaired) {
      build_rows();  // a repaired refactorisation swapped further items
    } else {
      rows.make_basic(enter);
      rows.make_nonbasic(j);
    }
    return true;
  }
};

// Outcome of the primal clean-up: Stalled when the basic values lost
// accuracy, Spent when the steps ran out or stopped improving the objective.
enum class Cleanup { Optimal, Stalled, Spent, Unbounded, Failed };

// Steps of the primal clean-up, at most, when the dual simplex can finish
// instead: a fixed part plus this share of the items. Each step prices every
// item, so a clean-up far from its end costs many times the dual simplex
// from the dual push's basis: on dfl001 from a slightly coarser interior
// point the clean-up took 22,500 steps (9 s) and the primal simplex after it
// 19,400 more (9.5 s), while the dual simplex from the dual push's basis
// finished in 290 iterations (0.25 s); the normal clean-ups over netlib take
// at most a few hundred steps.
constexpr int64_t kCleanupBudgetBase = 500;
constexpr double kCleanupBudgetShare = 0.1;

// Primal simplex clean-up (Dantzig pricing). A run of 50 degenerate steps
// perturbs the bounds of the basic items; another such run switches to
// Bland's rule. The clean-up ends as spent when the objective has not
// improved for a long run of steps, after many more steps than items, or
// after budget steps (negative: no budget).
Cleanup clean_up(Crossover &X, int64_t maxit, int64_t budget) {
  Steps S(X);
  const int m = X.m, n = X.n;
  std::vector<double> y(m, 0.0);
  int degenerate = 0;
  const int64_t stall_limit = std::max(2000, 2 * (m + n));
  int64_t last = std::min(maxit, X.iters + 10 * static_cast<int64_t>(m + n) + 10000);
  if (budget >= 0) last = std::min(last, X.iters + budget);
  double obj = 0;  // the objective (minimising form)
  for (int v = 0; v < m + n; ++v) obj += X.cost[v] * X.val[v];
  double best = obj;
  int64_t since_best = 0;
  // Basic items far outside their bounds (accuracy lost in the push, or in
  // the factor since) leave nothing for primal steps to do.
  if (X.max_violation() > kLostTol) return Cleanup::Stalled;
  while (X.iters < last) {
    if (X.F->updates() == 0 && X.max_violation() > kLostTol) return Cleanup::Stalled;
    if (degenerate > 50 && !X.perturbed) {
      X.perturb();
      degenerate = 0;
    }
    if (since_best > stall_limit) return Cleanup::Spent;
    const bool bland = degenerate > 50;
    X.duals(y);
    int enter = -1;
    double top = 0, edir = 0, ed = 0;
    for (int v = 0; v < m + n; ++v) {
      if (X.pos[v] >= 0) continue;
      if (X.lo[v] == X.up[v]) continue;
      double d = X.reduced(v, y);
      double dir = 0;
      bool can_up = X.up[v] == kInf || X.val[v] < X.up[v] - X.feas_tol(v, X.up[v]);
      bool can_dn = X.lo[v] == -kInf || X.val[v] > X.lo[v] + X.feas_tol(v, X.lo[v]);
      double scale = 1 + std::fabs(X.cost[v]);
      if (d < -kDualTol * scale && can_up)
        dir = 1;
      else if (d > kDualTol * scale && can_dn)
        dir = -1;
      if (dir == 0) continue;
      if (bland) {
        enter = v;
        edir = dir;
        ed = d;
        break;
      }
      if (std::fabs(d) / scale > top) {
        top = std::fabs(d) / scale;
        enter = v;
        edir = dir;
        ed = d;
      }
    }
    if (enter < 0) return Cleanup::Optimal;
    X.F->ftran_var(enter, X.alpha);
    double theta, leave_to = 0;
    int r = S.ratio(edir, S.own_step(enter, edir), theta, leave_to);
    if (r == -2) return Cleanup::Unbounded;
    double gain = theta * std::fabs(ed);
    degenerate = gain <= 1e-12 ? degenerate + 1 : 0;
    obj -= gain;
    if (obj < best - 1e-9 * (1 + std::fabs(best))) {
      best = obj;
      since_best = 0;
    } else {
      ++since_best;
    }
    if (r < 0) ++X.iters;
    if (!S.finish(enter, edir, theta, r, leave_to, edir > 0 ? X.up[enter] : X.lo[enter]))
      return Cleanup::Failed;
  }
  return Cleanup::Spent;
}

// The basis the dual push leaves with every nonbasic item on the bound its
// reduced cost asks for: dual feasible up to the push's tolerances, so the
// dual simplex can finish from it when the primal push loses accuracy.
struct DualStart {
  std::vector<int> head;
  std::vector<double> val;

  void take(const Crossover &X, const DualPush &D) {
    head = X.head;
    val = X.val;
    for (int v = 0; v < X.m + X.n; ++v) {
      if (X.pos[v] >= 0) continue;
      const bool has_lo = X.lo[v] > -kInf, has_up = X.up[v] < kInf;
      if (has_lo && (!has_up || D.reduced_cost(v) >= 0))
        val[v] = X.lo[v];
      else if (has_up)
        val[v] = X.up[v];
    }
  }

  // Installs the basis in X and recomputes the basic values. False when
  // there is none or the factor fails.
  bool install(Crossover &X) const {
    return !head.empty() && X.install(head, val);
  }
};

// Finishes from the current basis with the installed simplex runner; true
// when it reached an optimal basis, which then replaces the current one.
bool finish_with_runner(Crossover &X, int64_t &simplex_iters, bool dual_start) {
  SimplexRunner run_fn = simplex_runner();
  if (!run_fn) return false;
  SimplexRun run;
  // A basis that lost primal feasibility in the push is usually still close
  // to dual feasible: the dual simplex finishes it. One far outside the
  // bounds is no good start at all (the dual then needs many times the
  // iterations of a cold start), and the dual starts cold, unless the basis
  // is the dual-feasible one of the dual push (dual_start).
  const double violation = X.max_violation();
  run.method = violation > kLostTol || dual_start ? SimplexRun::kDual : SimplexRun::kPrimal;
  std::vector<double> xx;
  if (violation <= kNoStartTol || dual_start) X.keys(run.start, xx);
  run.time_limit = dpar(X.t, "MSK_DPAR_OPTIMIZER_MAX_TIME");
  run_fn(X.t, run);
  simplex_iters += run.iterations;
  if (run.error || run.outcome != SimplexRun::kOptimal || run.keys.empty()) return false;
  const std::vector<int> head = X.head;
  const std::vector<double> val = X.val;
  if (X.load_keys(run.keys, run.xx) && X.F->factor(X.head, false) == 0) {
    for (int p = 0; p < X.m; ++p) X.pos[X.head[p]] = p;
    X.compute_basic();
    return true;
  }
  // Not a regular basis after all: keep the crossover's.
  X.install(head, val);
  return false;
}

}  // namespace

namespace tarvo_msk {

namespace {
// Installed again by every environment that binds the simplex relays, possibly
// on several threads at once: atomic, so those writes never race the reads.
std::atomic<SimplexRunner> g_runner{nullptr};
}  // namespace

void set_simplex_runner(SimplexRunner runner) { g_runner.store(runner); }
SimplexRunner simplex_runner() { return g_runner.load(); }

bool install_basis_keys(msk_task_s *t, const std::vector<int> &keys, const std::vector<double> &xx,
                        bool optimal) {
  const int m = t->numcon, n = t->numvar;
  if (keys.size() != static_cast<size_t>(m + n) || xx.size() != static_cast<size_t>(n))
    return false;
  std::unique_ptr<msk_basis_factor> factor;
  Crossover X;
  if (!X.setup(t, factor) || !X.load_keys(keys, xx)) return false;
  if (X.F->factor(X.head, false) != 0) return false;
  for (int p = 0; p < m; ++p) X.pos[X.head[p]] = p;
  X.compute_basic();
  X.fill(t->bas, optimal ? MSK_PRO_STA_PRIM_AND_DUAL_FEAS : MSK_PRO_STA_UNKNOWN, optimal);
  return true;
}

namespace {

// A triangular basis from the items in order (best first): an item is
// taken when one of its entries lies in a row still open for a pivot and is
// among the largest of its column (at least kTriangularPivotShare of its
// largest entry); its pivot is the largest such entry, and every row the
// item reaches is closed, so the items taken form an upper triangle of
// well-sized pivots below the logicals of the rows left. Only items with a
// positive score are taken. Returns the m basis items. The fallback of an
// ill-conditioned start: from it the pushes and the clean-up took about
// half the steps they took from the logicals over the netlib models that
// fall back (greenbeb 2,047 to 700, perold 836 to 403, d2q06c 2,000 to
// 1,312).
constexpr double kTriangularPivotShare = 0.1;

std::vector<int> triangular_crash(const Crossover &X, const std::vector<int> &order,
                                  const std::vector<double> &score) {
  const int m = X.m;
  std::vector<char> open(m, 1);
  std::vector<int> head;
  head.reserve(m);
  std::vector<char> pivoted(m, 0);
  for (int v : order) {
    if (!(score[v] > 0) || static_cast<int>(head.size()) == m) break;
    const lu_spcol &c = X.F->column(v);
    double big = 0;
    for (int k = 0; k < c.len; ++k) big = std::max(big, std::fabs(c.val[k]));
    int r = -1;
    double best = 0;
    for (int k = 0; k < c.len; ++k) {
      const double a = std::fabs(c.val[k]);
      if (open[c.ind[k]] && a >= kTriangularPivotShare * big && a > best) {
        best = a;
        r = c.ind[k];
      }
    }
    if (r < 0) continue;
    head.push_back(v);
    pivoted[r] = 1;
    for (int k = 0; k < c.len; ++k) open[c.ind[k]] = 0;
  }
  for (int i = 0; i < m; ++i)
    if (!pivoted[i]) head.push_back(i);  // logical i was not taken: it pivots only row i
  return head;
}

}  // namespace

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
  std::unique_ptr<msk_basis_factor> factor;
  Crossover X;
  try {
    if (!X.setup(t, factor)) {
      copy_interior();
      return 0;
    }
    for (int j = 0; j < n; ++j)
      X.val[m + j] = std::min(X.up[m + j], std::max(X.lo[m + j], is.xx[j]));
    for (int i = 0; i < m; ++i)
      X.val[i] =
          std::min(X.up[i], std::max(X.lo[i], i < static_cast<int>(is.xc.size()) ? is.xc[i] : 0.0));
    const std::vector<double> start = X.val;
    std::vector<double> score;
    std::vector<int> order;
    auto better = [&](int a, int b) {
      return score[a] > score[b] || (score[a] == score[b] && a < b);
    };
    // Starting basis from the interior point: the m items farthest from
    // their bounds relative to their duals (those inside the optimal face);
    // a singular choice is repaired with logicals by the factorisation.
    {
      auto dual = [&](const std::vector<double> &a, int k) {
        return k < static_cast<int>(a.size()) ? std::fabs(a[k]) : 0.0;
      };
      score.resize(m + n);
      for (int v = 0; v < m + n; ++v) {
        double dist = std::min(X.val[v] - X.lo[v], X.up[v] - X.val[v]);
        double z =
            v < m ? dual(is.slc, v) + dual(is.suc, v) : dual(is.slx, v - m) + dual(is.sux, v - m);
        score[v] = dist == kInf ? kInf : dist / (z + 1e-300);
      }
      order.resize(m + n);
      for (int v = 0; v < m + n; ++v) order[v] = v;
      std::nth_element(order.begin(), order.begin() + m, order.end(), better);
      X.head.assign(order.begin(), order.begin() + m);
      std::sort(X.head.begin(), X.head.end());
    }
    for (int p = 0; p < m; ++p) X.pos[X.head[p]] = p;
    if (!X.refactor()) {
      copy_interior();
      return 0;
    }
    // An ill-conditioned choice shows in basic values far outside their
    // bounds; the push then starts from whichever of this basis and a
    // triangular one built in the same order violates the bounds less.
    const double crash_violation = X.max_violation();
    if (crash_violation > 1e3) {
      const std::vector<int> crash_head = X.head;
      const std::vector<double> crash_val = X.val;
      std::sort(order.begin(), order.end(), better);
      bool ok = X.install(triangular_crash(X, order, score), start);
      if (ok && X.max_violation() > crash_violation) ok = X.install(crash_head, crash_val);
      if (!ok) {
        copy_interior();
        return 0;
      }
    }
  } catch (const std::bad_alloc &) {
    copy_interior();
    return 0;
  }
  const int64_t maxit = ipar(t, "MSK_IPAR_BI_MAX_ITERATIONS");
  bool failed = false;
  DualStart dual_start;
  try {
    {
      const double sgn = t->sense == MSK_OBJECTIVE_SENSE_MAXIMIZE ? -1.0 : 1.0;
      std::vector<double> y0(m, 0.0);
      for (int i = 0; i < m && i < static_cast<int>(is.y.size()); ++i) y0[i] = sgn * is.y[i];
      DualPush D(X, y0);
      failed = !D.run() || !X.refresh();
      if (!failed) dual_start.take(X, D);
    }
    // Items a singular-basis repair takes out of the basis may sit between
    // their bounds again; further passes push them.
    Steps S(X);
    for (int pass = 0; pass < 4 && !failed; ++pass) {
      const int64_t repairs = X.repaired;
      S.push_groups();
      for (int v = 0; v < m + n && X.iters < maxit && !failed; ++v) failed = !S.push(v);
      if (!failed) failed = !X.refactor();
      if (X.repaired == repairs) break;
    }
  } catch (const std::bad_alloc &) {
    failed = true;
  }
  const int64_t push_iters = X.iters;
  bool optimal = false;
  int64_t simplex_iters = 0;
  try {
    if (!failed) {
      // With a runner and the dual push's basis at hand the clean-up has a
      // budget: past it the dual simplex from that basis finishes sooner.
      const bool dual_finish = simplex_runner() && !dual_start.head.empty();
      const int64_t budget =
          dual_finish ? kCleanupBudgetBase + static_cast<int64_t>(kCleanupBudgetShare * (m + n))
                      : -1;
      Cleanup c = clean_up(X, maxit, budget);
      failed = c == Cleanup::Failed || !X.remove_perturbation();
      optimal = !failed && c == Cleanup::Optimal;
      // The true bounds may leave a basic item a little outside its bounds;
      // the simplex, when there is one, then finishes as it does after a
      // stall.
      // A primal push that lost accuracy (basic items far outside their
      // bounds; on ill-conditioned models the updates drift) leaves no start
      // for either simplex, and a clean-up that stopped improving or ran out
      // of its budget leaves a basis the primal simplex needs about a cold solve's
      // iterations from: the dual one then finishes from the dual push's
      // basis.
      bool from_dual_push = false;
      if (!failed && !optimal && dual_finish &&
          (c == Cleanup::Spent || X.max_violation() > kNoStartTol)) {
        failed = !dual_start.install(X);
        from_dual_push = !failed;
      }
      if (!failed && (!optimal || X.max_violation() > 10 * kPrimalTol) &&
          finish_with_runner(X, simplex_iters, from_dual_push))
        optimal = true;
    }
  } catch (const std::bad_alloc &) {
    failed = true;
  }
  if (failed) {
    copy_interior();
    return X.iters;
  }
  X.fill(bs, is.prosta, optimal);
  t->liinf[MSK_LIINF_BI_PRIMAL_ITER] = push_iters;
  t->liinf[MSK_LIINF_BI_CLEAN_PRIMAL_ITER] = X.iters - push_iters + simplex_iters;
  return X.iters + simplex_iters;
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
