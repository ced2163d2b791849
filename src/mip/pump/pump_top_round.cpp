// Top-of-tree rounding (bnb_lgheur): the root cut rounds hand over the
// current relaxation point; it is rounded column by column in a propagation
// dive over the rows (each rounding tightens the rows' slacks, the rows it
// touched are queued and vote on their undecided integer columns), the rows
// the rounding left violated are repaired by whole and continuous moves,
// the objective is improved by unit moves of one-sided columns, and a point
// that holds every row and is integral goes to the incumbent update. The
// rows are read from a private copy whose integer entries lead, sorted by
// decreasing magnitude, so the shared row-wise matrix is never reordered and
// the incumbent update reads the rows as they are. Models with quadratic
// rows are left alone.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/pump/pump_internal.h"
#include "mip/tree/solution.h"
#include "nlp/nlp.h"

namespace {

constexpr double kInf = 1e30;
constexpr double kSkipDive = 1e-5;   // largest distance that skips the dive
constexpr double kMinStep = 1e-6;    // least move of the one-sided pass
constexpr int kRepairPasses = 11;    // passes of the row repair
constexpr int kImproveSweeps = 1000; // guard on the objective sweeps
constexpr int kSourceTop = 4;        // incumbent source code
constexpr int kColQuad = 0x10;       // column flag: part of a quadratic term
constexpr int kClassOwnRound = 12;   // integer class with its own rounding pass

bool falls(int c) { return c == 3 || c == 21; }
bool rises(int c) { return c == 4 || c == 22; }

struct top_round {
  bnbdata *bnb;
  int n, m;
  double tol;
  const double *lb, *ub, *b, *c;
  double s;
  double *d;                     // reduced costs (zeroed where unbounded, phase 1)
  std::vector<double> x;         // the point being rounded
  std::vector<int> rs, rc;       // private row copy: starts, columns
  std::vector<double> rv;        // ... and coefficients
  std::vector<int> rint;         // integer entries per row (they lead)
  std::vector<int> cand;         // unfixed columns in candidate order
  std::vector<double> key;       // per column
  std::vector<double> res;       // b - A r
  std::vector<char> was_violated;  // repair: rows of the moved column violated before it
  double maxfrac = 0;
  bool has_falls = false, has_rises = false, has_own = false;

