// The simple enumerator: depth-first search over the binary-range integer
// columns of a working model whose other unfixed columns can be computed
// from them, with no relaxation solve.
//
// A level takes, in this order: a column whose rows are all redundant at its
// cost-best bound without branching; a column whose worse side the cutoff
// prunes; a column of the tightest row that the row test of the column
// branched on last named (of the level's own column when that test was
// skipped), so a column fixed in an equality or a packing row is followed
// by its partners there and a row that can no longer be met is seen at
// once; else the next one of the sorted list. One-sided columns go first to the side no row
// refuses, and that side's row test is skipped.
//
// Each node changes one integer bound, updates the row activity bounds
// incrementally and tests only the rows of the changed column; an
// optimistic objective bound (every unsettled column at its cost-best
// bound) prunes against the cutoff. At a leaf the free columns are computed
// in the order the structure test left them and the complete point is
// checked against every row and bound before it is accepted.
#include "mip/small/simple_enum.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnb_sort.h"
#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_activity.h"
#include "model/model.h"
#include "tarvo/errors.h"

namespace {

constexpr double kNoCutoff = 1e30;
constexpr double kInfReal = 1e28;
constexpr int kIntInfUp = 2147483645, kIntInfLo = -2147483646;
constexpr int kTimeEvery = 100;
constexpr int kTimeLocation = 5;
constexpr int kSourceEnum = 9;
constexpr int kPrintLevelLog = 3;
constexpr unsigned char kDown = 2, kUp = 4;

double cost_of(const bnbdata *b, int j) { return b->model->cost ? b->model->cost[j] : 0.0; }

bool known_int(const bnbdata *b, int j, double *lo, double *up) {
  const int k = b->ip.intmap ? b->ip.intmap[j] : -1;
  if (k < 0) {
    *lo = b->lb[j] > -kInfReal ? b->lb[j] : -HUGE_VAL;
    *up = b->ub[j] < kInfReal ? b->ub[j] : HUGE_VAL;
    return false;
  }
  *lo = b->ip.ilb[k] > kIntInfLo ? b->ip.ilb[k] : -HUGE_VAL;
  *up = b->ip.iub[k] < kIntInfUp ? b->ip.iub[k] : HUGE_VAL;
  return true;
}

// Narrows [u, v] by row i of column j (coefficient a) when every other
// entry of the row is known.
void narrow(const bnbdata *b, int i, int j, double a, const double *x,
            const std::vector<char> &known, const double *rhs, double *u, double *v) {
  const lmat *A = b->lp.arow;
  double other = 0;
  for (int t = A->starts[i]; t < A->starts[i + 1]; ++t) {
    const int c = A->indices[t];
    if (c == j) continue;
    if (!known[static_cast<size_t>(c)]) return;
    other += A->values[t] * x[c];
  }
  const double t = (rhs[i] - other) / a;
  const int ty = b->lp.rowtype[i];
  const bool lower = ty == LPD_ROW_EQ || (ty == LPD_ROW_LE && a < 0) || (ty == LPD_ROW_GE && a > 0);
  const bool upper = ty == LPD_ROW_EQ || (ty == LPD_ROW_LE && a > 0) || (ty == LPD_ROW_GE && a < 0);
  if (lower) *u = std::max(*u, t);
  if (upper) *v = std::min(*v, t);
}

// Every row and bound of the working model at x.
bool point_ok(const bnbdata *b, const double *x, const double *rhs) {
  const double tol = 10 * b->feas_tol;
  for (int j = 0; j < b->lp.n; ++j)
    if (x[j] < b->lb[j] - tol * (1 + std::fabs(b->lb[j])) ||
        x[j] > b->ub[j] + tol * (1 + std::fabs(b->ub[j])))
      return false;
  const lmat *A = b->lp.arow;
  for (int i = 0; i < b->lp.m; ++i) {
    const int ty = b->lp.rowtype[i];
    if (ty == LPD_ROW_FREE) continue;
    double act = 0;
    for (int t = A->starts[i]; t < A->starts[i + 1]; ++t) act += A->values[t] * x[A->indices[t]];
    const double r = rhs[i] - act, s = tol * (1 + std::fabs(rhs[i]));
    if ((ty != LPD_ROW_GE && r < -s) || (ty != LPD_ROW_LE && r > s)) return false;
  }
  return true;
}

}  // namespace

