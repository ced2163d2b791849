// Search orders of branch and price over the column-generation bound of
// each node: best-first (smallest bound next), worst-first (largest bound
// next), depth-first, breadth-first, or the root relaxation alone. A node
// branches on the most fractional integer column of its composed point; a
// kept node also tries a point with its linking columns fixed at their
// rounded values (the blocks then separate). Only points that pass the
// feasibility check of the working model become incumbents; optimality is
// claimed only when the tree is exhausted, and a tree exhausted without an
// incumbent proves the model infeasible.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <vector>

#include "decomp/bnp.h"
#include "model/model.h"

namespace {

constexpr double kInfinity = 1e30;
constexpr double kIntTol = 1e-6;
constexpr double kPruneRel = 1e-9;      // relative slack of the pruning test
constexpr int kLevelRelaxation = 0, kLevelBest = 1, kLevelWorst = 2, kLevelDepth = 3,
              kLevelBreadth = 4;

struct bnp_open {
  double bound;                 // node's lower bound
  std::vector<double> lb, ub;   // its column bounds
  std::vector<double> x;        // its composed point
};

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}


bool point_status_has_point(int s) {
  return s == ZQ_STATUS_OPTIMAL || s == ZQ_STATUS_BASIC_OPTIMAL || s == ZQ_STATUS_FEASIBLE ||
         s == ZQ_STATUS_LOCAL_OPTIMAL;
}

void offer_incumbent(BnpMaster *bm, const std::vector<double> &x) {
  if (bnp_classify(bm->w, x, bm->w.lb, bm->w.ub) != bnp_node::integer) return;
  const double z = bnp_objective(bm->w, x);
  if (z < bm->incumbent) bm->incumbent = z, bm->inc_x = x;
}

// Fixes the columns that touch linking rows at the rounded point and solves
// the rest as a MIP; a point it finds is checked before it is taken.
int fix_linking(BnpMaster *bm, const bnp_open &node) {
  if (!bm->int_kind) return 0;
  std::vector<double> lb = node.lb, ub = node.ub;
  const bnp_working &w = bm->w;
  for (int j = 0; j < w.n; ++j) {
    bool linking = false;
    for (int p = w.beg[j]; p < w.beg[j + 1] && !linking; ++p) linking = w.rowblk[w.rows[p]] == 0;
    if (!linking) continue;
    const double v = w.ctype[j] == 'C' ? node.x[j] : std::floor(node.x[j] + 0.5);
    lb[j] = ub[j] = std::clamp(v, node.lb[j], node.ub[j]);
  }
  int rc = 0;
  ZQmodel *md = bnp_load_working(*bm, lb, ub, &rc);
  if (!md) return rc;
  const double left = bnp_time_left(*bm);
  if (left == 0.0) {
    ZQdeleteModel(&md);
    return 0;
  }
  if (left > 0.0) ZQsetModelDouParameter(md, ZQ_DPARAM_MIP_TIMLIM, left);
  // The run's limits and stop reach this solve too.
  ZQsetCallback(md, SubCallback, bm);
  int status = 0;
  rc = ZQsolveMIPSerial(md, &status);
  if (!rc && point_status_has_point(status)) {
    std::vector<double> x(static_cast<size_t>(w.n));
    if (ZQgetMIPPrimalSolution(md, x.data()) == 0) offer_incumbent(bm, x);
  }
  ZQdeleteModel(&md);
  if (bm->iter_hit.load()) return ZQERR_ITER_LIMIT;
  if (bm->time_hit.load()) return ZQERR_TIME_LIMIT;
  if (bm->interrupted.load()) return ZQERR_USER_INTERRUPT;
  return rc == ZQERR_ITER_LIMIT || rc == ZQERR_TIME_LIMIT ? 0 : rc;
}

int branch_column(const BnpMaster &bm, const std::vector<double> &x) {
  int best = -1;
  double frac = kIntTol;
  for (int j = 0; j < bm.w.n; ++j) {
    if (bm.w.ctype[j] == 'C') continue;
    const double f = std::fabs(x[j] - std::round(x[j]));
    if (f > frac) frac = f, best = j;
  }
  return best;
}

