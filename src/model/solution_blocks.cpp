// Solution blocks and result records of a model: allocation, resizing,
// deletion and copying.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "mip/pool/cutpool.h"
#include "model/model.h"
#include "mip/mip_state.h"

namespace {

// Returns null both when n is 0 and when memory runs out. Callers therefore either test the size
// first, as the allocators below do, or accept null for size 0, as the dj_cone step of
// ZQreallocateSolution does.
template <typename T>
T *alloc_zero(size_t n) {
  if (n == 0) return nullptr;
  return static_cast<T *>(std::calloc(n, sizeof(T)));
}

// Clears the caller's own pointer through the reference, so that a later free, realloc or null
// test of that field does not meet a dangling address.
template <typename T>
void release(T *&p) {
  std::free(p);
  p = nullptr;
}

// Number of doubles in one semidefinite value array: a block of dimension d adds a packed triangle
// with its diagonal. Blocks of dimension 3 and 2 give 6 + 3 = 9. Without blocks the result is 0
// and callers leave the arrays null.
int posd_value_count(const ZQmodel *m) {
  int p = 0;
  for (int k = 0; k < m->nPOSD && m->posd_blocks; ++k) {
    int d = m->posd_blocks[k].dim;
    p += d * (d + 1) / 2;
  }
  return p;
}

// Cuts of the model's cut pool that follow its rows in a solution block
// inside a MIP search; while they are appended as rows, the row count
// includes them already.
int cutpool_count(const ZQmodel *m) {
  return model_in_mip(m) && m->mip->cutpool && !m->mip->cuts_in_use ? m->mip->cutpool->ncuts : 0;
}

// Extra row room of a solution block in a MIP search with a cut pool of k
// cuts and capacity K: min(max(k, 1000), K - k), at least 100.
int row_room(const ZQmodel *m) {
  // The order of the tests matters: m->mip is read only once model_in_mip holds.
  if (!model_in_mip(m) || !m->mip->cutpool) return 0;
  const int k = m->mip->cutpool->ncuts, K = m->mip->cutpool->capacity;
  // With k = 200 and K = 5000 this gives min(1000, 4800) = 1000. With k = 4950 only 50 cuts still
  // fit, and the floor below turns that 50 into 100.
  const int e = std::min(std::max(k, 1000), K - k);
  return e <= 100 ? 100 : e;
}

// Puts the model's solution block, which must exist, back to its unsolved state. Its arrays and
// their values stay as they are.
void reset_sol_status(ZQmodel *m) {
  ZQsol *s = m->sol;
  s->model_status = ZQ_STATUS_UNKNOWN;
  s->basic_status = ZQ_STATUS_UNLOADED;
  s->ipm_status = ZQ_STATUS_UNLOADED;
  s->primal_status = ZQ_STATUS_UNLOADED;
  s->msw_status = ZQ_STATUS_UNKNOWN;
  // Worst objective for the sense: +1e30 for objsense 1, -1e30 for objsense -1. KKT_load_sol2kkt
  // compares against it, so the first multistart objective of ordinary size replaces it.
  s->msw_pobj = m->objsense * 1e30;
}

// A new pair block of 2 * cap doubles keeping the first `keep` entries of each
// half of the old pair; the halves are returned through lo and hi.
bool regrow_pair(double *&lo, double *&hi, int old_cap, int cap, int keep) {
  // The new block is zeroed, so entries from `keep` on read 0 in both halves. If it cannot be had,
  // the old pair is untouched and still belongs to the caller.
  double *blk = alloc_zero<double>(2 * static_cast<size_t>(cap));
  if (!blk) return false;
  if (lo && keep > 0) {
    // The halves are copied one by one because the second one moves: from capacity 4 to 10 with
    // keep = 3, lo fills entries 0 to 2 and hi fills 10 to 12. One copy of the whole old block
    // would leave hi's values at entry 4.
    std::memcpy(blk, lo, sizeof(double) * keep);
    std::memcpy(blk + cap, hi, sizeof(double) * keep);
  }
  (void)old_cap;
  // Only lo is an allocation; hi points into the same block, so this frees both halves.
  std::free(lo);
  lo = blk;
  hi = blk + cap;
  return true;
}

// A new zeroed pair block of 2 * n doubles, its halves returned through lo
// and hi; false when out of memory.
bool alloc_pair(double *&lo, double *&hi, int n) {
  // n must be positive: for 0 the helper returns null, which would be reported here as out of
  // memory.
  lo = alloc_zero<double>(2 * static_cast<size_t>(n));
  if (!lo) return false;
  hi = lo + n;
  return true;
}

// Grows one side (rows or columns) of a solution block to `cap` entries: the
// basis statuses (new entries zero), the pair and, when present, the interior
// point pair, keeping the first `keep` values of each half.
bool regrow_side(int *&bas, double *&lo, double *&hi, double *&ipm_lo, double *&ipm_hi, int old_cap,
                 int cap, int keep) {
  // The result goes through b so that a failed realloc does not lose the old array, which the
  // block still owns and frees on deletion.
  int *b = static_cast<int *>(std::realloc(bas, sizeof(int) * cap));
  if (!b) return false;
  bas = b;
  // realloc leaves the added tail undefined, so the new statuses are cleared by hand.
  for (int i = old_cap; i < cap; ++i) bas[i] = 0;
  // A failure from here on leaves arrays of different lengths on this side, while the recorded
  // capacity is still the old one. ZQreallocateSolution answers it by deleting the whole block.
  if (!regrow_pair(lo, hi, old_cap, cap, keep)) return false;
  // An absent interior point pair stays absent and counts as success; ZQallocateIPMSolution
  // creates it on demand.
  return !ipm_lo || regrow_pair(ipm_lo, ipm_hi, old_cap, cap, keep);
}

// The semidefinite value arrays of a solution block, p values each.
template <typename Block>
bool alloc_posd_values(Block *s, int p) {
  // p must be positive, which callers test. If just one of the two arrays is obtained, it stays in
  // the block and is freed when the caller deletes that block.
  s->nposd_vals = p;
  s->posd_x = alloc_zero<double>(p);
  s->posd_s = alloc_zero<double>(p);
  return s->posd_x && s->posd_s;
}

// Resizes a column value array to n entries (released when n is 0); false,
// with the array untouched, when out of memory.
bool resize_values(double *&x, int n) {
  if (n <= 0) {
    release(x);
    return true;
  }
  // Values up to the smaller of the two sizes survive. Entries gained by growth are undefined
  // until something writes them, unlike those of a first allocation, which are zero.
  double *q = static_cast<double *>(std::realloc(x, sizeof(double) * n));
  if (!q) return false;
  x = q;
  return true;
}

}  // namespace

