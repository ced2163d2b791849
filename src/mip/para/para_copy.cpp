// Slave copies of a search record for the parallel search.
//
// A slave is a complete private copy of the master's `bnbdata` on its own
// copy of the working model, so that one thread can solve, cut, branch and
// keep incumbents on it without touching anything another thread uses. The
// copy starts as a byte copy of the record (every scalar, counter, setting
// and list by value) and then treats every pointer field by the table in
// `slot_table`: each is either copied (the heap block behind it duplicated),
// re-aimed (it points into a block of the record: it gets the same position
// in the slave's copy of that block), or shared / replaced (read-only data of
// the caller, the models). Blocks are found from the pointers themselves:
// sorted by address, the lowest pointer into an allocation is the one that
// owns it, and every other pointer of the record into that allocation is a
// re-aimed sub-range. A static size check on the record makes a field added
// later fail the build until it is entered in the table.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/para/para.h"
#include "mip/para/para_copy_count.h"
#include "mip/pool/cgraph.h"
#include "mip/pool/cutpool.h"
#include "mip/mip_state.h"
#include "foundation/random_generators.h"
#include "mip/tighten/tighten.h"
#include "model/model.h"
#include "tarvo.h"

// Every field of the record is classified below; this size is the record
// the table was written for.
static_assert(sizeof(bnbdata) == 4160,
              "bnbdata changed: classify the new field in para_copy.cpp's slot_table and "
              "update this size");

