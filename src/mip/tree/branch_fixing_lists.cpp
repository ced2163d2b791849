// Branching on fixing lists and on GUB rows with fixing lists. These
// constructions sit beside the node loop's own branching: nothing in the
// search calls them; they are offered to a branching rule that wants them.
//
// A literal is a column j (+x_j: the literal holds at the column's lower
// bound) or its complement ~j (-x_j: holds at the upper bound), as in the
// bin-node codes. A fixing list puts every literal at its bound; its
// complement is the branching cut "at least one literal leaves its bound"
// (sum of +x_j - x_k >= 1 + bound sum), filed like the cut of the cost-class
// branching. Two families:
//  - check_cut_branch_use_fracs picks the nearly integral free binaries of
//    the node's point and tests their rounding in one relaxation solve
//    (node_compute_lp_fixe_list, which also shrinks an infeasible list to
//    the literals that take part in the proof); check_cut_branch picks a
//    literal list by weights; make_list_son_and_cut_son makes a fixing son
//    and a cut son.
//  - check_gub_cut_branch picks a GUB row through the branching column,
//    grows a fixing list over its members by relaxation solves
//    (node_compute_lp_fixe_list_gub) and makes the sons with
//    make_list_bin_branches_gub or make_list_bin_branches;
//    partition_gub2_2 splits a GUB row's free binaries into two weighted
//    sides.
// Every operation that changes bounds for a solve puts them back before it
// returns, also on failure.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata_activity.h"
#include "mip/data/lpdata_classify.h"
#include "mip/pool/cutpool.h"
#include "mip/tighten/tighten.h"
#include "mip/tree/solution.h"
#include "mip/tree/tree.h"
#include "model/basis_services.h"
#include "model/model.h"

