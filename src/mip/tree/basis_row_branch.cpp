// Strong branching on basis rows: a cheap look at the branching candidates
// through their rows of the optimal simplex tableau, before any trial solve.
//
// For a candidate j that is basic in the node's basis, one backward solve
// gives row y of the basis inverse at j's position; y times the rows (model
// rows and pooled cuts) is the tableau row x_j + sum a_k x_k + sum y_i s_i =
// beta. From it:
//  - bounds of j and of the other entries, conflict edges and the node's
//    infeasibility (gen_bounds_jb_from_basis_row); changes of j are recorded
//    here, for the whole tree or at the scan-back node;
//  - dual-ratio penalties: a lower bound on the objective rise of the down
//    branch (x_j falls by f) and of the up branch (x_j rises by 1 - f), from
//    the reduced costs of the nonbasic columns and the duals of the nonbasic
//    slacks that can enter;
//  - seeds for the pseudo-costs that no branch has taught yet;
//  - a score, and a candidate returned at once when its penalties make it a
//    clear choice.
// Every effort is bounded: ten candidates of group A and 100 (1000 without
// open nodes) of group B, at most eleven (101 without a current node)
// tableau rows after group A, dense backward solves skipped, penalties only
// over short rows, and a budget of three times the matrix entries per call.
// Markers are cleared only where they were set.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/pool/cutpool.h"
#include "mip/tree/tree.h"
#include "model/basis_services.h"
#include "model/model.h"

