// Node bases in the basis pool. Before a solved node is branched, the working
// model's basis is packed into a slot of the pool and the children inherit the
// slot (child creation counts the users). When the search jumps to a node
// taken from the heap, the stored basis is fitted to the current bounds and
// loaded into the working model, so that its relaxation starts from its
// parent's optimal basis rather than from whatever node was solved last. A
// node gives its claim on the slot back once its basis was loaded; the slot
// returns to the pool when no node uses it any more. A node taken up by the
// node loop also fits the cut pool to the basis it loads: cuts the basis
// holds tight come back into use, aged slack cuts it holds basic leave.
#include <algorithm>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/pool/cutpool.h"
#include "model/model.h"
#include "mip/mip_state.h"
#include "tarvo.h"

namespace {

constexpr int kAtLower = -1;  // nonbasic at the lower bound
constexpr int kAtUpper = -2;  // nonbasic at the upper bound
constexpr int kMinAgedCutTerms = 3;  // shorter slack cuts stay in the relaxation however old
constexpr int kDeepestGrowing = 50;  // from this depth on a node's basis never grows a large pool

int cut_count(bnbdata *bnb) {
  int k = 0;
  ZQgetCutsInfo(bnb->model, &k, nullptr);
  return k;
}

// The cut pool fitted to a loaded basis (row statuses over the model's rows
// and then the pooled cuts): first, when slack cuts age out at all, aged
// basic cuts leave and nonbasic cuts out of use come back; when that brought
// none back, a second pass only brings back. -1 when a cut came back.
int fit_cuts_to_basis(ZQmodel *model, const int *rstat, int age_limit) {
  if (!model->mip->cutpool || cp_num_cuts(model) == 0) return 0;
  if (age_limit > 0 && ZQcheckBasisSlackCounter(model, rstat, age_limit, 0, kMinAgedCutTerms) > 0)
    return -1;
  return ZQcheckBasisSlackCounter(model, rstat, age_limit, 1, kMinAgedCutTerms) > 0 ? -1 : 0;
}

// How far the pool may grow to take a node's basis (node_get_free_basic's
// grow argument: 0 never, 1 doubling, more a number of slots). Once the pool
// has outgrown the node pool, only shallow nodes, whose bases serve the most
// descendants, still add slots, the shallower the more; a deeper node, or a
// basis stored for no node, then waits for a released slot.
int growth_allowance(const bnbdata *bnb, int node, int rows) {
  if (bnb->keepinmem) return 1;
  const BasicPool &bp = bnb->bpool;
  const double nodes = bnb->pool.capacity;
  const bool large = bp.packed ? static_cast<double>(bp.slot_capacity) * bp.stride > 8 * nodes
                               : nodes < 10.0 * bp.store_capacity / std::max(rows, 1);
  if (!large) return 1;
  const int depth = node >= 0 ? bnb->pool.nodes[node].depth : kDeepestGrowing;
  return depth < kDeepestGrowing ? kDeepestGrowing + 1 - depth : 0;
}

}  // namespace

int bnb_create_basis_pool(bnbdata *bnb) {
  if (bnb->is_nlp) return 0;
  const int n = bnb->lp.n, m = bnb->lp.m;
  const int z = bnb->lp.arow ? bnb->lp.arow->starts[m] : bnb->lp.nnz;
  const int size = std::max(100, ((n + m) * 25 + 5 * z) / std::max(1, (n / 4 + m / 8 + 4) / 4));
  const int c = cut_count(bnb), s = bnb->nscuts;
  int r = std::max({(m + c) / 1000, std::max(c, 16), 400});
  if (s > 1000)
    r += std::min(s / 10, 1000);
  else
    r = std::max(r, c + s / 10);
  if (100 * r < bnb->max_cuts && r < 100000) r *= 100;
  if (node_create_BasicPool(&bnb->bpool, size, n, m + c, r)) return ZQERR_OUT_OF_MEMORY;
  if (bnb->bpool.packed) bnb->cut_round = m + c + r;
  return 0;
}