namespace {

constexpr double kFracSumCap = 0.49;   // the rounded list's fractionalities stay below this sum
constexpr int kMinListPos = 10;        // the rounded list may hold this many at least
constexpr double kMinWeight = 1e-5;    // candidate weights below this are no candidates
constexpr int kTightenPasses = 6;      // integer bound tightening rounds of a fixing test
constexpr double kRayTol = 1e-9;       // a column takes part in a ray above this magnitude
constexpr int kGubMinType = 3;         // GUB records below this candidate count do not compete
constexpr double kGubWeightTie = 1e-5; // GUB weights this close are equal
constexpr int kMinPartition = 5;       // a partition needs this many members assigned

int lit_col(int lit) { return lit >= 0 ? lit : ~lit; }

bool free_binary(const bnbdata *b, int j) {
  const int k = j >= 0 && j < b->lp.n ? b->ip.intmap[j] : -1;
  return k >= 0 && b->ip.ilb[k] == 0 && b->ip.iub[k] == 1;
}

bool tree_binary(const bnbdata *b, int j) {
  return free_binary(b, j) && (!b->lb || (b->lb[j] == 0 && b->ub[j] == 1));
}

double row_sign(const bnbdata *b, int r) {
  return b->lp.rowclass[r] == RCLS_SETPACK_R ? -1.0 : 1.0;
}

bool gub_class(const bnbdata *b, int r) {
  const int c = b->lp.rowclass[r];
  return c == RCLS_SETPACK || c == RCLS_SETPACK_R;
}

// An inequality GUB row whose slack a son may set to 0.
bool slack_row(const bnbdata *b, int r) {
  const int t = b->lp.rowtype[r];
  return (t == 1 || t == -1) && !(b->lp.rowflags[r] & ROWF_EQLIKE) &&
         (!b->model->contype || b->model->contype[r] != 'E');
}

// The integer bounds of the search, saved for a test and put back after it
// (activity sums and the working model with them).
struct saved_bounds {
  bnbdata *b;
  std::vector<int> lb, ub;
  explicit saved_bounds(bnbdata *bb) : b(bb), lb(bb->ip.ilb, bb->ip.ilb + bb->ip.nint),
                                      ub(bb->ip.iub, bb->ip.iub + bb->ip.nint) {}
  void restore() {
    std::vector<int> cols(static_cast<size_t>(b->ip.nint) + 1);
    std::vector<double> vals(static_cast<size_t>(b->ip.nint) + 1);
    bnb_restore_int_bounds(b, lb.data(), ub.data(), cols.data(), vals.data(), 1);
  }
};

// Puts the literal at its bound in the integer bounds and activity sums.
void fix_literal(bnbdata *b, int lit) {
  const int j = lit_col(lit), k = b->ip.intmap[j];
  if (k < 0) return;
  int &l = b->ip.ilb[k], &u = b->ip.iub[k];
  if (lit >= 0 && u != l) {
    lpdata_update_row_ubound(&b->lp, j, u, l);
    u = l;
  } else if (lit < 0 && l != u) {
    lpdata_update_row_lbound(&b->lp, j, l, u);
    l = u;
  }
}

// Row test and integer bound tightening over the fixed literals (on copies
// of the continuous bounds). True when the fixing is infeasible.
bool propagate_fails(bnbdata *b, bool tighten) {
  const int n = b->lp.n;
  std::vector<double> clo(b->lb, b->lb + n), cup(b->ub, b->ub + n);
  if (bnb_test_infeas_rows(b, &b->lp, nullptr, clo.data(), cup.data(), 0, b->feas_tol,
                           b->zero_tol) < 0)
    return true;
  if (!tighten || !(b->prelevel_tree & 2) || b->ip.nint == 0) return false;
  const int worklen = b->ip.nint + n + b->lp.m + 1;
  std::vector<int> work(static_cast<size_t>(worklen), 0);
  std::vector<int> olb(b->ip.ilb, b->ip.ilb + b->ip.nint), oub(b->ip.iub, b->ip.iub + b->ip.nint);
  for (int pass = 0; pass < kTightenPasses; ++pass) {
    int nfixed = 0;
    const int r = bnb_bound_tighting(b, &nfixed, work.data(), worklen, -1, olb.data(), oub.data(),
                                     clo.data(), cup.data());
    if (r < 0) return true;
    if (r == 0) break;
  }
  return false;
}

// Sends the integer bounds that differ from the saved ones to the model.
int install(bnbdata *b, const saved_bounds &s) {
  std::vector<int> cols(static_cast<size_t>(b->ip.nint) + 1);
  std::vector<double> vals(static_cast<size_t>(b->ip.nint) + 1);
  return bnb_apply_int_bounds(b, s.lb.data(), s.ub.data(), b->ip.ilb, b->ip.iub, cols.data(),
                              vals.data());
}

// The outcome of one relaxation solve of a fixing test.
int judge_fixing(bnbdata *b, int st, double *obj, int *err) {
  if (st == RLX_INFEASIBLE || st == RLX_CUTOFF) return -1;
  if (st == ZQERR_TIME_LIMIT) return -4;
  if (st >= RLX_ERROR_FIRST) {
    *err = st;
    return -3;
  }
  if (st != RLX_OPTIMAL && st != RLX_BASIC_OPTIMAL && st != RLX_UNRELIABLE) return -2;
  ZQmodel *m = b->model;
  if (!m->sol || !m->sol->x) return -2;
  *obj = m->sol->pobj;
  if (st == RLX_UNRELIABLE ||
      ipdata_numfrac_x(&b->ip, m->sol->x, b->inttol, b->relinttol) > 0 ||
      b->lp_infeas > b->feas_tol)
    return 1;
  int status = 0;
  bnb_update_ipsol(b, m->sol->x, b->cur_node, 1, 0, m->sol->pobj, -1.0, &status, 3);
  if (status == ZQERR_USER_INTERRUPT) *err = status;
  return 2;
}

// Fixes the literals, tests and solves; the bounds are left fixed for the
// caller to restore. Result as node_compute_lp_fixe_list.
int fix_and_solve(bnbdata *b, const saved_bounds &s, int nlits, const int *lits, bool tighten,
                  double *obj, int *err) {
  for (int i = 0; i < nlits; ++i) fix_literal(b, lits[i]);
  if (propagate_fails(b, tighten)) return -1;
  if (int rc = install(b, s)) {
    *err = rc;
    return -3;
  }
  int st = 0;
  bnb_optimizeLP(b, &st, 0, bnb_get_globalbound_opt(b), 1);
  return judge_fixing(b, st, obj, err);
}

// Whether column j takes part in the row combination y (model rows and the
// pool's rows in use).
bool in_ray(const bnbdata *b, const double *y, int nrows, int j) {
  const lmat *ac = b->lp.acol;
  double s = 0;
  if (ac)
    for (int t = ac->starts[j]; t < ac->starts[j + 1]; ++t) s += y[ac->indices[t]] * ac->values[t];
  if (std::fabs(s) > kRayTol) return true;
  if (nrows <= b->lp.m) return false;  // the pool's rows took no part in the solve
  int nnz = 0, *rows = nullptr;
  double *vals = nullptr;
  if (ZQgetCutColPrt(b->model, j, &nnz, &rows, &vals) || !rows || !vals) return false;
  s = 0;
  for (int t = 0; t < nnz; ++t)
    if (b->lp.m + rows[t] < nrows) s += y[b->lp.m + rows[t]] * vals[t];
  return std::fabs(s) > kRayTol;
}

// The literals of an infeasible fixing that take part in the infeasibility
// proof of the last solve: a backward solve of the row infeasibilities
// gives the combination of rows; only literals whose columns it touches
// stay. The shorter list is kept only when fixing it alone is infeasible
// too, so the cut that forbids it never removes a feasible point.
void shrink_to_ray(bnbdata *b, const saved_bounds &s, int *nlits, int *lits, bool tighten) {
  ZQmodel *m = b->model;
  if (!is_tran_ok(m) || !m->sol || !m->sol->slack) return;
  // The rows of the solve: the model's, and the pool's when they were in use.
  const int rows = m->ncons + (cp_cuts_in_use(m) ? std::max(cp_num_cuts(m), 0) : 0);
  std::vector<double> rhs(static_cast<size_t>(rows) + 1, 0.0), y(rhs.size(), 0.0);
  bool any = false;
  for (int i = 0; i < rows; ++i) {
    const double v = m->sol->slack[i];
    if (std::fabs(v) > b->feas_tol) rhs[i] = v > 0 ? 1.0 : -1.0, any = true;
  }
  if (!any || ZQdoDenseBTRAN(m, rhs.data(), y.data())) return;
  std::vector<int> kept;
  for (int i = 0; i < *nlits; ++i)
    if (in_ray(b, y.data(), rows, lit_col(lits[i]))) kept.push_back(lits[i]);
  if (kept.empty() || static_cast<int>(kept.size()) == *nlits) return;
  const_cast<saved_bounds &>(s).restore();
  double obj = 0;
  int err = 0;
  const int r = fix_and_solve(b, s, static_cast<int>(kept.size()), kept.data(), tighten, &obj,
                              &err);
  if (r == -1 && !err) {
    std::copy(kept.begin(), kept.end(), lits);
    *nlits = static_cast<int>(kept.size());
  }
}

// The bounds of column c in force (integer bounds for an integer column).
void col_bounds(const bnbdata *b, int c, double *l, double *u) {
  const int k = b->ip.intmap[c];
  *l = k >= 0 ? b->ip.ilb[k] : b->lb[c];
  *u = k >= 0 ? b->ip.iub[k] : b->ub[c];
}

// Whether row i cannot be met over the bounds in force.
bool row_violated(const bnbdata *b, int i) {
  const lmat *ar = b->lp.arow;
  double lo = 0, hi = 0;
  for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q) {
    double l, u;
    col_bounds(b, ar->indices[q], &l, &u);
    const double a = ar->values[q];
    lo += a > 0 ? a * l : a * u;
    hi += a > 0 ? a * u : a * l;
  }
  const char t = b->model->contype ? b->model->contype[i] : 'L';
  const double r = b->rhs ? b->rhs[i] : b->model->rhs[i], tol = std::max(b->feas_tol, 1e-9);
  return ((t == 'G' || t == 'E') && hi < r - tol) || ((t == 'L' || t == 'E') && lo > r + tol);
}