int set_singletons(bnbdata *b, double *x, double *obj, const double *rhs, const int *list,
                   int nfree) {
  const int n = b->lp.n, m = b->lp.m;
  const int s = b->lp.objsense;
  std::vector<char> known(static_cast<size_t>(n), 1);
  for (int q = 0; q < nfree; ++q) known[static_cast<size_t>(list[q])] = 0;
  for (int q = 0; q < nfree; ++q) {
    const int j = list[q];
    double u, v;
    const bool integer = known_int(b, j, &u, &v);
    for (int t = b->lp.acol->starts[j]; t < b->lp.acol->starts[j + 1]; ++t) {
      const int i = b->lp.acol->indices[t];
      if (i >= m || b->lp.rowtype[i] == LPD_ROW_FREE || b->lp.acol->values[t] == 0) continue;
      narrow(b, i, j, b->lp.acol->values[t], x, known, rhs, &u, &v);
    }
    if (v < u - b->feas_tol) return 0;
    const double h = cost_of(b, j);
    const bool low = s * h >= 0;
    double val = low ? u : v;
    if (!std::isfinite(val)) val = std::isfinite(u) ? u : std::isfinite(v) ? v : 0.0;
    if (integer) {
      val = low && std::isfinite(u) ? std::ceil(val - b->feas_tol) : std::floor(val + b->feas_tol);
      if (val > v + (std::fabs(v) + 10) * b->feas_tol ||
          val < u - (std::fabs(u) + 10) * b->feas_tol)
        return 0;
    }
    x[j] = val;
    known[static_cast<size_t>(j)] = 1;
    *obj += h * val;
  }
  return 1;
}

namespace {

// Column classes the search reads: a class-3 (21) column never violates a
// row by decreasing, a class-4 (22) column never by increasing.
constexpr int kClsDown = 3, kClsDownInt = 21, kClsUp = 4, kClsUpInt = 22;
// Rows of one non-unit binary coefficient: their coefficient maximum falls
// back to 1 when the column that held it is fixed.
constexpr int kRowSwitch = 6, kRowOneNonUnit = 23;

// One run of the enumerator.
struct enum_run {
  bnbdata *b = nullptr;
  const double *rhs = nullptr;
  int s = 1;                  // objective sense
  std::vector<int> bin;       // binary list, one column per level
  std::vector<unsigned char> state;
  std::vector<int> cur_lb, cur_ub;  // integer bounds as the search moves them
  std::vector<unsigned char> listed;  // by column: 1 for the enumerated columns
  std::vector<double> coefmax;        // by row: largest |a| of an open enumerated column
  std::vector<int> free_list;
  int nfree = 0;
  std::vector<double> x;
  double obj_val = 0;         // settled columns' objective (model's sense)
  double opt = 0;             // optimistic bound, model's sense
  double cutoff = kNoCutoff;  // minimisation sense
  bool prune = true;

  int k(int j) const { return b->ip.intmap[j]; }
  double c(int j) const { return cost_of(b, j); }
  int cls(int j) const { return b->lp.colclass ? b->lp.colclass[j] : 0; }
  // cost-best value among lo/up
  double best_of(int j, double lo, double up) const { return s * c(j) < 0 ? up : lo; }
  bool is_open(int j) const {
    const size_t q = static_cast<size_t>(k(j));
    return cur_lb[q] != cur_ub[q];
  }

