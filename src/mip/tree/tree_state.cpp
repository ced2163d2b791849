// The tree's own state inside the search record: the two queues of pending
// integer bound changes with a mark per integer position, the count of fixed
// integer positions, the pseudo-cost history and trial counters, and the
// buffers of one queued bound push. Sized once at load so that node moves
// allocate nothing.
#include <cstdlib>
#include <cstring>

#include "mip/bnb/bnbdata.h"
#include "mip/tree/tree.h"
#include "tarvo/errors.h"

namespace {

template <typename T>
T *alloc_zeroed(int count) {
  return static_cast<T *>(std::calloc(static_cast<size_t>(count > 0 ? count : 1), sizeof(T)));
}

}  // namespace

int tree_state_init(bnbdata *bnb, int nint, int ncols, int nrows) {
  bnb_tree_state &t = bnb->tree;
  tree_state_free(&t);
  t.nint = nint;
  t.ncols = ncols;
  t.pc_weight = 0.5;
  t.trial_itlim = -1;
  t.lower.cols = alloc_zeroed<int>(ncols);
  t.upper.cols = alloc_zeroed<int>(ncols);
  t.lower.mark = alloc_zeroed<uint8_t>(nint);
  t.upper.mark = alloc_zeroed<uint8_t>(nint);
  t.push_cols = alloc_zeroed<int>(ncols);
  t.push_work = alloc_zeroed<double>(ncols);
  t.cand_cols = alloc_zeroed<int>(nint);
  t.cand_ints = alloc_zeroed<int>(nint);
  t.cand_fracs = alloc_zeroed<double>(nint);
  pcost_data &pc = t.pc;
  pc.up_hist = alloc_zeroed<float>(2 * nint);
  pc.down_hist = alloc_zeroed<float>(2 * nint);
  pc.up_trials = alloc_zeroed<int>(nint);
  pc.down_trials = alloc_zeroed<int>(nint);
  pc.set_slot = alloc_zeroed<int>(nrows);
  if (!t.lower.cols || !t.upper.cols || !t.lower.mark || !t.upper.mark || !t.push_cols ||
      !t.push_work || !t.cand_cols || !t.cand_ints || !t.cand_fracs || !pc.up_hist ||
      !pc.down_hist || !pc.up_trials || !pc.down_trials || !pc.set_slot) {
    tree_state_free(&t);
    return ZQERR_OUT_OF_MEMORY;
  }
  for (int k = 0; k < 2 * nint; ++k) pc.up_hist[k] = pc.down_hist[k] = -1.0f;
  for (int k = 0; k < nint; ++k)
    if (bnb->ip.ilb && bnb->ip.ilb[k] == bnb->ip.iub[k]) ++t.nfixed;
  return 0;
}

void tree_state_free(bnb_tree_state *t) {
  std::free(t->lower.cols);
  std::free(t->upper.cols);
  std::free(t->lower.mark);
  std::free(t->upper.mark);
  std::free(t->push_cols);
  std::free(t->push_work);
  std::free(t->cand_cols);
  std::free(t->cand_ints);
  std::free(t->cand_fracs);
  std::free(t->cur_lb);
  std::free(t->cur_ub);
  pcost_data &pc = t->pc;
  std::free(pc.up_hist);
  std::free(pc.down_hist);
  std::free(pc.up_trials);
  std::free(pc.down_trials);
  std::free(pc.set_slot);
  std::free(pc.set_side1);
  std::free(pc.set_side2);
  std::free(pc.set_flags);
  std::memset(t, 0, sizeof *t);
}
