// Branching on a cut over the integer columns of one objective-cost
// magnitude. When the unfixed integer costs of the objective take exactly
// two magnitudes, the columns of one magnitude move that part of the
// objective in whole steps together: with literal +x for a cost of the
// objective's sign and -x otherwise, the sum of the literals is integral at
// every integer point. Where it is fractional at the node's point (value
// const + dist, k = const + trunc(dist)), the node may be split into
// sum <= k and sum >= k + 1 instead of on the branching column. Both sons
// are solved with the cut active (a son's fractional point goes to the
// rounding heuristics); the cut split is taken only when their
// objective gains are at least the column split's estimates and one of them
// clearly more. A son found infeasible leaves the other side as a valid
// restriction of the node's subtree: the cut stays active (result 2).
//
// The cut is filed in the pool as an inactive branching cut (flag 0x08,
// tag "BRANCH"); its sense and right-hand side are set per use, and the
// sons carry it as their own change (kinds 10, 11 and 12).
//
// Without two magnitudes, for a caller that reads the son marks, the cut
// is over one objective-cost class (chosen in branch_cut_class.cpp) and
// the sons must beat the column split by a weighted score. A class sum
// that is integral at the point is probed with sum <= k - 1 first: when
// that fails and the branching column belongs to the class, the first son
// becomes sum = k. A son that gained much less than the column split
// promised is marked to be split on the column at once.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cuts.h"
#include "mip/data/ipdata.h"
#include "mip/heur/heur.h"
#include "mip/pool/cutpool.h"
#include "mip/tree/branch_cut_class.h"
#include "mip/tree/tree.h"
#include "model/model.h"

namespace {

constexpr double kFoldFloor = 0.01;       // a group whose sum is this close to integral is no cut
constexpr double kStrictGain = 1.00001;   // one son's gain must beat its estimate by this factor
constexpr int kIntInfLo = -2147483645;    // integer bounds beyond these are infinite
constexpr int kIntInfUp = 2147483644;

// One literal group of the two-value split.
struct group {
  std::vector<int> lits;  // j plain (+x), ~j complemented (-x)
  double cons = 0;        // constant part of the sum at the point
  double dist = 0;        // distance part
  double fold() const {
    const double t = dist - std::floor(dist);
    return t > 0.5 ? 1 - t : t;
  }
};

double cost(const bnbdata *b, int j) { return b->model->cost ? b->model->cost[j] : 0.0; }

// The two magnitudes of the unfixed integer costs; false unless exactly two.
bool two_magnitudes(const bnbdata *b, double *first) {
  const ipdata &ip = b->ip;
  double m1 = -1, m2 = -1;
  for (int k = 0; k < ip.nint; ++k) {
    const int j = ip.intlist[k];
    const double c = std::fabs(cost(b, j));
    if (ip.ilb[k] == ip.iub[k] || !(c > b->zero_tol)) continue;
    if (m1 < 0 || c == m1) {
      m1 = c;
    } else if (m2 < 0 || c == m2) {
      m2 = c;
    } else {
      return false;
    }
  }
  *first = m1;
  return m1 > 0 && m2 > 0;
}

// The two groups over the relaxation point x.
void collect(const bnbdata *b, const double *x, double first, group *g1, group *g2) {
  const ipdata &ip = b->ip;
  const double s = b->lp.objsign;
  for (int k = 0; k < ip.nint; ++k) {
    const int j = ip.intlist[k];
    const double c = cost(b, j);
    if (ip.ilb[k] == ip.iub[k] || !(std::fabs(c) > b->zero_tol)) continue;
    if (ip.ilb[k] < kIntInfLo || ip.iub[k] > kIntInfUp) break;
    group &g = std::fabs(c) == first ? *g1 : *g2;
    if (s * c > 0) {
      g.lits.push_back(j);
      g.cons += ip.ilb[k];
      g.dist += x[j] - ip.ilb[k];
    } else {
      g.lits.push_back(~j);
      g.cons -= ip.iub[k];
      g.dist += ip.iub[k] - x[j];
    }
  }
}

// Sets the cut's sense and right-hand side and switches it on.
void set_cut(bnbdata *b, int cut, char sense, double rhs) {
  cp_set_sense_rhs(b->model, cut, sense, rhs);
  ZQsetCutsActive(b->model, 1, &cut);
}

// Deletes the cut through the pool's deletion path of the search, so that
// the cuts filed after it (an objective cut filed when a son's point was an
// incumbent) stay named by the nodes and references that hold them.
void drop_cut(bnbdata *b, int *cut) {
  cut_ctx ctx;
  cut_ctx_init(&ctx, b, 0);
  cut_delete_list(&ctx, 1, cut);
  *cut = -1;
}

}  // namespace

