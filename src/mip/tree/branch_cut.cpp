// Branching on a cut over the integer columns of one objective-cost
// magnitude. When the unfixed integer costs of the objective take exactly
// two magnitudes, the columns of one magnitude move that part of the
// objective in whole steps together: with literal +x for a cost of the
// objective's sign and -x otherwise, the sum of the literals is integral at
// every integer point. Where it is fractional at the node's point (value
// const + dist, k = const + trunc(dist)), the node may be split into
// sum <= k and sum >= k + 1 instead of on the branching column. Both sons
// are solved with the cut active; the cut split is taken only when their
// objective gains are at least the column split's estimates and one of them
// clearly more. A son found infeasible leaves the other side as a valid
// restriction of the node's subtree: the cut stays active (result 2).
//
// The cut is filed in the pool as an inactive branching cut (flag 0x08,
// tag "BRANCH"); its sense and right-hand side are set per use, and the
// sons carry it as their own change (kinds 10 and 11).
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cuts.h"
#include "mip/pool/cutpool.h"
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
  ZQmodifyCutsType(b->model, 1, &cut, &sense);
  ZQmodifyCutsRHS(b->model, 1, &cut, &rhs);
  ZQsetCutsActive(b->model, 1, &cut);
}

void drop_cut(bnbdata *b, int *cut) {
  ZQdeleteCuts(b->model, 1, cut);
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
  if (ipdata_numfrac_x(&bnb->ip, m->sol->x, bnb->inttol, bnb->relinttol) == 0 && st != 50) {
    int status = 0;
    bnb_update_ipsol(bnb, m->sol->x, bnb->cur_node, 1, 0, m->sol->pobj, -1.0, &status, 3);
    if (status == ZQERR_USER_INTERRUPT) *err = status;
    return -1;
  }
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

int check_cut_branch_use_obj(bnbdata *bnb, int j, const sb_result *sb, double f, double nodeobj,
                             int node, int *cut, double *rhs_le, double *rhs_ge, double *obj_le,
                             double *obj_ge, int *err) {
  *cut = -1;
  *err = 0;
  const double s = bnb->lp.objsign, e = nodeobj;
  *obj_le = *obj_ge = e;
  double first = 0;
  if (bnb->ntrees != 0 || !bnb->relax.x || !two_magnitudes(bnb, &first)) return 0;
  // The column split's estimates (minimisation sense).
  const int k = bnb->ip.intmap[j];
  const double a = std::fabs(f);
  const double dn = sb && sb->down.evaluated ? std::fabs(sb->down.obj - s * e)
                                              : a * bnb->ip.pc_dn[k];
  const double up = sb && sb->up.evaluated ? std::fabs(sb->up.obj - s * e)
                                            : (1 - a) * bnb->ip.pc_up[k];
  const float Emax = static_cast<float>(std::max(dn, up)), Emin = static_cast<float>(std::min(dn, up));
  group g1, g2;
  collect(bnb, bnb->relax.x, first, &g1, &g2);
  if (std::max(g1.fold(), g2.fold()) <= kFoldFloor) return 0;
  const group &g = g2.fold() > g1.fold() ? g2 : g1;
  if (g.lits.size() < 2) return 0;
  const double kk = g.cons + std::trunc(g.dist);
  if (!add_cut_son(bnb, static_cast<int>(g.lits.size()), g.lits.data(), cut)) return 0;
  int r = solve_son(bnb, node, *cut, 'L', kk, e, obj_le, err);
  if (*err == ZQERR_OUT_OF_MEMORY) return 0;
  if (r < -1 || *err) {
    *err = 0;
    drop_cut(bnb, cut);
    return 0;
  }
  if (r == -1) {
    set_cut(bnb, *cut, 'G', kk + 1);
    return 2;
  }
  *rhs_le = kk;
  r = solve_son(bnb, node, *cut, 'G', kk + 1, e, obj_ge, err);
  if (*err == ZQERR_OUT_OF_MEMORY) return 0;
  if (r < -1 || *err) {
    *err = 0;
    drop_cut(bnb, cut);
    return 0;
  }
  if (r == -1) {
    set_cut(bnb, *cut, 'L', kk);
    return 2;
  }
  *rhs_ge = kk + 1;
  ZQunsetCutsActive(bnb->model, 1, cut);
  const double g1v = s * (*obj_le - e), g2v = s * (*obj_ge - e);
  const float Gmin = static_cast<float>(std::min(g1v, g2v));
  const float Gmax = static_cast<float>(std::max(g1v, g2v));
  if (Emin <= Gmin && Emax <= Gmax && (Gmin > kStrictGain * Emin || Gmax > kStrictGain * Emax))
    return 1;
  drop_cut(bnb, cut);
  return 0;
}

int make_cut_sons(bnbdata *bnb, int node, int cut, int nfrac, bool toheap, double rhs_le,
                  double rhs_ge, double obj_le, double obj_ge, int *son_le, int *son_ge) {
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
  L.mod = modification{0, static_cast<int64_t>(std::trunc(rhs_le)), idx, 0, MOD_CUT_LE};
  Node &G = p.nodes[B];
  G.bound = std::max(G.bound, s * obj_ge);
  G.nfrac = nf;
  G.mod = modification{0, static_cast<int64_t>(std::trunc(rhs_ge)), idx, 0, MOD_CUT_GE};
  if (!bnb->is_nlp) {
    node_inc_usebasic(&bnb->bpool, L.basis);
    node_inc_usebasic(&bnb->bpool, G.basis);
  }
  const int kids[2] = {B, A};  // the G son is queued first
  if (int rc = queue_sons(bnb, kids, 2, toheap)) return rc;
  *son_le = A;
  *son_ge = B;
  return 0;
}