int bnb_get_basis_with_cuts(bnbdata *bnb, std::vector<int> *stat) {
  const int n = bnb->lp.n, m = bnb->lp.m + cut_count(bnb);
  stat->assign(static_cast<size_t>(n + m + 1), 0);
  int *st = stat->data();
  if (int rc = ZQgetBasis(bnb->model, st, st + n)) return rc;
  // Out of a solve the pool's rows are not model rows and ZQgetBasis stops
  // at the model's own; the cut rows' statuses follow in the solution block
  // (basic for cuts filed since the last solve).
  const ZQmodel *md = bnb->model;
  const int known = md->mip->cutpool ? md->ncons + md->mip->cutpool->basis_cuts : md->ncons;
  for (int i = md->ncons; i < m; ++i)
    st[n + i] = i < known && i < md->sol->nrows_alloc ? md->sol->rbas[i] : 0;
  node_square_basic(st, st + n, m, n, md->lb, md->ub);  // after deleted cut rows
  return 0;
}

int bnb_storebasic_pool(bnbdata *bnb, int node) {
  Node *nd = node >= 0 ? &bnb->pool.nodes[node] : nullptr;
  if (bnb->is_nlp || !(bnb->bpool.bytes || bnb->bpool.store)) {
    if (nd) nd->basis = -1;
    return -1;
  }
  const int n = bnb->lp.n;
  std::vector<int> stat;
  if (bnb_get_basis_with_cuts(bnb, &stat)) {
    if (nd) nd->basis = -1;
    return -1;
  }
  const int m = static_cast<int>(stat.size()) - n - 1;
  int kind = 0;
  const int ints = node_basic_size(&bnb->bpool, stat.data(), n, m, &kind);
  const int slot = node_get_free_basic(&bnb->bpool, ints, growth_allowance(bnb, node, m));
  if (slot >= 0 && node_pack_basic(&bnb->bpool, slot, stat.data(), stat.data() + n, m, n, ints,
                                   kind, bnb->model)) {
    // The pool logged the fault; the children then start from the basis of
    // whichever node was solved last, as a node without a stored basis does.
    node_make_basic_free(&bnb->bpool, slot);
    if (nd) nd->basis = -1;
    return -1;
  }
  if (nd) nd->basis = slot;
  return slot;
}

void bnb_free_basic(bnbdata *bnb, int node) {
  if (node < 0) return;
  node_release_basic(&bnb->bpool, &bnb->pool.nodes[node].basis);
}

int bnb_loadbasic_pool(bnbdata *bnb, int node, int check_cuts) {
  const int slot = bnb->pool.nodes[node].basis;
  if (slot < 0) {
    if (bnb->printlevel > 3 && !bnb->is_nlp && bnb->model->cb_log && node != bnb->root_node)
      bnb_cb_log(bnb, "\n no basic on this node \n");
    return 0;
  }
  ZQmodel *m = bnb->model;
  const int n = bnb->lp.n, rows = bnb->lp.m + cut_count(bnb);
  std::vector<int> stat(static_cast<size_t>(n + rows + 1));
  int stored = 0;
  if (!node_unpack_basic(&bnb->bpool, slot, stat.data(), stat.data() + n, rows, n, &stored,
                         bnb->model)) {
    bnb->start_state = START_NONE;
    return 0;
  }
  // Statuses fitted to the bounds of the moment.
  for (int j = 0; j < n; ++j) {
    if (stat[j] == kAtUpper && m->ub[j] >= BNB_INF) stat[j] = kAtLower;
    else if (stat[j] == kAtLower && m->lb[j] <= -BNB_INF) stat[j] = kAtUpper;
  }
  if (ZQloadBasis(bnb->model, stat.data(), stat.data() + n)) return 0;
  bnb->start_state = START_USABLE;
  return check_cuts ? fit_cuts_to_basis(m, stat.data() + n, bnb->makecut_inactive_count) : 0;
}