  void set_lb(int j, int v) {
    const int q = k(j), old = cur_lb[q];
    if (old == v) return;
    cur_lb[q] = v;
    lpdata_update_row_lbound(&b->lp, j, old, v);
  }
  void set_ub(int j, int v) {
    const int q = k(j), old = cur_ub[q];
    if (old == v) return;
    cur_ub[q] = v;
    lpdata_update_row_ubound(&b->lp, j, old, v);
  }
  // Fixes column j at v, moving obj_val and opt.
  void fix_at(int j, int v) {
    const int q = k(j);
    opt -= c(j) * best_of(j, cur_lb[q], cur_ub[q]);
    if (v == cur_lb[q]) set_ub(j, v);
    else set_lb(j, v);
    obj_val += c(j) * v;
    opt += c(j) * v;
    x[static_cast<size_t>(j)] = v;
  }
  // Puts column j back to its bounds of the record.
  void release(int j) {
    const int q = k(j);
    if (cur_lb[q] == cur_ub[q]) obj_val -= c(j) * cur_lb[q], opt -= c(j) * cur_lb[q];
    else return;
    set_lb(j, b->ip.ilb[q]);
    set_ub(j, b->ip.iub[q]);
    opt += c(j) * best_of(j, cur_lb[q], cur_ub[q]);
  }
  void release_all(int upto) {
    for (int l = upto; l >= 0; --l) release(bin[static_cast<size_t>(l)]);
  }
  bool pruned() const { return prune && cutoff <= s * opt; }
  // The rows of column j: < 0 an infeasible row, > 0 all redundant; *pos
  // and *score the tightest row.
  int test_rows(int j, int *pos, double *score) {
    return test_infeas_rows_col(b, j, rhs, cur_lb.data(), cur_ub.data(), pos, b->feas_tol, score,
                                coefmax.data());
  }
  // The worse side of column j reaches the cutoff.
  bool worse_side_pruned(int j) const {
    const int q = k(j);
    return cutoff <= s * opt + std::fabs(c(j)) * (cur_ub[q] - cur_lb[q]);
  }
  void swap_in(int j, int l) {
    for (size_t q = static_cast<size_t>(l); q < bin.size(); ++q)
      if (bin[q] == j) {
        std::swap(bin[q], bin[static_cast<size_t>(l)]);
        return;
      }
  }
  int pick_in_row(int r, double score) const;
  bool up_first(int j, const double *xr) const;
  void lower_coefmax(int j);
  void raise_coefmax(int j);
};

// The branching column of the tightest row r (score s): among the row's
// enumerated columns still open, the first one; then a tight one (s - |a|
// below the feasibility tolerance), a larger |a|, or an equal |a| with a
// larger |c| replaces the held one; once a tight one is held only a larger
// |c| does. -1 when the row has none.
int enum_run::pick_in_row(int r, double score) const {
  const lmat *A = b->lp.arow;
  const double tol = b->feas_tol;
  int held = -1;
  bool held_tight = false;
  double held_a = 0, held_c = 0;
  for (int t = A->starts[r]; t < A->starts[r + 1]; ++t) {
    const int j = A->indices[t];
    if (j < 0 || j >= b->lp.n || !listed[static_cast<size_t>(j)]) continue;
    const double a = std::fabs(A->values[t]);
    if (a == 0 || !is_open(j)) continue;
    const bool tight = score - a < tol;
    const double cj = std::fabs(c(j));
    bool take;
    if (held < 0)
      take = true;
    else if (held_tight)
      take = cj > held_c;
    else
      take = tight || a > held_a + tol || (std::fabs(a - held_a) < tol && cj > held_c);
    if (take) held = j, held_tight = tight, held_a = a, held_c = cj;
  }
  return held;
}

// The first branch of column j: the relaxation point's side when one is
// given; else the side its rows never refuse (class 4 up, class 3 down),
// else the cheaper side (up on a zero cost).
bool enum_run::up_first(int j, const double *xr) const {
  if (xr) return xr[j] - cur_lb[static_cast<size_t>(k(j))] >= 0.5;
  const int cl = cls(j);
  if (cl == kClsUp || cl == kClsUpInt) return true;
  if (cl == kClsDown || cl == kClsDownInt) return false;
  return !(s * c(j) > 0);
}

// Column j was just fixed: the rows where it held the coefficient maximum
// (above 1) take the largest |a| of their integer columns still open, or 1
// in rows of one non-unit coefficient.
void enum_run::lower_coefmax(int j) {
  const lmat *C = b->lp.acol, *A = b->lp.arow;
  for (int t = C->starts[j]; t < C->starts[j + 1]; ++t) {
    const int i = C->indices[t];
    if (i >= b->lp.m) continue;
    const double a = std::fabs(C->values[t]);
    double &cm = coefmax[static_cast<size_t>(i)];
    if (!(a > 1 && a == cm)) continue;
    const int rc = b->lp.rowclass ? b->lp.rowclass[i] : 0;
    if (rc == kRowSwitch || rc == kRowOneNonUnit) {
      cm = 1;
      continue;
    }
    double mx = 0;
    for (int u = A->starts[i]; u < A->starts[i + 1]; ++u) {
      const int jj = A->indices[u];
      if (jj < 0 || jj >= b->lp.n) continue;
      const int q = b->ip.intmap[jj];
      if (q >= 0 && cur_ub[static_cast<size_t>(q)] - cur_lb[static_cast<size_t>(q)] == 1)
        mx = std::max(mx, std::fabs(A->values[u]));
    }
    cm = mx;
  }
}

// Column j was released: rows that still count a maximum take its |a|
// again.
void enum_run::raise_coefmax(int j) {
  const lmat *C = b->lp.acol;
  for (int t = C->starts[j]; t < C->starts[j + 1]; ++t) {
    const int i = C->indices[t];
    if (i >= b->lp.m) continue;
    double &cm = coefmax[static_cast<size_t>(i)];
    if (cm > 0) cm = std::max(cm, std::fabs(C->values[t]));
  }
}

// Sort key of an enumerated column (the largest key is branched on first):
// without a point its cost and entry count; with one its cost and the
// point's distance from integrality, weighted by w when given (a one-sided
// column at the side its rows never refuse counts as fractional).
double sort_key(const enum_run &E, int j, int lo, const double *x, const double *w, int n) {
  const bnbdata *b = E.b;
  const double cj = std::fabs(E.c(j));
  if (!x) return cj + (b->lp.acol->starts[j + 1] - b->lp.acol->starts[j]);
  double f = x[j] - lo;
  f -= std::trunc(f);
  double d = f > 0.5 ? 1 - f : f;
  if (!w) return cj / n + d;
  const int cl = E.cls(j);
  if (((cl == kClsDown || cl == kClsDownInt) && x[j] == 1) ||
      ((cl == kClsUp || cl == kClsUpInt) && x[j] == 0))
    d = 1;
  return cj * d / n + d + std::fabs(w[j]) * std::max(1e-8, d);
}

// Cost-best bound of a column that is neither fixed nor enumerated, or
// false when it is infinite (a continuous upper bound counts as infinite
// from the integer limit on).
bool free_best_bound(const enum_run &E, int j, double *v) {
  const bnbdata *b = E.b;
  const int q = b->ip.intmap ? b->ip.intmap[j] : -1;
  const bool up = E.s * E.c(j) < 0;
  if (q >= 0) {
    const int bd = up ? b->ip.iub[q] : b->ip.ilb[q];
    *v = bd;
    return up ? bd < kIntInfUp : bd > kIntInfLo;
  }
  *v = up ? b->ub[j] : b->lb[j];
  return up ? *v < kIntInfUp : *v > -kInfReal;
}

}  // namespace