  int cls(int j) const { return pump_colclass(bnb, j); }
  bool isint(int j) const { return bnb->ip.intmap[j] >= 0; }
  bool fixed(int j) const { return lb[j] == ub[j]; }
  int type(int i) const { return bnb->lp.rowtype[i]; }
};

// Row i holds within tol for residual r.
bool row_ok(int type, double r, double tol) {
  if (type == LPD_ROW_LE) return r >= -tol;
  if (type == LPD_ROW_GE) return r <= tol;
  if (type == LPD_ROW_EQ) return std::fabs(r) <= tol;
  return true;
}

// Private row copy: per row, integer entries first, sorted by decreasing
// magnitude (rows of unit coefficients keep their order), then the others.
void copy_rows(top_round &T) {
  T.rs.assign(T.m + 1, 0);
  T.rint.assign(T.m, 0);
  size_t total = 0;
  for (int i = 0; i < T.m; ++i) {
    const pump_span r = pump_row(T.bnb, i);
    total += static_cast<size_t>(r.e - r.b);
  }
  T.rc.reserve(T.rc.size() + total), T.rv.reserve(T.rv.size() + total);
  std::vector<std::pair<int, double>> in, co;  // one row's entries, refilled per row
  for (int i = 0; i < T.m; ++i) {
    const pump_span r = pump_row(T.bnb, i);
    in.clear(), co.clear();
    for (int t = r.b; t < r.e; ++t)
      (T.isint(r.idx[t]) ? in : co).push_back({r.idx[t], r.val[t]});
    const bool unit =
        std::all_of(in.begin(), in.end(), [](auto &e) { return std::fabs(e.second) == 1; });
    if (in.size() >= 2 && !unit)
      std::stable_sort(in.begin(), in.end(),
                       [](auto &a, auto &b) { return std::fabs(a.second) > std::fabs(b.second); });
    T.rint[i] = static_cast<int>(in.size());
    for (auto *v : {&in, &co})
      for (auto &e : *v) T.rc.push_back(e.first), T.rv.push_back(e.second);
    T.rs[i + 1] = static_cast<int>(T.rc.size());
  }
}

void compute_res(top_round &T) {
  T.res.assign(T.m, 0);
  for (int i = 0; i < T.m; ++i) {
    double a = T.b[i];
    for (int t = T.rs[i]; t < T.rs[i + 1]; ++t) a -= T.rv[t] * T.x[T.rc[t]];
    T.res[i] = a;
  }
}

// Sets column j to v, keeping the residuals.
void set_col(top_round &T, int j, double v) {
  const double dv = v - T.x[j];
  T.x[j] = v;
  if (dv == 0) return;
  const pump_span c = pump_col(T.bnb, j);
  for (int t = c.b; t < c.e; ++t)
    if (c.idx[t] < T.m) T.res[c.idx[t]] -= c.val[t] * dv;
}

// Candidate list and keys (phase 2); false when a quadratic-term integer
// column is fractional and quad_test is set.
bool build_candidates(top_round &T, bool quad_test) {
  T.cand.clear();
  T.key.assign(T.n, 0);
  T.maxfrac = 0;
  T.has_falls = T.has_rises = T.has_own = false;
  for (int j = 0; j < T.n; ++j) {
    if (T.fixed(j)) {
      T.x[j] = T.lb[j];
      continue;
    }
    if (!T.isint(j)) {
      T.key[j] = std::fabs(T.d[j] * T.s) + 1;
    } else {
      const double f = std::fabs(T.x[j] - std::trunc(T.x[j]));
      T.key[j] = std::fmin(f, 1 - f);
      if (quad_test && T.key[j] != 0 && T.bnb->lp.colflags && (T.bnb->lp.colflags[j] & kColQuad))
        return false;
      T.maxfrac = std::fmax(T.maxfrac, T.key[j]);
      const int k = T.cls(j);
      T.has_falls |= falls(k), T.has_rises |= rises(k), T.has_own |= k == kClassOwnRound;
    }
    T.cand.push_back(j);
  }
  return true;
}

// Whether raising j from its value to z + 1 keeps every inequality row.
bool can_raise(const top_round &T, int j, double z) {
  const double dv = z + 1 - T.x[j];
  const pump_span c = pump_col(T.bnb, j);
  for (int t = c.b; t < c.e; ++t) {
    const int i = c.idx[t];
    if (i >= T.m) continue;
    const int ty = T.type(i);
    if ((ty == LPD_ROW_LE || ty == LPD_ROW_GE) && !row_ok(ty, T.res[i] - c.val[t] * dv, T.tol))
      return false;
  }
  return true;
}

// Sets j to v; when it falls in a row it hurts, the row's other columns go
// to their safe values.
void round_down_safe(top_round &T, int j, double v) {
  const double old = T.x[j];
  set_col(T, j, v);
  if (!(v < old)) return;
  const pump_span c = pump_col(T.bnb, j);
  for (int t = c.b; t < c.e; ++t) {
    const int i = c.idx[t];
    if (i >= T.m || T.type(i) == LPD_ROW_FREE || T.type(i) * c.val[t] >= 0) continue;
    for (int u = T.rs[i]; u < T.rs[i + 1]; ++u) {
      const int k = T.rc[u];
      if (k == j) continue;
      const double safe = falls(T.cls(k)) ? T.lb[k] : T.ub[k];
      if (std::fabs(safe) < kInf) set_col(T, k, safe);
    }
  }
}

double low_int(const top_round &T, int j) {
  double z = std::trunc(T.x[j]);
  if (T.x[j] < z || z == T.ub[j]) z -= 1;
  return z;
}

// Score of a class-12 column, or false when a row rejects it.
bool own_score(const top_round &T, int j, double *score) {
  double sc = (T.x[j] - std::trunc(T.x[j])) * -T.c[j];
  const pump_span c = pump_col(T.bnb, j);
  for (int t = c.b; t < c.e; ++t) {
    const int i = c.idx[t];
    if (i >= T.m || T.type(i) * c.val[t] >= 0) continue;
    for (int u = T.rs[i]; u < T.rs[i + 1]; ++u) {
      const int k = T.rc[u];
      if (k == j) continue;
      const int kc = T.cls(k);
      if (falls(kc) && T.lb[k] > -kInf) sc += -T.c[k] * (T.x[k] - T.lb[k]);
      else if (rises(kc) && T.ub[k] < kInf) sc += -T.c[k] * (T.ub[k] - T.x[k]);
      else return false;
    }
  }
  *score = sc;
  return true;
}

// Class-12 rounding (phase 4): candidates by increasing score; each goes up
// when rows allow, trying to raise the back candidates first. True when
// something was rounded.
bool round_own_class(top_round &T) {
  std::vector<std::pair<float, int>> P;
  const size_t cap = static_cast<size_t>(std::max((T.n - 1) / 2, 0));
  for (int j : T.cand) {
    if (P.size() >= cap) break;
    if (!T.isint(j) || T.cls(j) != kClassOwnRound) continue;
    const double fl = std::trunc(T.x[j]);
    const double dist = T.x[j] <= fl + 0.5 ? T.x[j] - fl : fl + 1 - T.x[j];
    double sc = 0;
    if (dist > T.tol / 1000 && own_score(T, j, &sc)) P.push_back({static_cast<float>(sc * T.s), j});
  }
  std::stable_sort(P.begin(), P.end(), [](auto &a, auto &b) { return a.first < b.first; });
  size_t u = 0, k = P.size();
  while (u < k) {
    const int j = P[u].second;
    const double z = low_int(T, j);
    if (!can_raise(T, j, z)) { round_down_safe(T, j, z), ++u; continue; }
    if (u + 1 == k) { set_col(T, j, z + 1), ++u; continue; }
    bool raised = false;
    while (k > u) {
      const int bj = P[k - 1].second;
      const double zb = low_int(T, bj);
      if (!can_raise(T, bj, zb)) break;
      set_col(T, bj, zb + 1), --k, raised = true;
    }
    if (k == u) break;
    if (!raised) set_col(T, j, z + 1), ++u;
  }
  return !P.empty();
}

// One-sided rounding step of column j (phase 5) when its rows allow it.
bool round_one_sided(top_round &T, int j) {
  const int p = T.bnb->ip.intmap[j];
  const double g = T.c[j] * T.s;
  double v;
  if (g > 0) v = std::fmin(std::floor(T.x[j]) + 1, pump_int_ub(T.bnb->ip.iub[p]));
  else if (g < 0) v = std::fmax(std::ceil(T.x[j]) - 1, pump_int_lb(T.bnb->ip.ilb[p]));
  else return false;
  if (!(std::fabs(v - T.x[j]) > kMinStep)) return false;
  const double dv = v - T.x[j];
  const pump_span c = pump_col(T.bnb, j);
  for (int t = c.b; t < c.e; ++t) {
    const int i = c.idx[t];
    if (i >= T.m) continue;
    const int ty = T.type(i);
    if ((ty == LPD_ROW_LE || ty == LPD_ROW_GE) && !row_ok(ty, T.res[i] - c.val[t] * dv, T.tol))
      return false;
  }
  set_col(T, j, v);
  return true;
}

// Phase 5; true when some column moved.
bool round_one_sided_pass(top_round &T) {
  const ipdata &ip = T.bnb->ip;
  std::vector<std::pair<double, int>> P;
  for (int q = 0; q < ip.nint; ++q) {
    const int j = ip.intlist[q];
    const double f = std::fabs(T.x[j] - std::trunc(T.x[j])), dist = std::fmin(f, 1 - f);
    if (dist <= T.bnb->inttol || dist / (std::fabs(T.x[j]) + 1) <= T.bnb->relinttol) continue;
    const int k = T.cls(j);
    if (falls(k)) P.push_back({f, j});
    else if (rises(k)) P.push_back({1 - f, j});
    else break;
  }
  std::stable_sort(P.begin(), P.end(), [](auto &a, auto &b) { return a.first > b.first; });
  bool moved = false;
  for (auto &e : P) moved |= round_one_sided(T, e.second);
  return moved || !P.empty();
}

// ---- The dive (phases 7 to 9) -----------------------------------------------

struct dive {
  std::vector<double> lo, hi, U, L;
  std::vector<char> decided, queued;
  std::vector<int> q, cursor;
  int head = 0, tail = -1, count = 0;
  bool prop = true;
  // A vote reads the slack ranges U and L of the column's rows, which change
  // only with a fix: quiet[j] is 1 + the fix count at which column j last
  // voted none, and it votes none again until the next fix.
  std::vector<unsigned> quiet;
  unsigned fixes = 0;
};

void push_row(top_round &T, dive &D, int i) {
  D.tail = (D.tail + 1) % T.m;
  D.q[D.tail] = i;
  D.queued[i] = 1;
  ++D.count;
  D.cursor[i] = T.rint[i] > 0 ? T.rs[i] : -1;
}

void setup_dive(top_round &T, dive &D) {
  D.lo.assign(T.n, 0), D.hi.assign(T.n, 0), D.decided.assign(T.n, 1);
  for (int j = 0; j < T.n; ++j) {
    double lo = T.x[j], hi = T.x[j];
    if (T.isint(j) && !T.fixed(j)) {
      D.decided[j] = 0;
      const int k = T.cls(j);
      const double t = std::trunc(T.x[j]);
      if (falls(k)) lo = hi = T.lb[j];
      else if (rises(k)) lo = hi = T.ub[j];
      else if (T.lb[j] >= t) lo = T.lb[j], hi = T.lb[j] + 1;
      else if (t >= T.ub[j]) lo = T.ub[j] - 1, hi = T.ub[j];
      else lo = std::floor(T.x[j]), hi = lo + 1;
    }
    D.lo[j] = lo, D.hi[j] = hi;
  }
  D.U.assign(T.m, 0), D.L.assign(T.m, 0);
  for (int i = 0; i < T.m; ++i) {
    double least = 0, most = 0;
    bool li = false, mi = false;
    for (int t = T.rs[i]; t < T.rs[i + 1]; ++t) {
      const int j = T.rc[t];
      const double a = T.rv[t], l = a > 0 ? a * D.lo[j] : a * D.hi[j],
                   g = a > 0 ? a * D.hi[j] : a * D.lo[j];
      li |= std::fabs(l) >= kInf, mi |= std::fabs(g) >= kInf;
      least += l, most += g;
    }
    D.U[i] = li ? kInf : T.b[i] - least;
    D.L[i] = mi ? -kInf : T.b[i] - most;
  }
  D.queued.assign(T.m, 0), D.q.assign(T.m, 0), D.cursor.assign(T.m, -1);
  D.quiet.assign(T.n, 0), D.fixes = 0;
  D.head = 0, D.tail = -1, D.count = 0;
  for (int i = 0; i < T.m; ++i) push_row(T, D, i);
}

// Rounds j up (e = 1) or down and tightens its rows' slacks; true when a
// row was queued.
bool fix_col(top_round &T, dive &D, int j, int e) {
  const double t = std::trunc(T.x[j]);
  double r;
  if (T.lb[j] >= t) r = T.lb[j] + e;
  else if (t >= T.ub[j]) r = T.ub[j] - 1 + e;
  else if (T.x[j] < t) r = t - 1 + e;
  else r = t + e;
  T.x[j] = r;  // residuals are recomputed before the repair
  D.decided[j] = 1;
  ++D.fixes;
  bool queued = false;
  const pump_span c = pump_col(T.bnb, j);
  for (int k = c.b; k < c.e; ++k) {
    const int i = c.idx[k], ty = i < T.m ? T.type(i) : LPD_ROW_FREE;
    if (ty == LPD_ROW_FREE || D.U[i] >= kInf || D.L[i] <= -kInf) continue;
    const double a = c.val[k];
    const bool harmless = e ? (a > 0 ? ty == LPD_ROW_GE : ty == LPD_ROW_LE)
                            : (a > 0 ? ty == LPD_ROW_LE : ty == LPD_ROW_GE);
    const bool lowers_u = e ? a > 0 : a < 0;
    const double du = lowers_u ? std::fabs(a) : 0, dl = lowers_u ? 0 : std::fabs(a);
    if (!harmless) {
      if (!D.queued[i] && D.prop) push_row(T, D, i), queued = true;
      if (D.U[i] - du < -T.tol || D.L[i] + dl > T.tol) D.prop = false;
    }
    D.U[i] -= du, D.L[i] += dl;
  }
  return queued;
}

// Votes of the rows of j: <0 down, >0 up, 0 none.
int vote(const top_round &T, const dive &D, int j) {
  double up = -1, dn = -1;
  const double tol = T.tol;
  const pump_span c = pump_col(T.bnb, j);
  for (int k = c.b; k < c.e; ++k) {
    const int i = c.idx[k];
    if (i >= T.m) continue;
    const int ty = T.type(i);
    const double a = c.val[k], U = D.U[i], L = D.L[i];
    if (ty == LPD_ROW_LE && U < kInf) {
      if (a > 0 && U / a < 1 - tol) dn = std::fmax(dn, 1 - U / a);
      if (a < 0 && U / a - 1 > tol) up = std::fmax(up, U / a - 1);
      continue;
    }
    if ((ty == LPD_ROW_GE || ty == LPD_ROW_FREE) && L > -kInf) {
      if (a > 0 && L / a - 1 > tol) up = std::fmax(up, L / a - 1);
      if (a < 0 && L / a < 1 - tol) dn = std::fmax(dn, 1 - L / a);
      continue;
    }
    const double p = a > 0 ? L / a - 1 : U / a - 1, q = a > 0 ? U / a : L / a;
    if (q < 1 - tol && p < tol) dn = std::fmax(dn, 1 - q);
    else if (q > 1 - tol && p > tol && p < 1 - tol) up = std::fmax(up, p);
  }
  if (up < 0 && dn < 0) return 0;
  return up >= 0 && (dn < 0 || up > dn) ? 1 : -1;
}

void drain_queue(top_round &T, dive &D) {
  while (D.count > 0) {
    const int i = D.q[D.head];
    if (D.cursor[i] >= 0) {
      const int end = T.rs[i] + T.rint[i];
      for (int t = D.cursor[i]; t < end; ++t) {
        const int j = T.rc[t];
        if (D.decided[j] || T.fixed(j) || pump_lock_free(T.cls(j))) continue;
        if (D.quiet[j] == D.fixes + 1) continue;
        if (const int v = vote(T, D, j))
          fix_col(T, D, j, v > 0);
        else
          D.quiet[j] = D.fixes + 1;
      }
      D.cursor[i] = end;
    }
    D.queued[i] = 0;
    if (--D.count == 0) D.head = 0, D.tail = -1;
    else D.head = (D.head + 1) % T.m;
  }
}

void run_dive(top_round &T) {
  std::sort(T.cand.begin(), T.cand.end(), [&](int a, int b) { return T.key[a] < T.key[b]; });
  dive D;
  setup_dive(T, D);
  drain_queue(T, D);
  for (int j : T.cand) {
    if (D.decided[j]) continue;
    const double t = std::trunc(T.x[j]);
    if (std::fabs(T.x[j] - t) <= T.bnb->inttol) { D.decided[j] = 1; continue; }
    const double ds = T.d[j] * T.s;
    int up;
    if (ds > 0) up = 0;
    else if (ds < 0) up = 1;
    else if (T.lb[j] >= t) up = 0;
    else if (t >= T.ub[j]) up = 1;
    else up = T.x[j] - std::floor(T.x[j]) > 0.5;
    if (falls(T.cls(j))) up = 0;
    if (rises(T.cls(j))) up = 1;
    if (fix_col(T, D, j, up)) drain_queue(T, D);
  }
}

// ---- Repair, improvement and the final test (phases 10 to 12) -----------------

bool violated(const top_round &T, int i) { return !row_ok(T.type(i), T.res[i], T.tol); }

// Whole move of an integer column that brings its violated rows back.
double int_repair_move(const top_round &T, int j) {
  const double v = T.x[j], lb = T.lb[j], ub = T.ub[j];
  const int k = T.cls(j);
  const pump_span c = pump_col(T.bnb, j);
  if ((falls(k) && v > lb) || (rises(k) && v < ub)) {
    const bool down = falls(k);
    double step = 0;
    for (int t = c.b; t < c.e; ++t) {
      const int i = c.idx[t];
      if (i >= T.m || !violated(T, i)) continue;
      const double a = c.val[t], r = T.res[i];
      const bool helps =
          down ? ((a > 0 && r < 0) || (a < 0 && r > 0)) : ((a < 0 && r < 0) || (a > 0 && r > 0));
      if (helps) step = std::fmax(step, std::trunc((down ? -r : r) / a + 0.99));
    }
    return down ? -std::fmin(step, v - lb) : std::fmin(step, ub - v);
  }
  double X = v - lb, W = ub - v;
  bool any = false;
  for (int t = c.b; t < c.e; ++t) {
    const int i = c.idx[t];
    if (i >= T.m) continue;
    any |= violated(T, i);
    const double a = c.val[t], r = T.res[i];
    const int ty = T.type(i);
    if (ty == LPD_ROW_EQ)
      X = std::fmin(X, std::fmax(-r / a, 0)), W = std::fmin(W, std::fmax(r / a, 0));
    else if ((ty == LPD_ROW_LE) == (a > 0)) W = std::fmin(W, std::fmax(r / a, 0));
    else X = std::fmin(X, std::fmax(-r / a, 0));
  }
  if (!any || X >= kInf || W >= kInf) return 0;
  return X < W ? std::trunc(W) : -std::trunc(X);
}

// Continuous move that keeps every row of j within its tolerance.
double cont_repair_move(const top_round &T, int j) {
  double dn = T.x[j] - T.lb[j], up = T.ub[j] - T.x[j];
  bool ldn = false, lup = false, any = false;
  const double tol = T.tol;
  auto lim = [](double &room, bool &seen, double v) {
    room = std::fmin(room, std::fmax(v, 0)), seen = true;
  };
  const pump_span c = pump_col(T.bnb, j);
  for (int t = c.b; t < c.e; ++t) {
    const int i = c.idx[t];
    if (i >= T.m || T.type(i) == LPD_ROW_FREE) continue;
    any |= violated(T, i);
    const double a = c.val[t], r = T.res[i];
    const int ty = T.type(i);
    if (ty == LPD_ROW_EQ) {
      if (a > 0) lim(up, lup, (r + tol) / a), lim(dn, ldn, (tol - r) / a);
      else lim(up, lup, (r - tol) / a), lim(dn, ldn, -(r + tol) / a);
    } else if (ty == LPD_ROW_LE) {
      if (a > 0) lim(up, lup, (r + tol) / a);
      else lim(dn, ldn, -(r + tol) / a);
    } else {
      if (a > 0) lim(dn, ldn, (tol - r) / a);
      else lim(up, lup, (r - tol) / a);
    }
  }
  if (!lup) up = 0;
  if (!ldn) dn = 0;
  if (!any || (up <= 0 && dn <= 0)) return 0;
  return up > dn ? up : -dn;
}

// Moves j by dv; true when a row of j that was violated holds after the
// move (also when the move breaks another of its rows).
bool repair_step(top_round &T, int j, double dv) {
  if (dv == 0 || std::fabs(dv) >= kInf) return false;
  const pump_span c = pump_col(T.bnb, j);
  T.was_violated.clear();
  for (int t = c.b; t < c.e; ++t) T.was_violated.push_back(c.idx[t] < T.m && violated(T, c.idx[t]));
  set_col(T, j, T.x[j] + dv);
  for (int t = c.b; t < c.e; ++t)
    if (T.was_violated[static_cast<size_t>(t - c.b)] && !violated(T, c.idx[t])) return true;
  return false;
}

bool any_violated(const top_round &T) {
  for (int i = 0; i < T.m; ++i)
    if (violated(T, i)) return true;
  return false;
}

void repair(top_round &T) {
  compute_res(T);
  std::vector<int> ints, conts;
  for (int j : T.cand) (T.isint(j) ? ints : conts).push_back(j);
  std::stable_sort(ints.begin(), ints.end(), [&](int a, int b) { return T.key[a] < T.key[b]; });
  std::stable_sort(conts.begin(), conts.end(), [&](int a, int b) { return T.key[a] > T.key[b]; });
  for (int pass = 0; pass < kRepairPasses && any_violated(T); ++pass) {
    bool progress = false;
    for (int j : ints) progress |= repair_step(T, j, int_repair_move(T, j));
    for (int j : conts) progress |= repair_step(T, j, cont_repair_move(T, j));
    if (!progress) break;
  }
}

// A unit move of j keeps every row on the side its sign pattern needs.
bool unit_move_ok(const top_round &T, int j, double dv) {
  const pump_span c = pump_col(T.bnb, j);
  for (int t = c.b; t < c.e; ++t) {
    const int i = c.idx[t];
    if (i >= T.m) continue;
    const double a = c.val[t], r = T.res[i] - a * dv;
    if ((dv > 0) == (a > 0) ? r < 0 : r > 0) return false;
    if (!row_ok(T.type(i), r, T.tol)) return false;
  }
  return true;
}

void improve(top_round &T) {
  if (!T.has_falls && !T.has_rises) return;
  std::vector<int> ints;
  for (int j : T.cand)
    if (T.isint(j)) ints.push_back(j);
  auto k = [&](int j) { return rises(T.cls(j)) ? -T.c[j] * T.s : T.c[j] * T.s; };
  std::stable_sort(ints.begin(), ints.end(), [&](int a, int b) { return k(a) < k(b); });
  for (int sweep = 0; sweep < kImproveSweeps; ++sweep) {
    bool moved = false;
    for (int j : ints) {
      const int cl = T.cls(j);
      if (!(k(j) < 0)) continue;
      double dv = 0;
      if (falls(cl) && T.x[j] < T.ub[j]) dv = std::fmin(1.0, T.ub[j] - T.x[j]);
      else if (rises(cl) && T.x[j] > T.lb[j]) dv = -std::fmin(1.0, T.x[j] - T.lb[j]);
      if (dv != 0 && unit_move_ok(T, j, dv)) set_col(T, j, T.x[j] + dv), moved = true;
    }
    if (!moved) break;
  }
}

// Rounds the point in T.x; true when it holds every row and is integral.
bool round_point_engine(top_round &T) {
  for (int j = 0; j < T.n; ++j) {
    if (T.lb[j] == T.ub[j]) continue;
    const double ds = T.d[j] * T.s;
    if ((T.lb[j] <= -kInf && ds > 0) || (T.ub[j] >= kInf && ds < 0)) T.d[j] = 0;
  }
  if (!build_candidates(T, true)) return false;
  if (T.maxfrac >= kSkipDive) {
    bool changed = false;
    if (T.has_own) compute_res(T), changed |= round_own_class(T);
    compute_res(T);
    changed |= round_one_sided_pass(T);
    if (changed) build_candidates(T, false);
    if (T.maxfrac >= kSkipDive) run_dive(T);
  }
  repair(T);
  if (any_violated(T)) return false;
  improve(T);
  return !any_violated(T) &&
         ipdata_is_x_int3(&T.bnb->ip, T.x.data(), nullptr, T.bnb->inttol, T.bnb->relinttol);
}

// Offers x when it beats the incumbent and the cutoff.
void offer(bnbdata *bnb, const double *x) {
  int errs = 0;
  const double obj = ZQcalObjective(bnb->model, x, &errs);
  if (errs) return;
  const double s = pump_sense(bnb);
  if (!(obj * s < bnb->best_obj * s)) return;  // best_obj reads +-1e30 while none
  if (bnb->usecutoffobj && !(obj * s < bnb->cutoffobj * s)) return;
  int st = 0;
  bnb_update_ipsol(bnb, x, -1, 1, 0, obj, -1.0, &st, kSourceTop);
}

}  // namespace

int bnb_lgheur(bnbdata *bnb, int m, double tol, const double *lb, const double *ub, const double *x,
               double *d) {
  if (!bnb || !bnb->model || bnb->lp.nnlrow > 0 || !pump_has_matrix(bnb) || !x || !d) return 0;
  top_round T{};
  T.bnb = bnb, T.n = bnb->lp.n, T.m = std::min(m, bnb->lp.m), T.tol = tol;
  T.lb = lb, T.ub = ub, T.b = bnb->rhs, T.c = bnb->model->cost, T.s = pump_sense(bnb), T.d = d;
  if (!T.b || !T.c || T.n <= 0) return 0;
  T.x.assign(x, x + T.n);
  copy_rows(T);
  if (!round_point_engine(T)) return 0;
  offer(bnb, T.x.data());
  return 1;
}