// A search on 300 rows with 40 pool cuts not yet appended needs 340 row entries. Once the cuts are
// in use as rows, ncons has them and they are not added a second time.
int model_solution_rows(const ZQmodel *model) { return model->ncons + cutpool_count(model); }

// Takes the address of the owner's pointer so that it can be cleared; null at either level is
// accepted. y, x, ipm_y and ipm_x get no free of their own because they point into the second
// halves of slack, dj, ipm_slack and ipm_dj.
int ZQdeleteSolution(ZQsol **psol) {
  if (!psol || !*psol) return 0;
  ZQsol *s = *psol;
  std::free(s->cbas);
  std::free(s->rbas);
  std::free(s->slack);
  std::free(s->dj);
  std::free(s->dj_cone);
  std::free(s->ipm_slack);
  std::free(s->ipm_dj);
  std::free(s->row_work);
  std::free(s->posd_x);
  std::free(s->posd_s);
  std::free(s->thread_load);
  std::free(s->thread_times);
  std::free(s);
  *psol = nullptr;
  return 0;
}

// Gives the model a block in the unsolved state. An existing block is resized instead and keeps
// its values, with just the statuses reset. This function and ZQreallocateSolution call each
// other, but on opposite tests of model->sol, so the calls cannot loop.
int ZQallocateSolution(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->sol) {
    int rc = ZQreallocateSolution(model);
    if (rc) return rc;  // the block was deleted
    reset_sol_status(model);
    return 0;
  }
  int m = model_solution_rows(model);
  int n = model->nvars;
  ZQsol *s = alloc_zero<ZQsol>(1);
  if (!s) return ZQERR_OUT_OF_MEMORY;
  // The block is attached before its arrays are allocated, so that one ZQdeleteSolution call can
  // undo a failure at any later point. The arrays not reached are null because the block was
  // zeroed.
  model->sol = s;
  s->sim_threads = s->bar_threads = s->nlp_threads = 1;
  s->cc_nthreads = 1;
  bool ok = true;
  if (m > 0) {
    s->rbas = alloc_zero<int>(m);
    // The chain stops at the first failure, and the cleanup below frees what was obtained up to
    // then.
    ok = s->rbas && alloc_pair(s->slack, s->y, m) && alloc_pair(s->ipm_slack, s->ipm_y, m);
    s->nrows_alloc = s->nrows = m;
  }
  if (ok && n > 0) {
    s->cbas = alloc_zero<int>(n);
    ok = s->cbas && alloc_pair(s->dj, s->x, n) && alloc_pair(s->ipm_dj, s->ipm_x, n);
    if (ok && model->ncones > 0) ok = (s->dj_cone = alloc_zero<double>(n)) != nullptr;
    s->ncols_alloc = s->ncols = n;
  }
  int p = posd_value_count(model);
  if (ok && p > 0) ok = alloc_posd_values(s, p);
  if (!ok) {
    ZQdeleteSolution(&model->sol);
    return ZQERR_OUT_OF_MEMORY;
  }
  reset_sol_status(model);
  return 0;
}