// After the row test proved the fixing infeasible: the literals of the
// first row that no point within the bounds meets. That row alone is the
// proof, so fixing only its literals is infeasible too.
void shrink_to_row(bnbdata *b, int *nlits, int *lits) {
  const lmat *ac = b->lp.acol, *ar = b->lp.arow;
  if (!ac || !ar) return;
  for (int i = 0; i < *nlits; ++i) {
    const int c = lit_col(lits[i]);
    for (int t = ac->starts[c]; t < ac->starts[c + 1]; ++t) {
      const int r = ac->indices[t];
      if (!row_violated(b, r)) continue;
      std::vector<int> kept;
      for (int h = 0; h < *nlits; ++h) {
        const int d = lit_col(lits[h]);
        for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q)
          if (ar->indices[q] == d) {
            kept.push_back(lits[h]);
            break;
          }
      }
      std::copy(kept.begin(), kept.end(), lits);
      *nlits = static_cast<int>(kept.size());
      return;
    }
  }
}

}  // namespace

int node_compute_lp_fixe_list(bnbdata *bnb, int *nlits, int *lits, bool tighten, double *obj,
                              int *err) {
  *err = 0;
  if (*nlits <= 0 || bnb->ip.nint == 0) return -3;
  saved_bounds s(bnb);
  for (int i = 0; i < *nlits; ++i) fix_literal(bnb, lits[i]);
  int r = 0;
  if (propagate_fails(bnb, false)) {
    shrink_to_row(bnb, nlits, lits);
    r = -1;
  } else {
    s.restore();
    r = fix_and_solve(bnb, s, *nlits, lits, tighten, obj, err);
    if (r == -1 && !*err) shrink_to_ray(bnb, s, nlits, lits, tighten);
  }
  s.restore();
  return r;
}

