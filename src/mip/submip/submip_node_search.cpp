// The node loop's improvement step: a node whose remaining problem is small
// (a few free binaries, no free general integers) and whose relaxation lies
// close to the global bound is handed to a short nested search. A better
// point becomes the incumbent; a search that ends proves the node holds
// nothing better, and the loop drops it. Nodes near the bound are the ones
// the tree would open last and whose closing moves the bound, so a proof
// there pays; the tries are counted and grow rarer as the node grows.
#include <algorithm>
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/bnb/bnbdata.h"
#include "mip/pool/cutpool.h"
#include "mip/submip/submip.h"
#include "model/model.h"
#include "tarvo.h"

namespace submip {

namespace {

constexpr int kMaxBinaries = 10;      // more free binaries: the node is left to the tree
constexpr int kMinBinaries = 4;       // fewer: branching settles it as fast
constexpr double kBoundShare = 0.001; // share of the gap above the bound a node may lie
constexpr int kManyContinuous = 99;   // with more free continuous columns ...
constexpr int kDeepNode = 9;          // ... a node below this depth is tried only when larger
constexpr int kHeuRequest = 1;        // the nested search's heuristic level

// Tries allowed so far for a node with b free binaries: three for any,
// more for the smaller ones.
bool tries_left(int b, int tries) {
  if (tries < 3) return true;
  if (b >= 10) return false;
  return tries < 10 || (b < 9 && tries < 100) || (b < 8 && tries < 1000);
}

}  // namespace

int node_search_step(bnbdata *bnb, int nbinfree, int ngen, int ncont, int depth, int *tries,
                     int *settled) {
  *settled = 0;
  if (bnb->is_nlp || (bnb->enum_heumode != 4 && bnb->enum_heumode != 2) || bnb->heulevel < 2)
    return 0;
  if (ngen != 0 || nbinfree > kMaxBinaries || nbinfree < kMinBinaries || depth == 0) return 0;
  if (!tries_left(nbinfree, *tries)) return 0;
  const double z = bnb_sense(bnb) * bnb->relax.obj;
  const double b = std::min(kBoundShare, bnb->half);
  const double near = (1 - b) * bnb->best_bound + b * bnb->cutoff;
  if (bnb->cutoff >= 1e30 || near <= z) return 0;
  if (ncont > kManyContinuous && depth > kDeepNode && nbinfree <= kMinBinaries) return 0;
  if (int rc = bnb_update_bounds_stack(bnb, bnb->dwork)) return rc;
  ++*tries;
  ++runs().node_searches;
  ZQmodel *m = bnb->model;
  std::vector<int> cstat(static_cast<size_t>(m->nvars) + 1);
  std::vector<int> rstat(static_cast<size_t>(m->ncons + cp_num_cuts(m)) + 2);
  const bool kept = ZQgetBasis(m, cstat.data(), rstat.data()) == 0;
  int state = 3;
  const int rc = bnb_solve_reduced_problem_node(bnb, &state, kHeuRequest, settled);
  if (kept) ZQloadBasis(m, cstat.data(), rstat.data());
  // A time limit of the short search is its own; the tree goes on.
  return rc == ZQERR_TIME_LIMIT ? 0 : rc;
}

}  // namespace submip