// Fits the block to the model's present size and keeps the values that still apply. Capacity grows
// but never shrinks here. Arrays may move, so pointers taken from the block before the call must
// be fetched again, and after an error the model has no block at all.
int ZQreallocateSolution(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->sol) return ZQallocateSolution(model);
  ZQsol *s = model->sol;
  int k = cutpool_count(model);
  int m = model->ncons + k;
  int n = model->nvars;
  // Extra row room for the cuts still to come, so that a search adding
  // cut rows one round at a time does not regrow the block at every round;
  // none without a cut pool.
  int e = row_room(model);
  bool ok = true;
  if (m != s->nrows) {
    // The row work area depends on the row count, so it goes whenever that count changes, up or
    // down. Its length is cleared with it because bnb_util_copy_sol uses the length as a byte
    // count.
    release(s->row_work);
    s->row_work_len = 0;
    if (m > s->nrows_alloc) {
      // With 300 rows, 200 pool cuts and e = 1000, m is 500 and the new capacity is at least 1500,
      // so later cut rounds fit without another move.
      int cap = std::max(model->ncons_alloc, m + e);
      int keep = std::min(model->ncons, s->nrows);
      ok = regrow_side(s->rbas, s->slack, s->y, s->ipm_slack, s->ipm_y, s->nrows_alloc, cap, keep);
      if (ok) s->nrows_alloc = cap;
    }
    s->nrows = model->ncons;
  }
  if (ok && n == s->ncols) {
    if (model->ncones > 0 && !s->dj_cone) {
      // Sized by the column capacity, not by n, so that the column count can later rise within
      // ncols_alloc without a new array.
      s->dj_cone = alloc_zero<double>(std::max(n, s->ncols_alloc));
      // A null result for size 0 is not a failure, since alloc_zero returns null for an empty
      // request.
      ok = s->dj_cone || std::max(n, s->ncols_alloc) == 0;
    }
  } else if (ok) {
    if (n > s->ncols_alloc) {
      int cap = std::max(model->nvars_alloc, n);
      int keep = std::min(n, s->ncols);
      ok = regrow_side(s->cbas, s->dj, s->x, s->ipm_dj, s->ipm_x, s->ncols_alloc, cap, keep);
      if (ok && (s->dj_cone || model->ncones > 0)) {
        // The cone array is no pair and regrow_side does not know it, so it is moved to the new
        // capacity here, with its tail zero.
        double *dc = alloc_zero<double>(cap);
        if (!dc) {
          ok = false;
        } else {
          if (s->dj_cone && keep > 0) std::memcpy(dc, s->dj_cone, sizeof(double) * keep);
          std::free(s->dj_cone);
          s->dj_cone = dc;
        }
      }
      // The capacity is recorded only when the column arrays have reached it.
      if (ok) s->ncols_alloc = cap;
    }
    s->ncols = n;
  }
  if (!ok) {
    // The arrays may have different lengths by now, so the block is dropped instead of being kept
    // half grown.
    ZQdeleteSolution(&model->sol);
    return ZQERR_OUT_OF_MEMORY;
  }
  s->primal_status = ZQ_STATUS_UNKNOWN;
  return 0;
}

