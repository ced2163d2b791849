// The zero-point trial of the root set-up. Many models (fixed-charge and
// covering models with equality rows among integers) have a cheap feasible
// point with every binary off and every integer that may be 0 at 0; the
// relaxation rarely lands there, and the search may need many nodes before
// it finds a first incumbent. The trial fixes those columns at 0, checks the
// rows by their activity bounds, and, with continuous columns, solves the
// relaxation of what is left; an integral answer that holds the rows becomes
// the incumbent and a fractional one goes to the rounding. Everything is put
// back afterwards: the integer bounds, the working model's bounds and basis,
// and the root relaxation's solution in the model (solved again from its
// basis), which the cut rounds that follow read.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_activity.h"
#include "mip/heur/heur.h"
#include "mip/tighten/tighten.h"
#include "mip/tree/solution.h"
#include "model/model.h"
#include "mip/presolve/mip_feas_check.h"
#include "tarvo.h"

namespace {

constexpr int kRowZeroPoint = 0x400000;  // row holds with every column at its bound nearest zero

// Rows the trial must look at: 0 when every row is ignored or holds at the
// zero point (all hold: nothing to try, *all_hold = true).
int rows_to_check(const bnbdata *bnb, bool *all_hold) {
  const lpdata &lp = bnb->lp;
  int check = 0, hold = 0;
  for (int i = 0; i < lp.m; ++i) {
    const int cls = static_cast<unsigned char>(lp.rowclass[i]);
    if (cls == 10 || (lp.rowflags[i] & (ROWF_SEMIFREE | ROWF_SEMIFREE_NEAR))) continue;
    if (lp.rowflags[i] & kRowZeroPoint) ++hold;
    else ++check;
  }
  *all_hold = check == 0 && hold == lp.m;
  return check;
}

// Sets the integer upper bound of position k to 0 with the activity bounds.
void fix_at_zero(bnbdata *bnb, int k) {
  const int j = bnb->ip.intlist[k];
  lpdata_update_row_ubound(&bnb->lp, j, bnb->ip.iub[k], 0);
  bnb->ip.iub[k] = 0;
}

bool rows_infeasible(bnbdata *bnb) {
  return bnb_test_infeas_rows(bnb, &bnb->lp, nullptr, bnb->lb, bnb->ub, 0, bnb->feas_tol,
                              bnb->zero_tol) < 0;
}

// Saved integer bounds and the buffers to put them back.
struct saved_bounds {
  std::vector<int> lb, ub;   // integer bounds before the trial
  std::vector<int> cols;     // column buffer of the restore
  std::vector<double> vals;  // value buffer of the restore
  void restore(bnbdata *bnb, int tomodel) {
    bnb_restore_int_bounds(bnb, lb.data(), ub.data(), cols.data(), vals.data(), tomodel);
  }
};

// Fixes the columns of the trial. Returns the number fixed, or -1 when the
// rows cannot hold with them (bounds restored).
int fix_columns(bnbdata *bnb, saved_bounds &sv) {
  const ipdata &ip = bnb->ip;
  const lpdata &lp = bnb->lp;
  int fixed = 0, generals = 0;
  for (int k = 0; k < ip.nint; ++k) {
    const int j = ip.intlist[k];
    if (ip.ilb[k] == 0 && ip.iub[k] == 1 && lp.colclass[j] != 4) fix_at_zero(bnb, k), ++fixed;
    else if (ip.ilb[k] < ip.iub[k] - 1) ++generals;
  }
  if (fixed && rows_infeasible(bnb)) return sv.restore(bnb, 0), -1;
  if (generals) {
    for (int k = 0; k < ip.nint; ++k)
      if (ip.ilb[k] == 0 && ip.iub[k] > 1 && lp.colclass[ip.intlist[k]] != 4)
        fix_at_zero(bnb, k), ++fixed;
    if (fixed && rows_infeasible(bnb)) return sv.restore(bnb, 0), -1;
  }
  return fixed;
}

// The relaxation with the fixings; the trial point when it is solved. The
// working model, its basis and its root solution are put back.
bool solve_trial(bnbdata *bnb, saved_bounds &sv, std::vector<double> &x, double &obj) {
  ZQmodel *m = bnb->model;
  // The load reads the pool's cut rows too while they are out of use.
  const int rows = std::max(m->ncons, model_solution_rows(m));
  std::vector<int> cbas(static_cast<size_t>(m->nvars) + 1), rbas(static_cast<size_t>(rows) + 1);
  const bool basis = ZQgetBasis(m, cbas.data(), rbas.data()) == 0;
  bool ok = bnb_apply_int_bounds(bnb, sv.lb.data(), sv.ub.data(), bnb->ip.ilb, bnb->ip.iub,
                                 sv.cols.data(), sv.vals.data()) == 0;
  const int prelevel = bnb->lp_prelevel;
  int status = 0;
  if (ok) {
    bnb->lp_prelevel = 510, bnb->start_state = START_NONE;
    bnb_optimizeLP_node(bnb, &status, 4, -BNB_INF, 1, 0, 2);  // an unbounded answer stands
    bnb->lp_prelevel = prelevel;
    ok = (status == RLX_OPTIMAL || status == RLX_BASIC_OPTIMAL || status == RLX_UNRELIABLE) &&
         m->sol;
    if (ok) x.assign(m->sol->x, m->sol->x + m->nvars), obj = m->sol->pobj;
  }
  ZQfreeSolverMemory(m);
  sv.restore(bnb, 1);
  if (basis) ZQloadBasis(m, cbas.data(), rbas.data());
  bnb->start_state = START_INSTALLED;
  // The root relaxation's solution back in the model (from its basis).
  int st = 0;
  bnb_optimizeLP(bnb, &st, 4, -BNB_INF, 0);
  return ok;
}

// The trial point of a pure integer model: the fixed value, else the upper
// bound (capped); false when it violates a row.
bool integer_point(bnbdata *bnb, std::vector<double> &x, double &obj) {
  const ipdata &ip = bnb->ip;
  x.assign(static_cast<size_t>(bnb->model->nvars), 0.0);
  for (int k = 0; k < ip.nint; ++k)
    x[static_cast<size_t>(ip.intlist[k])] =
        ip.ilb[k] == ip.iub[k] ? ip.ilb[k] : std::fmin(ip.iub[k], 1e8);
  double viol = 0;
  if (mip_cal_round_feas_model(bnb->model, x.data(), nullptr, &viol, &obj, nullptr) != 1)
    return false;
  return viol <= bnb->feas_tol;
}

// Integral points become the incumbent when they beat the cutoff; others go
// to the rounding. Returns the error slot.
int offer_point(bnbdata *bnb, const std::vector<double> &x, double obj) {
  std::vector<int> list(static_cast<size_t>(bnb->ip.nint) + 1);
  int nsecond = 0, nfixfrac = 0;
  const int nfrac = ipdata_x_vio_list(&bnb->ip, x.data(), list.data(), &nsecond, &nfixfrac, 0,
                                      bnb->inttol, bnb->relinttol);
  if (nfrac == 0) {
    if (!(bnb_sense(bnb) * obj < bnb->cutoff)) return 0;
    // The relaxation may hand back a point it could not vouch for (status
    // unreliable): only a point that holds the rows becomes the incumbent.
    double viol = 0;
    if (mip_cal_round_feas_model(bnb->model, x.data(), nullptr, &viol, nullptr, nullptr) != 1 ||
        viol > bnb->feas_tol)
      return 0;
    // No fixing by reduced costs from here: the root data it reads are set
    // up after the set-up (the root tightening then fixes with this point).
    int st = 0;
    return bnb_update_ipsol(bnb, x.data(), -1, 1, 0, obj, bnb->has_timlim ? bnb->timlim : -1.0, &st,
                            4);
  }
  int found = 0;
  return bnb_round_relaxation(bnb, x.data(), nullptr, obj, list.data(), nfrac, 20, 101, &found);
}

}  // namespace

