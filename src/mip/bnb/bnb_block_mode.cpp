// Block mode of the search (see bnb_block_mode.h).
//
// Storage: the fast enumeration solver's set-up allocates the per-column
// map col_tree (tree + 1; -1 fixed or outside every integer block; 0 in no
// block), the column lists tree_cols / tree_col_end, the assembled point
// tree_x and the per-tree arrays. Two arrays carry one entry more than
// there are trees: index ntrees of tree_best_obj and tree_status holds the
// part of the objective outside the trees (the columns with col_tree <= 0)
// and whether a point has given it. tree_sol_count has 2 ntrees entries:
// the second half holds, per tree, whether the tree's part of the objective
// lies on the grid of the objective step (then the block cutoff may take a
// whole step off the block's incumbent part).
#include "mip/bnb/bnb_block_mode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "foundation/lmat.h"
#include "mip/data/lpdata.h"
#include "mip/data/lpdata_activity.h"
#include "mip/submip/submip.h"
#include "mip/tree/tree.h"
#include "mip/cuts/cuts.h"
#include "mip/mip_state.h"
#include "mip/pool/cutpool.h"
#include "model/model.h"

namespace {

constexpr int kSourceNode = 1;  // incumbent source: a node relaxation

template <typename T>
T *zero_array(size_t count) {
  return static_cast<T *>(std::calloc(count + 1, sizeof(T)));
}

int first_of(const bnbdata *b, int t) { return t > 0 ? b->tree_col_end[t - 1] : 0; }

// Objective of the columns outside every tree at x (the objective constant
// not included).
double rest_objective(const bnbdata *b, const double *x) {
  const double *c = b->model->cost;
  if (!c) return 0.0;
  double sum = 0;
  for (int j = 0; j < b->lp.n; ++j)
    if (b->col_tree[j] <= 0) sum += c[j] * x[j];
  return sum;
}

// Whether x satisfies every row that holds no tree column (the rows of the
// blocks without integer columns): only such a part may complete a point.
bool rest_rows_hold(const bnbdata *b, const double *x) {
  const lmat *A = b->lp.arow;
  if (!A || !b->lp.rowtype) return false;
  const double *rhs = b->rhs ? b->rhs : b->model->rhs;
  const double tol = std::fmax(1e-6, b->feas_tol);
  for (int i = 0; i < b->lp.m; ++i) {
    const int ty = b->lp.rowtype[i];
    if (ty == LPD_ROW_FREE) continue;
    double act = 0;
    bool rest = true;
    for (int t = A->starts[i]; t < A->starts[i + 1] && rest; ++t) {
      const int j = A->indices[t];
      rest = b->col_tree[j] <= 0;
      act += A->values[t] * x[j];
    }
    if (!rest) continue;
    const double d = rhs[i] - act, lim = tol * (1 + std::fabs(rhs[i]));
    if ((ty != LPD_ROW_GE && d < -lim) || (ty != LPD_ROW_LE && d > lim)) return false;
  }
  return true;
}

// Whether every value tree t's part can take lies on the grid of the
// objective unit: every costed column of the tree is an integer column whose
// cost is a whole multiple of the unit.
bool tree_on_grid(const bnbdata *b, int t) {
  const double U = b->obj_unit;
  const double *c = b->model->cost;
  if (!(U > 0) || !(b->obj_step_cut > 0) || !c) return false;
  for (int q = first_of(b, t); q < b->tree_col_end[t]; ++q) {
    const int j = b->tree_cols[q];
    if (std::fabs(c[j]) <= b->zero_tol) continue;
    if (!b->ip.intmap || b->ip.intmap[j] < 0) return false;
    const double r = c[j] / U;
    if (std::fabs(r - std::round(r)) > 1e-9 * std::fmax(1.0, std::fabs(r))) return false;
  }
  return true;
}

// Cutoff of tree t in minimisation sense: a node whose part of the
// objective reaches it holds no better part of the block. 1e30 while the
// block has no part.
double block_cutoff(const bnbdata *b, int t) {
  if (b->tree_status[t] != 3 && b->tree_status[t] != 4) return BNB_INF;
  const double w = bnb_sense(b) * b->tree_best_obj[t];
  double cut = w - (std::fabs(w) + 1) * 1e-9;
  if (b->tree_sol_count[b->ntrees + t]) cut = std::fmin(cut, w - b->obj_step_cut);
  return cut;
}

// Fixes the integer columns of tree t at its part in tree_x: the blocks
// searched later see the block at its best part. The fixing is global (the
// working model stands at the top of the finished tree). The bounds the
// block's own search tightened at its root may exclude that part: they were
// proved against the block's incumbent part (reduced-cost fixing on the
// block's share of the objective keeps only better parts), so they hold no
// longer once the block settles at it. The integer columns take the part's
// values whatever their bounds say, and the block's continuous columns get
// bounds wide enough to hold the part's values again (the part satisfies
// the block's rows, so nothing the rows imply is lost).
void fix_tree(bnbdata *b, int t) {
  ipdata &ip = b->ip;
  for (int q = first_of(b, t); q < b->tree_col_end[t]; ++q) {
    const int j = b->tree_cols[q], k = ip.intmap ? ip.intmap[j] : -1;
    const double x = b->tree_x[j];
    if (k < 0) {
      // The relaxation's own bounds of the column may be tighter than the
      // search's copy (a bound recorded at the top of the block's tree is
      // still applied there) and exclude the part: both go to the model
      // whatever the copy says.
      const double lo = std::min(b->lb[j], x), up = std::max(b->ub[j], x);
      b->lb[j] = lo, b->ub[j] = up;
      bnb_ZQmodifyLowerBounds(b, 1, &j, &lo);
      bnb_ZQmodifyUpperBounds(b, 1, &j, &up);
      continue;
    }
    const int v = static_cast<int>(std::floor(x + 0.5));
    ip.ilb[k] = ip.iub[k] = v;
    const double dv = v;
    b->lb[j] = b->ub[j] = dv;
    bnb_ZQmodifyLowerBounds(b, 1, &j, &dv);
    bnb_ZQmodifyUpperBounds(b, 1, &j, &dv);
  }
  std::vector<double> rw(static_cast<size_t>(b->lp.m) + 1);
  lpdata_setup_rowbounds2(&b->lp, b->model, rw.data(), 0, b->lb, b->ub, ip.intmap, ip.ilb, ip.iub);
}

// Drops every pooled cut with a term on tree t's columns. The block's own
// search filed them against its incumbent part (a cut derived at a node whose
// relaxation the block cutoff or the bounds proved against that part had
// tightened keeps only better parts), so they may exclude the part the block
// settles at; once its columns are fixed there such a cut is either a
// constant row or a row that cuts the settled part off, and the later blocks'
// relaxations would be found infeasible.
void drop_tree_cuts(bnbdata *b, int t) {
  ZQmodel *m = b->model;
  const cutpool *P = m && m->mip ? m->mip->cutpool : nullptr;
  if (!P || !P->rows || P->ncuts <= 0) return;
  const lmat *R = P->rows;
  std::vector<int> list;
  for (int i = 0; i < P->ncuts; ++i)
    for (int q = R->starts[i]; q < R->starts[i + 1]; ++q) {
      const int j = R->indices[q];
      if (j >= 0 && j < b->lp.n && b->col_tree[j] == t + 1 && R->values[q] != 0) {
        list.push_back(i);
        break;
      }
    }
  if (list.empty()) return;
  cut_ctx ctx;
  cut_ctx_init(&ctx, b, 0);
  cut_delete_list(&ctx, static_cast<int>(list.size()), list.data());
}

}  // namespace