bool prunable(const BnpMaster &bm, double bound) {
  if (bm.incumbent >= kInfinity) return false;
  const double slack = std::max(bm.obj_step, kPruneRel * (1.0 + std::fabs(bm.incumbent)));
  return bound >= bm.incumbent - slack;
}

// Progress rows of the search: one when a node is taken, one after its
// first child and a last one at the end; a header before the first row and
// every ten rows.
struct search_log {
  BnpMaster *bm;
  double start = 0.0;   // wall-clock start of the search order
  int rows = 0;         // rows written
  int count = 0;        // nodes taken: 1 per discarded node, 2 per branched node

  static constexpr double kFinite = 1e10;
  static constexpr int kHeaderEvery = 10;

  void row(int open_nodes, double best_bound) {
    if (bm->print_level <= 0 || !bm->model->cb_log) return;
    ZQmodel *h = bm->model;
    if (rows % kHeaderEvery == 0)
      ZQlogmod(h, 1, "\n%7s%12s%8s%16s%16s%10s%8s", "#ITER", "#NODEs", "#COL", "BEST BOUND",
               "BEST IP", "GAP(%)", "TIME");
    ++rows;
    char bound[32] = " ", inc[32] = " ", gap[32] = "-";
    const bool has_bound = best_bound > -kFinite, has_inc = bm->incumbent < kFinite;
    if (has_bound) std::snprintf(bound, sizeof bound, "%16.6e", best_bound);
    if (has_inc) std::snprintf(inc, sizeof inc, "%16.6e", bm->incumbent);
    if (has_bound && has_inc)
      std::snprintf(gap, sizeof gap, "%.2f",
                    std::fabs((bm->incumbent - best_bound) * 100.0 /
                              (std::fabs(bm->incumbent) + kGapGuard)));
    ZQlogmod(h, 1, "\n%7d%12d%8d%16s%16s%10s%8.2f", count, open_nodes,
             static_cast<int>(bm->pool.size()), bound, inc, gap, now_seconds() - start);
  }
  static constexpr double kGapGuard = 1e-10;
};

// The open nodes in the order of the search.
struct open_list {
  int level;
  std::deque<bnp_open> nodes;
  bool empty() const { return nodes.empty(); }
  void push(bnp_open &&n) { nodes.push_back(std::move(n)); }
  bnp_open pop() {
    auto it = nodes.begin();
    if (level == kLevelDepth) it = nodes.end() - 1;
    if (level == kLevelBest || level == kLevelWorst)
      for (auto q = nodes.begin(); q != nodes.end(); ++q)
        if (level == kLevelBest ? q->bound < it->bound : q->bound > it->bound) it = q;
    bnp_open n = std::move(*it);
    nodes.erase(it);
    return n;
  }
  double lowest_bound() const {
    double b = kInfinity;
    for (const bnp_open &n : nodes) b = std::min(b, n.bound);
    return b;
  }
};

// Evaluates one child; a fractional child that may hold a better point is
// kept (after the linking fix).
int make_child(BnpMaster *bm, const bnp_open &parent, int j, bool up, open_list *open) {
  bnp_open child{parent.bound, parent.lb, parent.ub, {}};
  if (up) child.lb[j] = std::ceil(parent.x[j]);
  else child.ub[j] = std::floor(parent.x[j]);
  if (child.lb[j] > child.ub[j]) return 0;
  bnp_node_result r;
  if (int rc = bnp_evaluate(bm, child.lb, child.ub, &r)) return rc;
  ++bm->nodes;
  if (r.kind == bnp_node::infeasible) return 0;
  if (r.kind == bnp_node::unresolved) return bm->unproven = true, 0;
  if (r.kind == bnp_node::integer) {
    offer_incumbent(bm, r.x);
    return 0;
  }
  child.bound = std::max(parent.bound, r.bound);
  child.x = std::move(r.x);
  if (prunable(*bm, child.bound)) return 0;
  if (int rc = fix_linking(bm, child)) return rc;
  open->push(std::move(child));
  return 0;
}

