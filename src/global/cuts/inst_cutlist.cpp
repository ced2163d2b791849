// The instruction cut list's record and its operations (see
// inst_cutlist.h): growth by doubling from 64, the stores of a split box's
// cuts into the shared list, the deep copy handed to the other workers
// between rounds, and the removal of idle cut rows with the renumbering of
// the statuses that point at rows of the relaxation model.
#include "model/model_access.h"
#include "global/cuts/inst_cutlist.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "global/relax/relax_state.h"
#include "instruct/store.h"
#include "model/model.h"

namespace {

// Keeps cut entries in two parallel malloc arrays, status and entries, whose coefficient blocks
// each list owns separately. Appends and stores both go through append_locked, which expects the
// list's lock to be held and grows the arrays by reserve_one. StoreInstCutlist moves a slot's live
// cuts into the shared list and records their positions in a box; CopyInstCutlist replaces a
// model's list by its own copy. UpdateInstCutlist deletes idle rows from the relaxation model
// first and only then shifts the row numbers held in the atomic model's statuses.
constexpr int kFirstCapacity = 64;

// Room for one more entry: the capacity doubles when count + 1 reaches it.
// A failed growth leaves the arrays as they were.
int reserve_one(InstCutlist &l) {
  // One slot always stays spare: a list of capacity 64 grows to 128 when it already holds 63
  // entries.
  if (l.capacity > 0 && l.count + 1 < l.capacity) return 0;
  const int cap = l.capacity > 0 ? 2 * l.capacity : kFirstCapacity;
  auto *st = static_cast<int *>(std::realloc(l.status, static_cast<size_t>(cap) * sizeof(int)));
  if (!st) return ZQERR_OUT_OF_MEMORY;
  l.status = st;
  auto *en = static_cast<CutEntry *>(
      std::realloc(static_cast<void *>(l.entries), static_cast<size_t>(cap) * sizeof(CutEntry)));
  if (!en) return ZQERR_OUT_OF_MEMORY;  // the status array keeps its larger size: harmless
  l.entries = en;
  // The grown tail is raw memory, so statuses are zeroed and entries constructed there. The
  // capacity is raised last, so it never claims more than both arrays hold.
  std::memset(l.status + l.capacity, 0, static_cast<size_t>(cap - l.capacity) * sizeof(int));
  for (int k = l.capacity; k < cap; ++k) new (&l.entries[k]) CutEntry();
  l.capacity = cap;
  return 0;
}

// Appends a complete copy; the count rises only once it is whole.
int append_locked(InstCutlist &l, const CutEntry &e, int status, int *pos) {
  // The growth may move the entries array, so e must not refer to an entry of this same list.
  if (int rc = reserve_one(l)) return rc;
  double *coef = nullptr;
  if (e.ncoef > 0) {
    coef = static_cast<double *>(std::calloc(static_cast<size_t>(e.ncoef), sizeof(double)));
    if (!coef) return ZQERR_OUT_OF_MEMORY;
    // With a count but no coefficients given, the zeros from calloc stand.
    if (e.coef) std::memcpy(coef, e.coef, static_cast<size_t>(e.ncoef) * sizeof(double));
  }
  CutEntry &d = l.entries[l.count];
  // The assignment copies e's pointer too; replacing it at once keeps two entries from owning one
  // block. A negative count is stored as 0.
  d = e, d.coef = coef, d.ncoef = std::max(e.ncoef, 0);
  l.status[l.count] = status;
  if (pos) *pos = l.count;
  ++l.count;
  return 0;
}

int box_reserve(BoxCutIndex &box, int need) {
  if (need <= box.capacity) return 0;
  // Doubles from at least 8 until the need fits: a need of 9 on an empty box gives 16.
  int cap = std::max(box.capacity, 8);
  while (cap < need) cap *= 2;
  auto *p = static_cast<int *>(std::realloc(box.index, static_cast<size_t>(cap) * sizeof(int)));
  if (!p) return ZQERR_OUT_OF_MEMORY;
  box.index = p, box.capacity = cap;
  return 0;
}

void free_entries(InstCutlist &l) {
  for (int k = 0; k < l.count; ++k) std::free(l.entries[k].coef);
  std::free(l.status);
  std::free(static_cast<void *>(l.entries));
  l.status = nullptr, l.entries = nullptr, l.count = l.capacity = 0;
}

}  // namespace