// Files the branching cut over the literals (coefficient +1 plain, -1
// complemented), inactive and flagged; 1 filed (*cut its index), else 0.
int add_cut_son(bnbdata *bnb, int count, const int *lits, int *cut) {
  *cut = -1;
  if (count <= 0) return 0;
  std::vector<std::pair<int, double>> t;
  double rhs = 1;
  for (int i = 0; i < count; ++i) {
    const int j = lits[i] >= 0 ? lits[i] : ~lits[i];
    const double a = lits[i] >= 0 ? 1.0 : -1.0;
    const int k = bnb->ip.intmap[j];
    if (k >= 0) rhs += a * (a > 0 ? bnb->ip.ilb[k] : bnb->ip.iub[k]);
    t.push_back({j, a});
  }
  std::sort(t.begin(), t.end());
  std::vector<int> cols;
  std::vector<double> vals;
  for (const auto &e : t) cols.push_back(e.first), vals.push_back(e.second);
  cut_ctx ctx;
  cut_ctx_init(&ctx, bnb, 0);
  int filed = 0;
  if (bnb_add_cut(&ctx, 1, -1, count, cols.data(), vals.data(), bnb->zero_tol, rhs, &filed, 0,
                  nullptr, 0, "BRANCH") != CUT_FILED)
    return 0;
  int n = 0;
  ZQgetCutsInfo(bnb->model, &n, nullptr);
  *cut = n - 1;
  ZQsetCutsFlag(bnb->model, 1, cut, &kBranchCutFlag);
  ZQunsetCutsActive(bnb->model, 1, cut);
  return 1;
}

namespace {
int judge_son(bnbdata *bnb, int st, double *obj, int *err);
}  // namespace

// Solves the working model with the cut as it is set: 0 solved, 2 solved
// but doubtful (status 50), -1 infeasible, cut off or integral (an integral
// point is offered as incumbent), -2 unbounded or undecided, -3 error
// (*err). *obj the value (model sense).
int node_compute_lp_cut(bnbdata *bnb, double *obj, int *err) {
  *err = 0;
  if (bnb_update_bounds_stack(bnb, nullptr)) {
    *err = ZQERR_INTERNAL_ERROR;
    return -3;
  }
  // The pool's rows take part in the solve as rows of the model; they are
  // put out of use again afterwards when they were out of use before.
  ZQmodel *md = bnb->model;
  const bool was_in_use = cp_cuts_in_use(md) != 0;
  if (!was_in_use && ZQuseCuts(md)) {
    ZQunuseCuts(md);
    *err = ZQERR_OUT_OF_MEMORY;
    return -3;
  }
  int st = 0;
  bnb_optimizeLP(bnb, &st, 0, bnb_get_globalbound_opt(bnb), 1);
  const int r = judge_son(bnb, st, obj, err);
  if (!was_in_use) ZQunuseCuts(md);
  return r;
}

