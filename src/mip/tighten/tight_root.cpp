// The root bound-tightening pass (bound_tighing) and the slack bounds of
// inequality rows (bnb_set_slack_bounds). The GUB-cover step it calls lives
// in tight_gub_cover.cpp.
//
// bound_tighing copies the working real bounds, runs the continuous row
// propagation, rounds of integer tightening with row tests, the GUB-cover
// and dual-reduction steps and the rounding of implied-integer columns until
// a round changes nothing, and writes the result back into the working
// bounds and the working model. It never solves an LP.
#include <algorithm>
#include <cmath>

#include "mip/data/lpdata_tighten.h"
#include "mip/pool/cutpool.h"
#include "mip/tighten/tight_internal.h"
#include "mip/tree/tree.h"

using namespace tight;

namespace {

struct limits {
  double U, L;
  int flag;
};

limits objective_limits(const bnbdata *b) {
  const double s = sense(b);
  limits l{s * INF, s * b->best_bound, 1};
  if (b->lp.is_nonlinear) l.L = -s * INF, l.flag = 0;
  if (b->bnb_status == BNB_INCUMBENT || has_incumbent(b)) l.U = b->best_obj, l.flag = 1;
  else if (b->usecutoffobj) l.U = b->cutoffobj, l.flag = 1;
  return l;
}

// Coefficient reduction runs when the loaded coefficients can be put back,
// its bit is set and no single block of a split tree is current.
bool coef_reduction_on(const bnbdata *b) {
  return tight_coef_edits_allowed(b) && (b->prelevel_tree & TIGHT_COEF) &&
         !(b->ntrees > 0 && b->cur_tree >= 0);
}

// Whether the search has branched below the root node.
bool root_has_children(const bnbdata *b) {
  if (b->root_node < 0 || !b->pool.nodes) return false;
  return (b->pool.nodes[b->root_node].flags & (NODE_CHILD1 | NODE_CHILD2)) != 0;
}

// Rounds implied-integer continuous columns; 1 when a bound moved.
int round_implied_integers(bnbdata *b, double *lo, double *up, double ftol) {
  const lpdata &lp = b->lp;
  const double itol = std::max(1e-6, b->inttol);
  int changed = 0;
  for (int j = 0; j < lp.n; ++j) {
    if (ipos(b, j) >= 0 || !(lp.colflags[j] & COLF_IMPLINT) || lo[j] == up[j]) continue;
    if (lo[j] > ILO && lo[j] != std::floor(lo[j])) {
      const double K = lo[j] >= 0 ? std::floor(lo[j]) : std::floor(lo[j] - itol);
      const double v = lo[j] >= K + ftol ? K + 1 : K;
      if (v > lo[j]) {
        lpdata_update_row_lp_lbound(&b->lp, j, lo[j], v);
        lo[j] = v, b->lb[j] = v;
        model_lower(b, j, v);
        changed = 1;
      }
    }
    if (up[j] < IUP && up[j] != std::floor(up[j])) {
      const double K = up[j] >= 0 ? std::floor(up[j] + ftol) : std::floor(up[j] + itol);
      const double v = up[j] >= K + 1 - ftol ? K + 1 : K;
      if (v < up[j]) {
        lpdata_update_row_lp_ubound(&b->lp, j, up[j], v);
        up[j] = v, b->ub[j] = v;
        model_upper(b, j, v);
        changed = 1;
      }
    }
  }
  return changed;
}

// Step 5b: rounds of integer tightening. -1 infeasible, else whether a
// change is reported; *go_c asks for the GUB and dual steps.
int integer_rounds(bnbdata *b, double *lo, double *up, int *rowmark, int *colwork, double *scratch,
                   int *passres, bool *go_c, bool dual_ok) {
  bool any = false;
  *go_c = false;
  for (int call = 1; call <= 11; ++call) {
    if (bnb_test_infeas_rows(b, &b->lp, rowmark, lo, up, 0, b->feas_tol, b->zero_tol) < 0)
      return -1;
    // Without the row marks the sweep makes no dual reduction (columns of
    // redundant rows sent to their cost's bound, the dual fixing stage).
    const int e = bnb_ip_tighing(b, -1, 0, b->rhs, dual_ok ? rowmark : nullptr,
                                 dual_ok ? colwork : nullptr, lo, up, scratch, nullptr, nullptr);
    if (e < 0) return -1;
    if (e > 0) {
      *passres = 1;
      any = true;
      if (call == 11) *go_c = true;
      continue;
    }
    if (!any) *go_c = true;
    return any ? 1 : 0;
  }
  return any && !*go_c ? 1 : 0;
}

// Step 7 for one continuous column whose copies changed.
void write_back_continuous(bnbdata *b, int j, double *lo, double *up, double ftol, double ztol,
                           int *passres) {
  const double c = cost(b)[j];
  const double olo = b->lb[j], oup = b->ub[j];
  if (lo[j] == 0.0 && std::fabs(c) > 1e8 && up[j] < std::min(b->feas_tol, 1e-7)) {
    lpdata_update_row_lp_ubound(&b->lp, j, up[j], 0.0);
    up[j] = 0.0;
  } else if (std::fabs(up[j] - lo[j]) <= std::min((std::fabs(up[j]) + 1) * ztol, 1e-5) &&
             std::fabs(c) < 1e8 && lo[j] != up[j]) {
    const double mid = (lo[j] + up[j]) / 2;
    lpdata_update_row_lp_ubound(&b->lp, j, up[j], mid);
    lpdata_update_row_lp_lbound(&b->lp, j, lo[j], mid);
    lo[j] = up[j] = mid;
  }
  if (lo[j] == up[j]) {
    *passres = 1;
    b->lb[j] = lo[j], b->ub[j] = up[j];
    model_lower(b, j, lo[j]);
    model_upper(b, j, up[j]);
    return;
  }
  if (up[j] < oup) {
    if (up[j] < oup - ftol) {
      b->ub[j] = up[j];
    } else {
      lpdata_update_row_lp_ubound(&b->lp, j, up[j], oup);
      up[j] = oup;
    }
  }
  if (lo[j] > olo) {
    const bool sc = (b->lp.colflags[j] & COLF_SEMICONT) != 0;
    if (sc || lo[j] > olo + ftol) {
      b->lb[j] = lo[j];
      if (sc) model_lower(b, j, lo[j]);
    } else {
      lpdata_update_row_lp_lbound(&b->lp, j, lo[j], olo);
      lo[j] = olo;
    }
  }
}

void write_back(bnbdata *b, double *lo, double *up, int mark, double ftol, double ztol,
                int *passres) {
  ipdata &ip = b->ip;
  for (int j = 0; j < b->lp.n; ++j) {
    const int k = ipos(b, j);
    if (k >= 0) {
      const double nl = dlo(ip.ilb[k]), nu = dup(ip.iub[k]);
      const bool changed = nl != b->lb[j] || nu != b->ub[j];
      if (mark && changed) {
        if (nl == nu) {
          ++b->nfixed_top;
          ip.iflags[k] |= b->ntrees > 0 ? IPF_TREE_CHANGED : IPF_FIXED_TOP;
        } else if (((ip.iflags[k] & 3) == 3) || (ip.iflags[k] & IPF_TREE_CHANGED)) {
          ip.iflags[k] |= IPF_TREE_TIGHTENED;
        }
      }
      if (nl != b->lb[j]) model_lower(b, j, nl);
      if (nu != b->ub[j]) model_upper(b, j, nu);
      b->lb[j] = nl, b->ub[j] = nu;
      continue;
    }
    if (lo[j] != b->lb[j] || up[j] != b->ub[j])
      write_back_continuous(b, j, lo, up, ftol, ztol, passres);
  }
}

}  // namespace

