// Presolve of linear tasks ahead of the interior point and its postsolve.
//
// The presolve works on a column-wise and a row-wise copy of the matrix with
// live counts per row and column; every removal updates the counts of the
// items it touches and queues those that may now reduce, so a removal costs
// the length of the row or column it touches and nothing is rescanned. The
// row-activity pass that finds rows the column bounds already satisfy runs
// over the whole matrix once the queues are empty, at most a few times.
// Infeasibility or unboundedness seen on the way hands the task back as
// loaded, so the interior point's certificate settles it on the full task.
#include "platform/msk/ipm_presolve.h"

#include <algorithm>
#include <cmath>

namespace tarvo_msk {

namespace {

constexpr double kInfBound = 1e30;
constexpr double kInf = HUGE_VAL;
constexpr double kTol = 1e-9;         // feasibility tolerance of presolve decisions
constexpr double kPivotRatio = 1e-3;  // least |a| / max |row| a substituted column may have
constexpr int kActivityPasses = 3;    // row-activity passes over the whole matrix

bool has_lo(int bk) { return bk == MSK_BK_LO || bk == MSK_BK_RA || bk == MSK_BK_FX; }
bool has_up(int bk) { return bk == MSK_BK_UP || bk == MSK_BK_RA || bk == MSK_BK_FX; }
double lo_of(int bk, double v) { return has_lo(bk) && v > -kInfBound ? v : -kInf; }
double up_of(int bk, double v) { return has_up(bk) && v < kInfBound ? v : kInf; }
double tol_at(double v) { return kTol * (1.0 + (std::isfinite(v) ? std::fabs(v) : 0.0)); }

// Working state of one presolve.
struct Work {
  // Task.
  const msk_task_s *t = nullptr;  // the task as loaded
  IpmPresolve *pre = nullptr;     // undo record being filled
  int m = 0, n = 0;               // task rows and columns
  double sgn = 1;                 // +1 minimise, -1 maximise
  // Column-wise matrix.
  std::vector<int> cbeg;     // column start in cind/cval [n + 1]
  std::vector<int> cind;     // row of each entry [nnz]
  std::vector<double> cval;  // coefficient of each entry [nnz]
  // Current bounds and costs.
  std::vector<double> lo, up;    // column bounds, infinite as HUGE_VAL [n]
  std::vector<double> rlo, rup;  // row bounds less the removed columns' share [m]
  std::vector<double> cost;      // column costs after substitutions [n]
  double cfix = 0;               // objective constant after removals
  // Live structure.
  std::vector<int> rcnt, ccnt;         // live entries per row [m] and column [n]
  std::vector<uint8_t> ralive, calive;  // row [m] and column [n] still in the task
  // Work lists.
  std::vector<int> rqueue, cqueue;        // rows and columns to look at
  std::vector<uint8_t> rqueued, cqueued;  // queued marks [m], [n]
  bool give_up = false;                   // infeasible or unbounded seen
};

void queue_row(Work &w, int i) {
  if (w.ralive[i] && !w.rqueued[i]) {
    w.rqueued[i] = 1;
    w.rqueue.push_back(i);
  }
}

void queue_col(Work &w, int j) {
  if (w.calive[j] && !w.cqueued[j]) {
    w.cqueued[j] = 1;
    w.cqueue.push_back(j);
  }
}

void setup(Work &w) {
  const msk_task_s *t = w.t;
  const int m = w.m, n = w.n;
  IpmPresolve &P = *w.pre;
  w.sgn = t->sense == MSK_OBJECTIVE_SENSE_MAXIMIZE ? -1.0 : 1.0;
  w.cbeg.assign(n + 1, 0);
  for (int j = 0; j < n; ++j) w.cbeg[j + 1] = w.cbeg[j] + static_cast<int>(t->acol[j].size());
  w.cind.resize(w.cbeg[n]);
  w.cval.resize(w.cbeg[n]);
  P.rbeg.assign(m + 1, 0);
  for (int j = 0; j < n; ++j) {
    int p = w.cbeg[j];
    for (const auto &e : t->acol[j]) {
      w.cind[p] = e.first;
      w.cval[p++] = e.second;
      P.rbeg[e.first + 1]++;
    }
  }
  for (int i = 0; i < m; ++i) P.rbeg[i + 1] += P.rbeg[i];
  P.rind.resize(P.rbeg[m]);
  P.rval.resize(P.rbeg[m]);
  {
    std::vector<int> next(P.rbeg.begin(), P.rbeg.end() - 1);
    for (int j = 0; j < n; ++j)
      for (int p = w.cbeg[j]; p < w.cbeg[j + 1]; ++p) {
        int q = next[w.cind[p]]++;
        P.rind[q] = j;
        P.rval[q] = w.cval[p];
      }
  }
  w.lo.resize(n);
  w.up.resize(n);
  for (int j = 0; j < n; ++j) {
    w.lo[j] = lo_of(t->bkx[j], t->blx[j]);
    w.up[j] = up_of(t->bkx[j], t->bux[j]);
  }
  w.rlo.resize(m);
  w.rup.resize(m);
  for (int i = 0; i < m; ++i) {
    w.rlo[i] = lo_of(t->bkc[i], t->blc[i]);
    w.rup[i] = up_of(t->bkc[i], t->buc[i]);
  }
  w.cost = t->c;
  w.cfix = t->cfix;
  w.rcnt.resize(m);
  for (int i = 0; i < m; ++i) w.rcnt[i] = P.rbeg[i + 1] - P.rbeg[i];
  w.ccnt.resize(n);
  for (int j = 0; j < n; ++j) w.ccnt[j] = w.cbeg[j + 1] - w.cbeg[j];
  w.ralive.assign(m, 1);
  w.calive.assign(n, 1);
  w.rqueued.assign(m, 0);
  w.cqueued.assign(n, 0);
  P.xfix.assign(n, 0.0);
  P.rhs.assign(m, 0.0);
  P.col_bound.assign(n, 0);
  for (int i = 0; i < m; ++i) queue_row(w, i);
  for (int j = 0; j < n; ++j) queue_col(w, j);
}

// Takes column j out at value v; bits name the bounds it sits at.
void remove_col(Work &w, int j, double v, uint8_t bits) {
  IpmPresolve &P = *w.pre;
  for (int p = w.cbeg[j]; p < w.cbeg[j + 1]; ++p) {
    int i = w.cind[p];
    if (!w.ralive[i]) continue;
    double d = w.cval[p] * v;
    w.rlo[i] -= d;  // infinite bounds stay infinite
    w.rup[i] -= d;
    if (--w.rcnt[i] <= 1) queue_row(w, i);
  }
  w.cfix += w.cost[j] * v;
  w.calive[j] = 0;
  P.xfix[j] = v;
  P.col_bound[j] = bits;
  P.steps.push_back({PresolveStep::kRemoveCol, 0, -1, j, 0.0, w.cost[j]});
  P.removed_cols++;
}

// Takes row i out; its live columns lose an entry and are looked at again.
void remove_row(Work &w, int i) {
  const IpmPresolve &P = *w.pre;
  for (int p = P.rbeg[i]; p < P.rbeg[i + 1]; ++p) {
    int j = P.rind[p];
    if (!w.calive[j]) continue;
    --w.ccnt[j];
    queue_col(w, j);
  }
  w.ralive[i] = 0;
  w.pre->removed_rows++;
}

// The live entry of a row with one (column and coefficient).
int live_entry(const Work &w, int i, double &a) {
  const IpmPresolve &P = *w.pre;
  for (int p = P.rbeg[i]; p < P.rbeg[i + 1]; ++p)
    if (w.calive[P.rind[p]]) {
      a = P.rval[p];
      return P.rind[p];
    }
  return -1;
}

void empty_row(Work &w, int i) {
  if (w.rlo[i] > tol_at(w.rlo[i]) || w.rup[i] < -tol_at(w.rup[i])) {
    w.give_up = true;
    return;
  }
  remove_row(w, i);
  w.pre->steps.push_back({PresolveStep::kDropRow, 0, i, -1, 0.0, 0.0});
}

// A row with one live column becomes bounds of that column.
void singleton_row(Work &w, int i) {
  double a = 0;
  int j = live_entry(w, i, a);
  if (j < 0 || a == 0.0) return;
  double ilo = a > 0 ? w.rlo[i] / a : w.rup[i] / a;
  double iup = a > 0 ? w.rup[i] / a : w.rlo[i] / a;
  // A bound the row repeats is taken as the row's: its dual then goes back
  // to the row, as the unreduced solve would mostly put it.
  uint8_t bits = 0;
  if (ilo >= w.lo[j] && std::isfinite(ilo)) {
    w.lo[j] = ilo;
    bits |= 1;
  }
  if (iup <= w.up[j] && std::isfinite(iup)) {
    w.up[j] = iup;
    bits |= 2;
  }
  if (w.lo[j] > w.up[j]) {
    if (w.lo[j] - w.up[j] > tol_at(w.up[j])) {
      w.give_up = true;
      return;
    }
    double mid = 0.5 * (w.lo[j] + w.up[j]);
    w.lo[j] = w.up[j] = mid;
  }
  remove_row(w, i);
  w.pre->steps.push_back({PresolveStep::kRowToBound, bits, i, j, a, 0.0});
}

void look_at_row(Work &w, int i) {
  if (!w.ralive[i]) return;
  if (w.rcnt[i] == 0) {
    empty_row(w, i);
  } else if (w.rcnt[i] == 1) {
    singleton_row(w, i);
  }
}

// Range of the live part of row i other than column skip: finite sums and
// the number of infinite terms on each side.
struct Activity {
  double lo = 0, up = 0;  // finite parts
  int nlo = 0, nup = 0;   // infinite contributions
  double amax = 0;        // largest |a| of the live entries
};

Activity activity(const Work &w, int i, int skip) {
  const IpmPresolve &P = *w.pre;
  Activity r;
  for (int p = P.rbeg[i]; p < P.rbeg[i + 1]; ++p) {
    int j = P.rind[p];
    if (!w.calive[j]) continue;
    double a = P.rval[p];
    r.amax = std::max(r.amax, std::fabs(a));
    if (j == skip) continue;
    double l = a > 0 ? w.lo[j] : w.up[j], u = a > 0 ? w.up[j] : w.lo[j];
    if (std::isfinite(l)) r.lo += a * l; else ++r.nlo;
    if (std::isfinite(u)) r.up += a * u; else ++r.nup;
  }
  return r;
}

// A column singleton of an equality row whose bounds the row already
// implies is substituted out: its cost moves onto the row's other columns.
bool free_singleton(Work &w, int j) {
  const IpmPresolve &P = *w.pre;
  int i = -1;
  double a = 0;
  for (int p = w.cbeg[j]; p < w.cbeg[j + 1]; ++p)
    if (w.ralive[w.cind[p]]) {
      i = w.cind[p];
      a = w.cval[p];
      break;
    }
  if (i < 0 || a == 0.0) return false;
  const double b = w.rlo[i];
  if (!std::isfinite(b) || w.rup[i] != b) return false;
  Activity act = activity(w, i, j);
  if (std::fabs(a) < kPivotRatio * act.amax) return false;
  if (std::isfinite(w.lo[j]) || std::isfinite(w.up[j])) {
    // a x_j = b - rest, rest within [act.lo, act.up].
    double xlo = -kInf, xup = kInf;
    if (a > 0) {
      if (act.nup == 0) xlo = (b - act.up) / a;
      if (act.nlo == 0) xup = (b - act.lo) / a;
    } else {
      if (act.nlo == 0) xlo = (b - act.lo) / a;
      if (act.nup == 0) xup = (b - act.up) / a;
    }
    if (xlo < w.lo[j] - tol_at(w.lo[j]) || xup > w.up[j] + tol_at(w.up[j])) return false;
  }
  const double cj = w.cost[j];
  if (cj != 0.0) {
    double f = cj / a;
    w.cfix += f * b;
    for (int p = P.rbeg[i]; p < P.rbeg[i + 1]; ++p) {
      int k = P.rind[p];
      if (k != j && w.calive[k]) w.cost[k] -= f * P.rval[p];
    }
  }
  remove_row(w, i);
  w.calive[j] = 0;
  w.pre->removed_cols++;
  w.pre->rhs[i] = w.t->blc[i];
  w.pre->steps.push_back({PresolveStep::kFreeSingleton, 0, i, j, a, cj});
  return true;
}

// A column whose cost pushes it one way that no live row resists sits at
// that bound (no bound there: the task is unbounded if feasible).
bool dominated(Work &w, int j) {
  const double sc = w.sgn * w.cost[j];
  if (sc == 0.0) return false;
  const bool down = sc > 0;  // the cost wants the column lower
  for (int p = w.cbeg[j]; p < w.cbeg[j + 1]; ++p) {
    int i = w.cind[p];
    if (!w.ralive[i]) continue;
    bool pos = (w.cval[p] > 0) == down;  // lowering x lowers the row's activity
    if (pos ? std::isfinite(w.rlo[i]) : std::isfinite(w.rup[i])) return false;
  }
  double v = down ? w.lo[j] : w.up[j];
  if (!std::isfinite(v)) {
    w.give_up = true;
    return true;
  }
  remove_col(w, j, v, down ? 1 : 2);
  return true;
}

void look_at_col(Work &w, int j) {
  if (!w.calive[j]) return;
  const double l = w.lo[j], u = w.up[j];
  if (l == u) {
    remove_col(w, j, l, 3);
    return;
  }
  if (w.ccnt[j] == 0) {
    const double sc = w.sgn * w.cost[j];
    double v = sc > 0 ? l : sc < 0 ? u : std::isfinite(l) ? l : std::isfinite(u) ? u : 0.0;
    if (!std::isfinite(v)) {
      w.give_up = true;
      return;
    }
    uint8_t bits = (v == l ? 1 : 0) | (v == u ? 2 : 0);
    remove_col(w, j, v, bits);
    return;
  }
  if (w.ccnt[j] == 1 && free_singleton(w, j)) return;
  dominated(w, j);
}

void drain(Work &w) {
  while (!w.give_up && (!w.rqueue.empty() || !w.cqueue.empty())) {
    if (!w.rqueue.empty()) {
      int i = w.rqueue.back();
      w.rqueue.pop_back();
      w.rqueued[i] = 0;
      look_at_row(w, i);
    } else {
      int j = w.cqueue.back();
      w.cqueue.pop_back();
      w.cqueued[j] = 0;
      look_at_col(w, j);
    }
  }
}

// Sides of rows the column bounds already satisfy are dropped; a row left
// with neither side goes. True when anything changed.
bool activity_pass(Work &w) {
  bool changed = false;
  const IpmPresolve &P = *w.pre;
  for (int i = 0; i < w.m; ++i) {
    if (!w.ralive[i]) continue;
    Activity act = activity(w, i, -1);
    bool lo_gone = std::isfinite(w.rlo[i]) && act.nlo == 0 && act.lo >= w.rlo[i] - tol_at(w.rlo[i]);
    bool up_gone = std::isfinite(w.rup[i]) && act.nup == 0 && act.up <= w.rup[i] + tol_at(w.rup[i]);
    if (!lo_gone && !up_gone) continue;
    changed = true;
    if (lo_gone) w.rlo[i] = -kInf;
    if (up_gone) w.rup[i] = kInf;
    if (!std::isfinite(w.rlo[i]) && !std::isfinite(w.rup[i])) {
      remove_row(w, i);
      w.pre->steps.push_back({PresolveStep::kDropRow, 0, i, -1, 0.0, 0.0});
    } else {
      for (int p = P.rbeg[i]; p < P.rbeg[i + 1]; ++p) queue_col(w, P.rind[p]);
    }
  }
  return changed;
}

void bound_key(double l, double u, int &bk, double &bl, double &bu) {
  bool fl = std::isfinite(l), fu = std::isfinite(u);
  bl = fl ? l : -kInfBound;
  bu = fu ? u : kInfBound;
  bk = fl && fu ? (l == u ? MSK_BK_FX : MSK_BK_RA) : fl ? MSK_BK_LO : fu ? MSK_BK_UP : MSK_BK_FR;
}

void build_reduced(const Work &w, msk_task_s &r) {
  const msk_task_s *t = w.t;
  IpmPresolve &P = *w.pre;
  std::vector<int> new_row(w.m, -1);
  P.row_of.clear();
  P.col_of.clear();
  for (int i = 0; i < w.m; ++i)
    if (w.ralive[i]) {
      new_row[i] = static_cast<int>(P.row_of.size());
      P.row_of.push_back(i);
    }
  for (int j = 0; j < w.n; ++j)
    if (w.calive[j]) P.col_of.push_back(j);
  const int m = static_cast<int>(P.row_of.size()), n = static_cast<int>(P.col_of.size());
  r.numcon = r.maxnumcon = m;
  r.numvar = r.maxnumvar = n;
  r.sense = t->sense;
  r.cfix = w.cfix;
  r.ipar = t->ipar;
  r.dpar = t->dpar;
  r.c.resize(n);
  r.acol.assign(n, {});
  r.bkx.resize(n);
  r.blx.resize(n);
  r.bux.resize(n);
  for (int k = 0; k < n; ++k) {
    int j = P.col_of[k];
    r.c[k] = w.cost[j];
    bound_key(w.lo[j], w.up[j], r.bkx[k], r.blx[k], r.bux[k]);
    auto &col = r.acol[k];
    col.reserve(w.ccnt[j]);
    for (int p = w.cbeg[j]; p < w.cbeg[j + 1]; ++p)
      if (w.ralive[w.cind[p]]) col.emplace_back(new_row[w.cind[p]], w.cval[p]);
  }
  r.bkc.resize(m);
  r.blc.resize(m);
  r.buc.resize(m);
  for (int k = 0; k < m; ++k) {
    int i = P.row_of[k];
    bound_key(w.rlo[i], w.rup[i], r.bkc[k], r.blc[k], r.buc[k]);
  }
}

// Splits a row dual into the parts of its lower and upper side by its sign
// in the minimisation form.
void split_dual(double y, double sgn, double &sl, double &su) {
  if (sgn * y >= 0) {
    sl = y;
    su = 0;
  } else {
    sl = 0;
    su = -y;
  }
}

}  // namespace

PresolveOutcome ipm_presolve(const msk_task_s *t, IpmPresolve &pre, msk_task_s &reduced) {
  pre = IpmPresolve();
  Work w;
  w.t = t;
  w.pre = &pre;
  w.m = t->numcon;
  w.n = t->numvar;
  setup(w);
  drain(w);
  for (int pass = 0; pass < kActivityPasses && !w.give_up; ++pass) {
    if (!activity_pass(w)) break;
    drain(w);
  }
  if (w.give_up) return PresolveOutcome::kGiveUp;
  if (pre.steps.empty()) return PresolveOutcome::kUnchanged;
  build_reduced(w, reduced);
  return PresolveOutcome::kReduced;
}

void ipm_postsolve(const msk_task_s *t, const IpmPresolve &pre, const Solution &red,
                   Solution &full) {
  const int m = t->numcon, n = t->numvar;
  const double sgn = t->sense == MSK_OBJECTIVE_SENSE_MAXIMIZE ? -1.0 : 1.0;
  full = Solution::zeros(m, n, 0);
  full.prosta = red.prosta;
  full.solsta = red.solsta;
  full.pobj = red.pobj;
  full.dobj = red.dobj;
  std::vector<double> &x = full.xx, &y = full.y;
  x = pre.xfix;
  for (size_t k = 0; k < pre.col_of.size(); ++k) {
    int j = pre.col_of[k];
    x[j] = red.xx[k];
    full.slx[j] = red.slx[k];
    full.sux[j] = red.sux[k];
  }
  for (size_t k = 0; k < pre.row_of.size(); ++k) {
    int i = pre.row_of[k];
    y[i] = red.y[k];
    full.slc[i] = red.slc[k];
    full.suc[i] = red.suc[k];
  }
  for (auto s = pre.steps.rbegin(); s != pre.steps.rend(); ++s) {
    switch (s->kind) {
      case PresolveStep::kDropRow:
        break;
      case PresolveStep::kRemoveCol: {
        const int j = s->col;
        double r = s->cost;
        for (const auto &e : t->acol[j]) r -= e.second * y[e.first];
        const uint8_t bits = pre.col_bound[j];
        if (bits == 3) {
          split_dual(r, sgn, full.slx[j], full.sux[j]);
        } else if (bits == 1) {
          full.slx[j] = r;
        } else if (bits == 2) {
          full.sux[j] = -r;
        }
        break;
      }
      case PresolveStep::kRowToBound: {
        const int i = s->row, j = s->col;
        const double a = s->a;
        double from_lo = (s->from_row & 1) ? full.slx[j] : 0.0;
        double from_up = (s->from_row & 2) ? full.sux[j] : 0.0;
        if (s->from_row & 1) full.slx[j] = 0;
        if (s->from_row & 2) full.sux[j] = 0;
        // The column's lower bound is the row's lower side when a > 0 and its
        // upper side when a < 0; the dual scales by 1 / |a|.
        double fa = std::fabs(a);
        full.slc[i] = (a > 0 ? from_lo : from_up) / fa;
        full.suc[i] = (a > 0 ? from_up : from_lo) / fa;
        y[i] = full.slc[i] - full.suc[i];
        break;
      }
      case PresolveStep::kFreeSingleton: {
        const int i = s->row, j = s->col;
        double v = pre.rhs[i];
        for (int p = pre.rbeg[i]; p < pre.rbeg[i + 1]; ++p)
          if (pre.rind[p] != j) v -= pre.rval[p] * x[pre.rind[p]];
        x[j] = v / s->a;
        y[i] = s->cost / s->a;
        split_dual(y[i], sgn, full.slc[i], full.suc[i]);
        full.slx[j] = full.sux[j] = 0;
        break;
      }
    }
  }
  for (int j = 0; j < n; ++j)
    for (const auto &e : t->acol[j]) full.xc[e.first] += e.second * x[j];
}

}  // namespace tarvo_msk