namespace {

constexpr unsigned kSlaveSeed = 1007;

// One pointer field of the slave that holds a pointer of the master, with
// what the record's release code says of it: the owner of an allocation
// (freed by it), a sub-range of another field's allocation, or neither
// known (found by the address walk).
using slot = void **;
enum class kind { owner, inner, walk };
// The part of an owner's block that holds data: up to two byte ranges
// (count 0: the whole block). The rest of such a block is storage kept
// for growth, which the copy leaves as its allocator gives it.
struct used_range {
  size_t from = 0, len = 0;
};
struct entry {
  slot where;
  kind k;
  int nused = 0;  // parts in used (0: the whole block holds data)
  used_range used[2];
  entry(slot w, kind kk) : where(w), k(kk) {}
};

template <class T>
slot as_slot(T *&field) {
  return reinterpret_cast<void **>(&field);
}
template <class T>
slot as_slot(const T *&field) {
  return reinterpret_cast<void **>(const_cast<T **>(&field));
}

// The private pointer fields of a record. Fields not listed are shared or
// replaced by `share_or_replace` (models, caller data) or are sub-records
// handled by `dup_records` (matrix headers, conflict graph, tightening
// state, tree heaps), whose own pointer fields are listed here.
std::vector<entry> slot_table(bnbdata *b) {
  std::vector<entry> v;
  auto O = [&](auto &f) { v.emplace_back(as_slot(f), kind::owner); };
  auto I = [&](auto &f) { v.emplace_back(as_slot(f), kind::inner); };
  auto W = [&](auto &f) { v.emplace_back(as_slot(f), kind::walk); };
  // An owner of which only the first `len` bytes (and `len2` from `from2`) hold data.
  auto U = [&](auto &f, size_t len, size_t from2 = 0, size_t len2 = 0) {
    entry e(as_slot(f), kind::owner);
    e.used[0] = {0, len}, e.nused = 1;
    if (len2 > 0) e.used[1] = {from2, len2}, e.nused = 2;
    v.push_back(e);
  };
  // Head: heap and the one-node point. The open nodes fill the first slots
  // of the heap's block and their bounds the first places of its bound part.
  if (const double *bounds = heap_slot_bounds(&b->heap)) {
    const size_t held = static_cast<size_t>(std::max(b->heap.count, 0));
    const size_t at = static_cast<size_t>(reinterpret_cast<const char *>(bounds) -
                                          reinterpret_cast<const char *>(b->heap.slots));
    U(b->heap.slots, held * sizeof(int), at, held * sizeof(double));
  }
  U(b->heap.delay, sizeof(heap_delay_entry) * static_cast<size_t>(std::max(b->heap.delay_count, 0)));
  O(b->top_x);
  // Working linear data.
  lpdata &lp = b->lp;
  for (lmat *M : {lp.acol, lp.arow, lp.aspare, lp.acol0})
    if (M) O(M->starts), O(M->indices), O(M->values);
  O(lp.rowtype), I(lp.obj_ind), I(lp.obj_cost), I(lp.rowwork), I(lp.objlev), I(lp.objlev_order);
  O(lp.obj_val), O(lp.rowclass), O(lp.rowsense), O(lp.sk_col), O(lp.colclass), O(lp.cwork);
  O(lp.col_pair_lo), I(lp.col_pair_up);
  O(lp.lb), I(lp.ub), I(lp.rhs), O(lp.sense);
  W(lp.row_nmin), W(lp.row_nmax), W(lp.row_nnz), W(lp.row_nupd);
  O(lp.rowflags), O(lp.row_maxres), I(lp.row_minres), O(lp.row_amax);
  O(lp.colflags), O(lp.rowmark), O(lp.zpairs);
  O(b->sclist.entries), O(b->sclist.colpos);
  // Integer data (one int block behind intlist).
  ipdata &ip = b->ip;
  O(ip.intlist), I(ip.ilb), I(ip.iub), I(ip.iflags), I(ip.pc_up), I(ip.pc_dn);
  I(ip.frac_cols), I(ip.frac_work), I(ip.pc_count), I(ip.fcost), I(ip.fcost2);
  O(ip.intmap), O(ip.istep), O(ip.alt_up), O(ip.alt_dn), O(ip.raised_lb), I(ip.colflags_ref);
  O(b->gub_work[0]), I(b->gub_work[1]), I(b->gub_work[2]), I(b->gub_work[3]);
  // Relaxation snapshot (two allocations).
  solution &r = b->relax;
  O(r.x), I(r.slack), I(r.redcost), I(r.rowdual);
  O(r.ipmx), I(r.ipmslack), I(r.ipmredcost), I(r.ipmdual);
  // Tree state.
  bnb_tree_state &t = b->tree;
  O(t.lower.cols), O(t.lower.mark), O(t.upper.cols), O(t.upper.mark), O(t.cur_lb), O(t.cur_ub);
  O(t.pc.up_hist), O(t.pc.down_hist), O(t.pc.up_trials), O(t.pc.down_trials);
  O(t.pc.set_slot), O(t.pc.set_side1), O(t.pc.set_side2), O(t.pc.set_flags);
  O(t.push_work), O(t.push_cols), O(t.cand_cols), O(t.cand_ints), O(t.cand_fracs);
  // Work arrays, node and basis pools.
  O(b->dwork), O(b->iwork), O(b->iwork2), I(b->iwork2_rows), I(b->iwork2_int);
  I(b->iwork2_cols);
  // Node records are handed out from the front of the pool's arrays.
  U(b->pool.nodes, sizeof(Node) * static_cast<size_t>(std::max(b->pool.used, 0)));
  U(b->pool.bin_nodes, sizeof(binNode) * static_cast<size_t>(std::max(b->pool.bin_used, 0)));
  I(b->pool.int_index);
  BasicPool &bp = b->bpool;
  O(bp.bytes), O(bp.free_stack), O(bp.stored_rows), O(bp.store), O(bp.slot_table);
  O(bp.free_list), O(bp.use_counts);
  // Structure data of the root set-up.
  if (b->prio_owned) O(b->prio);
  O(b->root_down), I(b->root_up), I(b->root_row_dual), I(b->root_x), I(b->root_dj);
  W(b->gint_work[0]), I(b->gint_work[1]), I(b->gint_work[2]);
  O(b->rc_saved);
  O(b->lb), I(b->ub), I(b->rhs), I(b->row_slack_ub), I(b->row_amax);
  O(b->knap_rows), I(b->round_rows), O(b->penalty_col);
  O(b->ivb_pairs), O(b->ivb_col), I(b->ivb_col2), O(b->ivb_ratio);
  O(b->dup_cols), W(b->par_cols), O(b->sb_link_val), O(b->sb_link_col);
  O(b->level_cols), O(b->level_rank), O(b->obj_class);
  // Independent trees (the parallel search runs with them merged; kept whole).
  W(b->col_tree), W(b->tree_cols), W(b->tree_col_end), W(b->tree_x), W(b->tree_best_obj);
  W(b->tree_cutoff), W(b->tree_status), W(b->tree_full_obj), W(b->tree_bound);
  W(b->tree_sol_count), O(b->tree_root);
  if (b->tree_heaps)
    for (int k = 0; k < b->ntrees; ++k) O(b->tree_heaps[k].slots), O(b->tree_heaps[k].delay);
  O(b->link_cols);
  // GUB structure.
  O(b->gub_rows), O(b->colrow_work), I(b->row_work), O(b->gub_stat), O(b->gub_val);
  O(b->gub_mark), W(b->gub_cnt), W(b->gub_work_a), W(b->gub_work_b), W(b->gub_sel);
  W(b->gub_col_mark);
  // Pump point and the solution pool.
  O(b->fp_part_sol), O(b->pool_rows), I(b->pool_use), I(b->pool_order), I(b->pool_stamp);
  O(b->pool_free), O(b->pool_obj), O(b->pool_work);
  // The objective cuts' references and levels (obj_cut_ref, objcut2_*) are
  // scalars copied with the record: the slave's pool is a copy of the
  // master's, so they name the same cuts there.
  // Links kept by the cut and rounding steps.
  O(b->vub_bin1), I(b->vub_bin2), O(b->int_least_pos);
  O(b->stored_ivub_link), O(b->stored_ivub_coef), O(b->stored_ivlb_link), O(b->stored_ivlb_coef);
  // Driver buffers.
  O(b->inc_x), O(b->inc_image), O(b->lb_at_load), W(b->ub_at_load);
  O(b->round_dwork), O(b->round_iwork);
  // Tightening state.
  if (tight_state *T = b->tight) {
    O(T->step_a), I(T->step_d), O(T->sc_level), O(T->sc_bin), O(T->gsnap_col);
    W(T->gsnap_lb), W(T->gsnap_ub), O(T->top_bins), W(T->top_mark), O(T->cg_queue);
    O(T->rc_colmark), W(T->rc_counted), O(T->eq_rows), O(T->eq_types);
    if (cgraph *g = T->own_graph) O(g->target), O(g->next), O(g->head), O(g->freestack);
  }
  if (b->cgraph && (!b->tight || b->cgraph != b->tight->own_graph)) {
    cgraph *g = static_cast<cgraph *>(b->cgraph);
    O(g->target), O(g->next), O(g->head), O(g->freestack);
  }
  return v;
}

// A heap block of the master duplicated at its length: whole, or (parts
// given) with only those parts copied in, so that the storage a block keeps
// for growth is neither read nor written. That storage is, in the master
// too, whatever its allocator left there (the pools hand out a record only
// after setting it up, and reuse freed records as they find them); a slave
// copied 2 MB a time for node arrays of a few dozen records (16000 slots
// of node pool, 32001 of heap) and paid a page fault for every 4 kB of it.
void *dup_block(const void *p, size_t len, const used_range *parts, int nparts) {
  void *q = std::malloc(len ? len : 1);
  if (!q || !len) return q;
  if (nparts <= 0) {
    std::memcpy(q, p, len);
    return q;
  }
  for (int k = 0; k < nparts; ++k) {
    const used_range &u = parts[k];
    if (u.from >= len) continue;
    const size_t n = std::min(u.len, len - u.from);
    if (n) std::memcpy(static_cast<char *>(q) + u.from, static_cast<const char *>(p) + u.from, n);
  }
  return q;
}

template <class T>
T *dup_record(const T *p) {
  if (!p) return nullptr;
  T *q = static_cast<T *>(std::malloc(sizeof(T)));
  if (q) std::memcpy(static_cast<void *>(q), p, sizeof(T));
  return q;
}

// The sub-records behind a pointer of the record get headers of their own
// (their arrays are then listed in the slot table). False when memory runs
// out; every header not yet made is null.
bool dup_records(const bnbdata *M, bnbdata *S) {
  S->lp.acol = dup_record(M->lp.acol), S->lp.arow = dup_record(M->lp.arow);
  S->lp.aspare = dup_record(M->lp.aspare), S->lp.acol0 = dup_record(M->lp.acol0);
  S->tight = dup_record(M->tight);
  if (S->tight && M->tight->own_graph) S->tight->own_graph = dup_record(M->tight->own_graph);
  if (M->cgraph) {
    if (M->tight && M->cgraph == M->tight->own_graph)
      S->cgraph = S->tight ? S->tight->own_graph : nullptr;
    else
      S->cgraph = dup_record(static_cast<const cgraph *>(M->cgraph));
  }
  if (M->tree_heaps && M->ntrees > 0) {
    const size_t len = sizeof(::heap) * static_cast<size_t>(M->ntrees);
    S->tree_heaps = static_cast<::heap *>(std::malloc(len));
    if (S->tree_heaps) std::memcpy(static_cast<void *>(S->tree_heaps), M->tree_heaps, len);
  } else {
    S->tree_heaps = nullptr;
  }
  const bool ok = (!M->lp.acol || S->lp.acol) && (!M->lp.arow || S->lp.arow) &&
                  (!M->lp.aspare || S->lp.aspare) && (!M->lp.acol0 || S->lp.acol0) &&
                  (!M->tight || S->tight) && (!M->cgraph || S->cgraph) &&
                  (!M->tree_heaps || M->ntrees <= 0 || S->tree_heaps) &&
                  (!M->tight || !M->tight->own_graph || (S->tight && S->tight->own_graph));
  return ok;
}

// Clears every pointer of the slave that still holds a master pointer, so
// that a copy abandoned part way frees only what it made.
void clear_slots(const std::vector<entry> &slots) {
  for (const entry &e : slots) *e.where = nullptr;
}

// The address walk: duplicates each block the slots point into and aims
// every slot at the same position in its copy. Sorted by address, an owner
// or a field of unknown standing starts a block unless it lies inside the
// one before (an allocator may place the next block right at the end of the
// one before); a sub-range belongs to the block before it, its end included
// (an empty trailing part may point just past it). A block that only its
// owner points into is copied by the owner's used parts when the table
// gives them; any other pointer into it makes it copied whole. The slave's
// slots hold the master's pointers on entry. 0; 2001 when memory runs out
// or more than max_blocks blocks are asked for (-1 no limit); 2015 for a
// sub-range outside every block. Every slot not aimed yet is then null.
int copy_blocks(const std::vector<entry> &slots, std::vector<void *> *owned, int max_blocks) {
  struct ref {
    char *old;
    const entry *e;
  };
  std::vector<ref> refs;
  refs.reserve(slots.size());
  for (const entry &e : slots)
    if (*e.where) refs.push_back({static_cast<char *>(*e.where), &e});
  // Owners first among equal addresses: a block's sub-ranges may start at its base.
  std::sort(refs.begin(), refs.end(), [](const ref &a, const ref &b) {
    if (a.old != b.old) return std::less<char *>()(a.old, b.old);
    return a.e->k == kind::owner && b.e->k != kind::owner;
  });
  clear_slots(slots);
  // The blocks: the refs [first, end) point into the block at base.
  struct block {
    char *base;
    size_t len;
    size_t first, end;
  };
  std::vector<block> blocks;
  for (size_t t = 0; t < refs.size(); ++t) {
    const ref &r = refs[t];
    const block *last = blocks.empty() ? nullptr : &blocks.back();
    const bool inside = last && r.old <= last->base + last->len;
    const bool starts = r.e->k != kind::inner && !(last && r.old < last->base + last->len);
    if (r.e->k == kind::inner && !inside) return ZQERR_INTERNAL_ERROR;
    if (starts) blocks.push_back({r.old, malloc_usable_size(r.old), t, t});
    blocks.back().end = t + 1;
  }
  for (const block &k : blocks) {
    const entry &head = *refs[k.first].e;
    const bool alone = k.end - k.first == 1 && head.k == kind::owner;
    const bool refused = max_blocks >= 0 && static_cast<int>(owned->size()) >= max_blocks;
    void *copy = refused ? nullptr : dup_block(k.base, k.len, head.used, alone ? head.nused : 0);
    if (!copy) return ZQERR_OUT_OF_MEMORY;
    owned->push_back(copy);
    for (size_t t = k.first; t < k.end; ++t)
      *refs[t].e->where = static_cast<char *>(copy) + (refs[t].old - k.base);
  }
  return 0;
}

// The fields that are not copied: models, the caller's data, buffers of
// the master. A slave reports to nobody: it keeps incumbents in its own
// record and model (the master takes them between rounds).
void share_or_replace(bnbdata *S, ZQmodel *slave_model) {
  S->model = slave_model;
  S->orig_model = nullptr;     // the reported-to model is the master's affair
  S->sol_file_path = nullptr;  // solution files are written by the master
  S->mip_callback = nullptr, S->mip_callback_data = nullptr;
  S->outer_mipsol = nullptr;
  S->msgbuf = nullptr;         // slaves print nothing
  S->rg = nullptr;             // a generator of its own (below)
  // Orbital fixing goes on in the slaves with the master's symmetry data
  // (shared, read only: the master frees it). It reads the branchings on
  // the path up to the root, so the copied tree keeps its paths as they are
  // (the marks below).
  S->cpinfo = nullptr;
  S->lp.model = slave_model;
  if (S->lp.obj_model) S->lp.obj_model = slave_model;
  S->pool.model = slave_model;
  S->pool.owner = S;
  S->is_copy = 1;  // a secondary search: the slave runs the search as the master does
  S->printlevel = 0;
  S->peropttol = 0;  // slaves never stop on the approximate-optimality tolerance
  // The slave's model is deleted with it: nothing of it is put back.
  S->bounds_saved = 0, S->feastol_changed = 0, S->inmip_set = 0;
  // pre, blocks, lp.obj_dense, prio of the model: shared, read only (the
  // master frees the blocks).
  S->blocks_owned = 0;
}

// The slave's working model: a copy of the master's with its cut pool and
// its incumbent; no log function, no host callback.
int copy_model(const bnbdata *M, ZQmodel **out) {
  int rc = 0;
  ZQmodel *c = ZQcopyModel(M->model, &rc);
  if (!c) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  *out = c;
  // The copy types a binary that its bounds hold fixed as continuous (as a
  // model loaded that way is); the working model's bounds are those of the
  // node it stands at, so the slave, which goes on to other nodes, takes the
  // source's column types as they are. (Typed continuous, a free binary let
  // the slave's nested searches return fractional points as incumbents.)
  if (M->model->vartype && c->vartype && c->nvars == M->model->nvars) {
    std::memcpy(c->vartype, M->model->vartype, static_cast<size_t>(c->nvars));
    if ((rc = ZQI_LoadIntStats(c))) return rc;
  }
  // No host function is reached from a worker thread unguarded: log,
  // progress, MIP and proposal callbacks are cleared (the rounds install
  // their own progress callback), and the evaluation callbacks of a
  // nonlinear model are relayed through the search's one lock (by the
  // caller, which holds it).
  c->cb_log = nullptr, c->cb_log_data = nullptr;
  c->cb_log_dispatch = nullptr;
  c->cb_progress_aux = nullptr;
  c->cb_ins_mipsol = nullptr, c->cb_ins_mipsol_data = nullptr;
  c->cb_ins_mipobj = nullptr, c->cb_ins_mipobj_data = nullptr;
  c->cb_gop = nullptr, c->cb_gop_data = nullptr;
  ZQsetCallback(c, nullptr, nullptr);
  ZQsetMIPCallback(c, nullptr, nullptr);
  if (c->BandBPam_) c->BandBPam_->mip_printlevel = 0;
  if (M->model->mip->cutpool) {
    c->mip->cutpool = cp_copy(M->model->mip->cutpool);
    if (!c->mip->cutpool) return ZQERR_OUT_OF_MEMORY;
  }
  if ((rc = ZQmipallocateSolution(c))) return rc;
  // A profiled master gives its slaves profilers of their own, counting from
  // zero (a slave without one only loses its profile).
  if (M->model->prof_regions) ZQIprofNew(c);
  const ZQmipsol *ms = M->model->mipsol;
  ZQmipsol *cs = c->mipsol;
  if (ms && cs) {
    cs->mip_obj = ms->mip_obj, cs->MIPstatus = ms->MIPstatus;
    cs->tot_time = ms->tot_time;
    if (ms->mip_x && cs->mip_x)
      std::memcpy(cs->mip_x, ms->mip_x, sizeof(double) * static_cast<size_t>(c->nvars));
  }
  return 0;
}

}  // namespace