// ---- the model's list ------------------------------------------------------------------------
InstCutlist *inst_cutlist_get(ZQmodel *model) {
  // The list is created on first request and then hangs on the relaxation record; the peek variant
  // below never creates one.
  relax_state *rs = relax_state_get(model);
  if (!rs) return nullptr;
  if (!rs->cutlist) rs->cutlist = new (std::nothrow) InstCutlist();
  return rs->cutlist;
}

InstCutlist *inst_cutlist_peek(const ZQmodel *model) {
  const relax_state *rs = relax_state_peek(model);
  return rs ? rs->cutlist : nullptr;
}

void box_cut_index_free(BoxCutIndex &box) {
  std::free(box.index);
  box = BoxCutIndex{};
}

// ---- operations ------------------------------------------------------------------------------
int AppendInstCutlist(InstCutlist *list, int kind, int index, char sense, double rhs, int ncoef,
                      const double *coef, int status, int *pos) {
  if (!list) return ZQERR_ILLEGAL_NULL_POINTER;
  CutEntry e;
  e.kind = kind, e.index = index, e.sense = sense, e.rhs = rhs, e.ncoef = ncoef;
  e.coef = const_cast<double *>(coef);  // copied by the append
  std::lock_guard<std::mutex> guard(list->lock);
  return append_locked(*list, e, status, pos);
}

int StoreInstCutlist(InstCutlist *shared, int start, InstCutlist *slot, BoxCutIndex *box) {
  if (!shared || !slot || !box) return 0;
  // The lock is held across the whole loop, and the mutex is not recursive, so copies go through
  // append_locked; calling AppendInstCutlist here would lock it a second time.
  std::lock_guard<std::mutex> guard(shared->lock);
  const bool own = slot == shared;
  int recorded = 0;
  for (int k = std::max(start, 0); k < slot->count; ++k) {
    if (slot->status[k] < 0) continue;
    int pos = k;
    // Copies enter the shared list with status -1, so no row is claimed for them there. With start
    // 2, slot statuses 5, 0, -1, 7 and ten shared entries, entry 2 is passed over, entry 3 becomes
    // shared position 10, and the box holds just 10.
    if (!own)
      if (int rc = append_locked(*shared, slot->entries[k], -1, &pos)) return rc;
    // the box keeps the positions of this call only, from its first slot
    if (int rc = box_reserve(*box, recorded + 1)) return rc;
    box->index[recorded++] = pos;
  }
  box->count = recorded;
  return 0;
}