int check_cut_branch_use_fracs(bnbdata *bnb, int *nlits, int *lits, int j, double nodeobj,
                               int nfrac, const int *fraccols, const double *fracvals, int node,
                               int *err) {
  (void)nodeobj;
  *err = 0;
  std::vector<std::pair<double, int>> cand;  // (weight, position)
  for (int p = 0; p < nfrac; ++p) {
    const int c = fraccols[p];
    if (c == j || !tree_binary(bnb, c)) continue;
    const double v = fracvals[p];
    cand.push_back({-std::min(v, 1 - v), p});
  }
  std::stable_sort(cand.begin(), cand.end(),
                   [](const auto &a, const auto &b) { return a.first > b.first; });
  const int cap = std::max(kMinListPos, static_cast<int>(cand.size()) / 2);
  double sum = 0;
  int take = 0;
  for (const auto &c : cand) {
    if (sum - c.first > kFracSumCap || take + 1 > cap) break;
    sum -= c.first;
    ++take;
  }
  if (take < 2) return 0;
  const int base = *nlits;
  for (int t = 0; t < take; ++t) {
    const int p = cand[t].second;
    lits[(*nlits)++] = fracvals[p] > 0.5 ? ~fraccols[p] : fraccols[p];
  }
  int n = *nlits - base;
  double obj = 0;
  const int r = node_compute_lp_fixe_list(bnb, &n, lits + base, true, &obj, err);
  // The solves leave their own basis in the model: the node's goes back.
  reload_basis(bnb, node, 1);
  if (r == -1 && !*err) {
    *nlits = base + n;
    return -1;
  }
  if (r == 1 || r == 2) return 1;
  return r;
}

namespace {

// The column split's estimates of j (minimisation sense), as the cost-class
// branching takes them.
void split_estimates(const bnbdata *b, int j, const sb_result *sb, double f, double e,
                     double *emax, double *emin) {
  const double s = b->lp.objsign;
  const int k = b->ip.intmap[j];
  const double a = std::fabs(f);
  const double dn = sb && sb->down.evaluated ? std::fabs(sb->down.obj - s * e)
                                              : (k >= 0 && b->ip.pc_dn ? a * b->ip.pc_dn[k] : 0);
  const double up = sb && sb->up.evaluated ? std::fabs(sb->up.obj - s * e)
                                            : (k >= 0 && b->ip.pc_up ? (1 - a) * b->ip.pc_up[k] : 0);
  *emax = std::max(dn, up);
  *emin = std::min(dn, up);
}

int unfixed_ints(const bnbdata *b) {
  int c = 0;
  for (int k = 0; k < b->ip.nint; ++k) c += b->ip.ilb[k] != b->ip.iub[k];
  return c;
}

}  // namespace

int check_cut_branch(bnbdata *bnb, int j, const sb_result *sb, double f, double nodeobj,
                     int ncand, const int *candcols, const float *candvals, const double *x,
                     std::vector<int> *lits) {
  double emax = 0, emin = 0;
  split_estimates(bnb, j, sb, f, nodeobj, &emax, &emin);
  const double floor_w = std::max(emax, kMinWeight);
  std::vector<std::pair<double, int>> cand;  // (weight, literal)
  const ipdata &ip = bnb->ip;
  if (candcols) {
    for (int p = 0; p < ncand; ++p) {
      const int c = candcols[p];
      const double w = std::fabs(candvals[p]);
      if (c != j && w >= floor_w) cand.push_back({w, candvals[p] < 0 ? ~c : c});
    }
  } else if (bnb->root_up && bnb->root_down) {
    for (int k = 0; k < ip.nint; ++k) {
      const int c = ip.intlist[k];
      if (c == j || ip.ilb[k] == ip.iub[k]) continue;
      const double up = bnb->root_up[c], dn = bnb->root_down[c];
      const double w = std::max(up, -dn);
      if (w >= floor_w) cand.push_back({w, std::fabs(dn) > std::fabs(up) ? ~c : c});
    }
  }
  if (cand.size() < 2) return 0;
  std::stable_sort(cand.begin(), cand.end(),
                   [](const auto &a, const auto &b) { return a.first > b.first; });
  if (emax >= cand.front().first) return 0;
  // The prefix stops at a weight below the gap's share: between twice the
  // smaller estimate and the larger one, and a tenth of the gap.
  const double s = bnb->lp.objsign;
  const double gap = bnb->cutoff < 1e30 ? std::fabs(bnb->cutoff - s * nodeobj) : 1e30;
  const double thr = std::max(std::min(2 * emin, emax), std::min(0.1 * gap, emax));
  const int cap = std::max(kMinListPos, std::min(100, unfixed_ints(bnb) / 10));
  const double step = bnb->obj_step_cut;
  int added = 0;
  double sum = 0;
  for (size_t t = 0; t < cand.size() && added < cap; ++t) {
    if (added >= 2 && cand[t].first < thr) break;
    if (added >= 2 && step > 0 && sum >= step && (added % 10) == 0) break;
    const int lit = cand[t].second, c = lit_col(lit);
    const int k = ip.intmap[c];
    // A point that already has the literal far off its bound drops it.
    if (x && k >= 0) {
      const double off = lit >= 0 ? x[c] - ip.ilb[k] : ip.iub[k] - x[c];
      if (off > 0.5) continue;
    }
    lits->push_back(lit);
    sum += cand[t].first;
    ++added;
  }
  return added;
}