bool bnb_block_mode_active(const bnbdata *b) {
  return b->ntrees > 0 && b->cur_tree >= 0 && b->cur_tree < b->ntrees && b->tree_status &&
         b->col_tree;
}

double bnb_block_bound_cap(const bnbdata *b, double bound) {
  if (!bnb_block_mode_active(b)) return bound;
  const int st = b->tree_status[b->cur_tree];
  return st == 3 || st == 4 ? std::fmin(bound, b->best_bound) : bound;
}

void bnb_block_mode_share(bnbdata *b) {
  if (!b->blocks_owned || !b->blocks || b->ntrees <= 0 || !b->col_tree) return;
  submip_blocks &B = *b->blocks;
  const int k = b->ntrees, n = b->lp.n;
  B.nblk = k;
  B.blk_of_col.assign(static_cast<size_t>(n), 0);
  for (int j = 0; j < n; ++j) B.blk_of_col[static_cast<size_t>(j)] = std::max(0, b->col_tree[j]);
  B.blk_status.resize(static_cast<size_t>(k), 0);
  B.blk_best_obj.resize(static_cast<size_t>(k), 0.0);
  for (int t = 0; t < k; ++t) {
    int &st = B.blk_status[static_cast<size_t>(t)];
    st = b->tree_status[t] == 4 || st == 4 ? 4 : b->tree_status[t];
    B.blk_best_obj[static_cast<size_t>(t)] = b->tree_best_obj[t];
  }
  B.blk_dwork.assign(b->tree_x, b->tree_x + n);
}