namespace {

constexpr int kStatusFixed = -5;        // fixed column, nonbasic equality row or cut
constexpr int kStatusAtLower = -1;
constexpr int kStatusAtUpper = -2;
constexpr int kStatusFree = -3;
constexpr int kGroupATake = 10;         // group-A positions taken
constexpr int kGroupBTree = 100;        // group-B positions taken with open nodes
constexpr int kGroupBTop = 1000;        // without open nodes
constexpr int kExamineTree = 10;        // positions after group A examined at a node
constexpr int kExamineTop = 100;        // without a current node
constexpr double kNearIntegral = 0.01;  // a candidate this close to an integer ends a late scan
constexpr int kLatePosition = 50;
constexpr int kScoredCap = 10000;       // tableau-row columns scored before late positions stop
constexpr int kWorkFactor = 3;          // work budget in matrix entries per call
constexpr int kDenseMin = 20;           // dense backward solves: min(max(m / 10, 20), 500)
constexpr int kDenseMax = 500;
constexpr int kAlwaysPenalise = 3;      // first positions get penalties whatever their length
constexpr int kShortRow = 500;          // rows shorter than this get penalties
constexpr int kEarlyRow = 1000;         // ... and early positions rows shorter than this
constexpr int kEarlyPos = 10;
constexpr double kCostCapFactor = 1000;  // seeded pseudo-costs at most this times the gap
constexpr double kCostCap = 1e20;
constexpr double kSeedMinMove = 1e-5;   // seeds divide by the move, at least this
constexpr double kFracWeight = 0.48;    // fractionality share of the score
constexpr double kRootRateTol = 10;     // root rates above this many feasibility tolerances
constexpr double kInfBound = 1e30;
constexpr double kNoValue = 1e300;

// The work arrays laid out as the caller hands them.
struct work_view {
  int *cst, *rst, *sidx, *cmark, *clist;  // statuses, backward-solve list, markers
  double *tval, *sval, *dual;             // tableau row, solve values, row duals
  int *colrel, *rowrel;                   // relation markers, or null
};

// One direction of the penalty computation.
struct direction {
  bool entering = false;  // some column or slack can enter
  bool ratio = false;     // some of them enter the ratio test
  bool blocked = false;   // the ratio columns cannot make the whole move
  double q1 = kNoValue, q2 = kNoValue, cap1 = 0;  // two least ratios, capacity of the first
  double simple = kNoValue;                        // least move times ratio
  double intbound = kNoValue;                      // least |cost| of an integer entering column
  double pen = 0;
};

struct prepass {
  bnbdata *b;
  int n, m, R;             // columns, rows, rows plus pooled cuts
  work_view w;
  const double *redcost;   // reduced costs, minimisation sense
  float *pc_dn, *pc_up;
  double z, gap, t, cap;   // node value (model sense), distance to the cutoff, threshold, cost cap
  bool cutoff_on;
  int J;
  const int *lb_nodes, *ub_nodes;
  int *counter;
  int *error;
  long scored = 0;         // tableau-row columns scored
  long work = 0;           // row and slack entries handled
  int ncl = 0, nsl = 0;    // current row: columns, slacks
  double beta = 0;
  int cutflag = 1;
};

// Marks the fixed columns and rows and gives nonbasic 'G' rows the upper
// bound status of their slack.
void mark_statuses(prepass &P) {
  bnbdata *b = P.b;
  for (int j = 0; j < P.n; ++j) {
    const int k = b->ip.intmap[j];
    if (P.w.cst[j] < 0 && k >= 0 && b->ip.ilb[k] == b->ip.iub[k]) P.w.cst[j] = kStatusFixed;
  }
  for (int i = 0; i < P.m; ++i) {
    if (P.w.rst[i] >= 0) continue;
    if (b->lp.rowtype[i] == 0) P.w.rst[i] = kStatusFixed;
    else if (b->lp.rowtype[i] == -1) P.w.rst[i] = kStatusAtUpper;
    else if (b->lp.rowtype[i] == 1) P.w.rst[i] = kStatusAtLower;
  }
}

void clear_row(prepass &P) {
  for (int t = 0; t < P.ncl; ++t) {
    const int c = P.w.clist[t];
    P.w.tval[c] = 0;
    P.w.cmark[c] = 0;
  }
  P.ncl = 0;
}

void add_entry(prepass &P, int c, double v) {
  if (c < 0) c = ~c;
  if (c >= P.n) return;
  if (!P.w.cmark[c]) {
    P.w.clist[P.ncl++] = c;
    P.w.tval[c] = v;
    P.w.cmark[c] = P.w.cst[c] < 0 ? 1 : -1;
  } else {
    P.w.tval[c] += v;
  }
}

// y times row i (model row or pooled cut) into the tableau row. False when
// the row contributes nothing.
bool add_row(prepass &P, int i, double y) {
  bnbdata *b = P.b;
  if (i < P.m) {
    if (b->lp.rowtype[i] == -2) return false;
    // A coefficient a node modification changed holds below that node only.
    if (b->lp.rowflags[i] & ROWF_COEFCHG) P.cutflag = 0;
    const lmat *ar = b->lp.arow;
    for (int q = ar->starts[i]; q < ar->starts[i + 1]; ++q)
      add_entry(P, ar->indices[q], y * ar->values[q]);
    P.beta += y * b->rhs[i];
    return true;
  }
  const int c = i - P.m;
  char st = 0, sense = 0, cls = 0, flag = 0;
  int nnz = 0, *cc = nullptr;
  double *cv = nullptr, rhs = 0;
  ZQgetCutPrt(b->model, c, &st, &sense, &cls, &nnz, &cc, &cv, &rhs);
  if (st == 0 || !cc) return false;
  ZQgetCutsFlag(b->model, 1, &c, &flag);
  if (flag & CP_FLAG_BRANCH) P.cutflag = 0;  // holds in part of the tree only
  if (sense != 'G' && sense != 'L' && P.w.rst[i] < 0) P.w.rst[i] = kStatusFixed;
  for (int q = 0; q < nnz; ++q) add_entry(P, cc[q], y * cv[q]);
  P.beta += y * rhs;
  return true;
}

// The tableau row of the backward-solve result (nout entries); the slack
// list is compacted in place in the result arrays.
void build_row(prepass &P, int nout) {
  const double zt = P.b->zero_tol;
  P.ncl = P.nsl = 0;
  P.beta = 0;
  P.cutflag = 1;
  for (int t = 0; t < nout; ++t) {
    const int i = P.w.sidx[t];
    const double y = P.w.sval[t];
    if (!(std::fabs(y) > zt) || i < 0 || i >= P.R) continue;
    if (!add_row(P, i, y)) continue;
    // Every slack with a multiplier enters the row, basic ones too: in the
    // basis the row was read from they carry none, but when the factorised
    // basis is not that one, leaving them out would make the row a false
    // equation (the penalties read only the nonbasic ones).
    if (P.w.rst[i] != kStatusFixed) P.w.sidx[P.nsl] = i, P.w.sval[P.nsl] = y, ++P.nsl;
  }
}

bool integer_like(const bnbdata *b, int c) {
  return b->ip.intmap[c] >= 0 || (b->lp.colflags && (b->lp.colflags[c] & COLF_IMPLINT));
}

// An entering candidate with tableau value a, cost r (minimisation sense),
// capacity cap for direction d with move mv.
void offer(direction &d, double a, double r, bool down, double mv, bool integer, double cap) {
  d.entering = true;
  if (integer && std::fabs(a) >= mv) {
    d.intbound = std::min(d.intbound, std::fabs(r));
    return;
  }
  const double q = std::max(0.0, down ? r / a : -r / a);
  d.ratio = true;
  d.simple = std::min(d.simple, mv * q);
  if (q < d.q1) {
    d.q2 = d.q1;
    d.q1 = q;
    d.cap1 = cap;
  } else if (q < d.q2) {
    d.q2 = q;
  }
}

bool may_enter(int status, double a, bool down) {
  if (status == kStatusFree) return true;
  if (status == kStatusAtLower) return down ? a > 0 : a < 0;
  if (status == kStatusAtUpper) return down ? a < 0 : a > 0;
  return false;
}

void settle(direction &d, double mv) {
  if (!d.entering) {
    d.pen = 0;
    return;
  }
  if (d.ratio) {
    if (d.cap1 >= mv) d.pen = mv * d.q1;
    else if (d.q2 < kNoValue) d.pen = d.cap1 * d.q1 + (mv - d.cap1) * d.q2;
    else d.pen = d.simple, d.blocked = true;
  }
  if (d.intbound < kNoValue && (!d.ratio || d.intbound < d.pen)) {
    d.pen = d.intbound;
    d.blocked = false;  // an integer column makes the move alone
  }
}

// Column capacity: the move its range allows, or the move when unbounded.
double capacity(const bnbdata *b, int c, double a, double mv) {
  const double l = b->model->lb[c], u = b->model->ub[c];
  if (std::fabs(l) >= kInfBound || std::fabs(u) >= kInfBound) return mv;
  return (u - l) * std::fabs(a);
}

// The two directions' penalties of candidate j with fraction f.
void penalties(prepass &P, double f, direction &dn, direction &up) {
  const bnbdata *b = P.b;
  const double zt = b->zero_tol;
  for (int t = 0; t < P.ncl; ++t) {
    const int c = P.w.clist[t];
    const double a = P.w.tval[c];
    if (P.w.cmark[c] != 1 || !(std::fabs(a) > zt)) continue;
    const int s = P.w.cst[c];
    const bool integer = integer_like(b, c);
    const double r = P.redcost ? P.redcost[c] : 0;
    if (may_enter(s, a, true)) offer(dn, a, r, true, f, integer, capacity(b, c, a, f));
    if (may_enter(s, a, false)) offer(up, a, r, false, 1 - f, integer, capacity(b, c, a, 1 - f));
  }
  for (int t = 0; t < P.nsl; ++t) {
    const int i = P.w.sidx[t];
    const double y = P.w.sval[t];
    const int s = P.w.rst[i];
    if (!(std::fabs(y) > zt) || (s != kStatusAtLower && s != kStatusAtUpper)) continue;
    const bool integer = P.n + i < b->ip.map_cap && b->ip.intmap[P.n + i] >= 0;
    const double r = -P.w.dual[i];  // the slack's reduced cost
    if (may_enter(s, y, true)) offer(dn, y, r, true, f, integer, f);
    if (may_enter(s, y, false)) offer(up, y, r, false, 1 - f, integer, 1 - f);
  }
  settle(dn, f);
  settle(up, 1 - f);
}

// The root's objective rates raise a penalty the tableau row shows too low.
void root_rates(const prepass &P, int j, int fl, direction &dn, direction &up) {
  const bnbdata *b = P.b;
  if (!b->have_root_data || !b->root_up || !b->root_down) return;
  const double s = b->lp.objsign, tol = kRootRateTol * b->feas_tol;
  const double ru = b->root_up[j], rd = b->root_down[j];
  if (std::fabs(ru) > tol && up.entering) {
    const double e = ru * std::max(1.0, fl + 1 - b->lb[j]) + b->root_obj;
    if (s * e > s * P.z) up.pen = std::max(up.pen, std::fabs(e - P.z));
  }
  if (std::fabs(rd) > tol && dn.entering) {
    const double e = b->root_obj - rd * std::max(1.0, b->ub[j] - fl);
    if (s * e > s * P.z) dn.pen = std::max(dn.pen, std::fabs(e - P.z));
  }
}

// Seeds the pseudo-costs no branch has taught yet from the penalties.
void seed(prepass &P, int k, double f, double dpen, double upen) {
  if (!P.pc_dn || !P.pc_up) return;
  int &fl = P.b->ip.iflags[k];
  const double su = std::min(upen / std::max(1 - f, kSeedMinMove), P.cap);
  const double sd = std::min(dpen / std::max(f, kSeedMinMove), P.cap);
  const bool first = !(fl & IPF_PC_SEEDED);
  if (!(fl & IPF_PC_UP_SEEN) && (first || (upen > 0 && su > P.pc_up[k])))
    P.pc_up[k] = static_cast<float>(su);
  if (!(fl & IPF_PC_DN_SEEN) && (first || (dpen > 0 && sd > P.pc_dn[k])))
    P.pc_dn[k] = static_cast<float>(sd);
  fl |= IPF_PC_SEEDED;
}

void zero_seeds(prepass &P, int k) {
  int &fl = P.b->ip.iflags[k];
  if ((fl & IPF_PC_UP_SEEN) && (fl & IPF_PC_DN_SEEN)) return;
  if (!P.pc_dn || !P.pc_up) return;
  if (!(fl & IPF_PC_UP_SEEN)) P.pc_up[k] = 0;
  if (!(fl & IPF_PC_DN_SEEN)) P.pc_dn[k] = 0;
  fl |= IPF_PC_SEEDED;
}

// Records one bound of j: for the whole tree (node -1) or at node `at`.
// False when no node or entry could be had (*error 2001).
bool record_j(prepass &P, int j, int lo, int hi, int at, int single) {
  const int got = change_int_bounds(P.b, j, lo, hi, at < 0 ? nullptr : P.lb_nodes,
                                    at < 0 ? nullptr : P.ub_nodes, at, 0, single);
  if (got < 0) {
    *P.error = ZQERR_OUT_OF_MEMORY;
    return false;
  }
  return true;
}

// Tree-wide bounds of j handed back by the row. -1 on failure, else the
// number of changes recorded.
int global_bounds_of_j(prepass &P, int j, int glb, int gub) {
  bnbdata *b = P.b;
  const int k = b->ip.intmap[j];
  int changes = 0;
  if (glb - 0.5 > b->lb[j]) {
    if (glb > b->ip.ilb[k]) {
      if (!record_j(P, j, glb, b->ip.iub[k], -1, -1)) return -1;
      b->lb[j] = std::max(b->lb[j], static_cast<double>(glb));
      ++changes;
    } else {
      b->lb[j] = glb;
    }
  }
  if (gub + 0.5 < b->ub[j]) {
    if (gub < b->ip.iub[k]) {
      if (!record_j(P, j, b->ip.ilb[k], gub, -1, -1)) return -1;
      b->ub[j] = std::min(b->ub[j], static_cast<double>(gub));
      ++changes;
    } else {
      b->ub[j] = gub;
    }
  }
  return changes;
}

// The scan-back node of the row proved infeasible: the node itself (1), no
// current node (3), or an ancestor whose subtree on the path fails (2).
// The subtrees hanging off the path below that ancestor go at once; the
// node itself is left for its caller to close, since the search still
// stands on it.
int infeasible_row(prepass &P, int scan, int child) {
  bnbdata *b = P.b;
  if (scan == -2) scan = find_scan_back_node(b, P.ncl, P.w.clist, P.w.tval, b->zero_tol, P.J, &child);
  if (scan == -1) return 3;
  if (scan == P.J || child < 0) return 1;
  NodePool &p = b->pool;
  for (int cur = P.J; cur != child && p.nodes[cur].parent >= 0;) {
    const int par = p.nodes[cur].parent;
    const Node &pn = p.nodes[par];
    const uint8_t both = NODE_CHILD1 | NODE_CHILD2;
    if ((pn.flags & both) == both) {
      const int sib = pn.child1 == cur ? pn.child2 : pn.child1;
      if (sib >= 0 && sib != cur) {
        if ((*P.error = node_removeChild(par, sib, &p))) return 1;
        if ((*P.error = node_remove_sub_tree(b, sib))) return 1;
        b->dive_node = -1;  // it may have been in the removed subtree
      }
    }
    cur = par;
  }
  return 2;
}

}  // namespace