namespace {
std::atomic<long> g_copies{0};
}  // namespace

long bnb_para_copy_count() { return g_copies.load(std::memory_order_relaxed); }

int bnb_para_copy_b(bnbdata *M, para_slot *out) { return bnb_para_copy_b_limited(M, out, -1); }

int bnb_para_copy_b_limited(bnbdata *M, para_slot *out, int max_blocks) {
  if (!M || !out || !M->model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!out->prof_target) out->prof_target = M->model;
  auto *S = static_cast<bnbdata *>(std::calloc(1, sizeof(bnbdata)));
  if (!S) return ZQERR_OUT_OF_MEMORY;
  out->b = S;
  ZQmodel *model = nullptr;
  if (int rc = copy_model(M, &model)) {
    if (model) ZQdeleteModel(&model);
    return rc;
  }
  // A slave split from another slave names the master's model as the one
  // it was copied from: the source slave may be released first, and the
  // name would then point at a deleted model (the barrier's export name
  // reads it).
  model->copied_from = out->prof_target;
  if (out->eval) para_eval_relay(model, out->eval);
  std::memcpy(static_cast<void *>(S), M, sizeof(bnbdata));
  // A search of its own: what the memos kept for a freed slave at this address is not its.
  S->search_id = bnb_new_search_id();
  const bool heads = dup_records(M, S);
  std::vector<entry> slots = slot_table(S);
  share_or_replace(S, model);
  model->mip->bnb = S;
  if (!heads) {
    clear_slots(slots);
    return ZQERR_OUT_OF_MEMORY;
  }
  if (!M->prio_owned) S->prio = M->prio;  // the model's priorities, read only
  std::vector<void *> made;
  if (int rc = copy_blocks(slots, &made, max_blocks)) return rc;
  // The same generator kind as the search's own (MT19937), same seed in every slave.
  S->rg = ZQcreateRG(model->env, -1);
  if (!S->rg) return ZQERR_OUT_OF_MEMORY;
  zqi_set_rg_seed(S->rg, kSlaveSeed);
  // The tree as it stands is shared from now on, in the copy and in the
  // source (which keeps only its own part of it). Under orbital fixing the
  // path of every node in it stays as it is (see tight_markers.cpp), so
  // that the fixing reads the branchings above the split in both; without
  // it the tidying may fold them as in a tree of its own.
  if (M->orbital_fixing)
    for (NodePool *p : {&M->pool, &S->pool})
      for (int k = 0; k < p->used; ++k) p->nodes[k].flags2 |= NODE2_COPIED;
  g_copies.fetch_add(1, std::memory_order_relaxed);
  return 0;
}

void bnb_para_delete_b(para_slot *slot_in) {
  if (!slot_in || !slot_in->b) return;
  bnbdata *S = slot_in->b;
  // A conflict graph the caller handed to the search is not the record's
  // to free; the slave's copy of it is.
  void *graph = S->cgraph && !(S->tight && S->cgraph == S->tight->own_graph) ? S->cgraph : nullptr;
  if (S->model) {
    ZQmodel *to = slot_in->prof_target;
    if (to && to->prof_regions && S->model->prof_regions) ZQIprofAccum(to, S->model);
    S->syminfo = nullptr;  // the master's
    bnb_unload(S);  // every block of the record, the slave's as the master's
    if (graph) {
      auto *g = static_cast<cgraph *>(graph);
      cgraph_destroy(&g);
    }
    if (S->model->prof_regions) ZQIprofDispose(S->model);
    ZQdeleteModel(&S->model);
  }
  std::free(S);
  slot_in->b = nullptr;
}
