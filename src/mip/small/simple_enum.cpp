// The simple enumerator: depth-first search over the binary-range integer
// columns of a working model whose other unfixed columns can be computed
// from them, with no relaxation solve.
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

// One run of the enumerator.
struct enum_run {
  bnbdata *b = nullptr;
  const double *rhs = nullptr;
  int s = 1;                  // objective sense
  std::vector<int> bin;       // binary list, one column per level
  std::vector<unsigned char> state;
  std::vector<int> cur_lb, cur_ub;  // integer bounds as the search moves them
  std::vector<int> free_list;
  int nfree = 0;
  std::vector<double> x;
  double obj_val = 0;         // settled columns' objective (model's sense)
  double opt = 0;             // optimistic bound, model's sense
  double cutoff = kNoCutoff;  // minimisation sense
  bool prune = true;

  int k(int j) const { return b->ip.intmap[j]; }
  double c(int j) const { return cost_of(b, j); }
  // cost-best value among lo/up
  double best_of(int j, double lo, double up) const { return s * c(j) < 0 ? up : lo; }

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
  bool col_infeasible(int j) {
    int pos = -1;
    double best = 0;
    return test_infeas_rows_col(b, j, rhs, cur_lb.data(), cur_ub.data(), &pos, b->feas_tol, &best,
                                nullptr) < 0;
  }
};

}  // namespace

int bnb_simple_enumerator(bnbdata *b, const double *x, const double *w, int *found, int *iwork,
                          double *dwork, int liwork, int ldwork, int stop_first, int local,
                          int *local_found, const double *rhs, double *best_obj, double *best_x) {
  (void)w;
  (void)dwork;
  *found = 0;
  if (local_found) *local_found = 0;
  const int n = b->lp.n, m = b->lp.m, nint = b->ip.nint;
  int plevel = 0;
  model_get_int_param(b->model, ZQ_IPARAM_MIP_PREHEU_PRINT_LEVEL, &plevel);
  const bool log = plevel > kPrintLevelLog;
  if (log) ZQlogmod(b->model, 1, "\nRunning simple enumerator...");
  auto done = [&](int rc) {
    if (log) ZQlogmod(b->model, 1, " Done.");
    return rc;
  };
  // Nonlinear rows and objectives (quadratic objective terms included: the
  // enumeration values points by the linear costs) are left to the other
  // solvers.
  if (liwork < n + m || ldwork < n + std::max(m, 2 * nint) || b->lp.nnlrow > 0 ||
      b->lp.obj_nlin > 0 || (b->lp.obj_flags & OBJF_NONLINEAR) || !b->lp.row_nnz || !b->lp.arow || !b->lp.acol)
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
  E.cur_lb.assign(b->ip.ilb, b->ip.ilb + nint);
  E.cur_ub.assign(b->ip.iub, b->ip.iub + nint);
  E.obj_val = b->lp.objconst;
  std::vector<bnb_sortar_el> rec;
  for (int j = 0; j < n; ++j) {
    double lo, up;
    const bool integer = known_int(b, j, &lo, &up);
    const double cj = E.c(j);
    if (lo == up) {
      E.x[static_cast<size_t>(j)] = lo, E.obj_val += cj * lo;
      continue;
    }
    const double cb = E.best_of(j, lo, up);
    if (!std::isfinite(cb)) {
      if (cj != 0) return done(0);  // the optimistic bound is infinite
    } else {
      E.opt += cj * cb;
    }
    if (integer && up - lo == 1) {
      double key = std::fabs(cj) + (b->lp.acol->starts[j + 1] - b->lp.acol->starts[j]);
      if (x) {
        double f = x[j] - lo;
        f -= std::trunc(f);
        key = std::fabs(cj) / n + (f > 0.5 ? 1 - f : f);
      }
      rec.push_back({j, key});
    }
  }
  if (rec.empty()) return done(0);
  E.opt += E.obj_val;
  std::sort(rec.begin(), rec.end(), [](const bnb_sortar_el &a, const bnb_sortar_el &c) {
    return compare_sortar(&a, &c) < 0;
  });
  for (auto it = rec.rbegin(); it != rec.rend(); ++it) E.bin.push_back(static_cast<int>(it->w0));
  const int levels = static_cast<int>(E.bin.size());
  E.state.assign(static_cast<size_t>(levels), 0);
  int pos = -1;
  if (all_test_infeas_rows(b, &b->lp, R, E.cur_lb.data(), E.cur_ub.data(), 0, b->feas_tol,
                           &pos) < 0)
    return done(0);
  const double timlim = b->has_timlim ? b->timlim : -1.0;
  bool accepted = false;
  long long passes = 0;
  int l = 0;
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
    if (st == (kDown | kUp)) {
      E.release(j);
      st = 0;
      if (l == 0) break;
      --l;
      continue;
    }
    if (st == 0) {
      // a column whose worse side the cutoff would prune goes first
      if (E.prune)
        for (int q = l; q < levels; ++q) {
          const int c = E.bin[static_cast<size_t>(q)];
          if (E.cutoff <= E.s * E.opt + std::fabs(E.c(c))) {
            std::swap(E.bin[static_cast<size_t>(q)], E.bin[static_cast<size_t>(l)]);
            break;
          }
        }
      j = E.bin[static_cast<size_t>(l)];
      const int q = E.k(j);
      bool up;
      if (x) up = x[j] - E.cur_lb[q] >= 0.5;
      else up = E.s * E.c(j) <= 0;
      st = up ? kUp : kDown;
      E.fix_at(j, up ? E.cur_ub[q] : E.cur_lb[q]);
    } else {
      const int q = E.k(j);
      const int lo = b->ip.ilb[q], hi = b->ip.iub[q];
      E.release(j);
      const bool up = st == kDown;
      st |= up ? kUp : kDown;
      E.fix_at(j, up ? hi : lo);
    }
    if (E.pruned() || E.col_infeasible(j)) continue;
    if (l < levels - 1) {
      ++l;
      continue;
    }
    // leaf
    double obj = E.obj_val;
    std::vector<double> &X = E.x;
    if (E.nfree > 0 && !set_singletons(b, X.data(), &obj, R, E.free_list.data(), E.nfree)) continue;
    if (!point_ok(b, X.data(), R)) continue;
    if (!local && !(E.s * obj < E.s * b->best_obj)) continue;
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