void zero_rmarker_marker_for_basrow(bnbdata *bnb, int a, const int *A, int b, const int *B,
                                    int *marker1, int *marker2) {
  for (int t = 0; t < a; ++t) marker1[A[t]] = 0;
  for (int t = 0; t < b; ++t)
    if (B[t] < bnb->lp.m) marker2[B[t]] = 0;
}

namespace {

// The order of the positions examined: g of group A, then group B.
std::vector<int> examine_order(prepass &P, int nA, int nB, const int *cols, const int *floors,
                               const double *fracs, int mode, int *g) {
  bnbdata *b = P.b;
  auto sorted = [&](int off, int cnt) {
    std::vector<sort_pair> pairs(static_cast<size_t>(std::max(cnt, 1)));
    if (cnt > 0)
      node_sortlist_useweigth_qp(cnt, fracs + off, cols + off, floors + off, b, pairs.data(),
                                 b->relax.obj, mode <= 2 ? 1 : 0, 0);
    const int *s = reinterpret_cast<const int *>(pairs.data());
    std::vector<int> out(s, s + cnt);
    for (int &v : out) v += off;
    return out;
  };
  const std::vector<int> A = sorted(0, nA), Bs = sorted(nA, nB);
  *g = std::min(nA, kGroupATake);
  const int P0 = b->open_nodes > 0 ? std::min(nB, kGroupBTree) + *g : std::min(nB, kGroupBTop);
  std::vector<int> order;
  for (int t = 0; t < std::min(*g, P0); ++t) order.push_back(A[t]);
  for (int t = 0; static_cast<int>(order.size()) < P0 && t < nB; ++t) order.push_back(Bs[t]);
  if (static_cast<int>(order.size()) > P.m) order.resize(static_cast<size_t>(P.m));
  *g = std::min(*g, static_cast<int>(order.size()));
  return order;
}

// Set-up: the basis, the duals and the markers. False when no basis is to
// be had.
bool set_up(prepass &P) {
  bnbdata *b = P.b;
  std::vector<int> st;
  // The basis services settle their record first: one they build takes
  // the block's basis in its own heading and gives the block its positions,
  // which the backward solves below are asked in.
  is_tran_ok(b->model);
  if (bnb_get_basis_with_cuts(b, &st)) return false;
  std::copy(st.begin(), st.begin() + P.n, P.w.cst);
  std::copy(st.begin() + P.n, st.begin() + P.n + P.R, P.w.rst);
  const ZQmodel *md = b->model;
  const double s = b->lp.objsign;
  for (int i = 0; i < P.R; ++i)
    P.w.dual[i] = md->sol && md->sol->y && i < md->sol->nrows_alloc ? s * md->sol->y[i] : 0;
  std::fill(P.w.tval, P.w.tval + P.n, 0.0);
  std::fill(P.w.cmark, P.w.cmark + P.n, 0);
  mark_statuses(P);
  return true;
}

// Outcome of one candidate.
enum class cand { next, stop, pick, fail };

}  // namespace