namespace {

constexpr int kSonRoundEffort = 20;  // rounding effort on a son's point
constexpr int kSonRoundCode = 23;    // caller code of that rounding

// A son's fractional point goes to the rounding heuristics; what they find
// becomes the incumbent. An allocation failure sets *err.
void round_son_point(bnbdata *bnb, const double *x, double obj, int *err) {
  const int n = bnb->lp.n, m = bnb->lp.m;
  std::vector<int> list(static_cast<size_t>(bnb->ip.nint) + 1);
  int nsecond = 0, nfixfrac = 0;
  const int nlist = ipdata_x_vio_list(&bnb->ip, x, list.data(), &nsecond, &nfixfrac, 0, bnb->inttol,
                                      bnb->relinttol);
  if (nlist <= 0) return;
  const int dlen = 4 * n + 2 * m + 16, ilen = 2 * bnb->ip.nint + 2 * m + 4 * n + 6 * nlist + 16;
  std::vector<double> dwork(static_cast<size_t>(dlen));
  std::vector<int> iwork(static_cast<size_t>(ilen));
  int found = 0;
  const int rc = bnb_try_round_solution(bnb, x, nullptr, 0, nlist, 0, obj, 0, list.data(), &found,
                                        iwork.data(), dwork.data(), ilen, dlen, kSonRoundEffort,
                                        kSonRoundCode);
  if (rc == ZQERR_OUT_OF_MEMORY || rc == ZQERR_USER_INTERRUPT) *err = rc;
}

// The result of one son's solve with status st (see node_compute_lp_cut).
int judge_son(bnbdata *bnb, int st, double *obj, int *err) {
  if (st == 3 || st == 10) return -1;
  if (st == 4 || st == 20) return -2;
  if (st >= RLX_ERROR_FIRST) {
    *err = st;
    return -3;
  }
  if (st != 1 && st != 2 && st != 50) return -2;
  ZQmodel *m = bnb->model;
  if (!m->sol || !m->sol->x) return -2;
  *obj = m->sol->pobj;
  // An integral point closes the son as an incumbent only when it meets the
  // rows within the feasibility tolerance: the incumbent update takes the
  // point as it is given, and a son closed on a point that is no solution
  // would lose the son's region.
  if (ipdata_numfrac_x(&bnb->ip, m->sol->x, bnb->inttol, bnb->relinttol) == 0 && st != 50 &&
      bnb->lp_infeas <= bnb->feas_tol) {
    int status = 0;
    bnb_update_ipsol(bnb, m->sol->x, bnb->cur_node, 1, 0, m->sol->pobj, -1.0, &status, 3);
    if (status == ZQERR_USER_INTERRUPT) *err = status;
    return -1;
  }
  round_son_point(bnb, m->sol->x, *obj, err);
  return st == 50 ? 2 : 0;
}

// One son: the cut set to (sense, rhs) and solved, the node's basis put
// back. The son's result; *obj its value (e when doubtful).
int solve_son(bnbdata *bnb, int node, int cut, char sense, double rhs, double e, double *obj,
              int *err) {
  set_cut(bnb, cut, sense, rhs);
  double v = e;
  const int r = node_compute_lp_cut(bnb, &v, err);
  reload_basis(bnb, node, 1);
  *obj = r == 0 ? v : e;
  return r;
}

}  // namespace

