// Lasting restrictions from strong branching at the root, and the recording
// of a list of integer bound changes.
//
// add_obj_cut reads the strong-branching log of the root (the child values
// of the candidates whose two trials were solved). When the objective moves
// in known steps and is one column z, a binary k whose down child (k = 0)
// and up child (k = 1) bound the objective at Ldn and Lup gives the valid
// cut c0 s z - (Lup - Ldn) k >= Ldn - s c (tag "BOBJ"); otherwise the
// smaller child value of the chosen column, when it clearly lies above the
// root's value, raises the global bound (and the objective-bound cut). Both
// hold for the whole search only at depth 0.
//
// do_cutoff_branch_top makes a failed strong-branching side at the top node
// a lasting exclusion and follows it: the conflict graph, the GUB rows, the
// rows' implied bounds of the other candidates and the top node's reduced
// costs may fix further columns for the whole search.
//
// change_bounds_list records new (lower, upper) pairs of integer columns at
// a node (its subtree) or for the whole search; fixed binaries are followed
// through the conflict graph when the tree presolve level asks for it.
#include <algorithm>
#include <cmath>
#include <set>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cuts.h"
#include "mip/mip_state.h"
#include "mip/pool/cutpool.h"
#include "mip/tighten/tighten.h"
#include "mip/tree/tree.h"
#include "model/model.h"

namespace {

constexpr double kTwoTermMargin = 1e-5;    // child bound above the node value by this share
constexpr double kScoreFloor = 0.0055625;  // two-term cut only for scores above this share of c0
constexpr double kBoundMargin = 0.01;      // global bound only this share above the node value
constexpr double kUsable = 1e8;            // bounds of this magnitude or more are not used
constexpr int kCgraphFixing = 0x80;        // prelevel_tree bit: conflict-graph fixing

// Distinct objective coefficient magnitudes (1, 2 or "more").
int objective_classes(const lpdata &lp) {
  std::set<double> mags;
  for (int t = 0; t < lp.obj_nnz && mags.size() < 3; ++t) mags.insert(std::fabs(lp.obj_val[t]));
  return static_cast<int>(mags.size());
}

struct log_scan {
  double best = -1e300;  // best score m
  int ld = -1, lu = -1;  // entries with the largest down and up child values
  int own = -1;          // entry of the branching column
};

// Expected gain of entry e, in the minimisation sense.
double entry_score(bnbdata *bnb, const sb_log_entry &e, double nodeobj) {
  const double s = bnb->lp.objsign;
  double g = 0;
  if (e.down_eval) g += (1 - e.frac) * (s * bnb_local_bound_obj(bnb, e.down_obj * s) - nodeobj);
  if (e.up_eval) g += e.frac * (s * bnb_local_bound_obj(bnb, e.up_obj * s) - nodeobj);
  return s * g;
}

log_scan scan_log(bnbdata *bnb, const sb_log &log, int j, double nodeobj) {
  const double s = bnb->lp.objsign;
  log_scan L;
  for (int i = 0; i < log.count; ++i) {
    const sb_log_entry &e = log.e[i];
    if (!e.down_eval && !e.up_eval) continue;
    const double sc = entry_score(bnb, e, nodeobj);
    if (sc > L.best) L.best = sc;
    if (e.down_eval && (L.ld < 0 || s * e.down_obj > s * log.e[L.ld].down_obj)) L.ld = i;
    if (e.up_eval && (L.lu < 0 || s * e.up_obj > s * log.e[L.lu].up_obj)) L.lu = i;
    if (e.column == j) L.own = i;
  }
  return L;
}

// The entry the two-term cut is built on, or -1.
int choose_entry(bnbdata *bnb, const sb_log &log, const log_scan &L, double nodeobj, double c0) {
  const double su = entry_score(bnb, log.e[L.lu], nodeobj);
  const double sd = entry_score(bnb, log.e[L.ld], nodeobj);
  if (std::max({su, sd, L.best}) <= std::max(std::fabs(c0), 1.0) * kScoreFloor) return -1;
  if (su > sd && su > L.best) return L.lu;
  if (sd > su && L.best > su) return L.ld;
  return L.own;
}

// Files the two-term cut over objective column z and binary k; true when
// filed.
bool file_two_term(bnbdata *bnb, const sb_log_entry &e, int z, double c0) {
  const double s = bnb->lp.objsign;
  const double ldn = bnb_local_bound_obj(bnb, s * e.down_obj);
  const double lup = bnb_local_bound_obj(bnb, s * e.up_obj);
  const int k = e.column;
  int ind[2];
  double val[2];
  const bool zfirst = z < k;
  ind[zfirst ? 0 : 1] = z, val[zfirst ? 0 : 1] = c0 * s;
  ind[zfirst ? 1 : 0] = k, val[zfirst ? 1 : 0] = -(lup - ldn);
  cut_ctx ctx;
  cut_ctx_init(&ctx, bnb, 0);
  int filed = 0;
  const int got = bnb_add_cut(&ctx, 1, -1, 2, ind, val, bnb->zero_tol,
                              ldn - bnb->lp.objconst * s, &filed, 0, nullptr, 0, "BOBJ");
  return got == CUT_FILED;
}

}  // namespace