namespace {

struct cand_in {
  int p, j, fl, d;
  double f;
};

// Bounds of the row for j (after the row is built); cand::next when the
// candidate is done (a change of j recorded), cand::fail on an infeasible
// row or a failure (*outcome set for the former), else cand::pick to go on.
cand row_bounds(prepass &P, const cand_in &c, int *outcome) {
  bnbdata *b = P.b;
  const int j = c.j, k = b->ip.intmap[j];
  if (P.w.colrel && P.w.rowrel && b->lb[j] == 0.0 && b->ub[j] == 1.0) {
    zero_rmarker_marker_for_basrow(b, P.ncl, P.w.clist, P.nsl, P.w.sidx, P.w.colrel, P.w.rowrel);
    scan_col_for_gub_rel(j, b, P.w.colrel, P.w.rowrel);
  }
  const bool rel = P.w.colrel && b->lb[j] == 0.0 && b->ub[j] == 1.0;
  int nlb = 0, nub = 0, glb = 0, gub = 0, scan = -2, child = -2, single = -1, err = 0;
  const int r = gen_bounds_jb_from_basis_row(
      b, j, P.ncl, P.w.clist, P.w.tval, P.nsl, P.beta, P.w.sidx, P.w.sval, b->lb, b->ub, &nlb,
      &nub, &glb, &gub, rel ? P.w.colrel : nullptr, rel ? P.w.rowrel : nullptr, P.cutflag,
      P.counter, P.J, P.lb_nodes, P.ub_nodes, &scan, &child, &single, &err);
  if (err) {
    *P.error = err;
    return cand::fail;
  }
  if (r == 0) return cand::pick;
  // A node lower bound above the tree-wide upper bound of the same row is a
  // crossing too: recording both would leave j with an empty range.
  if (r < 0 || nlb > nub || (P.cutflag && nlb > gub)) {
    *outcome = infeasible_row(P, scan, child);
    return cand::fail;
  }
  int changes = 0;
  if (P.cutflag) {
    const int g = global_bounds_of_j(P, j, glb, gub);
    if (g < 0) return cand::fail;
    changes += g;
  }
  const int lo0 = b->ip.ilb[k], hi0 = b->ip.iub[k];
  if (lo0 < nlb || hi0 > nub) {
    if (scan == -2) scan = find_scan_back_node(b, P.ncl, P.w.clist, P.w.tval, b->zero_tol, P.J,
                                               &child);
    if (!record_j(P, j, std::max(lo0, nlb), std::min(hi0, nub), scan, single)) return cand::fail;
    ++changes;
  }
  *P.counter += changes;
  return changes > 0 ? cand::next : cand::pick;
}

// Penalties, seeds, score and choice of a candidate whose row moved nothing
// of it.
cand judge(prepass &P, const cand_in &c, int k_pos, float *out_lo, float *out_hi, double *score,
           double *best_score, int *result) {
  bnbdata *b = P.b;
  const int j = c.j, k = b->ip.intmap[j];
  const double zt = b->zero_tol;
  // Compaction: free entries with a value only.
  int keep = 0;
  for (int t = 0; t < P.ncl; ++t) {
    const int e = P.w.clist[t];
    const int ke = b->ip.intmap[e];
    const bool free_col = ke >= 0 ? b->ip.ilb[ke] != b->ip.iub[ke]
                                  : b->model->lb[e] != b->model->ub[e];
    if (std::fabs(P.w.tval[e]) > zt && free_col) P.w.clist[keep++] = e;
    else P.w.tval[e] = 0, P.w.cmark[e] = 0;
  }
  P.ncl = keep;
  if (!(k_pos < kAlwaysPenalise || P.ncl < kShortRow || (c.d < kEarlyPos && P.ncl < kEarlyRow)))
    return cand::next;
  P.scored += P.ncl;
  direction dn, up;
  penalties(P, c.f, dn, up);
  if ((up.blocked && (dn.blocked || !dn.entering)) || (!up.ratio && dn.blocked)) {
    *out_lo = 0;
    *out_hi = static_cast<float>(P.gap);
    *result = c.p;
    return cand::stop;
  }
  root_rates(P, j, c.fl, dn, up);
  if (!(dn.entering && dn.pen > 0) && !(up.entering && up.pen > 0)) {
    zero_seeds(P, k);
    return cand::next;
  }
  const double lo = std::min(dn.pen, up.pen), hi = std::max(dn.pen, up.pen);
  seed(P, k, c.f, dn.pen, up.pen);
  const double wlo = b->pcost_w_lo, whi = b->pcost_w_hi;
  const double s = (P.gap > 0 ? hi * wlo / P.gap : hi * wlo) + lo * whi +
                   kFracWeight * std::min(c.f, 1 - c.f) * std::max(wlo, whi);
  auto take = [&](bool at_once) {
    *out_lo = static_cast<float>(lo);
    *out_hi = static_cast<float>(hi);
    *result = c.p;
    *score = s;
    return at_once ? cand::stop : cand::next;
  };
  if (P.cutoff_on) {
    if (hi > P.gap && lo > 0) return take(true);
    if (lo > P.gap / 2) {
      if (lo <= 0) return cand::next;
      if (lo > P.t) return take(true);
      if (*result < 0 || s > *best_score) {
        *best_score = s;
        return take(false);
      }
      return cand::next;
    }
    if (lo > P.t && lo > 0) return take(true);
    return cand::next;
  }
  if (lo > P.t && lo > 0) return take(true);
  return cand::next;
}

// One position of the order.
cand examine(prepass &P, const cand_in &c, int k_pos, float *out_lo, float *out_hi,
             double *score, double *best_score, int *result, int *outcome) {
  bnbdata *b = P.b;
  const int j = c.j, k = b->ip.intmap[j];
  if (P.J != -1 || c.d >= kExamineTop) {
    if (std::min(c.f, 1 - c.f) < kNearIntegral && c.d > kLatePosition) return cand::stop;
    if (P.scored > kScoredCap && c.d > kExamineTree) return cand::stop;
  }
  if (k < 0 || P.w.cst[j] < 0 || b->ip.ilb[k] == b->ip.iub[k]) return cand::next;
  if (P.J != -1 && P.work > static_cast<long>(kWorkFactor) * b->lp.nnz) return cand::stop;
  if (!(c.d <= kExamineTree || (c.d <= kExamineTop && P.J == -1))) return cand::next;
  int pos = P.w.cst[j], nout = 0;
  double one = 1.0;
  const int L = std::min(std::max(P.m / 10, kDenseMin), kDenseMax);
  if (ZQdoBTRAN(b->model, 1, &pos, &one, &nout, P.w.sidx, P.w.sval) || nout >= L)
    return cand::next;
  build_row(P, nout);
  P.work += P.ncl + P.nsl;
  b->ip.iflags[k] |= IPF_BASIS_SEEN;
  const cand r = row_bounds(P, c, outcome);
  if (r == cand::pick) {
    const cand v = judge(P, c, k_pos, out_lo, out_hi, score, best_score, result);
    clear_row(P);
    return v;
  }
  clear_row(P);
  return r;
}

}  // namespace

