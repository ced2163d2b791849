// The dive along one GUB row that holds every integer column. When exactly
// one (or at most one) of the integer columns can be 1, the tree reduces to
// a walk along that row: try the most promising member at 1 (its region is a
// pure continuous problem, since the row then fixes every other member at 0,
// so one relaxation solves it exactly), then fix the member at 0 for good,
// propagate, re-solve the rest and go on until the row is used up or the
// rest is cut off. Every step is a proof, so the dive settles the problem.
// Also here: the node loop's test whether a GUB row still covers every free
// integer column, and the marks of the binary-cover rows not marked by the
// variable-upper-bound set-up.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnb_ivb.h"
#include "mip/bnb/bnb_tries.h"
#include "mip/data/ipdata.h"
#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_classify.h"
#include "mip/heur/heur.h"
#include "mip/tighten/tighten.h"
#include "mip/tree/solution.h"
#include "mip/tree/tree.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

constexpr int kSourceDive = 5;        // incumbent source of the dive's points
constexpr int kBannerEvery = 10;      // propagation rounds between progress lines
constexpr int kPeriodicLinear = 200;  // rounds between periodic lines (and time tests)
constexpr int kPeriodicNonlin = 50;   // the same for a nonlinear model
constexpr int kRoundEffort = 100;     // the rounding dispatcher's limit of hard columns
constexpr int kRoundCaller = 5;       // caller code of the rounding dispatcher

bool gub_class(int c) { return c == RCLS_SETPACK || c == RCLS_SETPACK_R; }

int members(const lpdata &lp, int r) { return lp.row_nnz[r] - std::abs(lp.rowtype[r]); }

// Whether row r holds every integer column: as many members as integer
// columns, each of them an integer column. The length alone does not tell:
// a packing row may also carry a continuous column (a fixed one, e.g. in a
// sub-MIP copy whose fixed binaries turned continuous) while an integer
// column lies outside it, and the dive's trial regions are then no pure
// continuous problems.
bool holds_all_ints(const bnbdata *b, int r) {
  const lpdata &lp = b->lp;
  if (members(lp, r) != b->ip.nint) return false;
  for (int q = lp.arow->starts[r]; q < lp.arow->starts[r + 1]; ++q) {
    const int j = lp.arow->indices[q];
    if (j < lp.n && b->ip.intmap[j] < 0) return false;
  }
  return true;
}

bool solved_ok(int st) { return st == RLX_OPTIMAL || st == RLX_BASIC_OPTIMAL; }

// One dive's state.
struct dive {
  bnbdata *b;
  int row;
  double g;                // -1 for the reversed orientation (class 15), else +1
  std::vector<int> basis;  // saved basis (column then row statuses), empty when none
  std::vector<int> list;   // fractional-column work list
  int rounds = 0;          // propagation rounds
};

void save_basis(dive &d) {
  if (d.b->is_nlp || bnb_get_basis_with_cuts(d.b, &d.basis)) d.basis.clear();
}

void load_basis(dive &d) {
  if (d.basis.empty()) return;
  if (ZQloadBasis(d.b->model, d.basis.data(), d.basis.data() + d.b->lp.n) == 0)
    d.b->start_state = START_USABLE;
}

// Whether the member's trial raises it to 1 (else it lowers it to 0).
bool trial_up(const dive &d, double a) { return d.g * a > 0; }

// The free member with the largest preference, -1 none; *coef its coefficient.
int choose(const dive &d, double *coef) {
  const bnbdata *b = d.b;
  const lmat *A = b->lp.arow;
  int best = -1;
  double pref = -1;
  for (int q = A->starts[d.row]; q < A->starts[d.row + 1]; ++q) {
    const int j = A->indices[q];
    if (b->lb[j] == b->ub[j]) continue;
    const double x = b->relax.x ? b->relax.x[j] : 0.0;
    const double p = trial_up(d, A->values[q]) ? x : 1 - x;
    if (p > pref) pref = p, best = j, *coef = A->values[q];
  }
  return best;
}

// Moves one bound of member j to v everywhere the search reads it: the
// working model, the row activity bounds, the integer and the record bounds
// (the relaxation solve sends the integer bounds to the model). The dive
// keeps the integer list in place, so a member has its position; a column
// without one was fixed for good at the top, and its bounds stay.
void set_bound(bnbdata *b, int j, bool upper, int v) {
  const int k = b->ip.intmap[j];
  if (k < 0) return;
  const double dv = v;
  if (upper) {
    lpdata_update_row_ubound(&b->lp, j, b->ip.iub[k], v);
    b->ip.iub[k] = v, b->ub[j] = dv;
    bnb_ZQmodifyUpperBounds(b, 1, &j, &dv);
  } else {
    lpdata_update_row_lbound(&b->lp, j, b->ip.ilb[k], v);
    b->ip.ilb[k] = v, b->lb[j] = dv;
    bnb_ZQmodifyLowerBounds(b, 1, &j, &dv);
  }
}