namespace {

bool prepend_bin(bnbdata *b, int son, int code) {
  NodePool &p = b->pool;
  int e;
  if (node_get_freebinNode(&p, &e)) return false;
  p.bin_nodes[e].code = code;
  p.bin_nodes[e].next = p.nodes[son].binhead;
  p.nodes[son].binhead = e;
  return true;
}

// The fixing of a literal as a node change (kind 1 for a plain literal:
// upper bound to the lower; kind 2 for a complemented one).
modification literal_change(const bnbdata *b, int lit) {
  const int c = lit_col(lit), k = b->ip.intmap[c];
  const int l = b->ip.ilb[k], u = b->ip.iub[k];
  return lit >= 0 ? modification{u, l, c, 0, MOD_INT_UB} : modification{l, u, c, 0, MOD_INT_LB};
}

// A side node above son A that carries one more fixing. 0 or 2001.
int chain_above(bnbdata *b, int node, int A, const modification &m) {
  int N;
  if (node_get_freeNode(&b->pool, &N)) return ZQERR_OUT_OF_MEMORY;
  NodePool &p = b->pool;
  node_initialize(&p, N, node, p.nodes[A].depth);
  Node &n = p.nodes[N];
  n.basis = -1;
  n.flags = NODE_SIDE | NODE_CHILD1;
  n.mod = m;
  n.frac = 0.5f;
  node_insert_parent(A, N, b, -1);
  return 0;
}

// The fixing son's changes: 0/1 columns as bin-node entries, the first
// other column as the son's own change, the rest as nodes chained above.
int fix_son_literals(bnbdata *b, int node, int A, int nlits, const int *lits) {
  bool own = false;
  for (int i = 0; i < nlits; ++i) {
    const int c = lit_col(lits[i]), k = b->ip.intmap[c];
    if (k < 0 || b->ip.ilb[k] == b->ip.iub[k]) continue;
    if (tree_binary(b, c)) {
      if (!prepend_bin(b, A, lits[i] >= 0 ? ~c : c)) return ZQERR_OUT_OF_MEMORY;
    } else if (!own) {
      b->pool.nodes[A].mod = literal_change(b, lits[i]);
      own = true;
    } else if (int rc = chain_above(b, node, A, literal_change(b, lits[i]))) {
      return rc;
    }
  }
  return 0;
}

// Takes a fresh son of node at depth + 1 (counted open, linked as a child).
int take_son(bnbdata *b, int node, int *S) {
  if (node_get_freeNode(&b->pool, S)) return ZQERR_OUT_OF_MEMORY;
  NodePool &p = b->pool;
  node_initialize(&p, *S, node, p.nodes[node].depth + 1);
  Node &n = p.nodes[*S];
  n.basis = p.nodes[node].basis;
  n.bound = p.nodes[node].bound;
  n.mod = modification{};
  ++b->open_nodes;
  Node &P = p.nodes[node];
  if (P.flags & NODE_CHILD1) {
    P.flags |= NODE_CHILD2;
    P.child2 = *S;
  } else {
    P.flags |= NODE_CHILD1;
    P.child1 = *S;
  }
  return 0;
}

// Puts the sons on the dive list or in the heap by the parent's bound.
int queue_list_sons(bnbdata *b, int node, const int *sons, int count) {
  Node &P = b->pool.nodes[node];
  if (!b->is_nlp)
    for (int i = 0; i < count; ++i) node_inc_usebasic(&b->bpool, b->pool.nodes[sons[i]].basis);
  const bool dive = !sons_to_heap(b, P) && b->nlocal <= 2;
  for (int i = 0; i < count; ++i) {
    if (dive) {
      b->pool.nodes[sons[i]].flags |= NODE_IN_LIST;
      b->dive[b->nlocal++] = sons[i];
    } else if (heap_insert(&b->heap, sons[i], &b->pool)) {
      return ZQERR_OUT_OF_MEMORY;
    }
  }
  return 0;
}

}  // namespace