// Adds the interior point pairs to an existing block. Without a model or a block, or when a pair
// is already there, it returns 0 and changes nothing.
int ZQallocateIPMSolution(ZQmodel *model) {
  if (!model || !model->sol) return 0;
  ZQsol *s = model->sol;
  if (s->ipm_slack || s->ipm_dj) return 0;
  // Uses capacities and not the counts in use, because the deep copy of bnb_util_copy_sol reads 2
  // * nrows_alloc and 2 * ncols_alloc values from these pairs.
  int m = s->nrows_alloc, n = s->ncols_alloc;
  if (m > 0 && !alloc_pair(s->ipm_slack, s->ipm_y, m)) return ZQERR_OUT_OF_MEMORY;
  if (n > 0 && !alloc_pair(s->ipm_dj, s->ipm_x, n)) return ZQERR_OUT_OF_MEMORY;
  s->ipm_status = ZQ_STATUS_UNLOADED;
  return 0;
}

// Here the value arrays are separate allocations with no shared halves, so mip_x, mip_y and mip_dj
// are freed one by one.
int ZQmipdeleteSolution(ZQmipsol **pmip) {
  if (!pmip || !*pmip) return 0;
  ZQmipsol *s = *pmip;
  std::free(s->mip_x);
  std::free(s->mip_y);
  std::free(s->mip_dj);
  std::free(s->mip_rbas);
  std::free(s->mip_cbas);
  std::free(s->thread_load);
  std::free(s->thread_times);
  std::free(s->posd_x);
  std::free(s->posd_s);
  std::free(s);
  *pmip = nullptr;
  return 0;
}

namespace {
void reset_mipsol(ZQmodel *m) {
  ZQmipsol *s = m->mipsol;
  s->MIPstatus = ZQ_STATUS_UNKNOWN;
  s->local_opt = 0;
  // Sign opposite to the worst objective: -1e30 for objsense 1, the weakest possible bound, so
  // that real bounds can only tighten it.
  s->mip_bestbound = -m->objsense * 1e30;
  s->mip_abs_gap = 1e30;
  s->mip_rel_gap = 1.0;
  s->ncutoff_nodes = 0;
}
}  // namespace

// Carries just the primal point over to the new column count and marks the status unknown. Bound
// and gaps stay as they were; ZQmipallocateSolution resets those as well.
int ZQmipreallocateSolution(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->mipsol) return ZQmipallocateSolution(model);
  ZQmipsol *s = model->mipsol;
  if (s->mip_dj) {
    // Duals, reduced costs and basis statuses fit the old dimensions, so they are dropped here and
    // not resized.
    release(s->mip_dj);
    release(s->mip_y);
    release(s->mip_rbas);
    release(s->mip_cbas);
  }
  if (!resize_values(s->mip_x, model->nvars)) {
    ZQmipdeleteSolution(&model->mipsol);
    return ZQERR_OUT_OF_MEMORY;
  }
  s->MIPstatus = ZQ_STATUS_UNKNOWN;
  s->local_opt = 0;
  return 0;
}

// Allocates only mip_x and the semidefinite arrays. Duals, reduced costs and basis statuses stay
// null until a deep copy creates them.
int ZQmipallocateSolution(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->mipsol) {
    int rc = ZQmipreallocateSolution(model);
    if (rc) return rc;
    reset_mipsol(model);
    return 0;
  }
  ZQmipsol *s = alloc_zero<ZQmipsol>(1);
  if (!s) return ZQERR_OUT_OF_MEMORY;
  model->mipsol = s;
  bool ok = true;
  if (model->nvars > 0) ok = (s->mip_x = alloc_zero<double>(model->nvars)) != nullptr;
  // The block starts zeroed, so only fields whose start value is not zero are set here.
  // grow_mip_slots repeats the -1 for pooled blocks.
  s->last_branch_status = -1;
  s->mip_threads = 1;
  s->cc_nthreads = 1;
  s->aopt_time_to_stop = -1.0;
  int p = posd_value_count(model);
  if (ok && p > 0) ok = alloc_posd_values(s, p);
  if (!ok) {
    ZQmipdeleteSolution(&model->mipsol);
    return ZQERR_OUT_OF_MEMORY;
  }
  reset_mipsol(model);
  return 0;
}