// The member leaves the dive at value v (0 or 1).
void fix_for_good(bnbdata *b, int j, int v) { set_bound(b, j, v == 0, v); }

void solve(bnbdata *b, int *st) { bnb_optimizeLP_node(b, st, 4, -BNB_INF, 1, 0, 0); }

// Integral point: installed. Fractional: rounded, at every heuristic level.
// true when the rounding proved the incumbent optimal.
bool use_point(dive &d, int *solved, int *err) {
  bnbdata *b = d.b;
  int nsecond = 0, nfixfrac = 0;
  d.list.resize(static_cast<size_t>(b->ip.nint) + 1);
  const int nfrac = ipdata_x_vio_list(&b->ip, b->relax.x, d.list.data(), &nsecond, &nfixfrac, 0,
                                      b->inttol, b->relinttol);
  if (nfrac == 0) {
    int st = 0;
    bnb_update_ipsol(b, b->relax.x, -1, 1, 1, b->relax.obj, -1.0, &st, kSourceDive);
    *solved = 1;
    if (st) *err = st;
    return false;
  }
  int found = 0;
  if (int rc = bnb_round_relaxation(b, b->relax.x, nullptr, b->relax.obj, d.list.data(), nfrac,
                                    kRoundEffort, kRoundCaller, &found)) {
    *err = rc;
    return false;
  }
  return found && bnb_check_if_opt(b);
}

enum class pass_end { next, done, error };

// Keeps the integer list in place for the dive's length, then restores
// the caller's setting.
struct list_freeze {
  bnbdata *b;
  bool was = false;
  explicit list_freeze(bnbdata *bnb) : b(bnb) {
    if (tight_state *t = tight_get(b)) was = t->int_list_frozen != 0;
    tight_freeze_int_list(b, 1);
  }
  ~list_freeze() { tight_freeze_int_list(b, was ? 1 : 0); }
  list_freeze(const list_freeze &) = delete;
  list_freeze &operator=(const list_freeze &) = delete;
};

// Step 5: propagation and the re-solve of the rest, repeated while the
// reduced-cost fixing at the top moves something.
pass_end propagate(dive &d, bool had_member, int *solved, int *err) {
  bnbdata *b = d.b;
  const double s = bnb_sense(b);
  while (true) {
    if (bound_tighing(b, 0, 0) < 0) return *solved = 1, pass_end::done;
    int st = 0;
    solve(b, &st);
    if (st == RLX_INFEASIBLE || st == RLX_CUTOFF) return *solved = 1, pass_end::done;
    if (!solved_ok(st)) {
      *err = st >= RLX_ERROR_FIRST ? st : *err;
      return pass_end::error;
    }
    // The top data taken next (reduced costs among them, which the
    // reduced-cost fixing below reads) come from this solve: the solution is
    // loaded with its reduced costs, not with those of an earlier one.
    if ((*err = solution_load(&b->relax, b, 1, nullptr))) return pass_end::error;
    bnb_setup_ini_data(b, b->iwork, b->dwork, b->iwork_len, b->dwork_len, 1);
    const double v = s * b->relax.obj;
    if (v > b->best_bound)
      if ((*err = bnb_update_global_bound(b, b->relax.x, 1, 0, 2, v, b->timlim)))
        return pass_end::error;
    ++d.rounds;
    if (d.rounds % kBannerEvery == 0) print_banner(b, 0, -1, -1.0);
    if (d.rounds % (b->is_nlp ? kPeriodicNonlin : kPeriodicLinear) == 0) {
      const int rc = print_banner(b, 0, 0, b->has_timlim ? b->timlim : -1.0);
      if (rc == ZQERR_ITER_LIMIT || rc == ZQERR_TIME_LIMIT || rc == ZQERR_USER_INTERRUPT)
        return *err = rc, pass_end::error;
    }
    int integral = 0;
    const bool opt = use_point(d, &integral, err);
    if (*err) return pass_end::error;
    if (integral) {
      *solved = 1;
      // The rest's relaxation is integral: with the incumbent, nothing better remains.
      if (b->bnb_status == BNB_INCUMBENT) bnb_mark_optimal(b);
      return pass_end::done;
    }
    if (opt) return bnb_mark_optimal(b), *solved = 1, pass_end::done;
    const int r = bnb_rec_cost_fixing_ini(b, 1, nullptr);
    if (r < 0 || !had_member) return *solved = 1, pass_end::done;
    if (r == 0) return pass_end::next;
  }
}