void bnb_set_slack_bounds(bnbdata *bnb, double *lo, double *up, int topool) {
  lpdata &lp = bnb->lp;
  if (!bnb->row_slack_ub) return;
  for (int i = 0; i < lp.m; ++i) {
    if (lp.rowtype[i] != LPD_ROW_LE && lp.rowtype[i] != LPD_ROW_GE) continue;
    if (lp.rowflags[i] & ROWF_UNSAFE) refresh_row(bnb, i, lo, up, nullptr);
    double v = INF;
    if (lp.rowtype[i] == LPD_ROW_LE && lp.row_nmin[i] == lp.row_nnz[i]) v = lp.row_minres[i];
    if (lp.rowtype[i] == LPD_ROW_GE && lp.row_nmax[i] == lp.row_nnz[i]) v = -lp.row_maxres[i];
    const int n = lp.n;
    if (v < 1e8 && bnb->ip.map_cap > n + i && bnb->ip.intmap[n + i] >= 0)
      v = std::trunc(v + bnb->inttol);
    if (lp.rowflags[i] & ROWF_EQLIKE) v = 0.0;
    if (v < bnb->row_slack_ub[i] && v < 1e8) bnb->row_slack_ub[i] = v;
  }
  if (topool) cp_cal_slack_bounds(bnb->model, 0, lo, up);
}