int ZQgopdeleteSolution(ZQgopsol **pgop) {
  if (!pgop || !*pgop) return 0;
  ZQgopsol *s = *pgop;
  std::free(s->gop_x);
  std::free(s->thread_load);
  std::free(s->posd_x);
  std::free(s->vals);
  std::free(s->posd_s);
  std::free(s);
  *pgop = nullptr;
  return 0;
}

namespace {
void reset_gopsol(ZQgopsol *s) {
  s->GOPstatus = ZQ_STATUS_UNKNOWN;
  s->first_time = s->best_time = s->boxqp_mark = -1.0;
  s->gop_warn = 0;
  s->gop_threads = 1;
}
}  // namespace

// Resizes the point and leaves status, times and thread count alone; ZQgopallocateSolution resets
// them when it reuses a block.
int ZQgopreallocateSolution(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->gopsol) return ZQgopallocateSolution(model);
  ZQgopsol *s = model->gopsol;
  if (!resize_values(s->gop_x, model->nvars)) {
    ZQgopdeleteSolution(&model->gopsol);
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int ZQgopallocateSolution(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->gopsol) {
    int rc = ZQgopreallocateSolution(model);
    if (rc) return rc;
    reset_gopsol(model->gopsol);
    return 0;
  }
  ZQgopsol *s = alloc_zero<ZQgopsol>(1);
  if (!s) return ZQERR_OUT_OF_MEMORY;
  model->gopsol = s;
  bool ok = true;
  if (model->nvars > 0) ok = (s->gop_x = alloc_zero<double>(model->nvars)) != nullptr;
  int p = posd_value_count(model);
  if (ok && p > 0) ok = alloc_posd_values(s, p);
  if (!ok) {
    ZQgopdeleteSolution(&model->gopsol);
    return ZQERR_OUT_OF_MEMORY;
  }
  reset_gopsol(s);
  return 0;
}

int ZQdeleteBlockInfo(ZQblockinfo **pinfo) {
  if (!pinfo || !*pinfo) return 0;
  ZQblockinfo *b = *pinfo;
  std::free(b->title);
  std::free(b->text1);
  std::free(b->text2);
  std::free(b->col_block);
  std::free(b->row_block);
  std::free(b->row_aux);
  std::free(b->col_aux);
  std::free(b->rc_work);
  std::free(b->blk_nrows);
  std::free(b->blk_ncols);
  std::free(b->blk_nnz);
  std::free(b->blk_rowfill);
  std::free(b->blk_colfill);
  std::free(b->stage_row_beg);
  std::free(b->stage_col_beg);
  // blk_rows and blk_cols are arrays of arrays, so the inner ones go before the outer ones.
  // nblocks must match the length of both outer arrays when they are present.
  for (int k = 0; k < b->nblocks; ++k) {
    if (b->blk_rows) std::free(b->blk_rows[k]);
    if (b->blk_cols) std::free(b->blk_cols[k]);
  }
  std::free(b->blk_rows);
  std::free(b->blk_cols);
  std::free(b);
  *pinfo = nullptr;
  return 0;
}