int test_if_all_int_eq_null_get_mip(bnbdata *bnb) {
  const lpdata &lp = bnb->lp;
  if (lp.is_nonlinear || (bnb->sub_level > 0 && bnb->sub_kind < 2) || bnb->ip.nint == 0) return 0;
  if (!lp.rowclass || !lp.rowflags || !lp.colclass || !bnb->lb) return 0;
  bool all_hold = false;
  if (rows_to_check(bnb, &all_hold) == 0) {
    if (all_hold) bnb->int_eq_tried = 1;
    return 0;
  }
  const ipdata &ip = bnb->ip;
  saved_bounds sv{std::vector<int>(ip.ilb, ip.ilb + ip.nint),
                  std::vector<int>(ip.iub, ip.iub + ip.nint),
                  std::vector<int>(static_cast<size_t>(ip.nint) + 1),
                  std::vector<double>(static_cast<size_t>(ip.nint) + 1)};
  const int fixed = fix_columns(bnb, sv);
  if (fixed <= 0) {
    if (fixed == 0) sv.restore(bnb, 0);
    return 0;
  }
  std::vector<double> x;
  double obj = 0;
  bool have = false;
  const bool continuous = ip.nint < lp.n;
  if (continuous) {
    have = solve_trial(bnb, sv, x, obj);
  } else {
    have = integer_point(bnb, x, obj);
    sv.restore(bnb, 0);
  }
  if (!have) return 0;
  const int rc = offer_point(bnb, x, obj);
  bnb->int_eq_tried = 1;
  return rc;
}