void sb_log_add(sb_log *log, int column, int floor_value, float frac, double down_obj,
                double up_obj) {
  if (!log || log->count >= SB_LOG_CAP) return;
  log->e[log->count++] = sb_log_entry{column, 1, down_obj, 1, up_obj, floor_value, frac};
}

int add_obj_cut(bnbdata *bnb, int /*node*/, const sb_log *log, int j, int depth, double nodeobj) {
  const lpdata &lp = bnb->lp;
  if (!log || log->count == 0 || (lp.obj_flags & OBJF_NONLINEAR) || bnb->obj_step_cut == 0)
    return 0;
  const int nobj = lp.obj_nnz;
  if (bnb->obj_step_cut > 0 && objective_classes(lp) == 1 && nobj != 1) return 0;
  const double s = lp.objsign, t = s * nodeobj;
  const log_scan L = scan_log(bnb, *log, j, nodeobj);
  double C = t;
  if (L.own >= 0) {
    const sb_log_entry &e = log->e[L.own];
    if (e.down_eval) C = s * e.down_obj;
    if (e.up_eval) C = e.down_eval ? std::min(C, s * e.up_obj) : s * e.up_obj;
  }
  const double sdn = L.ld >= 0 ? s * log->e[L.ld].down_obj : -1e300;
  const double sup = L.lu >= 0 ? s * log->e[L.lu].up_obj : -1e300;
  if (nobj == 1 && std::max(sdn, sup) > (std::fabs(nodeobj) + 1) * kTwoTermMargin + t) {
    if (L.lu < 0 || L.ld < 0) return 0;
    const double c0 = lp.obj_val[0];
    const int pick = choose_entry(bnb, *log, L, nodeobj, c0);
    if (pick >= 0) {
      if (depth != 0) return 0;
      const sb_log_entry &e = log->e[pick];
      const int k = e.column;
      if (bnb->lb[k] == 0.0 && bnb->ub[k] == 1.0 && e.floor == 0 && e.frac > 0 && e.down_eval &&
          e.up_eval && k != lp.obj_ind[0] && file_two_term(bnb, e, lp.obj_ind[0], c0))
        return 1;
    }
  }
  // The smaller child value of the branching column bounds the whole search.
  if (depth != 0 || !(std::fabs(C) < kUsable) || !(C > (std::fabs(nodeobj) + 1) * kBoundMargin + t) ||
      nobj <= 1 || bnb->ntrees != 0 || !(C > bnb->best_bound))
    return 0;
  bnb_update_global_bound(bnb, nullptr, 0, 0, -10, C, -1);
  cut_ctx ctx;
  cut_ctx_init(&ctx, bnb, 0);
  int budget = 1, filed = 0, status = 0, found = 0, result = 0;
  return bnb_add_objcut(&ctx, 2, 0, &budget, &filed, &status, &found, bnb->cutlevel_tree, 0,
                        &result);
}