// Steps 3 and 4 of one pass: the trial of member j and its fixing.
pass_end trial(dive &d, int j, double a, int *solved, int *err) {
  bnbdata *b = d.b;
  const bool up = trial_up(d, a);
  const int k = b->ip.intmap[j];
  const int saved = up ? b->ip.ilb[k] : b->ip.iub[k];
  set_bound(b, j, !up, up ? 1 : 0);
  int st = 0;
  solve(b, &st);
  const auto take_back = [&] { set_bound(b, j, !up, saved); };
  if (solved_ok(st)) {
    if ((*err = solution_load(&b->relax, b, 0, nullptr))) return take_back(), pass_end::error;
    take_back();
    int got = 0;
    const bool opt = use_point(d, &got, err);
    if (got) *solved = 1;
    if (*err) return pass_end::error;
    if (opt) {
      bnb_mark_optimal(b);
      return pass_end::done;
    }
    load_basis(d);
  } else if (st == RLX_INFEASIBLE || st == RLX_CUTOFF) {
    take_back();
    load_basis(d);
  } else {
    take_back();
    if (st >= RLX_ERROR_FIRST) *err = st;
    return pass_end::error;
  }
  fix_for_good(b, j, up ? 0 : 1);
  return pass_end::next;
}

}  // namespace

int bnb_find_gub_row_all_ints(const bnbdata *bnb) {
  const lpdata &lp = bnb->lp;
  if (!lp.row_nnz || !lp.rowclass || !lp.arow || bnb->ip.nint == 0) return -1;
  for (int r = 0; r < lp.m; ++r)
    if (gub_class(lp.rowclass[r]) && holds_all_ints(bnb, r)) return r;
  return -1;
}

int bnb_solve_use_gub_row(bnbdata *bnb, int row, int *solved) {
  *solved = 0;
  lpdata &lp = bnb->lp;
  if (row < 0 || row >= lp.m || !lp.arow || !gub_class(lp.rowclass[row]) ||
      !holds_all_ints(bnb, row))
    return 0;
  dive d{bnb, row, lp.rowclass[row] == RCLS_SETPACK_R ? -1.0 : 1.0, {}, {}};
  // A point the dive installs runs the reduced-cost fixing at the top, which
  // may fix a member for good; the integer list must then keep its
  // positions, or the member would leave it (read as continuous) between its
  // trial and its fixing, and the fixing would move the row activity bounds
  // from a bound it no longer has (a double count that cuts off the rest).
  const list_freeze freeze(bnb);
  save_basis(d);
  int err = 0;
  while (true) {
    ++bnb->branches, ++bnb->lp_iter_count;
    bnb_copy_counters(bnb);
    // The root counts as the first branch of the dive's search.
    if (bnb->branch_limit >= 0 && bnb->branches > bnb->branch_limit) return ZQERR_BRANCH_LIMIT;
    double a = 0;
    const int j = choose(d, &a);
    if (j < 0 && lp.rowtype[row] == LPD_ROW_EQ) break;  // the row is used up
    if (j >= 0) {
      const pass_end t = trial(d, j, a, solved, &err);
      if (t == pass_end::error) return err;
      if (t == pass_end::done) return *solved = 1, err;
    }
    const pass_end p = propagate(d, j >= 0, solved, &err);
    if (p == pass_end::error) return err;
    if (p == pass_end::done) return err;
    save_basis(d);
  }
  *solved = 1;
  return err;
}

int find_gub_cover_all_ints_not_fixed(bnbdata *bnb) {
  const lpdata &lp = bnb->lp;
  const ipdata &ip = bnb->ip;
  if (!lp.arow || !lp.row_nnz) return 0;
  int n = 0;
  for (int k = 0; k < ip.nint; ++k) n += ip.ilb[k] != ip.iub[k];
  for (int r = 0; r < lp.m; ++r) {
    if (!gub_class(lp.rowclass[r]) || members(lp, r) < n) continue;
    int free_members = 0;
    for (int q = lp.arow->starts[r]; q < lp.arow->starts[r + 1]; ++q) {
      const int k = ip.intmap[lp.arow->indices[q]];
      free_members += k >= 0 && ip.ilb[k] != ip.iub[k];
    }
    if (free_members == n) return r + 1;
  }
  return 0;
}

int find_BCOVERS(bnbdata *bnb) {
  if (!bnb->ivb_col || !bnb->lp.arow || !bnb->lp.acol) return 0;
  lpdata &lp = bnb->lp;
  int examined = 0;
  for (int i = 0; i < lp.m; ++i) {
    const int c = lp.rowclass[i];
    const bool cls = c == RCLS_MIXED || c == RCLS_CONT || c == RCLS_CONT_EQ || c == RCLS_INT_GEN ||
                     c == RCLS_INT_UNIT || c == RCLS_INT_2CONT || c == RCLS_CARD;
    if (!cls || (lp.rowflags[i] & ROWF_BINCOVER)) continue;
    ++examined;
    ivb_mark_linked_row(bnb, i);
  }
  return examined;
}