namespace {

// The column split's estimates (minimisation sense) and the node's figures
// the paths compare them with.
struct cut_estimates {
  float Emax, Emin;  // larger and smaller column-split estimate
  double X;          // distance of the node's value to the cutoff
  double A1, A2;     // objective scales of the node
  double B;          // 1% of the best bound's size
};

cut_estimates estimates_of(const bnbdata *b, int j, const sb_result *sb, double f, double e) {
  const double s = b->lp.objsign;
  const int k = b->ip.intmap[j];
  const double a = std::fabs(f);
  const double dn = sb && sb->down.evaluated ? std::fabs(sb->down.obj - s * e)
                                              : a * b->ip.pc_dn[k];
  const double up = sb && sb->up.evaluated ? std::fabs(sb->up.obj - s * e)
                                            : (1 - a) * b->ip.pc_up[k];
  cut_estimates c;
  c.Emax = static_cast<float>(std::max(dn, up));
  c.Emin = static_cast<float>(std::min(dn, up));
  c.X = std::fabs(s * e - b->cutoff);
  c.A1 = std::min(std::fabs(e) + 1, c.X);
  c.A2 = std::min(0.01 * (std::fabs(e) + 1), 0.99 * c.X);
  c.B = static_cast<float>(0.01 * std::fabs(b->best_bound));
  return c;
}

// A son's solve that ends the decision: exhaustion (kept in *err, the cut
// stays) or any other failure (the cut deleted, *err cleared).
bool son_failed(bnbdata *bnb, int r, int *cut, int *err) {
  if (*err == ZQERR_OUT_OF_MEMORY) return true;
  if (r >= -1 && !*err) return false;
  *err = 0;
  drop_cut(bnb, cut);
  return true;
}

// The sons' gains over the node (minimisation sense).
struct cut_gains {
  float g2, Gmin, Gmax;
};

cut_gains gains_of(const bnbdata *b, double e, double obj_le, double obj_ge) {
  const double s = b->lp.objsign;
  const double g1 = s * (obj_le - e), g2 = s * (obj_ge - e);
  return {static_cast<float>(g2), static_cast<float>(std::min(g1, g2)),
          static_cast<float>(std::max(g1, g2))};
}

// Two magnitudes: the cut over the group of one magnitude whose sum is the
// more fractional; taken when both gains reach the estimates and one
// clearly beats its own.
int two_value_path(bnbdata *bnb, double first, const cut_estimates &E, int node, double e,
                   int *cut, double *rhs_le, double *rhs_ge, double *obj_le, double *obj_ge,
                   int *err) {
  group g1, g2;
  collect(bnb, bnb->relax.x, first, &g1, &g2);
  if (std::max(g1.fold(), g2.fold()) <= kFoldFloor) return 0;
  const group &g = g2.fold() > g1.fold() ? g2 : g1;
  if (g.lits.size() < 2) return 0;
  const double kk = g.cons + std::trunc(g.dist);
  if (!add_cut_son(bnb, static_cast<int>(g.lits.size()), g.lits.data(), cut)) return 0;
  int r = solve_son(bnb, node, *cut, 'L', kk, e, obj_le, err);
  if (son_failed(bnb, r, cut, err)) return 0;
  if (r == -1) {
    set_cut(bnb, *cut, 'G', kk + 1);
    return 2;
  }
  *rhs_le = kk;
  r = solve_son(bnb, node, *cut, 'G', kk + 1, e, obj_ge, err);
  if (son_failed(bnb, r, cut, err)) return 0;
  if (r == -1) {
    set_cut(bnb, *cut, 'L', kk);
    return 2;
  }
  *rhs_ge = kk + 1;
  ZQunsetCutsActive(bnb->model, 1, cut);
  const cut_gains G = gains_of(bnb, e, *obj_le, *obj_ge);
  if (E.Emin <= G.Gmin && E.Emax <= G.Gmax &&
      (G.Gmin > kStrictGain * E.Emin || G.Gmax > kStrictGain * E.Emax))
    return 1;
  drop_cut(bnb, cut);
  return 0;
}

// Whether the class cut's sons are not worth more than the column split:
// by a score weighing the smaller and larger gain (and how far the larger
// reaches towards the cutoff) against the same score of the estimates.
bool class_cut_rejected(const bnbdata *b, const cut_estimates &E, const cut_gains &G, bool eq) {
  const double Q = b->zero_tol, X = E.X, wl = b->pcost_w_lo, wh = b->pcost_w_hi;
  const double Emax = E.Emax, Emin = E.Emin, Gmax = G.Gmax, Gmin = G.Gmin;
  double P = wh * Emin + wl * Emax, C = wh * Gmin + wl * Gmax;
  if (X < 1e30) {
    P += 0.9 * (Emax * (Emax - Emin) * wh / X - (Emax - Emin) * wl);
    C += 0.9 * (Gmax * (Gmax - Gmin) * wh / X - (Gmax - Gmin) * wl);
  }
  const bool nested = b->sub_level != 0 && b->sub_kind <= 1;
  const bool clearly_better =
      Gmax > 1e-6 &&
      ((Emax < Gmax && (eq || (std::fabs(Emin - Gmin) < 1e-6 && Emax > 1e-6))) ||
       (Emax <= Gmax && Emin <= Gmin + 1e-8 &&
        (Gmax > kStrictGain * Emax || Gmin > kStrictGain * Emin)));
  return (2 * Emax <= X || Emax <= 2 * Gmax) && P >= Q && C - 1e-6 <= P &&
         (Gmax <= std::max({2 * Emax, 1e-4, 5 * Emin}) || nested) && !clearly_better;
}

// Which son is split on the column at once: the one that gained less when
// the column split promised far more on its smaller side, or when the cut
// beat the smaller estimate but not the larger.
void mark_split(const cut_estimates &E, const cut_gains &G, cut_branch_marks *mk) {
  if (mk->split_le || mk->split_ge) return;
  if (E.Emin > 2 * G.Gmin) {
    (G.g2 < G.Gmax ? mk->split_ge : mk->split_le) = 1;
  } else if (G.Gmin > 1.05 * E.Emin && E.Emax > G.Gmax) {
    (G.g2 >= G.Gmax ? mk->split_ge : mk->split_le) = 1;
  }
}

// Output places of one decision.
struct cut_outs {
  int *cut;
  double *rhs_le, *rhs_ge, *obj_le, *obj_ge;
  int *err;
  cut_branch_marks *mk;
};

// The class path's first son. An integral sum is probed with sum <= k - 1:
// when that fails and the branching column's class is the cut's, the first
// son becomes sum = k. Returns -1 to go on with the second son, else the
// decision's result.
int class_first_son(bnbdata *bnb, const cut_class_terms &t, int node, double e, bool *integral,
                    const cut_outs &o) {
  double rl = *integral ? t.k - 1 : t.k;
  if (*integral) bnb->cut_branch_int_sum = 1;
  const int r = solve_son(bnb, node, *o.cut, 'L', rl, e, o.obj_le, o.err);
  if (son_failed(bnb, r, o.cut, o.err)) return 0;
  if (r == -1) {
    if (*integral && t.j_chosen) {
      o.mk->split_le = o.mk->eq_le = 1;
      rl = t.k;
      *o.obj_le = e;
      *integral = false;
    } else if (*integral) {
      drop_cut(bnb, o.cut);
      return 0;
    } else {
      set_cut(bnb, *o.cut, 'G', t.k + 1);
      return 2;
    }
  }
  *o.rhs_le = rl;
  return -1;
}

int class_path(bnbdata *bnb, int j, const cut_estimates &E, int node, double e,
               const cut_outs &o) {
  cut_class_terms t;
  if (!choose_cut_class(bnb, {j, bnb->relax.x, E.X, E.Emax, E.B}, &t)) return 0;
  o.mk->fix_le = t.fix_le;
  if (!add_cut_son(bnb, static_cast<int>(t.lits.size()), t.lits.data(), o.cut)) return 0;
  bool integral = t.integral;
  if (int r = class_first_son(bnb, t, node, e, &integral, o); r >= 0) return r;
  const int r = solve_son(bnb, node, *o.cut, 'G', t.k + 1, e, o.obj_ge, o.err);
  if (son_failed(bnb, r, o.cut, o.err)) return 0;
  // A probe of an integral sum only; an equality son whose other side fails
  // leaves nothing to split.
  if (integral || (r == -1 && o.mk->eq_le)) {
    drop_cut(bnb, o.cut);
    return 0;
  }
  if (r == -1) {
    set_cut(bnb, *o.cut, 'L', t.k);
    return 2;
  }
  *o.rhs_ge = t.k + 1;
  ZQunsetCutsActive(bnb->model, 1, o.cut);
  const cut_gains G = gains_of(bnb, e, *o.obj_le, *o.obj_ge);
  const bool forced = !o.mk->eq_le && o.mk->fix_le && t.j_chosen;
  if (!forced && class_cut_rejected(bnb, E, G, o.mk->eq_le != 0)) {
    drop_cut(bnb, o.cut);
    return 0;
  }
  mark_split(E, G, o.mk);
  return 1;
}

// Whether the column split's estimates are large enough against the
// node's objective that a class cut must move much objective to beat them.
bool estimates_significant(const bnbdata *b, const cut_estimates &E, int node) {
  const bool reach = E.Emax > E.A2 / 100 ||
                     ((b->bnb_status == BNB_INCUMBENT || b->usecutoffobj) && E.Emin >= E.A1);
  return reach && b->pool.nodes[node].parent >= 0 && (E.Emin >= 1e-6 || E.Emax >= E.X);
}

}  // namespace

