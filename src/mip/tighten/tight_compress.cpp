// Compression of the integer list (compress_int_vars).
//
// Integer columns fixed for good at the top of the tree (equal working
// bounds and the fixed-at-top mark) cost time in every loop over the
// integer positions while they can never be branched on again. Compression
// takes them out of the integer list: they keep their fixed bounds and are
// read as continuous from then on (map entry -1), which is how the tree and
// the tightening already treat a position with the mark. The kept columns
// move down to the first free positions, and every array indexed by integer
// position moves with them.
//
// Every such array of the search is named in collect_position_arrays; a new
// per-position array that lives across calls must be added there, or
// compression would leave it pointing at other columns. Arrays sized for
// the integer count but filled afresh by each call (candidate lists, work
// areas) need no move.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mip/tighten/tight_internal.h"
#include "mip/tree/tree.h"

using namespace tight;

namespace {

// One per-position array: `stride` items of `size` bytes per position.
struct position_array {
  void *base;   // first entry, or null when absent
  size_t size;  // bytes per item
  int stride;   // items per position
};

template <typename T>
void add(std::vector<position_array> &v, T *base, int stride = 1) {
  if (base) v.push_back({static_cast<void *>(base), sizeof(T), stride});
}

// The registry of the arrays indexed by integer position that outlive one
// call: the integer view, the tree's pseudo-cost history and queue marks.
// (The MIP solution pool is per position too but has a stride of its own;
// see move_pool_rows.)
std::vector<position_array> collect_position_arrays(bnbdata *b) {
  ipdata &ip = b->ip;
  std::vector<position_array> v;
  add(v, ip.ilb), add(v, ip.iub), add(v, ip.iflags);
  add(v, ip.pc_up), add(v, ip.pc_dn), add(v, ip.pc_count);
  add(v, ip.fcost), add(v, ip.fcost2), add(v, ip.istep);
  add(v, ip.alt_up), add(v, ip.alt_dn);
  bnb_tree_state &t = b->tree;
  add(v, t.lower.mark), add(v, t.upper.mark);
  add(v, t.pc.up_hist, 2), add(v, t.pc.down_hist, 2);
  add(v, t.pc.up_trials), add(v, t.pc.down_trials);
  add(v, b->int_least_pos);  // least positive values read by the basis round's gap candidates
  return v;
}

// Moves each array's entry k to newpos[k] (never above k, so one ascending
// pass moves everything in place).
void move_arrays(const std::vector<position_array> &arrays, const std::vector<int> &newpos) {
  for (const position_array &a : arrays) {
    auto *bytes = static_cast<unsigned char *>(a.base);
    const size_t w = a.size * static_cast<size_t>(a.stride);
    for (size_t k = 0; k < newpos.size(); ++k) {
      const int p = newpos[k];
      if (p >= 0 && static_cast<size_t>(p) != k) std::memmove(bytes + p * w, bytes + k * w, w);
    }
  }
}

// The stored MIP solutions keep one row of integer values per slot, in
// integer-position order: rows and free marks are compacted to the new count.
void move_pool_rows(bnbdata *b, const std::vector<int> &newpos, int kept) {
  if (!b->pool_rows || b->pool_ncols != static_cast<int>(newpos.size())) return;
  const int old_n = b->pool_ncols;
  for (int s = 0; s < b->pool_capacity; ++s) {
    int *from = b->pool_rows + static_cast<size_t>(s) * old_n;
    int *to = b->pool_rows + static_cast<size_t>(s) * kept;
    uint8_t *ffrom = b->pool_free + static_cast<size_t>(s) * old_n;
    uint8_t *fto = b->pool_free + static_cast<size_t>(s) * kept;
    for (int k = 0; k < old_n; ++k) {
      if (newpos[k] < 0) continue;
      to[newpos[k]] = from[k];
      fto[newpos[k]] = ffrom[k];
    }
  }
  b->pool_ncols = kept;
}

// New position of each integer position, -1 for the dropped ones; the
// number kept.
int plan(const bnbdata *b, std::vector<int> &newpos) {
  const ipdata &ip = b->ip;
  int kept = 0, left = ip.nint;
  for (int k = 0; k < ip.nint; ++k) {
    const int j = ip.intlist[k];
    const bool drop = b->lb[j] == b->ub[j] && (ip.iflags[k] & IPF_FIXED_TOP) && left >= 2;
    if (drop) {
      newpos[k] = -1;
      --left;
    } else {
      newpos[k] = kept++;
    }
  }
  return kept;
}

// Rewrites the list (kept columns first, dropped after them), the map and
// the counts.
void rewrite_list(bnbdata *b, const std::vector<int> &newpos, int kept) {
  ipdata &ip = b->ip;
  const int nint = ip.nint;
  std::vector<int> dropped;
  int kept_bins = 0;
  for (int k = 0; k < nint; ++k) {
    const int j = ip.intlist[k];
    if (newpos[k] < 0) {
      dropped.push_back(j);
      ip.intmap[j] = -1;
      continue;
    }
    kept_bins += k < ip.nbin;
    ip.intlist[newpos[k]] = j;
    ip.intmap[j] = newpos[k];
  }
  for (size_t q = 0; q < dropped.size(); ++q) ip.intlist[kept + static_cast<int>(q)] = dropped[q];
  ip.nint_dropped += static_cast<int>(dropped.size());
  ip.nint = kept;
  ip.nbin = kept_bins;
  int fixed = 0;
  for (int k = 0; k < kept; ++k) fixed += ip.ilb[k] == ip.iub[k];
  b->tree.nfixed = fixed;
}

}  // namespace

void tight_freeze_int_list(bnbdata *bnb, int frozen) {
  if (tight_state *t = tight_get(bnb)) t->int_list_frozen = frozen != 0;
}

int compress_int_vars(bnbdata *bnb) {
  ipdata &ip = bnb->ip;
  const tight_state *t = tight_get(bnb);
  if (ip.nint < 2 || !ip.intlist || !bnb->lb || bnb->ntrees > 0 || (t && t->int_list_frozen))
    return 0;
  // Queued bound changes are listed by position marks: send them first.
  if (bnb_update_bounds_stack(bnb, nullptr)) return 0;
  std::vector<int> newpos(static_cast<size_t>(ip.nint));
  const int kept = plan(bnb, newpos);
  if (kept == ip.nint) return 0;
  move_arrays(collect_position_arrays(bnb), newpos);
  move_pool_rows(bnb, newpos, kept);
  const int dropped = ip.nint - kept;
  rewrite_list(bnb, newpos, kept);
  return dropped;
}