// Drops the record that *pinfo holds and builds a new one, so *pinfo must be null or a valid
// record on entry. After a failure it is null.
int ZQallocateBlockInfo(ZQblockinfo **pinfo, int nr, int nc) {
  if (!pinfo) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQdeleteBlockInfo(pinfo);
  ZQblockinfo *b = alloc_zero<ZQblockinfo>(1);
  if (!b) return ZQERR_OUT_OF_MEMORY;
  *pinfo = b;
  // Negative sizes count as 0: nr = -1 and nc = 5 give rc_work 5 entries and leave the row arrays
  // null.
  nr = std::max(nr, 0);
  nc = std::max(nc, 0);
  bool ok = true;
  // Once one allocation has failed the remaining calls do nothing, so ok cannot turn true again
  // and the later pointers stay null.
  auto arr = [&](int *&p, int n) {
    if (n > 0 && ok) ok = (p = alloc_zero<int>(n)) != nullptr;
  };
  arr(b->col_block, nc);
  arr(b->row_block, nr);
  arr(b->rc_work, nr + nc);
  arr(b->row_aux, nr);
  arr(b->col_aux, nc);
  b->nblocks = 0;
  b->dec_type = 1;
  if (ok) {
    b->title = alloc_zero<char>(255);
    b->text1 = alloc_zero<char>(255);
    b->text2 = alloc_zero<char>(255);
    ok = b->title && b->text1 && b->text2;
    if (ok) std::strcpy(b->title, "NO_TITLE");
  }
  if (!ok) {
    ZQdeleteBlockInfo(pinfo);
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int ZQdeleteIISInfo(ZQiisinfo **pinfo) {
  if (!pinfo || !*pinfo) return 0;
  ZQiisinfo *r = *pinfo;
  std::free(r->rows);
  std::free(r->bnd_cols);
  std::free(r->bnd_types);
  std::free(r->int_cols);
  std::free(r->sets);
  std::free(r->thread_time);
  std::free(r);
  *pinfo = nullptr;
  return 0;
}

// The earlier record is deleted first, so after a failure the model has none. The lists are sized
// for the largest case: one entry per row, column or set of the model.
int ZQallocateIISInfo(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQdeleteIISInfo(&model->iisinfo);
  ZQiisinfo *r = alloc_zero<ZQiisinfo>(1);
  if (!r) return ZQERR_OUT_OF_MEMORY;
  model->iisinfo = r;
  bool ok = true;
  auto arr = [&](int *&p, int n) {
    if (n > 0 && ok) ok = (p = alloc_zero<int>(n)) != nullptr;
  };
  arr(r->rows, model->ncons);
  arr(r->bnd_cols, model->nvars);
  arr(r->bnd_types, model->nvars);
  arr(r->int_cols, model->nvars);
  if (model->nsets > 0) arr(r->sets, model->nsets);
  if (!ok) {
    ZQdeleteIISInfo(&model->iisinfo);
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int ZQdeleteIUSInfo(ZQiusinfo **pinfo) {
  if (!pinfo || !*pinfo) return 0;
  std::free((*pinfo)->cols);
  std::free(*pinfo);
  *pinfo = nullptr;
  return 0;
}

int ZQallocateIUSInfo(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQdeleteIUSInfo(&model->iusinfo);
  ZQiusinfo *r = alloc_zero<ZQiusinfo>(1);
  if (!r) return ZQERR_OUT_OF_MEMORY;
  model->iusinfo = r;
  r->method = 2;
  // A model without columns gets a record whose cols is null, and that is a success.
  if (model->nvars > 0 && !(r->cols = alloc_zero<int>(model->nvars))) {
    ZQdeleteIUSInfo(&model->iusinfo);
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int ZQdeleteJavaHandle(ZQjavahandle **ph) {
  if (!ph || !*ph) return 0;
  std::free(*ph);
  *ph = nullptr;
  return 0;
}

// The old handle is freed before the new one is requested, so an out of memory result leaves the
// model with a null handle.
int ZQallocateJavaHandle(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQdeleteJavaHandle(&model->java_handle);
  model->java_handle = alloc_zero<ZQjavahandle>(1);
  return model->java_handle ? 0 : ZQERR_OUT_OF_MEMORY;
}

namespace {

// Replaces dst by its own copy of src. The old array is freed first, so src must not be the same
// array. A missing src or n <= 0 clears dst and succeeds; a failed allocation also leaves dst
// null.
template <typename T>
int deep_copy_array(T *&dst, const T *src, int n) {
  std::free(dst);
  dst = nullptr;
  if (!src || n <= 0) return 0;
  dst = static_cast<T *>(std::malloc(sizeof(T) * n));
  if (!dst) return ZQERR_OUT_OF_MEMORY;
  std::memcpy(dst, src, sizeof(T) * n);
  return 0;
}

// Copies into storage that already exists and skips the copy when either side is missing. n must
// fit both arrays, since no length is checked here.
template <typename T>
void value_copy_array(T *dst, const T *src, int n) {
  if (dst && src && n > 0) std::memcpy(dst, src, sizeof(T) * n);
}

// Deep copy of a pair block of 2 * n doubles; hi follows lo's second half.
int deep_copy_pair(double *&lo, double *&hi, const double *src, int n) {
  // One copy covers both halves because hi starts right after lo's n entries. n must therefore be
  // the source's capacity, not its count in use.
  int rc = deep_copy_array(lo, src, 2 * n);
  // When nothing was copied hi keeps its value, which is null in the cleared block that
  // bnb_util_copy_sol passes.
  if (lo) hi = lo + n;
  return rc;
}

// Releases the arrays that a solution copy replaces.
void free_copied_arrays(ZQsol &s) {
  // The pointers are not cleared, so the caller must overwrite or discard them afterwards. The
  // second halves need no free.
  std::free(s.cbas), std::free(s.rbas), std::free(s.slack), std::free(s.dj);
  std::free(s.dj_cone), std::free(s.ipm_slack), std::free(s.ipm_dj);
  std::free(s.row_work);
}

// Installs the arrays of `from` (and the halves into them) in `dst`.
void take_copied_arrays(ZQsol *dst, const ZQsol &from) {
  dst->cbas = from.cbas, dst->rbas = from.rbas;
  dst->slack = from.slack, dst->y = from.y;
  dst->dj = from.dj, dst->x = from.x;
  dst->dj_cone = from.dj_cone;
  dst->ipm_slack = from.ipm_slack, dst->ipm_y = from.ipm_y;
  dst->ipm_dj = from.ipm_dj, dst->ipm_x = from.ipm_x;
  dst->row_work = from.row_work;
}

}  // namespace

// With `deep` the destination gets new arrays of the source's lengths; without it values are
// written into the arrays it already has, which must hold n and m entries, and arrays it lacks are
// skipped.
int bnb_util_copy_mipsol(const ZQmipsol *src, ZQmipsol *dst, int n, int m, int deep) {
  if (!src || !dst) return ZQERR_ILLEGAL_NULL_POINTER;
  dst->mip_obj_ext = src->mip_obj_ext;
  dst->mip_obj = src->mip_obj;
  dst->mip_bestbound = src->mip_bestbound;
  if (deep) {
    // A failure returns early with the arrays copied so far in place. The destination then mixes
    // old and new values, but its pointers remain its own and can still be deleted.
    int rc = deep_copy_array(dst->mip_cbas, src->mip_cbas, n);
    if (!rc) rc = deep_copy_array(dst->mip_rbas, src->mip_rbas, m);
    if (!rc) rc = deep_copy_array(dst->mip_x, src->mip_x, n);
    if (!rc) rc = deep_copy_array(dst->mip_y, src->mip_y, m);
    if (!rc) rc = deep_copy_array(dst->mip_dj, src->mip_dj, n);
    if (rc) return rc;
  } else {
    value_copy_array(dst->mip_cbas, src->mip_cbas, n);
    value_copy_array(dst->mip_rbas, src->mip_rbas, m);
    value_copy_array(dst->mip_x, src->mip_x, n);
    value_copy_array(dst->mip_y, src->mip_y, m);
    value_copy_array(dst->mip_dj, src->mip_dj, n);
  }
  // Scalars: keep the destination's arrays, take everything else.
  ZQmipsol keep = *dst;
  *dst = *src;
  // The struct assignment put the source's pointers into the destination. Without restoring its
  // own, both blocks would own the same arrays and free them twice.
  dst->mip_cbas = keep.mip_cbas;
  dst->mip_rbas = keep.mip_rbas;
  dst->mip_x = keep.mip_x;
  dst->mip_y = keep.mip_y;
  dst->mip_dj = keep.mip_dj;
  dst->posd_x = keep.posd_x;
  dst->posd_s = keep.posd_s;
  dst->nposd_vals = keep.nposd_vals;
  dst->thread_load = keep.thread_load;
  // Concurrent-run times stay with the block that owns them.
  dst->thread_times = keep.thread_times;
  dst->cc_nthreads = keep.cc_nthreads;
  dst->mip_run_block = nullptr;
  if (src->thread_load && src->mip_threads > 0) {
    // A plain copy with an equal thread count reuses the array. With 4 threads before and 8 in the
    // source it is resized, and a deep copy takes a new one.
    if (deep || keep.mip_threads != src->mip_threads || !dst->thread_load) {
      double *t = static_cast<double *>(
          std::realloc(deep ? nullptr : dst->thread_load, sizeof(double) * src->mip_threads));
      if (!t) return ZQERR_OUT_OF_MEMORY;
      // The old array goes only after the new one exists, so a failed allocation leaves the
      // destination with a valid pointer.
      if (deep) std::free(dst->thread_load);
      dst->thread_load = t;
    }
    std::memcpy(dst->thread_load, src->thread_load, sizeof(double) * src->mip_threads);
  }
  return 0;
}

int bnb_util_copy_sol(const ZQsol *src, ZQsol *dst, int deep) {
  if (!src || !dst) return ZQERR_ILLEGAL_NULL_POINTER;
  // Capacities, not counts in use, because the second half of a pair starts at the capacity.
  int n = src->ncols_alloc, m = src->nrows_alloc;
  ZQsol keep = *dst;
  if (deep) {
    // The copies are gathered in a cleared local block first, so a failure halfway can be undone
    // without having changed dst.
    ZQsol fresh{};
    int rc = deep_copy_array(fresh.cbas, src->cbas, n);
    if (!rc) rc = deep_copy_array(fresh.rbas, src->rbas, m);
    if (!rc) rc = deep_copy_pair(fresh.slack, fresh.y, src->slack, m);
    if (!rc) rc = deep_copy_pair(fresh.dj, fresh.x, src->dj, n);
    if (!rc) rc = deep_copy_array(fresh.dj_cone, src->dj_cone, n);
    if (!rc) rc = deep_copy_pair(fresh.ipm_slack, fresh.ipm_y, src->ipm_slack, m);
    if (!rc) rc = deep_copy_pair(fresh.ipm_dj, fresh.ipm_x, src->ipm_dj, n);
    if (!rc && src->row_work && src->row_work_len > 0) {
      fresh.row_work = std::malloc(src->row_work_len);
      if (!fresh.row_work)
        rc = ZQERR_OUT_OF_MEMORY;
      else
        std::memcpy(fresh.row_work, src->row_work, src->row_work_len);
    }
    if (rc) {
      free_copied_arrays(fresh);
      return rc;
    }
    // From here nothing can fail, so the destination's old arrays may go.
    free_copied_arrays(keep);
    *dst = *src;
    // The size fields taken from src fit the new arrays, which were copied at the source's
    // capacities.
    take_copied_arrays(dst, fresh);
  } else {
    // Bounded by both capacities: a source with 10 columns and a destination with 8 copy 8
    // entries.
    int cn = std::min(n, keep.ncols_alloc), cm = std::min(m, keep.nrows_alloc);
    value_copy_array(keep.cbas, src->cbas, cn);
    value_copy_array(keep.rbas, src->rbas, cm);
    value_copy_array(keep.slack, src->slack, cm);
    // y is copied apart from slack because its offset differs per block: it starts at entry 10 of
    // a pair of capacity 10, but at entry 8 of one of capacity 8.
    value_copy_array(keep.y, src->y, cm);
    value_copy_array(keep.dj, src->dj, cn);
    value_copy_array(keep.x, src->x, cn);
    value_copy_array(keep.dj_cone, src->dj_cone, cn);
    value_copy_array(keep.ipm_slack, src->ipm_slack, cm);
    value_copy_array(keep.ipm_y, src->ipm_y, cm);
    value_copy_array(keep.ipm_dj, src->ipm_dj, cn);
    value_copy_array(keep.ipm_x, src->ipm_x, cn);
    *dst = *src;
    take_copied_arrays(dst, keep);
    // The destination kept its arrays, so it must keep their lengths too; the source's sizes would
    // describe other allocations.
    dst->row_work_len = keep.row_work_len;
    dst->ncols_alloc = keep.ncols_alloc;
    dst->nrows_alloc = keep.nrows_alloc;
  }
  // Semidefinite arrays stay the destination's; thread loads are not copied.
  dst->posd_x = keep.posd_x;
  dst->posd_s = keep.posd_s;
  dst->nposd_vals = keep.nposd_vals;
  std::free(keep.thread_load);
  dst->thread_load = nullptr;
  // Concurrent-run times stay with the block that owns them.
  dst->thread_times = keep.thread_times;
  dst->cc_nthreads = keep.cc_nthreads;
  return 0;
}