int check_cut_branch_use_obj(bnbdata *bnb, int j, const sb_result *sb, double f, double nodeobj,
                             int node, int *cut, double *rhs_le, double *rhs_ge, double *obj_le,
                             double *obj_ge, int *err, cut_branch_marks *marks) {
  cut_branch_marks local;
  cut_branch_marks *mk = marks ? marks : &local;
  *mk = cut_branch_marks{};
  *cut = -1;
  *err = 0;
  const double e = nodeobj;
  *obj_le = *obj_ge = e;
  if (bnb->ntrees != 0 || !bnb->relax.x) return 0;
  if (bnb->obj_step_cut > 0 && bnb->obj_nclasses == 1) return 0;
  const cut_estimates E = estimates_of(bnb, j, sb, f, e);
  double first = 0;
  if (two_magnitudes(bnb, &first))
    return two_value_path(bnb, first, E, node, e, cut, rhs_le, rhs_ge, obj_le, obj_ge, err);
  // The class path is taken only for a caller that reads the marks, and
  // only in the top search: in nested searches its sons' solves have been
  // seen to corrupt the simplex work record (p0201), not understood yet.
  if (!marks || bnb->sub_level != 0) return 0;
  if (estimates_significant(bnb, E, node) &&
      bnb->int_cost_max < std::max(E.A2, E.A1) / 10)
    return 0;
  return class_path(bnb, j, E, node, e, {cut, rhs_le, rhs_ge, obj_le, obj_ge, err, mk});
}

