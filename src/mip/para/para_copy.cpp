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
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mip/bnb/bnb_services.h"
#include "mip/para/para.h"
#include "mip/pool/cgraph.h"
#include "mip/pool/cutpool.h"
#include "mip/mip_state.h"
#include "foundation/random_generators.h"
#include "mip/tighten/tighten.h"
#include "model/model.h"
#include "tarvo.h"

// Every field of the record is classified below; this size is the record
// the table was written for.
static_assert(sizeof(bnbdata) == 3960,
              "bnbdata changed: classify the new field in para_copy.cpp's slot_table and "
              "update this size");

namespace {

constexpr unsigned kSlaveSeed = 1007;

// One pointer field of the slave that holds a pointer of the master.
using slot = void **;

template <class T>
slot as_slot(T *&field) {
  return reinterpret_cast<void **>(&field);
}
template <class T>
slot as_slot(const T *&field) {
  return reinterpret_cast<void **>(const_cast<T **>(&field));
}

// The private pointer fields of a record: copied or re-aimed, whichever the
// address walk finds. Fields not listed are shared or replaced by
// `share_or_replace` (models, caller data) or are sub-records handled by
// `dup_records` (matrix headers, conflict graph, tightening state, tree
// heaps), whose own pointer fields are listed here.
std::vector<slot> slot_table(bnbdata *b) {
  std::vector<slot> v;
  auto add = [&](slot s) { v.push_back(s); };
  // Head and results.
  add(as_slot(b->heap.slots)), add(as_slot(b->heap.delay)), add(as_slot(b->top_x));
  // Working linear data.
  lpdata &lp = b->lp;
  for (lmat *M : {lp.acol, lp.arow, lp.aspare, lp.acol0})
    if (M) add(as_slot(M->starts)), add(as_slot(M->indices)), add(as_slot(M->values));
  add(as_slot(lp.obj_ind)), add(as_slot(lp.obj_val)), add(as_slot(lp.rowtype));
  add(as_slot(lp.rowwork)), add(as_slot(lp.rowclass)), add(as_slot(lp.rowsense));
  add(as_slot(lp.sk_col)), add(as_slot(lp.colclass)), add(as_slot(lp.cwork));
  add(as_slot(lp.col_pair_lo)), add(as_slot(lp.col_pair_up)), add(as_slot(lp.lb));
  add(as_slot(lp.ub)), add(as_slot(lp.rhs)), add(as_slot(lp.sense)), add(as_slot(lp.row_nmin));
  add(as_slot(lp.row_nmax)), add(as_slot(lp.row_nnz)), add(as_slot(lp.rowflags));
  add(as_slot(lp.row_maxres)), add(as_slot(lp.row_minres)), add(as_slot(lp.row_amax));
  add(as_slot(lp.row_nupd)), add(as_slot(lp.colflags)), add(as_slot(lp.rowmark));
  add(as_slot(lp.objlev)), add(as_slot(lp.objlev_order)), add(as_slot(lp.zpairs));
  add(as_slot(b->sclist.entries)), add(as_slot(b->sclist.colpos));
  // Integer data.
  ipdata &ip = b->ip;
  add(as_slot(ip.intlist)), add(as_slot(ip.intmap)), add(as_slot(ip.ilb)), add(as_slot(ip.iub));
  add(as_slot(ip.iflags)), add(as_slot(ip.pc_up)), add(as_slot(ip.pc_dn));
  add(as_slot(ip.frac_cols)), add(as_slot(ip.frac_work)), add(as_slot(ip.pc_count));
  add(as_slot(ip.fcost)), add(as_slot(ip.fcost2)), add(as_slot(ip.istep));
  add(as_slot(ip.alt_up)), add(as_slot(ip.alt_dn)), add(as_slot(ip.colflags_ref));
  for (int k = 0; k < 4; ++k) add(as_slot(b->gub_work[k]));
  // Relaxation snapshot.
  solution &r = b->relax;
  add(as_slot(r.x)), add(as_slot(r.slack)), add(as_slot(r.redcost)), add(as_slot(r.rowdual));
  add(as_slot(r.ipmx)), add(as_slot(r.ipmslack)), add(as_slot(r.ipmredcost));
  add(as_slot(r.ipmdual));
  // Tree state.
  bnb_tree_state &t = b->tree;
  add(as_slot(t.lower.cols)), add(as_slot(t.lower.mark)), add(as_slot(t.upper.cols));
  add(as_slot(t.upper.mark)), add(as_slot(t.cur_lb)), add(as_slot(t.cur_ub));
  add(as_slot(t.pc.up_hist)), add(as_slot(t.pc.down_hist)), add(as_slot(t.pc.up_trials));
  add(as_slot(t.pc.down_trials)), add(as_slot(t.pc.set_slot)), add(as_slot(t.pc.set_side1));
  add(as_slot(t.pc.set_side2)), add(as_slot(t.pc.set_flags)), add(as_slot(t.push_work));
  add(as_slot(t.push_cols)), add(as_slot(t.cand_cols)), add(as_slot(t.cand_ints));
  add(as_slot(t.cand_fracs));
  // Work arrays, node and basis pools.
  add(as_slot(b->dwork)), add(as_slot(b->iwork)), add(as_slot(b->iwork2));
  add(as_slot(b->iwork2_rows)), add(as_slot(b->iwork2_int)), add(as_slot(b->iwork2_cols));
  add(as_slot(b->pool.nodes)), add(as_slot(b->pool.bin_nodes)), add(as_slot(b->pool.int_index));
  BasicPool &bp = b->bpool;
  add(as_slot(bp.bytes)), add(as_slot(bp.free_stack)), add(as_slot(bp.stored_rows));
  add(as_slot(bp.store)), add(as_slot(bp.slot_table)), add(as_slot(bp.free_list));
  add(as_slot(bp.use_counts));
  // Structure data of the root set-up.
  if (b->prio_owned) add(as_slot(b->prio));
  add(as_slot(b->root_down)), add(as_slot(b->root_up)), add(as_slot(b->root_row_dual));
  add(as_slot(b->root_x)), add(as_slot(b->root_dj));
  for (int k = 0; k < 3; ++k) add(as_slot(b->gint_work[k]));
  add(as_slot(b->rc_saved)), add(as_slot(b->lb)), add(as_slot(b->ub)), add(as_slot(b->rhs));
  add(as_slot(b->row_slack_ub)), add(as_slot(b->row_amax)), add(as_slot(b->knap_rows));
  add(as_slot(b->round_rows)), add(as_slot(b->penalty_col)), add(as_slot(b->ivb_pairs));
  add(as_slot(b->ivb_col)), add(as_slot(b->ivb_col2)), add(as_slot(b->ivb_ratio));
  add(as_slot(b->dup_cols)), add(as_slot(b->par_cols)), add(as_slot(b->sb_link_val));
  add(as_slot(b->sb_link_col)), add(as_slot(b->level_cols)), add(as_slot(b->level_rank));
  // Independent trees (the parallel search runs with them merged; kept whole).
  add(as_slot(b->col_tree)), add(as_slot(b->tree_cols)), add(as_slot(b->tree_col_end));
  add(as_slot(b->tree_x)), add(as_slot(b->tree_best_obj)), add(as_slot(b->tree_cutoff));
  add(as_slot(b->tree_status)), add(as_slot(b->tree_full_obj)), add(as_slot(b->tree_bound));
  add(as_slot(b->tree_sol_count)), add(as_slot(b->tree_root));
  if (b->tree_heaps)
    for (int k = 0; k < b->ntrees; ++k)
      add(as_slot(b->tree_heaps[k].slots)), add(as_slot(b->tree_heaps[k].delay));
  add(as_slot(b->link_cols));
  // GUB structure.
  add(as_slot(b->gub_rows)), add(as_slot(b->row_work)), add(as_slot(b->gub_stat));
  add(as_slot(b->colrow_work)), add(as_slot(b->gub_cnt)), add(as_slot(b->gub_val));
  add(as_slot(b->gub_work_a)), add(as_slot(b->gub_work_b)), add(as_slot(b->gub_mark));
  add(as_slot(b->gub_sel)), add(as_slot(b->gub_col_mark));
  // Pump point and the solution pool.
  add(as_slot(b->fp_part_sol)), add(as_slot(b->pool_use)), add(as_slot(b->pool_order));
  add(as_slot(b->pool_rows)), add(as_slot(b->pool_free)), add(as_slot(b->pool_obj));
  add(as_slot(b->pool_work)), add(as_slot(b->pool_stamp));
  // Links kept by the cut and rounding steps.
  add(as_slot(b->vub_bin1)), add(as_slot(b->vub_bin2)), add(as_slot(b->int_least_pos));
  add(as_slot(b->stored_ivub_link)), add(as_slot(b->stored_ivub_coef));
  add(as_slot(b->stored_ivlb_link)), add(as_slot(b->stored_ivlb_coef));
  // Driver buffers.
  add(as_slot(b->inc_x)), add(as_slot(b->inc_image)), add(as_slot(b->lb_at_load));
  add(as_slot(b->ub_at_load)), add(as_slot(b->round_dwork)), add(as_slot(b->round_iwork));
  // Tightening state.
  if (tight_state *T = b->tight) {
    add(as_slot(T->step_a)), add(as_slot(T->step_d)), add(as_slot(T->sc_level));
    add(as_slot(T->sc_bin)), add(as_slot(T->gsnap_col)), add(as_slot(T->gsnap_lb));
    add(as_slot(T->gsnap_ub)), add(as_slot(T->top_bins)), add(as_slot(T->top_mark));
    add(as_slot(T->cg_queue)), add(as_slot(T->rc_colmark)), add(as_slot(T->rc_counted));
    add(as_slot(T->eq_rows)), add(as_slot(T->eq_types));
    if (T->own_graph) {
      cgraph *g = T->own_graph;
      add(as_slot(g->target)), add(as_slot(g->next)), add(as_slot(g->head));
      add(as_slot(g->freestack));
    }
  }
  if (b->cgraph && (!b->tight || b->cgraph != b->tight->own_graph)) {
    cgraph *g = static_cast<cgraph *>(b->cgraph);
    add(as_slot(g->target)), add(as_slot(g->next)), add(as_slot(g->head));
    add(as_slot(g->freestack));
  }
  return v;
}

// A heap block of the master duplicated whole (its usable length).
void *dup_block(const void *p, size_t *len) {
  *len = malloc_usable_size(const_cast<void *>(p));
  void *q = std::malloc(*len ? *len : 1);
  if (q && *len) std::memcpy(q, p, *len);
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
void clear_slots(const std::vector<slot> &slots) {
  for (slot s : slots) *s = nullptr;
}

// The address walk: duplicates each block the slots point into and aims
// every slot at the same position in its copy. The slave's slots hold the
// master's pointers on entry. 0, or 2001 when memory runs out (every slot
// not aimed yet is then null).
int copy_blocks(const std::vector<slot> &slots, std::vector<void *> *owned, int max_blocks) {
  struct ref {
    char *old;
    slot where;
  };
  std::vector<ref> refs;
  refs.reserve(slots.size());
  for (slot s : slots)
    if (*s) refs.push_back({static_cast<char *>(*s), s});
  std::sort(refs.begin(), refs.end(),
            [](const ref &a, const ref &b) { return std::less<char *>()(a.old, b.old); });
  clear_slots(slots);
  char *base = nullptr, *copy = nullptr;
  size_t len = 0;
  for (const ref &r : refs) {
    if (!base || r.old > base + len) {
      base = r.old;
      const bool refused = max_blocks >= 0 && static_cast<int>(owned->size()) >= max_blocks;
      copy = refused ? nullptr : static_cast<char *>(dup_block(base, &len));
      if (!copy) return ZQERR_OUT_OF_MEMORY;
      owned->push_back(copy);
    }
    *r.where = copy + (r.old - base);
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
  S->syminfo = nullptr;        // orbital fixing stays with the master's serial phase
  S->orbital_fixing = 0;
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
  // pre, blocks, lp.obj_dense, prio of the model: shared, read only.
}

// The slave's working model: a copy of the master's with its cut pool and
// its incumbent; no log function, no host callback.
int copy_model(const bnbdata *M, ZQmodel **out) {
  int rc = 0;
  ZQmodel *c = ZQcopyModel(M->model, &rc);
  if (!c) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  *out = c;
  // No host function is reached from a worker thread: log, progress, MIP
  // and proposal callbacks are cleared (the rounds install their own
  // progress callback); nonlinear models, whose evaluators are host
  // functions, keep the serial loop.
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
  std::memcpy(static_cast<void *>(S), M, sizeof(bnbdata));
  const bool heads = dup_records(M, S);
  std::vector<slot> slots = slot_table(S);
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