int branch_node(BnpMaster *bm, const bnp_open &node, open_list *open, int *branches,
                search_log *log) {
  const int j = branch_column(*bm, node.x);
  if (j < 0) {
    // Integral up to the tolerance: nothing to split. A point that does not
    // pass the check leaves the node unresolved, so no optimum is claimed.
    if (bnp_classify(bm->w, node.x, bm->w.lb, bm->w.ub) != bnp_node::integer) bm->unproven = true;
    offer_incumbent(bm, node.x);
    return 0;
  }
  log->count += 2;
  for (bool up : {false, true}) {
    ++*branches;
    if (bm->branch_limit >= 0 && bm->branch_limit < *branches) return ZQERR_BRANCH_LIMIT;
    if (int rc = bnp_poll(*bm)) return rc;
    if (int rc = make_child(bm, node, j, up, open)) return rc;
    if (!up) log->row(static_cast<int>(open->nodes.size()), std::min(node.bound, open->lowest_bound()));
  }
  return 0;
}

}  // namespace

bool bnp_time_up(const BnpMaster &bm) {
  return bm.time_limit >= 0.0 && now_seconds() - bm.start_wall > bm.time_limit;
}

int bnp_poll(BnpMaster &bm) {
  const int r = bnp_timelapsed(&bm);
  return r < 0 ? ZQERR_USER_INTERRUPT : r > 0 ? ZQERR_TIME_LIMIT : 0;
}

double bnp_seconds_since_start(const BnpMaster &bm) { return now_seconds() - bm.start_wall; }

double bnp_time_left(const BnpMaster &bm) {
  if (bm.time_limit < 0.0) return -1.0;
  return std::max(0.0, bm.time_limit - (now_seconds() - bm.start_wall));
}

int bnp_search(BnpMaster *bm, int level, int *status, double *bound) {
  *status = ZQ_STATUS_UNKNOWN;
  bnp_open root{-kInfinity, bm->w.lb, bm->w.ub, {}};
  bnp_node_result r;
  if (int rc = bnp_evaluate(bm, root.lb, root.ub, &r)) return rc;
  ++bm->nodes;
  *bound = r.bound;
  if (r.kind == bnp_node::unresolved) return ZQERR_NUMERIC_INSTABILITY;
  if (r.kind == bnp_node::infeasible) {
    if (bm->print_level > 0) ZQlogmod(bm->model, 1, "\nProblem is infeasible");
    *status = ZQ_STATUS_INFEASIBLE;
    return 0;
  }
  if (r.kind == bnp_node::integer) {
    offer_incumbent(bm, r.x);
    *status = ZQ_STATUS_OPTIMAL;
    *bound = bm->incumbent;
    return 0;
  }
  root.bound = r.bound;
  root.x = std::move(r.x);
  if (int rc = fix_linking(bm, root)) return rc;
  if (level == kLevelRelaxation) {
    *status = bm->incumbent < kInfinity ? ZQ_STATUS_FEASIBLE : ZQ_STATUS_UNKNOWN;
    if (bm->print_level > 0)
      ZQlogmod(bm->model, 1, "\nLagrangean Time : %.2f seconds", bnp_seconds_since_start(*bm));
    return 0;
  }
  open_list open{level, {}};
  search_log log{bm, now_seconds()};
  if (!prunable(*bm, root.bound)) open.push(std::move(root));
  int branches = 0, rc = 0;
  double current = kInfinity;  // bound of the node being branched
  while (!open.empty()) {
    log.row(static_cast<int>(open.nodes.size()), open.lowest_bound());
    bnp_open node = open.pop();
    if (prunable(*bm, node.bound)) {
      ++log.count;
      continue;
    }
    current = node.bound;
    if ((rc = branch_node(bm, node, &open, &branches, &log))) break;
    current = kInfinity;
  }
  if (!rc) log.row(0, bm->incumbent);
  if (rc) {
    *bound = std::min({open.lowest_bound(), current, bm->incumbent});
    *status = bm->incumbent < kInfinity ? ZQ_STATUS_FEASIBLE : ZQ_STATUS_UNKNOWN;
    return rc;
  }
  if (bm->unproven) {
    *status = bm->incumbent < kInfinity ? ZQ_STATUS_FEASIBLE : ZQ_STATUS_UNKNOWN;
    *bound = std::min(r.bound, bm->incumbent);
    return 0;
  }
  *status = bm->incumbent < kInfinity ? ZQ_STATUS_OPTIMAL : ZQ_STATUS_INFEASIBLE;
  *bound = bm->incumbent;
  return 0;
}