namespace {

// A fixing of column j at integer position k to its bound on the cut's
// least side (lower bound for a coefficient >= 0, else upper bound).
modification fixing_of(const bnbdata *b, int j, int k, double a) {
  const int l = b->ip.ilb[k], u = b->ip.iub[k];
  return a >= 0 ? modification{u, l, j, 0, MOD_INT_UB} : modification{l, u, j, 0, MOD_INT_LB};
}

// The cut's least value over its integer terms; false when it has no term.
bool least_value(const bnbdata *b, int cut, int *nnz, int **cols, double **vals, double *L0) {
  char st = 0, sense = 0, cls = 0;
  double rhs = 0;
  *nnz = 0;
  ZQgetCutPrt(b->model, cut, &st, &sense, &cls, nnz, cols, vals, &rhs);
  if (*nnz <= 0 || !*cols || !*vals) return false;
  *L0 = 0;
  for (int i = 0; i < *nnz; ++i) {
    const int k = b->ip.intmap[(*cols)[i]];
    if (k >= 0) *L0 += (*vals)[i] * ((*vals)[i] > 0 ? b->ip.ilb[k] : b->ip.iub[k]);
  }
  return true;
}

// A node above the first son A that fixes one more term. 0 or 2001.
int chain_fixing(bnbdata *bnb, int node, int A, const modification &m) {
  int N;
  if (node_get_freeNode(&bnb->pool, &N)) return ZQERR_OUT_OF_MEMORY;
  NodePool &p = bnb->pool;
  node_initialize(&p, N, node, p.nodes[A].depth);
  Node &n = p.nodes[N];
  n.basis = -1;
  n.flags = NODE_SIDE | NODE_CHILD1;
  n.mod = m;
  n.frac = 0.5f;
  node_insert_parent(A, N, bnb, -1);
  return 0;
}

// When the first son's right-hand side is the cut's least value, every
// term sits at its bound there: the son fixes the terms instead of holding
// the cut (the first as its own change, the other 0/1 terms as bin-node
// entries, the rest by nodes chained above the son). 0 or 2001.
int fix_first_son_terms(bnbdata *bnb, int node, int cut, int A, double rhs_le) {
  int nnz = 0, *cols = nullptr;
  double *vals = nullptr, L0 = 0;
  if (!least_value(bnb, cut, &nnz, &cols, &vals, &L0)) return 0;
  if (!(std::fabs(L0 - rhs_le) < bnb->zero_tol)) return 0;
  bool first = true;
  for (int i = 0; i < nnz; ++i) {
    const int j = cols[i], k = bnb->ip.intmap[j];
    if (k < 0 || bnb->ip.ilb[k] == bnb->ip.iub[k]) continue;
    bnb->ip.iflags[k] |= IPF_TREE_CHANGED;
    const modification m = fixing_of(bnb, j, k, vals[i]);
    NodePool &p = bnb->pool;
    if (first) {
      Node &L = p.nodes[A];
      L.mod = m;
      L.estimate = 0.5f * (vals[i] >= 0 ? bnb->ip.pc_dn[k] : bnb->ip.pc_up[k]);
      L.frac = 0.5f;
      first = false;
    } else if (bnb->ip.ilb[k] == 0 && bnb->ip.iub[k] == 1) {
      int e;
      if (node_get_freebinNode(&p, &e)) return ZQERR_OUT_OF_MEMORY;
      p.bin_nodes[e].code = vals[i] >= 0 ? ~j : j;
      p.bin_nodes[e].next = p.nodes[A].binhead;
      p.nodes[A].binhead = e;
    } else if (int rc = chain_fixing(bnb, node, A, m)) {
      return rc;
    }
  }
  return 0;
}

}  // namespace

