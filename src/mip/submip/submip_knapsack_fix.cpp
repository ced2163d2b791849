// Knapsack fixing: the knapsack rows of the search (pure binary rows with
// general coefficients) are taken one by one, the largest capacity first;
// the free binaries of each row are chosen by an exact single-row knapsack
// solve (most of the capacity used) and fixed at that choice, and a row with
// one binary of the opposite sign (its switch, as in a x <= b y) fixes the
// switch at 1 when the row has items and at 0 when it has none. Every
// fixing is followed through the rows and the conflict graph (implied
// bounds); contradictory fixings end the heuristic with nothing solved.
// Fixings of earlier rows narrow the later ones. When at least 80 % of the integer
// columns end up fixed and the fixed objective columns can still beat the
// incumbent, the rest is one sub-MIP. The knapsack solver's status is read
// before its point: a time limit or a stop request ends the heuristic with
// the code in *err and no fixing from an incomplete point.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_classify.h"
#include "mip/small/knap.h"
#include "mip/submip/submip.h"
#include "model/model.h"
#include "tarvo.h"

namespace submip {

namespace {

constexpr double kFixedShare = 0.8;  // least share of fixed integer columns for the sub-MIP
constexpr int kStoreExtra = 500000;  // extra room of the knapsack solver's stores
constexpr int kSource = 20;          // caller code of this heuristic
constexpr double kBetterTol = 1e-9;  // the fixed objective must beat the incumbent by more

// A knapsack row as the heuristic reads it.
struct knap_row {
  int row;
  double orient;   // +1 for a <= row, -1 for a >= (or equality) row read as <=
  double capacity; // the right-hand side, or the coefficient of its switch
};

bool is_binary(const bnbdata *bnb, int j) {
  const ZQmodel *m = bnb->model;
  if (bnb->ip.intmap[j] < 0 || !m->vartype) return false;
  return m->vartype[j] == 'B' || (m->lb[j] == 0 && m->ub[j] == 1);
}

// The rows the heuristic takes, sorted by decreasing capacity.
std::vector<knap_row> select_rows(const bnbdata *bnb) {
  const lmat *A = bnb->lp.arow;
  std::vector<weight_item> w;
  if (!A || !bnb->lp.rowclass) return {};
  for (int r = 0; r < bnb->lp.m && r < A->nvec; ++r) {
    if (bnb->lp.rowclass[r] != RCLS_KNAPSACK || bnb->lp.rowtype[r] == LPD_ROW_FREE) continue;
    const double h = bnb->lp.rowtype[r] > 0 ? 1 : -1;
    int opposite = 0;
    double cap = h * bnb->rhs[r];
    bool ok = true;
    for (int k = A->starts[r]; k < A->starts[r + 1] && ok; ++k) {
      const int j = A->indices[k];
      if (!is_binary(bnb, j)) ok = false;
      if (h * A->values[k] < 0) {
        if (++opposite > 1) ok = false;
        cap = std::fabs(A->values[k]);
      }
    }
    if (ok) w.push_back({r, static_cast<float>(cap)});
  }
  if (w.size() > 1) std::qsort(w.data(), w.size(), sizeof(weight_item), compare_dsort);
  std::vector<knap_row> out;
  for (const weight_item &it : w)
    out.push_back(
        {it.index, bnb->lp.rowtype[it.index] > 0 ? 1.0 : -1.0, static_cast<double>(it.weight)});
  return out;
}

// The knapsack solver's stores, shared by the rows' calls. They are only
// its scratch (each call writes an entry before it reads it), so they are
// left uninitialised: clearing them cost more than most of the solves.
struct knap_stores {
  std::unique_ptr<double[]> d;
  std::unique_ptr<int[]> i;
  int nd = 0, ni = 0;
};

// Outcome of one row.
enum class row_outcome { fixed, stop, error };

// The bounds at entry and the queue of the propagation.
struct propagation {
  const saved_int_bounds &saved;
  std::vector<int> queue;
};

// Fixes integer position p at v and follows the fixing through the rows
// and the conflict graph. False when the fixings contradict each other: p
// was already fixed at the other value by an earlier implication, or the
// propagation proved the fixing infeasible.
bool fix_and_follow(bnbdata *bnb, int p, int v, propagation &P) {
  if (bnb->ip.ilb[p] == bnb->ip.iub[p]) return bnb->ip.ilb[p] == v;
  fix_int_at(bnb, p, v);
  return imply_bound_tight(bnb, bnb->ip.intlist[p], P.saved.lb(), P.saved.ub(),
                           P.queue.data()) >= 0;
}

row_outcome fix_row(bnbdata *bnb, const knap_row &R, knap_stores &S, propagation &P, int *err) {
  const lmat *A = bnb->lp.arow;
  std::vector<int> items;
  std::vector<double> a, c;
  int indicator = -1;
  double cap = R.capacity;
  for (int k = A->starts[R.row]; k < A->starts[R.row + 1]; ++k) {
    const int j = A->indices[k], p = bnb->ip.intmap[j];
    const double ha = R.orient * A->values[k];
    if (bnb->ip.ilb[p] == 0 && bnb->ip.iub[p] == 1) {
      if (ha > 0) items.push_back(p), a.push_back(A->values[k] * R.orient), c.push_back(-ha);
      else indicator = p;
    } else if (bnb->ip.ilb[p] == bnb->ip.iub[p] && ha > 0) {
      cap -= std::fabs(A->values[k]) * bnb->ip.ilb[p];
    }
  }
  if (items.empty()) {
    if (indicator >= 0 && !fix_and_follow(bnb, indicator, 0, P)) return row_outcome::stop;
    return row_outcome::fixed;
  }
  const int n = static_cast<int>(items.size());
  std::vector<double> x(static_cast<size_t>(n));
  double obj = 0;
  int status = -1;
  const double timlim = bnb->has_timlim ? bnb->timlim : -1;
  const int rc =
      bnb_simple_knap_solver(bnb->model, 1, n, a.data(), c.data(), nullptr, cap, timlim,
                             bnb->zero_tol, bnb->feas_tol, bnb->inttol, 0, x.data(), S.d.get(),
                             S.i.get(), S.nd, S.ni, &obj, &status, bnb->start_time, 0);
  if (rc == ZQERR_TIME_LIMIT || rc == ZQERR_USER_INTERRUPT) {
    *err = rc;
    return row_outcome::error;
  }
  if (rc != 0 || status != KNAP_SOLVED) return row_outcome::stop;
  for (int k = 0; k < n; ++k)
    if (!fix_and_follow(bnb, items[static_cast<size_t>(k)],
                        static_cast<int>(x[static_cast<size_t>(k)]), P))
      return row_outcome::stop;
  if (indicator >= 0 && !fix_and_follow(bnb, indicator, 1, P)) return row_outcome::stop;
  return row_outcome::fixed;
}

// Whether every objective column is fixed and the fixed objective (the
// constant included) cannot beat the incumbent, compared in the objective's
// own sense.
bool cannot_improve(const bnbdata *bnb) {
  if (bnb->has_incumbent <= 0) return false;
  const ZQmodel *m = bnb->model;
  double sum = m->objconst;
  for (int j = 0; m->cost && j < m->nvars; ++j) {
    if (m->cost[j] == 0) continue;
    const int p = bnb->ip.intmap[j];
    if (p >= 0 ? bnb->ip.ilb[p] != bnb->ip.iub[p] : bnb->lb[j] != bnb->ub[j]) return false;
    sum += m->cost[j] * (p >= 0 ? bnb->ip.ilb[p] : bnb->lb[j]);
  }
  const double s = bnb_sense(bnb);
  return s * sum >= s * bnb->best_obj - kBetterTol;
}

int fixed_integers(const bnbdata *bnb) {
  int n = 0;
  for (int i = 0; i < bnb->ip.nint; ++i) n += bnb->ip.ilb[i] == bnb->ip.iub[i] ? 1 : 0;
  return n;
}

}  // namespace

int bnb_knapsack_fix_heu(bnbdata *bnb, int *err, double factor) {
  const std::vector<knap_row> rows = select_rows(bnb);
  if (rows.empty()) return 0;
  knap_stores S;
  try {
    S.nd = 4 * bnb->lp.n + kStoreExtra;
    S.ni = bnb->lp.n + kStoreExtra;
    S.d.reset(new double[static_cast<size_t>(S.nd)]);
    S.i.reset(new int[static_cast<size_t>(S.ni)]);
  } catch (const std::bad_alloc &) {
    *err = ZQERR_OUT_OF_MEMORY;
    return 0;
  }
  saved_int_bounds saved(bnb);
  propagation P{saved, implied_queue(bnb)};
  for (const knap_row &R : rows) {
    const row_outcome o = fix_row(bnb, R, S, P, err);
    if (o == row_outcome::error) return 0;
    if (o == row_outcome::stop) return 0;
  }
  const int nfixed = fixed_integers(bnb);
  if (nfixed < kFixedShare * bnb->ip.nint || cannot_improve(bnb)) return 0;
  const neighbourhood_limits lim = fixing_limits(bnb, nfixed, factor);
  std::vector<double> x(static_cast<size_t>(bnb->lp.n) + 1);
  ++runs().knapsack;
  const neighbourhood_result r =
      solve_neighbourhood(bnb, x.data(), nfixed, lim, saved.lb(), saved.ub(), nullptr,
                          bnb->polish_max_branch_count, kSource, err, true, kFixingMode);
  return r.improved ? 1 : 0;
}

}  // namespace submip
