// Presolve of linear tasks ahead of the interior point and its postsolve.
//
// The presolve works on a column-wise and a row-wise copy of the matrix with
// live counts per row and column; every removal updates the counts of the
// items it touches and queues those that may now reduce, so a removal costs
// the length of the rows and columns it touches and nothing is rescanned.
// A substituted doubleton adds its column's entries to the kept column, so
// the copies are lists per row and column that grow; an entry whose value
// cancels is kept with value zero and counts as gone. Removals record the
// live entries they read (a snapshot), since the matrix changes after them.
// The row-activity pass that finds rows the column bounds already satisfy
// runs over the whole matrix once the queues are empty, at most a few times.
// Infeasibility or unboundedness seen on the way hands the task back as
// loaded, so the interior point's certificate settles it on the full task.
#include "platform/msk/ipm_presolve.h"

#include <algorithm>
#include <cmath>

namespace tarvo_msk {

namespace {

constexpr double kInfBound = 1e30;
constexpr double kInf = HUGE_VAL;
constexpr double kTol = 1e-9;          // feasibility tolerance of presolve decisions
constexpr double kPivotRatio = 1e-3;   // least |a| / max |row| a substituted column may have
constexpr double kDoubletonRatio = 1e2;  // largest |b / a| a doubleton substitution takes
constexpr int kDoubletonEntries = 3;     // most entries of the column a doubleton substitutes
constexpr double kCancel = 1e-12;      // an entry this small relative to its parts cancels
constexpr int kActivityPasses = 3;     // row-activity passes over the whole matrix

bool has_lo(int bk) { return bk == MSK_BK_LO || bk == MSK_BK_RA || bk == MSK_BK_FX; }
bool has_up(int bk) { return bk == MSK_BK_UP || bk == MSK_BK_RA || bk == MSK_BK_FX; }
double lo_of(int bk, double v) { return has_lo(bk) && v > -kInfBound ? v : -kInf; }
double up_of(int bk, double v) { return has_up(bk) && v < kInfBound ? v : kInf; }
double tol_at(double v) { return kTol * (1.0 + (std::isfinite(v) ? std::fabs(v) : 0.0)); }

// One matrix entry in a row list (k: column) or a column list (k: row).
struct Entry {
  int k;     // the other index
  double v;  // coefficient, 0 once cancelled
};

// Working state of one presolve.
struct Work {
  // Task.
  const msk_task_s *t = nullptr;  // the task as loaded
  IpmPresolve *pre = nullptr;     // undo record being filled
  int m = 0, n = 0;               // task rows and columns
  double sgn = 1;                 // +1 minimise, -1 maximise
  // Matrix.
  std::vector<std::vector<Entry>> col;  // entries of each column [n]
  std::vector<std::vector<Entry>> row;  // entries of each row [m]
  // Current bounds and costs.
  std::vector<double> lo, up;    // column bounds, infinite as HUGE_VAL [n]
  std::vector<double> rlo, rup;  // row bounds less the removed columns' share [m]
  std::vector<double> cost;      // column costs after substitutions [n]
  double cfix = 0;               // objective constant after removals
  // Live structure.
  std::vector<int> rcnt, ccnt;          // live entries per row [m] and column [n]
  std::vector<uint8_t> ralive, calive;  // row [m] and column [n] still in the task
  // Work lists.
  std::vector<int> rqueue, cqueue;        // rows and columns to look at
  std::vector<uint8_t> rqueued, cqueued;  // queued marks [m], [n]
  bool give_up = false;                   // infeasible or unbounded seen
};

bool live_in_row(const Work &w, const Entry &e) { return e.v != 0.0 && w.calive[e.k]; }
bool live_in_col(const Work &w, const Entry &e) { return e.v != 0.0 && w.ralive[e.k]; }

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
  w.col.assign(n, {});
  w.row.assign(m, {});
  std::vector<int> rlen(m, 0);
  for (int j = 0; j < n; ++j)
    for (const auto &e : t->acol[j]) rlen[e.first]++;
  for (int i = 0; i < m; ++i) w.row[i].reserve(rlen[i]);
  for (int j = 0; j < n; ++j) {
    w.col[j].reserve(t->acol[j].size());
    for (const auto &e : t->acol[j]) {
      if (e.second == 0.0) continue;
      w.col[j].push_back({e.first, e.second});
      w.row[e.first].push_back({j, e.second});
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
  for (int i = 0; i < m; ++i) w.rcnt[i] = static_cast<int>(w.row[i].size());
  w.ccnt.resize(n);
  for (int j = 0; j < n; ++j) w.ccnt[j] = static_cast<int>(w.col[j].size());
  w.ralive.assign(m, 1);
  w.calive.assign(n, 1);
  w.rqueued.assign(m, 0);
  w.cqueued.assign(n, 0);
  P.xfix.assign(n, 0.0);
  P.col_bound.assign(n, 0);
  for (int i = 0; i < m; ++i) queue_row(w, i);
  for (int j = 0; j < n; ++j) queue_col(w, j);
}

// Records the live entries of a list; sets the step's snapshot range.
template <class Live>
void snapshot(Work &w, const std::vector<Entry> &list, Live live, PresolveStep &s) {
  IpmPresolve &P = *w.pre;
  s.snap_beg = static_cast<int>(P.snap_idx.size());
  for (const Entry &e : list)
    if (live(e)) {
      P.snap_idx.push_back(e.k);
      P.snap_val.push_back(e.v);
    }
  s.snap_end = static_cast<int>(P.snap_idx.size());
}

// Takes column j out at value v; bits name the bounds it sits at.
void remove_col(Work &w, int j, double v, uint8_t bits) {
  IpmPresolve &P = *w.pre;
  PresolveStep s{PresolveStep::kRemoveCol};
  s.col = j;
  s.cost = w.cost[j];
  snapshot(w, w.col[j], [&](const Entry &e) { return live_in_col(w, e); }, s);
  for (const Entry &e : w.col[j]) {
    if (!live_in_col(w, e)) continue;
    double d = e.v * v;
    w.rlo[e.k] -= d;  // infinite bounds stay infinite
    w.rup[e.k] -= d;
    if (--w.rcnt[e.k] <= 2) queue_row(w, e.k);
  }
  w.cfix += w.cost[j] * v;
  w.calive[j] = 0;
  P.xfix[j] = v;
  P.col_bound[j] = bits;
  P.steps.push_back(s);
  P.removed_cols++;
}

// Takes row i out; its live columns lose an entry and are looked at again.
void remove_row(Work &w, int i) {
  for (const Entry &e : w.row[i]) {
    if (!live_in_row(w, e)) continue;
    --w.ccnt[e.k];
    queue_col(w, e.k);
  }
  w.ralive[i] = 0;
  w.pre->removed_rows++;
}

void empty_row(Work &w, int i) {
  if (w.rlo[i] > tol_at(w.rlo[i]) || w.rup[i] < -tol_at(w.rup[i])) {
    w.give_up = true;
    return;
  }
  remove_row(w, i);
  PresolveStep s{PresolveStep::kDropRow};
  s.row = i;
  w.pre->steps.push_back(s);
}

// Intersects column j's bounds with [nlo, nup]; bits of the sides that came
// from there (a bound repeated counts as new, so its dual goes back to where
// the unreduced solve would mostly put it). False when they do not meet.
bool tighten(Work &w, int j, double nlo, double nup, uint8_t &bits) {
  bits = 0;
  if (nlo >= w.lo[j] && std::isfinite(nlo)) {
    w.lo[j] = nlo;
    bits |= 1;
  }
  if (nup <= w.up[j] && std::isfinite(nup)) {
    w.up[j] = nup;
    bits |= 2;
  }
  if (w.lo[j] > w.up[j]) {
    if (w.lo[j] - w.up[j] > tol_at(w.up[j])) return false;
    w.lo[j] = w.up[j] = 0.5 * (w.lo[j] + w.up[j]);
  }
  return true;
}

// A row with one live column becomes bounds of that column.
void singleton_row(Work &w, int i) {
  int j = -1;
  double a = 0;
  for (const Entry &e : w.row[i])
    if (live_in_row(w, e)) {
      j = e.k;
      a = e.v;
      break;
    }
  if (j < 0) return;
  double ilo = a > 0 ? w.rlo[i] / a : w.rup[i] / a;
  double iup = a > 0 ? w.rup[i] / a : w.rlo[i] / a;
  uint8_t bits = 0;
  if (!tighten(w, j, ilo, iup, bits)) {
    w.give_up = true;
    return;
  }
  remove_row(w, i);
  PresolveStep s{PresolveStep::kRowToBound, bits};
  s.row = i;
  s.col = j;
  s.a = a;
  w.pre->steps.push_back(s);
}

// Adds d to the entry (r, k), creating it when absent; an entry that
// cancels keeps value zero and leaves the counts.
void add_entry(Work &w, int r, int k, double d) {
  for (Entry &e : w.row[r]) {
    if (e.k != k || e.v == 0.0) continue;
    double v = e.v + d;
    if (std::fabs(v) <= kCancel * std::max(std::fabs(e.v), std::fabs(d))) v = 0.0;
    for (Entry &f : w.col[k])
      if (f.k == r && f.v == e.v) {
        f.v = v;
        break;
      }
    e.v = v;
    if (v == 0.0) {
      --w.rcnt[r];
      --w.ccnt[k];
    }
    return;
  }
  w.row[r].push_back({k, d});
  w.col[k].push_back({r, d});
  ++w.rcnt[r];
  ++w.ccnt[k];
}

// An equality a x_j + b x_k = c: x_j = (c - b x_k) / a is substituted into
// the other rows and the objective, x_j's bounds become bounds of x_k, and
// the row and x_j go. x_j is the column with fewer entries unless its
// coefficient is much the smaller one.
bool doubleton(Work &w, int i) {
  int jj[2], n2 = 0;
  double aa[2];
  for (const Entry &e : w.row[i])
    if (live_in_row(w, e) && n2 < 2) {
      jj[n2] = e.k;
      aa[n2++] = e.v;
    }
  if (n2 != 2) return false;
  int pick = w.ccnt[jj[0]] <= w.ccnt[jj[1]] ? 0 : 1;
  if (std::fabs(aa[1 - pick] / aa[pick]) > kDoubletonRatio) pick = 1 - pick;
  if (std::fabs(aa[1 - pick] / aa[pick]) > kDoubletonRatio) return false;
  const int j = jj[pick], k = jj[1 - pick];
  // Longer columns fill the kept column's rows: the normal matrix gets no
  // sparser and greenbea's factor loses accuracy (45 -> 66 iterations).
  if (w.ccnt[j] > kDoubletonEntries) return false;
  const double a = aa[pick], b = aa[1 - pick], c = w.rlo[i];
  // x_k = c / b - (a / b) x_j.
  const double r = a / b;
  double klo = -kInf, kup = kInf;
  const double jlo = r > 0 ? w.up[j] : w.lo[j], jup = r > 0 ? w.lo[j] : w.up[j];
  if (std::isfinite(jlo)) klo = c / b - r * jlo;
  if (std::isfinite(jup)) kup = c / b - r * jup;
  PresolveStep s{PresolveStep::kDoubleton};
  s.row = i;
  s.col = j;
  s.col2 = k;
  s.a = a;
  s.b = b;
  s.rhs = c;
  s.cost = w.cost[j];
  snapshot(w, w.col[j], [&](const Entry &e) { return live_in_col(w, e) && e.k != i; }, s);
  uint8_t bits = 0;
  if (!tighten(w, k, klo, kup, bits)) {
    w.give_up = true;
    return true;
  }
  s.from_row = bits;
  // Row i and x_j leave; x_j's entries move onto x_k.
  remove_row(w, i);
  w.calive[j] = 0;
  for (const Entry &e : w.col[j]) {
    if (!live_in_col(w, e)) continue;
    w.rlo[e.k] -= e.v * c / a;
    w.rup[e.k] -= e.v * c / a;
    --w.rcnt[e.k];
    add_entry(w, e.k, k, -e.v * b / a);
    queue_row(w, e.k);
  }
  w.cfix += w.cost[j] * c / a;
  w.cost[k] -= w.cost[j] * b / a;
  queue_col(w, k);
  w.pre->removed_cols++;
  w.pre->steps.push_back(s);
  return true;
}

void look_at_row(Work &w, int i) {
  if (!w.ralive[i]) return;
  if (w.rcnt[i] == 0) {
    empty_row(w, i);
  } else if (w.rcnt[i] == 1) {
    singleton_row(w, i);
  } else if (w.rcnt[i] == 2 && std::isfinite(w.rlo[i]) && w.rlo[i] == w.rup[i]) {
    doubleton(w, i);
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
  Activity r;
  for (const Entry &e : w.row[i]) {
    if (!live_in_row(w, e)) continue;
    const int j = e.k;
    const double a = e.v;
    r.amax = std::max(r.amax, std::fabs(a));
    if (j == skip) continue;
    double l = a > 0 ? w.lo[j] : w.up[j], u = a > 0 ? w.up[j] : w.lo[j];
    if (std::isfinite(l)) r.lo += a * l; else ++r.nlo;
    if (std::isfinite(u)) r.up += a * u; else ++r.nup;
  }
  return r;
}

void substitute_singleton(Work &w, int j, int i, double a, double b, PresolveStep::Kind kind,
                          uint8_t bits);

// The row and coefficient of column j's first live entry (a singleton's
// only one); false when the column has none.
bool first_live_entry(const Work &w, int j, int *row, double *coef) {
  for (const Entry &e : w.col[j])
    if (live_in_col(w, e)) {
      *row = e.k;
      *coef = e.v;
      return true;
    }
  return false;
}

// A column singleton whose bounds its row already implies is substituted
// out: its cost moves onto the row's other columns.
bool free_singleton(Work &w, int j) {
  int i = -1;
  double a = 0;
  if (!first_live_entry(w, j, &i, &a)) return false;
  // On an inequality the column's cost decides the side the row holds at
  // (with no cost either side does): the row is that equality.
  const double sc = w.sgn * w.cost[j] / a;
  const double b = w.rlo[i] == w.rup[i] ? w.rlo[i]
                   : sc > 0             ? w.rlo[i]
                   : sc < 0             ? w.rup[i]
                   : std::isfinite(w.rlo[i]) ? w.rlo[i]
                                             : w.rup[i];
  if (!std::isfinite(b)) return false;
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
  substitute_singleton(w, j, i, a, b, PresolveStep::kFreeSingleton, 0);
  return true;
}

// Takes column singleton j of row i, held at b, out: records the row, moves
// the column's cost onto the row's other columns (its dual then carries
// cost / a), and removes the row too unless the step keeps it.
void substitute_singleton(Work &w, int j, int i, double a, double b, PresolveStep::Kind kind,
                          uint8_t bits) {
  PresolveStep s{kind, bits};
  s.row = i;
  s.col = j;
  s.a = a;
  s.cost = w.cost[j];
  s.rhs = b;
  snapshot(w, w.row[i], [&](const Entry &e) { return live_in_row(w, e) && e.k != j; }, s);
  if (s.cost != 0.0) {
    double f = s.cost / a;
    w.cfix += f * s.rhs;
    for (const Entry &e : w.row[i])
      if (e.k != j && live_in_row(w, e)) w.cost[e.k] -= f * e.v;
  }
  if (kind == PresolveStep::kFreeSingleton) {
    remove_row(w, i);
  } else {
    --w.rcnt[i];
    queue_row(w, i);
    for (const Entry &e : w.row[i])
      if (live_in_row(w, e)) queue_col(w, e.k);
  }
  w.calive[j] = 0;
  w.pre->removed_cols++;
  w.pre->steps.push_back(s);
}

// A column singleton of an equality row with one finite bound is the row's
// slack: a x_j + rest = b with x_j >= l (or <= u) is the inequality
// rest <= b - a l (or >= b - a u, sides swapped when a < 0). The row's dual
// is the equality's less cost / a; the column's bound dual follows from it.
bool slack_singleton(Work &w, int j) {
  const double l = w.lo[j], u = w.up[j];
  if (std::isfinite(l) == std::isfinite(u)) return false;
  int i = -1;
  double a = 0;
  if (!first_live_entry(w, j, &i, &a)) return false;
  const double b = w.rlo[i];
  if (!std::isfinite(b) || w.rup[i] != b) return false;
  Activity act = activity(w, i, j);
  if (std::fabs(a) < kPivotRatio * act.amax) return false;
  const bool lower = std::isfinite(l);
  substitute_singleton(w, j, i, a, b, PresolveStep::kSlackSingleton, lower ? 1 : 2);
  // rest = b - a x_j over x_j's one-sided range.
  const double edge = b - a * (lower ? l : u);
  if ((a > 0) == lower) {
    w.rlo[i] = -kInf;
    w.rup[i] = edge;
  } else {
    w.rlo[i] = edge;
    w.rup[i] = kInf;
  }
  return true;
}

// A column whose cost pushes it one way that no live row resists sits at
// that bound (no bound there: the task is unbounded if feasible).
bool dominated(Work &w, int j) {
  const double sc = w.sgn * w.cost[j];
  if (sc == 0.0) return false;
  const bool down = sc > 0;  // the cost wants the column lower
  for (const Entry &e : w.col[j]) {
    if (!live_in_col(w, e)) continue;
    bool pos = (e.v > 0) == down;  // lowering x lowers the row's activity
    if (pos ? std::isfinite(w.rlo[e.k]) : std::isfinite(w.rup[e.k])) return false;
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
  if (w.ccnt[j] == 1 && (free_singleton(w, j) || slack_singleton(w, j))) return;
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

// A row whose upper bound the least activity the column bounds allow
// reaches (or whose lower bound the largest reaches) holds only with every
// column at the bound giving that activity: the columns are fixed there and
// the row goes. True when the row is forcing (or found infeasible).
bool forcing_row(Work &w, int i, const Activity &act) {
  const bool at_up = std::isfinite(w.rup[i]) && act.nlo == 0 && act.lo >= w.rup[i] - tol_at(w.rup[i]);
  const bool at_lo = std::isfinite(w.rlo[i]) && act.nup == 0 && act.up <= w.rlo[i] + tol_at(w.rlo[i]);
  if ((act.nlo == 0 && act.lo > w.rup[i] + tol_at(w.rup[i])) ||
      (act.nup == 0 && act.up < w.rlo[i] - tol_at(w.rlo[i]))) {
    w.give_up = true;
    return true;
  }
  if (at_up == at_lo) return false;  // neither, or a row fixed by its columns' bounds
  PresolveStep s{PresolveStep::kForcingRow, static_cast<uint8_t>(at_up ? 2 : 1)};
  s.row = i;
  snapshot(w, w.row[i], [&](const Entry &e) { return live_in_row(w, e); }, s);
  remove_row(w, i);
  w.pre->steps.push_back(s);
  for (int p = s.snap_beg; p < s.snap_end; ++p) {
    const int j = w.pre->snap_idx[p];
    const bool low = (w.pre->snap_val[p] > 0) == at_up;  // the column sits at its lower bound
    const double v = low ? w.lo[j] : w.up[j];
    remove_col(w, j, v, w.lo[j] == w.up[j] ? 3 : low ? 1 : 2);
  }
  return true;
}

// Forcing rows go; sides of rows the column bounds already satisfy are
// dropped, and a row left with neither side goes. True when anything
// changed.
bool activity_pass(Work &w) {
  bool changed = false;
  for (int i = 0; i < w.m; ++i) {
    if (!w.ralive[i]) continue;
    Activity act = activity(w, i, -1);
    if (forcing_row(w, i, act)) {
      if (w.give_up) return true;
      changed = true;
      continue;
    }
    bool lo_gone = std::isfinite(w.rlo[i]) && act.nlo == 0 && act.lo >= w.rlo[i] - tol_at(w.rlo[i]);
    bool up_gone = std::isfinite(w.rup[i]) && act.nup == 0 && act.up <= w.rup[i] + tol_at(w.rup[i]);
    if (!lo_gone && !up_gone) continue;
    changed = true;
    if (lo_gone) w.rlo[i] = -kInf;
    if (up_gone) w.rup[i] = kInf;
    if (!std::isfinite(w.rlo[i]) && !std::isfinite(w.rup[i])) {
      remove_row(w, i);
      PresolveStep s{PresolveStep::kDropRow};
      s.row = i;
      w.pre->steps.push_back(s);
    } else {
      for (const Entry &e : w.row[i]) queue_col(w, e.k);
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
    for (const Entry &e : w.col[j])
      if (live_in_col(w, e)) col.emplace_back(new_row[e.k], e.v);
    std::sort(col.begin(), col.end());  // fill-in arrives out of order
  }
  r.bkc.resize(m);
  r.blc.resize(m);
  r.buc.resize(m);
  for (int k = 0; k < m; ++k) {
    int i = P.row_of[k];
    bound_key(w.rlo[i], w.rup[i], r.bkc[k], r.blc[k], r.buc[k]);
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

namespace {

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

// Gives a column's reduced cost r to the bound it sits at (bits: 1 lower,
// 2 upper, 3 both: by its sign).
void set_bound_dual(double r, uint8_t bits, double sgn, double &sl, double &su) {
  sl = su = 0;
  if (bits == 3) {
    split_dual(r, sgn, sl, su);
  } else if (bits == 1) {
    sl = r;
  } else if (bits == 2) {
    su = -r;
  }
}

// Sum of snapshot coefficients times v over a step's snapshot, skipping skip.
double snap_dot(const IpmPresolve &P, const PresolveStep &s, const std::vector<double> &v,
                int skip = -1) {
  double d = 0;
  for (int p = s.snap_beg; p < s.snap_end; ++p)
    if (P.snap_idx[p] != skip) d += P.snap_val[p] * v[P.snap_idx[p]];
  return d;
}

}  // namespace

void ipm_postsolve(const msk_task_s *t, const IpmPresolve &pre, const Solution &red,
                   Solution &full) {
  const int m = t->numcon, n = t->numvar;
  const double sgn = t->sense == MSK_OBJECTIVE_SENSE_MAXIMIZE ? -1.0 : 1.0;
  full = Solution::zeros(m, n, 0);
  full.prosta = red.prosta;
  full.solsta = red.solsta;
  full.pobj = red.pobj;
  full.dobj = red.dobj;
  std::vector<double> &x = full.xx, &y = full.y, &slx = full.slx, &sux = full.sux;
  x = pre.xfix;
  for (size_t k = 0; k < pre.col_of.size(); ++k) {
    int j = pre.col_of[k];
    x[j] = red.xx[k];
    slx[j] = red.slx[k];
    sux[j] = red.sux[k];
  }
  for (size_t k = 0; k < pre.row_of.size(); ++k) {
    int i = pre.row_of[k];
    y[i] = red.y[k];
    full.slc[i] = red.slc[k];
    full.suc[i] = red.suc[k];
  }
  for (auto s = pre.steps.rbegin(); s != pre.steps.rend(); ++s) {
    const int i = s->row, j = s->col;
    switch (s->kind) {
      case PresolveStep::kDropRow:
        break;
      case PresolveStep::kRemoveCol: {
        set_bound_dual(s->cost - snap_dot(pre, *s, y), pre.col_bound[j], sgn, slx[j], sux[j]);
        break;
      }
      case PresolveStep::kRowToBound: {
        double from_lo = (s->from_row & 1) ? slx[j] : 0.0;
        double from_up = (s->from_row & 2) ? sux[j] : 0.0;
        if (s->from_row & 1) slx[j] = 0;
        if (s->from_row & 2) sux[j] = 0;
        // The column's lower bound is the row's lower side when a > 0 and its
        // upper side when a < 0; the dual scales by 1 / |a|.
        const double a = s->a, fa = std::fabs(a);
        full.slc[i] = (a > 0 ? from_lo : from_up) / fa;
        full.suc[i] = (a > 0 ? from_up : from_lo) / fa;
        y[i] = full.slc[i] - full.suc[i];
        break;
      }
      case PresolveStep::kFreeSingleton: {
        x[j] = (s->rhs - snap_dot(pre, *s, x, j)) / s->a;
        y[i] = s->cost / s->a;
        split_dual(y[i], sgn, full.slc[i], full.suc[i]);
        slx[j] = sux[j] = 0;
        break;
      }
      case PresolveStep::kSlackSingleton: {
        x[j] = (s->rhs - snap_dot(pre, *s, x, j)) / s->a;
        const double z = -s->a * y[i];  // the column's reduced cost
        y[i] += s->cost / s->a;
        split_dual(y[i], sgn, full.slc[i], full.suc[i]);
        slx[j] = (s->from_row & 1) ? z : 0.0;
        sux[j] = (s->from_row & 2) ? -z : 0.0;
        break;
      }
      case PresolveStep::kForcingRow: {
        // The row's dual, of the sign its side allows, is the least that
        // gives every column the reduced-cost sign of the bound it sits at
        // (rho: the column's reduced cost without the row, minimisation form).
        const bool at_up = s->from_row & 2;
        double eta = 0;
        for (int p = s->snap_beg; p < s->snap_end; ++p) {
          const int k = pre.snap_idx[p];
          if (pre.col_bound[k] == 3) continue;
          const double q = sgn * (slx[k] - sux[k]) / pre.snap_val[p];
          eta = at_up ? std::min(eta, q) : std::max(eta, q);
        }
        y[i] = sgn * eta;
        split_dual(y[i], sgn, full.slc[i], full.suc[i]);
        for (int p = s->snap_beg; p < s->snap_end; ++p) {
          const int k = pre.snap_idx[p];
          const double r = slx[k] - sux[k] - pre.snap_val[p] * y[i];
          set_bound_dual(r, pre.col_bound[k], sgn, slx[k], sux[k]);
        }
        break;
      }
      case PresolveStep::kDoubleton: {
        const int k = s->col2;
        const double r = s->a / s->b;
        x[j] = (s->rhs - s->b * x[k]) / s->a;
        // The bound duals of x_k that x_j's bounds gave move back to x_j:
        // a lower side of x_k is x_j's upper when a / b > 0, its lower else.
        double pl = (s->from_row & 1) ? slx[k] : 0.0;
        double pu = (s->from_row & 2) ? sux[k] : 0.0;
        if (s->from_row & 1) slx[k] = 0;
        if (s->from_row & 2) sux[k] = 0;
        slx[j] = r > 0 ? r * pu : -r * pl;
        sux[j] = r > 0 ? r * pl : -r * pu;
        y[i] = (s->cost - snap_dot(pre, *s, y) - (slx[j] - sux[j])) / s->a;
        split_dual(y[i], sgn, full.slc[i], full.suc[i]);
        break;
      }
    }
  }
  for (int j = 0; j < n; ++j)
    for (const auto &e : t->acol[j]) full.xc[e.first] += e.second * x[j];
}

}  // namespace tarvo_msk