void bnb_block_mode_release(bnbdata *b) {
  if (b->blocks_owned) {
    delete b->blocks;
    b->blocks = nullptr;
    b->blocks_owned = 0;
  }
  if (b->tree_heaps)
    for (int t = 0; t < b->ntrees; ++t) heap_unload(&b->tree_heaps[t]);
  void *arrays[] = {b->col_tree,    b->tree_cols,   b->tree_col_end, b->tree_x,
                    b->tree_best_obj, b->tree_cutoff, b->tree_status,  b->tree_full_obj,
                    b->tree_bound,  b->tree_sol_count, b->tree_root,  b->tree_heaps};
  for (void *p : arrays) std::free(p);
  b->col_tree = b->tree_cols = b->tree_col_end = b->tree_status = b->tree_sol_count = nullptr;
  b->tree_root = nullptr;
  b->tree_x = b->tree_best_obj = b->tree_cutoff = b->tree_full_obj = b->tree_bound = nullptr;
  b->tree_heaps = nullptr;
  b->ntrees = b->n_indep_blocks = b->ntrees_tail = 0;
  b->cur_tree = -1;
  b->tree_bound_offset = 0;
}

int bnb_block_mode_setup(bnbdata *b, const int *col_block, const unsigned char *block_has_int,
                         int nblocks) {
  const int n = b->lp.n;
  std::vector<int> tree_of(static_cast<size_t>(nblocks) + 1, -1);
  int k = 0;
  for (int p = 1; p <= nblocks; ++p)
    if (block_has_int[p]) tree_of[static_cast<size_t>(p)] = k++;
  if (k < 2) return 0;
  auto tree_col = [&](int j) {
    const int p = col_block[j];
    return p > 0 && p <= nblocks ? tree_of[static_cast<size_t>(p)] : -1;
  };
  // A free integer column outside every tree would never be branched on.
  for (int j = 0; j < n; ++j) {
    const int kk = b->ip.intmap ? b->ip.intmap[j] : -1;
    if (kk >= 0 && b->lb[j] != b->ub[j] && tree_col(j) < 0) return 0;
  }
  const size_t N = static_cast<size_t>(n), K = static_cast<size_t>(k);
  b->col_tree = zero_array<int>(N);
  b->tree_cols = zero_array<int>(N);
  b->tree_col_end = zero_array<int>(K);
  b->tree_x = zero_array<double>(N);
  b->tree_best_obj = zero_array<double>(K + 1);
  b->tree_cutoff = zero_array<double>(K);
  b->tree_status = zero_array<int>(K + 1);
  b->tree_full_obj = zero_array<double>(1);
  b->tree_bound = zero_array<double>(K);
  b->tree_sol_count = zero_array<int>(2 * K);
  b->tree_root = zero_array<int>(K);
  b->tree_heaps = zero_array<::heap>(K);
  b->ntrees = k;
  if (!b->col_tree || !b->tree_cols || !b->tree_col_end || !b->tree_x || !b->tree_best_obj ||
      !b->tree_cutoff || !b->tree_status || !b->tree_full_obj || !b->tree_bound ||
      !b->tree_sol_count || !b->tree_root || !b->tree_heaps) {
    bnb_block_mode_release(b);
    return ZQERR_OUT_OF_MEMORY;
  }
  const double s = bnb_sense(b);
  for (int j = 0; j < n; ++j) {
    const int t = tree_col(j);
    if (b->lb[j] == b->ub[j]) {
      b->col_tree[j] = -1;
      b->tree_x[j] = b->lb[j];
    } else if (t >= 0) {
      b->col_tree[j] = t + 1;
    } else {
      b->col_tree[j] = col_block[j] > 0 ? -1 : 0;
    }
  }
  int pos = 0;
  for (int t = 0; t < k; ++t) {
    for (int j = 0; j < n; ++j)
      if (b->col_tree[j] == t + 1) b->tree_cols[pos++] = j;
    b->tree_col_end[t] = pos;
    b->tree_best_obj[t] = s * BNB_INF;
    b->tree_cutoff[t] = BNB_INF;
    b->tree_bound[t] = -BNB_INF;
    b->tree_root[t] = -1;
  }
  b->tree_best_obj[k] = s * BNB_INF;
  b->n_indep_blocks = k;
  b->ntrees_tail = 0;
  b->cur_tree = -1;
  // The block-by-block sub-MIP solves see the same blocks.
  if (!b->blocks) {
    b->blocks = new (std::nothrow) submip_blocks;
    b->blocks_owned = b->blocks ? 1 : 0;
  }
  bnb_block_mode_share(b);
  if (b->model->BandBPam_ && b->model->BandBPam_->mip_printlevel >= 7)
    bnb_cb_log(b, "\n%d independent integer blocks are left to the block search", k);
  return 0;
}