int make_list_son_and_cut_son(bnbdata *bnb, int node, int j, int nlits, const int *lits,
                              bool single, int nfrac, int *fixson, int *cutson) {
  *fixson = *cutson = -1;
  int cut = -1;
  if (!add_cut_son(bnb, nlits, lits, &cut)) return 0;
  int A = -1, B = -1;
  if (!single)
    if (int rc = take_son(bnb, node, &A)) return rc;
  if (int rc = take_son(bnb, node, &B)) return rc;
  NodePool &p = bnb->pool;
  const int16_t nf = static_cast<int16_t>(std::min(nfrac, 32767));
  Node &C = p.nodes[B];
  C.mod = modification{-2, 0, cut + bnb->lp.m, 0, MOD_ROWTYPE};
  C.flags |= NODE_SIDE;
  C.frac = 0.5f;
  C.nfrac = nf;
  const int k = bnb->ip.intmap[j];
  bool has_j = false;
  for (int i = 0; i < nlits; ++i) has_j |= lit_col(lits[i]) == j;
  if (A >= 0) {
    p.nodes[A].frac = 0.5f, p.nodes[A].nfrac = nf;
    if (int rc = fix_son_literals(bnb, node, A, nlits, lits)) return rc;
  }
  if (has_j && k >= 0 && bnb->ip.pc_dn && bnb->ip.pc_up) {
    if (A >= 0) bnb->pool.nodes[A].estimate = 0.5f * bnb->ip.pc_dn[k];
    bnb->pool.nodes[B].estimate = 0.5f * bnb->ip.pc_up[k];
  }
  const int sons[2] = {B, A};
  if (int rc = queue_list_sons(bnb, node, sons, A >= 0 ? 2 : 1)) return rc;
  ++bnb->cut_branch_count;
  *fixson = A;
  *cutson = B;
  return 1;
}

int make_list_bin_branches_gub(bnbdata *bnb, int node, int nlits, const int *lits, double est,
                               double est2, int nfrac, int *son1, int *son2) {
  *son1 = *son2 = -1;
  if (nlits <= 0) return 0;
  int A, B;
  if (int rc = take_son(bnb, node, &A)) return rc;
  if (int rc = take_son(bnb, node, &B)) return rc;
  NodePool &p = bnb->pool;
  const int16_t nf = static_cast<int16_t>(std::min(nfrac, 32767));
  Node &F = p.nodes[A];
  F.frac = 0.5f, F.nfrac = nf;
  F.estimate = static_cast<float>(std::fabs(est - est2));
  // Entries with no column (1e30 and beyond, or past the columns) are skipped.
  bool first = true;
  for (int i = 0; i < nlits; ++i) {
    const int c = lit_col(lits[i]);
    if (c >= bnb->lp.n || bnb->ip.intmap[c] < 0) continue;
    if (first) {
      bnb->pool.nodes[A].mod = literal_change(bnb, lits[i]);
      first = false;
    } else if (!prepend_bin(bnb, A, lits[i] >= 0 ? ~c : c)) {
      return ZQERR_OUT_OF_MEMORY;
    }
  }
  Node &O = bnb->pool.nodes[B];
  O.flags |= NODE_SIDE;
  O.frac = 0.5f, O.nfrac = nf, O.estimate = 0;
  const int sons[2] = {A, B};
  if (int rc = queue_list_sons(bnb, node, sons, 2)) return rc;
  *son1 = A, *son2 = B;
  return 1;
}

namespace {

// Bin-node entries of one GUB son's list (see make_list_bin_branches).
bool add_list_entries(bnbdata *b, int son, int row, const std::vector<int> &list) {
  for (const int e : list) {
    const int c = lit_col(e);
    if (c >= b->lp.n) {
      if (slack_row(b, row) && !prepend_bin(b, son, b->lp.n + row)) return false;
      continue;
    }
    if (!free_binary(b, c)) continue;
    if (!prepend_bin(b, son, e >= 0 ? ~c : c)) return false;
  }
  return true;
}

}  // namespace

int make_list_bin_branches(bnbdata *bnb, int node, int row, const std::vector<int> &first,
                           const std::vector<int> &second, int nfrac, double bound, int *son1,
                           int *son2) {
  *son1 = *son2 = -1;
  int A, B;
  if (int rc = take_son(bnb, node, &A)) return rc;
  if (int rc = take_son(bnb, node, &B)) return rc;
  NodePool &p = bnb->pool;
  const int16_t nf = static_cast<int16_t>(std::min(nfrac, 32767));
  for (const int s : {A, B}) {
    Node &S = p.nodes[s];
    S.frac = 0.5f, S.estimate = 0, S.nfrac = nf;
    S.mod = modification{};
    S.mod.kind = MOD_SET;
    S.mod.index = s == A ? ~row : ~row - bnb->lp.m;
  }
  if (bnb->ntrees <= 1) p.nodes[A].bound = bound * bnb->lp.objsign;
  if (!add_list_entries(bnb, A, row, second) || !add_list_entries(bnb, B, row, first))
    return ZQERR_OUT_OF_MEMORY;
  const int sons[2] = {A, B};
  if (int rc = queue_list_sons(bnb, node, sons, 2)) return rc;
  *son1 = A, *son2 = B;
  return 1;
}