// The source is read without taking its lock, so no other thread may append to it during the copy.
int CopyInstCutlist(InstCutlist *source, ZQmodel *model) {
  if (!source) return 0;
  relax_state *rs = model && model->instr ? relax_state_get(model) : nullptr;
  if (!model || !model->instr) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!rs) return ZQERR_OUT_OF_MEMORY;
  InstCutlist *&target = rs->cutlist;
  // This must come before the delete, which would otherwise free the very list to be copied.
  if (target == source) return 0;
  DeleteInstCutlist(&target);
  target = new (std::nothrow) InstCutlist();
  if (!target) return ZQERR_OUT_OF_MEMORY;
  if (source->capacity == 0) return 0;
  target->status = static_cast<int *>(std::calloc(static_cast<size_t>(source->capacity), sizeof(int)));
  target->entries = static_cast<CutEntry *>(
      std::calloc(static_cast<size_t>(source->capacity), sizeof(CutEntry)));
  if (!target->status || !target->entries) {
    std::free(target->status), std::free(static_cast<void *>(target->entries));
    target->status = nullptr, target->entries = nullptr;
    return ZQERR_OUT_OF_MEMORY;
  }
  target->capacity = source->capacity;
  for (int k = 0; k < source->count; ++k) {
    const CutEntry &e = source->entries[k];
    CutEntry &d = target->entries[k];
    d = e, d.coef = nullptr;
    if (e.ncoef > 0) {
      d.coef = static_cast<double *>(std::malloc(static_cast<size_t>(e.ncoef) * sizeof(double)));
      if (!d.coef) return ZQERR_OUT_OF_MEMORY;
      std::memcpy(d.coef, e.coef, static_cast<size_t>(e.ncoef) * sizeof(double));
    }
    target->status[k] = source->status[k];
    // The count rises entry by entry, after the coefficients are in place, so a failed allocation
    // leaves a shorter list that can still be freed normally.
    target->count = k + 1;
  }
  return 0;
}

namespace {

// Cut rows of the relaxation model that neither bind nor carry a dual.
std::vector<int> idle_rows(const ZQmodel *c, int first) {
  std::vector<int> out;
  const ZQsol *sol = c->sol;
  // Duals and slacks are matched to rows by position, so a solution with another row count than
  // the model has now yields no idle rows.
  if (!sol || !sol->y || !sol->slack || sol->nrows != c->ncons) return out;
  double t = 1e-7;
  model_get_dou_param(const_cast<ZQmodel *>(c), ZQ_DPARAM_SOLVER_OPTTOL, &t);
  // Row 0 is never taken, in keeping with statuses, where 0 means pending and not a row.
  for (int j = std::max(first, 1); j < c->ncons; ++j) {
    const char type = c->contype[j];
    if (type == 'E' || !(std::fabs(sol->y[j]) < t)) continue;
    const double s = sol->slack[j];
    // Room to spare shows as a negative slack on a 'G' row and a positive one on an 'L' row. With
    // t = 1e-7, a 'G' row with zero dual goes at slack -0.5 and stays at slack 0. Rows are
    // collected in ascending order, which the binary search in UpdateInstCutlist relies on.
    if ((type == 'G' && s < -t) || (type == 'L' && s > t)) out.push_back(j);
  }
  return out;
}

}  // namespace

int UpdateInstCutlist(ZQmodel *cmodel, ZQmodel *amodel) {
  if (!cmodel) return 0;
  const relax_state *rs = relax_state_peek(cmodel);
  std::vector<int> removed;
  try {
    removed = idle_rows(cmodel, rs ? rs->first_cut_row : 0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  if (removed.empty()) return 0;
  // If the deletion fails, the statuses are left untouched.
  if (int rc = ZQdeleteConstraints(cmodel, static_cast<int>(removed.size()), removed.data()))
    return rc;
  InstCutlist *l = inst_cutlist_peek(amodel);
  if (!l) return 0;
  std::lock_guard<std::mutex> guard(l->lock);
  for (int k = 0; k < l->count; ++k) {
    int &s = l->status[k];
    if (s <= 0) continue;
    // The search position equals the number of removed rows below s. With rows 5 and 8 removed,
    // status 3 stays, 5 becomes -1, 6 becomes 5 and 9 becomes 7.
    const auto it = std::lower_bound(removed.begin(), removed.end(), s);
    if (it != removed.end() && *it == s) s = -1;
    else s -= static_cast<int>(it - removed.begin());
  }
  return 0;
}

void DeleteInstCutlist(InstCutlist **list) {
  if (!list) return;
  if (*list) {
    // InstCutlist has no destructor that frees its arrays, so they go first. The lock is not
    // taken, so no other thread may still be using the list.
    free_entries(**list);
    delete *list;
  }
  *list = nullptr;
}