bool bnb_block_rest_offer(bnbdata *b, const double *x) {
  if (b->ntrees <= 0 || !b->col_tree || !x) return false;
  const int k = b->ntrees;
  const double s = bnb_sense(b), v = rest_objective(b, x);
  const double old = b->tree_best_obj[k];
  if (b->tree_status[k] == 3 && !(s * v < s * old - 1e-9 * (std::fabs(old) + 1))) return false;
  if (!rest_rows_hold(b, x)) return false;
  for (int j = 0; j < b->lp.n; ++j)
    if (b->col_tree[j] <= 0) b->tree_x[j] = x[j];
  b->tree_best_obj[k] = v;
  b->tree_status[k] = 3;
  return true;
}

int bnb_block_mode_begin(bnbdata *b) {
  // Trees opened without the block map (a record filled by hand) are not
  // searched block by block.
  if (b->ntrees <= 0 || !b->col_tree || !b->tree_cols || !b->tree_col_end || !b->tree_status ||
      !b->tree_best_obj || !b->tree_bound || !b->tree_sol_count || !b->tree_x)
    return 0;
  b->cur_tree = 0;
  // Orbital fixing reasons over the whole model's symmetry, which may map a
  // block onto another: it stays off while the blocks are searched apart.
  b->orbital_fixing = 0;
  const double s = bnb_sense(b);
  for (int t = 0; t < b->ntrees; ++t) {
    b->tree_sol_count[b->ntrees + t] = tree_on_grid(b, t) ? 1 : 0;
    if (b->relax.x) b->tree_bound[t] = s * tree_block_obj(b, t, b->relax.x);
  }
  if (b->relax.x) bnb_block_rest_offer(b, b->relax.x);
  bnb_block_mode_share(b);
  if (b->model->BandBPam_ && b->model->BandBPam_->mip_printlevel >= 7)
    bnb_cb_log(b, "\nBlock search over %d independent blocks", b->ntrees);
  // An incumbent found before the split gives every block its part. The
  // part outside the blocks may be better than the incumbent's own (a block
  // the fast enumeration solved and fixed after that incumbent was found):
  // the assembled point is then better than the incumbent, and it is
  // installed now, since a block that keeps the incumbent's part files
  // nothing new later and the search would end with the older incumbent.
  int st = 0;
  if (b->bnb_status == BNB_INCUMBENT && b->inc_x)
    bnb_check_sol_indep(b, b->inc_x, nullptr, 0, 1, &st, b->has_timlim ? b->timlim : -1.0, 1);
  return st;
}