int node_compute_lp_fixe_list_gub(bnbdata *bnb, int row, std::vector<int> *list, double tol,
                                  double *obj, int *err) {
  *err = 0;
  const lmat *ar = bnb->lp.arow;
  if (!ar || list->empty() || bnb->ip.nint == 0) return -3;
  const double s = row_sign(bnb, row);
  saved_bounds sv(bnb);
  size_t fixed = 0;
  int r = 0;
  for (;;) {
    for (; fixed < list->size(); ++fixed) fix_literal(bnb, (*list)[fixed]);
    if (propagate_fails(bnb, false)) {
      r = -1;
      break;
    }
    if (int rc = install(bnb, sv)) {
      *err = rc, r = -3;
      break;
    }
    int st = 0;
    bnb_optimizeLP(bnb, &st, 4, bnb_get_globalbound_opt(bnb), 1);
    r = judge_fixing(bnb, st, obj, err);
    if (r != 1) break;
    // Members the point leaves fractional join the list at their zero side.
    const double *x = bnb->model->sol->x;
    const size_t before = list->size();
    for (int q = ar->starts[row]; q < ar->starts[row + 1]; ++q) {
      const int c = ar->indices[q];
      if (!free_binary(bnb, c)) continue;
      const double t = x[c] - std::floor(x[c]);
      if (t > tol && t < 1 - tol) list->push_back(s * ar->values[q] > 0 ? c : ~c);
    }
    if (list->size() == before) break;
  }
  sv.restore();
  return r == 1 || r == 2 ? 0 : r;
}

namespace {

// The GUB row through j that competes best (GUB records of candidate count
// at least 3, largest weight, the smaller count on a tie); -1 none.
int best_gub_row(const bnbdata *b, int j) {
  const lmat *ac = b->lp.acol;
  if (!ac || !b->row_work || !b->gub_stat) return -1;
  const auto *st = static_cast<const clique_stat *>(b->gub_stat);
  int best = -1;
  for (int t = ac->starts[j]; t < ac->starts[j + 1]; ++t) {
    const int r = ac->indices[t];
    if (!gub_class(b, r) || b->row_work[r] <= 0) continue;
    const clique_stat &g = st[b->row_work[r] - 1];
    if (g.ncand < kGubMinType) continue;
    if (best < 0) {
      best = r;
      continue;
    }
    const clique_stat &h = st[b->row_work[best] - 1];
    if (g.vmax > h.vmax + kGubWeightTie ||
        (std::fabs(g.vmax - h.vmax) <= kGubWeightTie && g.ncand < h.ncand))
      best = r;
  }
  return best;
}

int unfixed_members(const bnbdata *b, int r) {
  const lmat *ar = b->lp.arow;
  int c = 0;
  for (int q = ar->starts[r]; q < ar->starts[r + 1]; ++q) {
    const int k = b->ip.intmap[ar->indices[q]];
    c += k >= 0 && b->ip.ilb[k] != b->ip.iub[k];
  }
  return c;
}

bool gives_up(const bnbdata *b, int j, const sb_result *sb, double f, double nodeobj, int flag) {
  double emax = 0, emin = 0;
  split_estimates(b, j, sb, f, nodeobj, &emax, &emin);
  const double s = b->lp.objsign;
  const double X = std::fabs(s * nodeobj - b->cutoff);
  const double A1 = std::min(std::fabs(nodeobj) + 1, X);
  const double A2 = std::min(0.01 * (std::fabs(nodeobj) + 1), 0.99 * X);
  const bool big = emax > A2 / 100 ||
                   ((b->bnb_status == BNB_INCUMBENT || b->usecutoffobj) && emin >= A1);
  return big && flag == 0 && emin >= 1e-6 && !b->ip.two_values;
}

}  // namespace