int bnb_simple_enumerator(bnbdata *b, const double *x, const double *w, int *found, int *iwork,
                          double *dwork, int liwork, int ldwork, int stop_first, int local,
                          int *local_found, const double *rhs, double *best_obj, double *best_x) {
  (void)dwork;
  *found = 0;
  if (local_found) *local_found = 0;
  const int n = b->lp.n, m = b->lp.m, nint = b->ip.nint;
  int plevel = 0;
  model_get_int_param(b->model, ZQ_IPARAM_MIP_PREHEU_PRINT_LEVEL, &plevel);
  const bool log = plevel > kPrintLevelLog;
  if (log) ZQlogmod(b->model, 1, "\nRunning simple enumerator...");
  long long passes = 0;  // loop passes; the clock is read every kTimeEvery
  auto done = [&](int rc) {
    if (log) ZQlogmod(b->model, 1, " Done.");
    return rc;
  };
  // Nonlinear rows and objectives (quadratic objective terms included: the
  // enumeration values points by the linear costs) are left to the other
  // solvers.
  if (liwork < n + m || ldwork < n + std::max(m, 2 * nint) || b->lp.nnlrow > 0 ||
      b->lp.obj_nlin > 0 || (b->lp.obj_flags & OBJF_NONLINEAR) || !b->lp.row_nnz || !b->lp.arow ||
      !b->lp.acol || !b->ip.intmap)
    return done(0);
  int nfree = 0;
  if (!bnb_check_if_simple_enum(b, &nfree, iwork, iwork + n)) return done(0);
  if (liwork < nfree + nint + n) return done(0);
  const double *R = rhs ? rhs : b->rhs;
  enum_run E;
  E.b = b, E.rhs = R, E.s = b->lp.objsense;
  E.free_list.assign(iwork, iwork + nfree);
  E.nfree = nfree;
  E.cutoff = local ? kNoCutoff : b->cutoff;
  E.x.assign(static_cast<size_t>(n), 0.0);
  E.listed.assign(static_cast<size_t>(n), 0);
  E.obj_val = b->lp.objconst;
  std::vector<bnb_sortar_el> rec;
  for (int j = 0; j < n; ++j) {
    const int q = b->ip.intmap[j];
    const double cj = E.c(j);
    if (q < 0 ? b->lb[j] == b->ub[j] : b->ip.ilb[q] == b->ip.iub[q]) {
      const double v = q < 0 ? b->lb[j] : b->ip.ilb[q];
      E.x[static_cast<size_t>(j)] = v, E.obj_val += cj * v;
      continue;
    }
    if (q >= 0) {
      // an open integer column starts at the side its rows never refuse
      // for class 4, else at its lower bound
      const int cl = E.cls(j);
      E.x[static_cast<size_t>(j)] = cl == kClsUp || cl == kClsUpInt ? b->ip.iub[q] : b->ip.ilb[q];
    }
    if (q >= 0 && static_cast<long long>(b->ip.iub[q]) - b->ip.ilb[q] == 1) {
      rec.push_back({j, sort_key(E, j, b->ip.ilb[q], x, w, n)});
      E.listed[static_cast<size_t>(j)] = 1;
      const int bd = E.s * cj < 0 ? b->ip.iub[q] : b->ip.ilb[q];
      if (bd < kIntInfUp && bd > kIntInfLo) E.opt += cj * bd;
      continue;
    }
    double v;
    if (!free_best_bound(E, j, &v)) {
      if (cj != 0) return done(0);  // the optimistic bound is infinite
    } else {
      E.opt += cj * v;
    }
  }
  if (rec.empty()) return done(0);
  E.opt += E.obj_val;
  std::sort(rec.begin(), rec.end(), [](const bnb_sortar_el &a, const bnb_sortar_el &c) {
    return compare_sortar(&a, &c) < 0;
  });
  for (auto it = rec.rbegin(); it != rec.rend(); ++it) E.bin.push_back(static_cast<int>(it->w0));
  const int levels = static_cast<int>(E.bin.size());
  if (liwork < nfree + 2 * levels + 2 * nint) return done(0);
  // each row's largest |a| over its enumerated columns
  E.coefmax.assign(static_cast<size_t>(m), 0.0);
  for (int j : E.bin)
    for (int t = b->lp.acol->starts[j]; t < b->lp.acol->starts[j + 1]; ++t) {
      const int i = b->lp.acol->indices[t];
      if (i >= m) continue;
      double &cm = E.coefmax[static_cast<size_t>(i)];
      cm = std::max(cm, std::fabs(b->lp.acol->values[t]));
    }
  E.cur_lb.assign(b->ip.ilb, b->ip.ilb + nint);
  E.cur_ub.assign(b->ip.iub, b->ip.iub + nint);
  E.state.assign(static_cast<size_t>(levels), 0);
  int pos = -1;
  if (all_test_infeas_rows(b, &b->lp, R, E.cur_lb.data(), E.cur_ub.data(), 0, b->feas_tol,
                           &pos) < 0)
    return done(0);
  const double timlim = b->has_timlim ? b->timlim : -1.0;
  bool accepted = false;
  int l = 0;
  // tightest row named by the row test of the column branched on last
  // (-1 when that test was skipped, and at the start)
  int last_row = -1;
  double last_score = 0;
  auto stop = [&](int rc) {
    E.release_all(levels - 1);
    *found = 0;
    return done(rc);
  };
  while (true) {
    unsigned char &st = E.state[static_cast<size_t>(l)];
    // the time is checked every 100 passes and at every backtrack
    if (++passes % kTimeEvery == 0 || st == (kDown | kUp)) {
      const int t = bnb_timelapsed(b, kTimeLocation, 0, timlim);
      if (t != 0) return stop(t > 0 ? ZQERR_TIME_LIMIT : ZQERR_USER_INTERRUPT);
    }
    int j = E.bin[static_cast<size_t>(l)];
    bool first = false;
    if (st == (kDown | kUp)) {
      E.release(j);
      E.raise_coefmax(j);
      st = 0;
      if (l == 0) break;
      --l;
      continue;
    }
    if (st == 0) {
      first = true;
      int r = -1;
      double score = 0;
      const int rt = E.test_rows(j, &r, &score);
      if (rt < 0) {
        // the open column's rows cannot be met: nothing below this level
        st = kDown | kUp;
        continue;
      }
      if (rt > 0) {
        // no row of the column can be violated any more: its cost-best
        // bound, without branching
        const int q = E.k(j);
        st = kDown | kUp;
        E.fix_at(j, static_cast<int>(E.best_of(j, E.cur_lb[q], E.cur_ub[q])));
      } else {
        // a column whose worse side the cutoff prunes goes first, else a
        // column of the tightest row
        int pick = -1;
        if (last_row >= 0) r = last_row, score = last_score;
        if (E.prune)
          for (int q = l; q < levels && pick < 0; ++q) {
            const int c = E.bin[static_cast<size_t>(q)];
            if (E.worse_side_pruned(c)) pick = c;
          }
        if (pick < 0 && !x && r >= 0) pick = E.pick_in_row(r, score);
        if (pick >= 0) E.swap_in(pick, l);
        j = E.bin[static_cast<size_t>(l)];
        const int q = E.k(j);
        const bool up = E.up_first(j, x);
        st = up ? kUp : kDown;
        E.fix_at(j, up ? E.cur_ub[q] : E.cur_lb[q]);
      }
    } else {
      const int q = E.k(j);
      const int lo = b->ip.ilb[q], hi = b->ip.iub[q];
      E.release(j);
      const bool up = st == kDown;
      st |= up ? kUp : kDown;
      E.fix_at(j, up ? hi : lo);
    }
    if (E.pruned()) continue;
    {
      // a one-sided column moved to the side its rows never refuse keeps
      // them as they were
      const int cl = E.cls(j);
      const bool at_lo = E.x[static_cast<size_t>(j)] == b->ip.ilb[E.k(j)];
      const bool safe = (cl == kClsDown && at_lo) || (cl == kClsUp && !at_lo);
      int r = -1;
      double score = 0;
      if (!safe && E.test_rows(j, &r, &score) < 0) continue;
      last_row = safe ? -1 : r, last_score = score;
    }
    if (l < levels - 1) {
      if (first) E.lower_coefmax(j);
      ++l;
      continue;
    }
    // leaf
    double obj = E.obj_val;
    std::vector<double> &X = E.x;
    if (E.nfree > 0 && !set_singletons(b, X.data(), &obj, R, E.free_list.data(), E.nfree)) continue;
    if (!local && !(E.s * obj < E.s * b->best_obj)) continue;
    if (!point_ok(b, X.data(), R)) continue;
    accepted = true;
    if (!local) {
      int status = 0;
      bnb_update_ipsol(b, X.data(), -1, 1, 0, obj, timlim, &status, kSourceEnum);
      E.cutoff = b->cutoff;
      if (status != 0) return stop(status);
    } else if (!*local_found || E.s * obj < E.s * *best_obj) {
      std::copy(X.begin(), X.end(), best_x);
      *best_obj = obj;
      E.cutoff = E.s * obj;
      *local_found = 1;
    }
    if (stop_first) return stop(0);
  }
  *found = accepted ? 1 : 0;
  return done(0);
}