int change_bounds_list(bnbdata *bnb, int n, const int *ints, const int *newbounds, int node,
                       int *work, int /*unused*/, int *err) {
  *err = 0;
  int count = 0;
  for (int t = 0; t < n; ++t) {
    const int k = ints[t], o = bnb->ip.intlist[k];
    const int l = bnb->ip.ilb[k], u = bnb->ip.iub[k];
    const int nl = std::max(newbounds[2 * t], l), nu = std::min(newbounds[2 * t + 1], u);
    for (int side = 0; side < 2; ++side) {
      const bool raise = side == 0;
      if (raise ? !(nl > bnb->ip.ilb[k]) : !(nu < bnb->ip.iub[k])) continue;
      const bool binary = bnb->lb[o] == 0.0 && bnb->ub[o] == 1.0;
      const int got = change_int_bounds(bnb, o, raise ? nl : bnb->ip.ilb[k],
                                        raise ? bnb->ip.iub[k] : nu, nullptr, nullptr, node, 0, -1);
      if (got < 0) {
        *err = ZQERR_OUT_OF_MEMORY;
        return count;
      }
      count += got;
      if (!binary || !(bnb->prelevel_tree & kCgraphFixing) || !bnb->cgraph || !work) continue;
      int g = 0;
      if (bnb_cgraph_fixing(bnb, o, work, node, &g, bnb->lb, bnb->ub, nullptr, nullptr, nullptr,
                            nullptr)) {
        *err = ZQERR_OUT_OF_MEMORY;
        return count;
      }
      if (g < 0) return -1;
      count += g;
    }
  }
  return count;
}

namespace {

// The dual constant (objective constant plus b'y) of the snapshot, when its
// row duals are those of the working rows alone (no cut rows in the solve).
bool snapshot_dual_constant(const bnbdata *bnb, double *out) {
  const solution &rx = bnb->relax;
  const cutpool *cp = bnb->model->mip ? bnb->model->mip->cutpool : nullptr;
  if (!rx.redcost || !rx.rowdual || rx.nrows != bnb->lp.m || (cp && cp->ncuts > 0) || !bnb->rhs)
    return false;
  double c = bnb->lp.objconst;
  for (int i = 0; i < bnb->lp.m; ++i) c += bnb->rhs[i] * rx.rowdual[i];
  *out = c;
  return true;
}

}  // namespace

int do_cutoff_branch_top(bnbdata *bnb, int node, int j, int fix_at, int side, int n,
                         const int *cols, int skip, int *error) {
  *error = 0;
  // j's surviving side for the whole search, with its conflict-graph and
  // GUB-row fixings.
  const int own = do_cutoff_branch_tree(bnb, node, j, fix_at, side, error);
  if (*error || own <= 0) return own;
  int count = own - 1;
  const int k = bnb->ip.intmap[j];
  if (bnb->ip.ilb[k] == bnb->ip.iub[k]) ++bnb->nfixed;
  // The bounds the rows now imply for the other candidates.
  const int f = strong_check_frac_list(bnb, -1, skip, n, cols, nullptr, bnb->iwork);
  if (f == -2) count += 1;
  else if (f < 0) return -1;
  else count += f;
  // The reduced costs of the top node's relaxation bound the objective over
  // every box: columns whose move would pass the cutoff are fixed.
  const double tol = std::fmin(1e-6, bnb->feas_tol);
  double base = 0;
  if (bnb->relax.dinfeas < tol && snapshot_dual_constant(bnb, &base)) {
    const int d = bnb_try_fixe_on_top_use_dual(bnb, bnb->relax.redcost, base);
    if (d < 0) return -1;
    count += d;
  }
  // The model takes j's bounds.
  const double lo = std::max(bnb->lb[j], static_cast<double>(bnb->ip.ilb[k]));
  const double up = std::min(bnb->ub[j], static_cast<double>(bnb->ip.iub[k]));
  bnb->lb[j] = lo, bnb->ub[j] = up;
  if (lo > bnb->model->lb[j]) bnb_ZQmodifyLowerBounds(bnb, 1, &j, &lo);
  if (up < bnb->model->ub[j]) bnb_ZQmodifyUpperBounds(bnb, 1, &j, &up);
  if (count > 0 && bnb_update_bounds_stack(bnb, nullptr)) *error = ZQERR_INTERNAL_ERROR;
  return count;
}