int bnb_block_node_done(bnbdata *b, const double *x, int *err) {
  *err = 0;
  if (!bnb_block_mode_active(b) || !x) return 0;
  const int t = b->cur_tree;
  const double part = bnb_sense(b) * tree_block_obj(b, t, x);
  if (part >= block_cutoff(b, t)) return 1;
  if (bnb_block_part_fractional(b, t, x)) return 0;
  // The node's best part of the block is integral: it is filed (with the
  // other blocks' integral parts) and the node is done for the block.
  const double timlim = b->has_timlim ? b->timlim : -1.0;
  bnb_check_sol_indep(b, x, nullptr, kSourceNode, 1, err, timlim, 1);
  return 1;
}

int bnb_block_keep_current(const bnbdata *b, int *cols, int n) {
  if (!bnb_block_mode_active(b)) return n;
  int kept = 0;
  for (int i = 0; i < n; ++i)
    if (b->col_tree[cols[i]] == b->cur_tree + 1) cols[kept++] = cols[i];
  return kept;
}

int bnb_block_next_tree(bnbdata *b) {
  while (bnb_block_mode_active(b) && bnb_tree_empty(b)) {
    const int t = b->cur_tree;
    // The working model goes back to the top of the finished tree.
    if (b->cur_node >= 0 && b->cur_node != b->tree_root[t]) {
      int inf = -1;
      if (int rc = node_constructLP(b->cur_node, b->tree_root[t], b, &inf, 0)) return rc;
    }
    b->cur_node = b->at_node = b->dive_node = -1;
    const bool log = b->model->BandBPam_ && b->model->BandBPam_->mip_printlevel >= 7;
    if (b->tree_status[t] == 0) {
      // The tree ended without a part of its own: no point better than the
      // incumbent exists, and the trees after it are not searched (the
      // search ends with this tree's empty heap).
      if (log) bnb_cb_log(b, "\nBlock %d has no better part: the block search ends", t + 1);
      return 0;
    }
    if (b->tree_status[t] != 4) {
      b->tree_status[t] = 4;
      b->tree_bound[t] = bnb_sense(b) * b->tree_best_obj[t];
      if (log) bnb_cb_log(b, "\nBlock %d searched to its end, part %g", t + 1, b->tree_best_obj[t]);
    }
    bnb_block_mode_share(b);
    if (t + 1 >= b->ntrees) return 0;  // the last tree: the search ends
    drop_tree_cuts(b, t);
    fix_tree(b, t);
    if (int rc = bnb_update_bounds_stack(b, b->dwork)) return rc;
    // The next tree's heap (holding its root) becomes the search's heap.
    std::swap(b->heap, b->tree_heaps[t + 1]);
    b->cur_tree = t + 1;
    b->root_node = b->tree_root[t + 1];
  }
  return 0;
}