int bound_tighing(bnbdata *bnb, int mode, int mark) {
  (void)mode;
  if (!(bnb->prelevel_tree & TIGHT_SIMPLE) || !bnb->lb || bnb->dwork_len < 3 * bnb->lp.n) return 0;
  const int n = bnb->lp.n, m = bnb->lp.m, nint = bnb->ip.nint;
  if (bnb->iwork_len < 2 * nint + 3 * n + 3 * m) return 0;
  const double ftol = std::max(1e-5, bnb->feas_tol), ztol = std::min(bnb->zero_tol, 1e-8);
  const limits lim = objective_limits(bnb);
  double *lo = bnb->dwork, *up = bnb->dwork + n, *scratch = bnb->dwork + 2 * n;
  std::copy(bnb->lb, bnb->lb + n, lo);
  std::copy(bnb->ub, bnb->ub + n, up);
  if (tight_state *t = tight_get(bnb))
    if (bnb_rec_cost_fixing_ini_cont(bnb, lo, up) != 0) t->cont_rc_changed = 1;
  int *rowmark = bnb->iwork + nint, *colwork = rowmark + m, *dualwork = colwork + n + m;
  const int dualwork_len = bnb->iwork_len - (nint + 2 * m + n);
  int passres = 0, infeasible = 0;
  // Dual reductions keep one optimal point of the model as it stands, not
  // every feasible one. Once the root has children, nodes below may already
  // carry dual fixings of their own, made on the unreduced root; a global one
  // made now can cut away the points those kept (x fixed at 0 in one subtree,
  // raised to 1 for the whole tree), so after branching only the reductions
  // that keep every feasible point better than the incumbent run here.
  const bool dual_ok = !root_has_children(bnb);
  if (lim.flag) objective_probing(bnb, lo, up, lim.U, lim.L);
  for (int round = 0; round < 100; ++round) {
    bool change = false;
    int r = 1;
    for (int call = 0; call < 11 && r == 1; ++call)
      r = lpdata_lp_tighing(&bnb->lp, lo, up, bnb->rhs, lim.flag, bnb->ip.intmap, lim.L, lim.U,
                            bnb->feas_tol, bnb->zero_tol, bnb->ip.ilb, bnb->ip.iub, 0, nullptr,
                            nullptr, 0, nullptr);
    if (r < 0) {
      infeasible = 1;
      break;
    }
    bool go_c = false;
    const int ir = integer_rounds(bnb, lo, up, rowmark, colwork, scratch, &passres, &go_c, dual_ok);
    if (ir < 0) {
      infeasible = 1;
      break;
    }
    if (ir > 0 && !go_c) change = true;
    if (go_c) {
      if (check_gub_cover_rows(bnb, lo, up, scratch)) {
        change = true;
      } else if (dual_ok && (bnb->prelevel_tree & TIGHT_DUAL)) {
        int nfx = 0;
        if (bnb_dual_bound_tighting(bnb, rowmark, dualwork, dualwork_len, lo, up, bnb->rhs, &nfx, 1,
                                    1))
          change = true;
        if (nfx) passres = 1;
      }
    }
    if (round_implied_integers(bnb, lo, up, ftol)) {
      if (!change) passres = 1;
      change = true;
    }
    if (round == 0 && lim.flag && obj_transfer_row_tighing(bnb, nullptr, nullptr, lo, up, lim.U))
      passres = 1, change = true;
    if (!change) break;
  }
  if (!infeasible && coef_reduction_on(bnb)) {
    int *iw = bnb->iwork + nint;
    double *dw = bnb->dwork + 2 * n;
    if (bnb_try_coef_reduction(bnb, lo, up, bnb->rhs, iw, bnb->iwork_len - nint, dw,
                               bnb->dwork_len - 2 * n))
      passres = 1;
  }
  write_back(bnb, lo, up, mark, ftol, ztol, &passres);
  bnb_set_slack_bounds(bnb, bnb->lb, bnb->ub, 1);
  return infeasible ? -1 : passres;
}