int make_cut_sons(bnbdata *bnb, int node, int cut, int nfrac, bool toheap, double rhs_le,
                  double rhs_ge, double obj_le, double obj_ge, int *son_le, int *son_ge,
                  const cut_branch_marks *marks) {
  *son_le = *son_ge = -1;
  int A, B;
  if (node_get_freeNode(&bnb->pool, &A)) return ZQERR_OUT_OF_MEMORY;
  if (int rc = take_second_son(bnb, node, A, &B)) return rc;
  NodePool &p = bnb->pool;
  const double s = bnb->lp.objsign;
  const int idx = cut + bnb->lp.m;
  const int16_t nf = static_cast<int16_t>(std::min(nfrac, 32767));
  Node &L = p.nodes[A];
  L.bound = std::max(L.bound, s * obj_le);
  L.nfrac = nf;
  const int8_t le_kind = marks && marks->eq_le ? MOD_CUT_EQ : MOD_CUT_LE;
  L.mod = modification{0, static_cast<int64_t>(std::trunc(rhs_le)), idx, 0, le_kind};
  Node &G = p.nodes[B];
  G.bound = std::max(G.bound, s * obj_ge);
  G.nfrac = nf;
  G.mod = modification{0, static_cast<int64_t>(std::trunc(rhs_ge)), idx, 0, MOD_CUT_GE};
  if (!bnb->is_nlp) {
    node_inc_usebasic(&bnb->bpool, L.basis);
    node_inc_usebasic(&bnb->bpool, G.basis);
  }
  if (marks && marks->fix_le)
    if (int rc = fix_first_son_terms(bnb, node, cut, A, rhs_le)) return rc;
  // A son marked for an immediate split is not queued: the caller splits
  // it on the column at once. The G son is queued first.
  int kids[2], nq = 0;
  for (const int c : {B, A}) {
    const bool drop = marks && (c == B ? marks->split_ge : marks->split_le);
    if (!drop) {
      kids[nq++] = c;
      continue;
    }
    Node &D = bnb->pool.nodes[c];
    D.flags |= NODE_SIDE;
    if (!bnb->is_nlp) node_dec_usebasic(&bnb->bpool, D.basis);
    --bnb->open_nodes;
  }
  if (int rc = queue_sons(bnb, kids, nq, toheap)) return rc;
  *son_le = A;
  *son_ge = B;
  return 0;
}