int check_gub_cut_branch(bnbdata *bnb, int j, const sb_result *sb, double f, double nodeobj,
                         int node, int nfrac, int flag, int *err) {
  *err = 0;
  if (!bnb->row_work || bnb->ntrees > 1 || !bnb->lp.arow || !bnb->lp.acol ||
      gives_up(bnb, j, sb, f, nodeobj, flag))
    return 0;
  const int R = best_gub_row(bnb, j);
  if (R < 0 || bnb->n_gub_sel <= 0 || unfixed_members(bnb, R) <= 3 || !free_binary(bnb, j))
    return 0;
  const lmat *ar = bnb->lp.arow;
  const double s = row_sign(bnb, R);
  int jlit = 0;
  for (int q = ar->starts[R]; q < ar->starts[R + 1]; ++q)
    if (ar->indices[q] == j) jlit = s * ar->values[q] > 0 ? j : ~j;
  std::vector<int> list{jlit};
  double obj = nodeobj;
  const int r = node_compute_lp_fixe_list_gub(bnb, R, &list, 0.001, &obj, err);
  reload_basis(bnb, node, 1);
  if (*err) return 0;
  int A = -1, B = -1, rc = 0;
  if (list.size() == 2) {
    rc = make_list_bin_branches_gub(bnb, node, 2, list.data(), 0, 0, nfrac, &A, &B);
  } else if (list.size() > 2) {
    std::vector<int> other;
    for (int q = ar->starts[R]; q < ar->starts[R + 1]; ++q) {
      const int c = ar->indices[q];
      const int lit = s * ar->values[q] > 0 ? c : ~c;
      if (free_binary(bnb, c) && std::find(list.begin(), list.end(), lit) == list.end())
        other.push_back(lit);
    }
    if (slack_row(bnb, R)) other.push_back(bnb->lp.n);
    rc = make_list_bin_branches(bnb, node, R, list, other, nfrac,
                                r == 0 ? obj : bnb->pool.nodes[node].bound * bnb->lp.objsign,
                                &A, &B);
  }
  if (rc < 0 || rc > 1) {
    *err = rc;
    return 0;
  }
  return rc == 1 ? 3 : 0;
}

namespace {

// A member's weight by the pseudo-costs (fractional) or the reduced cost.
double member_weight(const bnbdata *b, int c, double x, double dj, bool frac) {
  const int k = b->ip.intmap[c];
  const double pdn = b->ip.pc_dn ? b->ip.pc_dn[k] : 0, pup = b->ip.pc_up ? b->ip.pc_up[k] : 0;
  if (frac) return x > 0.5 ? (pdn + 0.5) * x : (pup + 0.5) * (1 - x);
  const double rc = std::fabs(dj);
  return (b->ip.iflags && (b->ip.iflags[k] & IPF_TREE_CHANGED)) ? std::max(rc, std::max(pdn, pup))
                                                                : rc;
}

}  // namespace

int partition_gub2_2(bnbdata *bnb, int j, int row, double nodeobj, const double *x,
                     const double *dj, const double *rowdual, std::vector<int> *sides,
                     int *slackside, double *est) {
  const lmat *ar = bnb->lp.arow;
  *slackside = 0, *est = 0;
  if (!ar || row < 0 || row >= bnb->lp.m) return 0;
  const double s = bnb->lp.objsign;
  const double g = (bnb->bnb_status == BNB_INCUMBENT || bnb->usecutoffobj)
                       ? 0.01 * std::fabs(bnb->cutoff - nodeobj * s)
                       : 1e-4 * (std::fabs(bnb->best_bound) + 1);
  const int b0 = ar->starts[row], len = ar->starts[row + 1] - b0;
  sides->assign(static_cast<size_t>(len), 0);
  std::vector<std::pair<double, int>> fr, in;  // (weight, position)
  for (int q = 0; q < len; ++q) {
    const int c = ar->indices[b0 + q];
    if (!free_binary(bnb, c)) continue;
    if (c == j) {
      (*sides)[q] = 1;  // j first, on the first side
      continue;
    }
    const bool f = std::fabs(x[c] - std::round(x[c])) > bnb->inttol;
    const double w = member_weight(bnb, c, x[c], dj ? dj[c] : 0, f);
    (f ? fr : in).push_back({w, q});
  }
  auto by_weight = [](const auto &a, const auto &b) { return a.first > b.first; };
  std::stable_sort(fr.begin(), fr.end(), by_weight);
  std::stable_sort(in.begin(), in.end(), by_weight);
  // Fractional members to the side with the smaller fractional sum so far.
  double sum[2] = {0, 0}, e[2] = {0, 0};
  int assigned = 0;
  for (const auto &m : fr) {
    const int c = ar->indices[b0 + m.second];
    const int side = sum[0] <= sum[1] ? 0 : 1;
    sum[side] += x[c], e[side] += m.first;
    (*sides)[m.second] = side == 0 ? 1 : -1;
    ++assigned;
  }
  // Integral members: weighty ones (above the gap) to the first side, the
  // others to the second.
  for (const auto &m : in) {
    const int side = m.first > g ? 0 : 1;
    e[side] += m.first;
    (*sides)[m.second] = side == 0 ? 1 : -1;
    ++assigned;
  }
  if (slack_row(bnb, row) && rowdual)
    *slackside = std::fabs(rowdual[row]) > bnb->zero_tol ? 1 : -1;
  if (assigned < kMinPartition) return 0;
  *est = std::max(e[0], e[1]);
  return 1;
}