int node_pstrong_basis_branch(bnbdata *bnb, int nA, int nB, const int *cols, const int *floors,
                              const double *fracs, double t, float *pc_dn, float *pc_up,
                              const double *redcost, int *iwork, double *dwork, int /*unused*/,
                              int U, int V, int mode, float *out_lo, float *out_hi,
                              int *out_outcome, int J, const int *lb_nodes, const int *ub_nodes,
                              int *counter, double *out_score, int *error) {
  *out_outcome = 0;
  *counter = 0;
  *error = 0;
  *out_score = 0;
  const int n = bnb->lp.n, m = bnb->lp.m;
  const int c = cp_cuts_in_use(bnb->model) ? cp_num_cuts(bnb->model) : 0;
  const int R = m + c;
  if (U < 3 * n + 2 * R || V < n + 2 * R || !bnb->lp.arow || nA + nB <= 0) return -1;
  prepass P{bnb, n, m, R, {}, redcost, pc_dn, pc_up, 0, 0, t, kCostCap, false, J, lb_nodes,
            ub_nodes, counter, error};
  P.w = work_view{iwork, iwork + n, iwork + n + R, iwork + n + 2 * R, iwork + 2 * n + 2 * R,
                  dwork, dwork + n, dwork + n + R, nullptr, nullptr};
  if (V >= std::max(n, m) + n + 2 * R) {
    P.w.colrel = reinterpret_cast<int *>(dwork + n + 2 * R);
    P.w.rowrel = P.w.colrel + n;
  }
  const double s = bnb->lp.objsign;
  P.z = bnb->relax.obj;
  P.gap = std::fabs(s * P.z - bnb->cutoff);
  P.cutoff_on = bnb->bnb_status == BNB_INCUMBENT || bnb->usecutoffobj;
  if (bnb->bnb_status == BNB_INCUMBENT)
    P.cap = std::min(kCostCapFactor * std::fabs(bnb->best_bound - bnb->cutoff), kCostCap);
  else if (bnb->usecutoffobj)
    P.cap = std::min(kCostCapFactor * std::fabs(bnb->best_bound - s * bnb->cutoffobj), kCostCap);
  if (!set_up(P)) return -1;
  int g = 0;
  const std::vector<int> order = examine_order(P, nA, nB, cols, floors, fracs, mode, &g);
  int result = -1;
  double best_score = -1e30;
  for (int kp = 0; kp < static_cast<int>(order.size()); ++kp) {
    const int p = order[static_cast<size_t>(kp)];
    const cand_in in{p, cols[p], floors[p], kp - g, fracs[p]};
    double sc = 0;
    const cand v = examine(P, in, kp, out_lo, out_hi, &sc, &best_score, &result, out_outcome);
    if (v == cand::fail) return -1;
    if (result == p) *out_score = sc;
    if (v == cand::stop) break;
  }
  return result;
}
