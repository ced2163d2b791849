// The box pool of the global search: creation, growth, storing a box, the
// three orders in which boxes are taken out, merging the pools of parallel
// workers, and the moves of a work box from arrays, from and into the model.
// Per-slot data lives in a few flat arrays (slot x nvars, slot x max_list)
// so that storing and popping are plain copies and growth doubles the room.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "global/bnb/gop.h"
#include "instruct/store.h"

namespace {

constexpr int kInitialListCap = 64;  // cut-list room of every box at creation
constexpr double kTieTol = 1e-10;    // bounds this close are tied when popping
constexpr double kNoBound = -1e30;   // an unknown box bound
constexpr double kNone = 1e30;       // no objective / unmeasured residual

template <typename T>
bool grow_array(T *&a, long n) {
  void *q = std::realloc(a, sizeof(T) * static_cast<size_t>(std::max(n, 1L)));
  if (!q) return false;
  a = static_cast<T *>(q);
  return true;
}

template <typename T>
bool alloc_array(T *&a, long n) {
  a = static_cast<T *>(std::calloc(static_cast<size_t>(std::max(n, 1L)), sizeof(T)));
  return a != nullptr;
}

// Copies slot `from` of `src` into slot `to` of `dst` (both over src's nvars),
// the cut list included; dst's list room must already hold it.
void copy_slot(const Box *src, int from, Box *dst, int to) {
  const size_t n = static_cast<size_t>(src->nvars);
  dst->box_id[to] = src->box_id[from];
  dst->box_bnd[to] = src->box_bnd[from];
  dst->box_obj[to] = src->box_obj[from];
  dst->pt_res[to] = src->pt_res[from];
  dst->pt_stat[to] = src->pt_stat[from];
  dst->box_flag[to] = src->box_flag[from];
  std::memcpy(dst->box_lb + to * n, src->box_lb + from * n, n * sizeof(double));
  std::memcpy(dst->box_ub + to * n, src->box_ub + from * n, n * sizeof(double));
  std::memcpy(dst->box_pt + to * n, src->box_pt + from * n, n * sizeof(double));
  const int len = src->list_len[from];
  dst->list_len[to] = len;
  if (len > 0)
    std::memcpy(dst->box_list + static_cast<long>(to) * dst->max_list,
                src->box_list + static_cast<long>(from) * src->max_list, sizeof(int) * len);
}

// Widens the pool's cut-list stride to `cap`, moving the stored lists to the
// new stride from the highest slot down (slot 0 stays where it is).
int widen_list_stride(Box *pool, int cap) {
  if (!grow_array(pool->box_list, static_cast<long>(cap) * pool->max_box)) return ZQERR_OUT_OF_MEMORY;
  for (int k = pool->last_box; k >= 1; --k)
    for (int t = pool->list_len[k] - 1; t >= 0; --t)
      pool->box_list[static_cast<long>(k) * cap + t] =
          pool->box_list[static_cast<long>(k) * pool->max_list + t];
  pool->max_list = cap;
  return 0;
}

// Appends slot `k` of `src` to the pool as a newly stored box; the pool has
// room for one more slot.
int append_slot(Box *pool, const Box *src, int k) {
  if (pool->max_list < src->list_len[k]) {
    if (int rc = widen_list_stride(pool, std::max(src->max_list, src->list_len[k]))) return rc;
  }
  const int slot = pool->last_box + 1;
  copy_slot(src, k, pool, slot);
  pool->last_box = slot;
  pool->box_count += 1;
  pool->box_id[slot] = pool->box_count;
  pool->max_active = std::max(pool->max_active, pool->last_box + 1);
  return 0;
}

// Makes `box` a work box over the pool's variables with list room `need`.
int prepare_work_box(const Box *pool, Box *box, int need, bool doubling) {
  if (box->max_list < need) {
    const int cap = doubling ? std::max(need, 2 * box->max_list) : need;
    if (!grow_array(box->box_list, cap)) return ZQERR_OUT_OF_MEMORY;
    box->max_list = cap;
  }
  box->max_box = 1;
  box->last_box = 0;
  box->nvars = pool->nvars;
  return 0;
}

// Takes slot k out: copies it into the work box and closes the gap.
int take_slot(Box *pool, Box *box, int k, bool doubling) {
  if (int rc = prepare_work_box(pool, box, pool->list_len[k], doubling)) return rc;
  pool->pt_res[k] = std::fabs(pool->pt_res[k]);
  copy_slot(pool, k, box, 0);
  for (int s = k; s < pool->last_box; ++s) copy_slot(pool, s + 1, pool, s);
  pool->last_box -= 1;
  return 0;
}

// Marks the slots tied with the chosen one: a matching residual is negated.
template <typename Tied>
void mark_ties(Box *pool, int chosen, double h, Tied tied) {
  for (int k = 0; k <= pool->last_box; ++k)
    if (k != chosen && tied(pool->box_bnd[k]) && std::fabs(pool->pt_res[k] - h) < kTieTol)
      pool->pt_res[k] = -pool->pt_res[k];
}

// The inward repair of an integer variable's point (x outside [l, u]).
double repair_int_point(double x, double l, double u, int *stat) {
  if (x > l - kTieTol && x < l) return l;
  if (x > u && x < u + kTieTol) return u;
  if (x >= l && x <= u) return x;
  const double m = 0.5 * (l + u);
  *stat = demote_pt_stat(*stat);
  if (u - l <= 1) return (u - m <= m - l) ? u : l;
  return std::trunc(m);
}

}  // namespace

int AllocBox(Box *box, int capacity, int nvars) {
  box->max_box = capacity;
  box->last_box = -1;
  box->nvars = nvars;
  box->box_count = 0;
  box->max_active = 0;
  box->max_list = kInitialListCap;
  const long rows = static_cast<long>(capacity) * nvars;
  if (!alloc_array(box->box_id, capacity) || !alloc_array(box->box_bnd, capacity) ||
      !alloc_array(box->box_lb, rows) || !alloc_array(box->box_ub, rows) ||
      !alloc_array(box->box_pt, rows) || !alloc_array(box->box_obj, capacity) ||
      !alloc_array(box->pt_res, capacity) || !alloc_array(box->pt_stat, capacity) ||
      !alloc_array(box->box_flag, capacity) || !alloc_array(box->list_len, capacity) ||
      !alloc_array(box->box_list, static_cast<long>(capacity) * kInitialListCap))
    return ZQERR_OUT_OF_MEMORY;
  return 0;
}

int FreeBox(Box *box) {
  if (!box) return 0;
  box->last_box = -1, box->max_box = 0, box->nvars = 0;
  for (void *p : {static_cast<void *>(box->box_id), static_cast<void *>(box->box_bnd),
                  static_cast<void *>(box->box_lb), static_cast<void *>(box->box_ub),
                  static_cast<void *>(box->box_pt), static_cast<void *>(box->box_obj),
                  static_cast<void *>(box->pt_res), static_cast<void *>(box->pt_stat),
                  static_cast<void *>(box->box_flag), static_cast<void *>(box->list_len),
                  static_cast<void *>(box->box_list)})
    std::free(p);
  std::free(box);
  return 0;
}

int ReallocBox(Box *pool, int capacity) {
  pool->max_box = capacity;
  const long rows = static_cast<long>(capacity) * pool->nvars;
  if (!grow_array(pool->box_id, capacity) || !grow_array(pool->box_bnd, capacity) ||
      !grow_array(pool->box_lb, rows) || !grow_array(pool->box_ub, rows) ||
      !grow_array(pool->box_pt, rows) || !grow_array(pool->box_obj, capacity) ||
      !grow_array(pool->pt_res, capacity) || !grow_array(pool->pt_stat, capacity) ||
      !grow_array(pool->box_flag, capacity) || !grow_array(pool->list_len, capacity) ||
      !grow_array(pool->box_list, static_cast<long>(capacity) * pool->max_list))
    return ZQERR_OUT_OF_MEMORY;
  return 0;
}

int put_box(Box *pool, Box *box, int clamp) {
  if (pool->max_box < pool->last_box + 2) {
    if (int rc = ReallocBox(pool, std::max(2 * pool->max_box, pool->last_box + 2))) return rc;
  }
  if (clamp) set_point_in_box(box);
  return append_slot(pool, box, 0);
}

int pop_box(Box *pool, Box *box) { return take_slot(pool, box, pool->last_box, true); }

int pop_inferior_box(Box *pool, Box *box) {
  double g = kNone, h = 10000;
  int e = 0;
  for (int k = 0; k <= pool->last_box; ++k) {
    const double bnd = pool->box_bnd[k], r = std::fabs(pool->pt_res[k]);
    if (bnd <= g - kTieTol) {
      e = k, g = bnd, h = std::min(r, 10000.0);
    } else if (bnd <= g + kTieTol && r < h) {
      e = k, h = r;
    }
  }
  mark_ties(pool, e, h, [g](double b) { return b <= g + kTieTol; });
  return take_slot(pool, box, e, true);
}

int pop_superior_box(Box *pool, Box *box) {
  double g = kNoBound, h = kNone;
  int e = 0;
  for (int k = 0; k <= pool->last_box; ++k) {
    const double bnd = pool->box_bnd[k], r = pool->pt_res[k];
    if (bnd >= g + kTieTol) {
      e = k, g = bnd, h = r;
    } else if (bnd >= g - kTieTol && r < h) {
      e = k, h = r;
    }
  }
  mark_ties(pool, e, h, [g](double b) { return b <= g - kTieTol; });
  return take_slot(pool, box, e, false);
}

int pop_ndx_box(Box *pool, Box *box, int index) {
  mark_ties(pool, index, kNone, [](double b) { return b <= kNone; });
  return take_slot(pool, box, index, false);
}

int merge_box_pool(Box *pool, Box *other) {
  if (pool == other) return 0;
  const int need = other->last_box + pool->last_box + 2;
  if (pool->max_box < need) {
    if (int rc = ReallocBox(pool, std::max(2 * pool->max_box, need))) return rc;
  }
  for (int k = 0; k <= other->last_box; ++k)
    if (int rc = append_slot(pool, other, k)) return rc;
  other->last_box = -1;
  return 0;
}

int load_a_box(Box *box, int nvars, const int *id, const double *bnd, const double *lb,
               const double *ub, const double *pt, const double *obj, const double *res,
               const int *stat) {
  box->last_box = 0, box->max_box = 1, box->box_count = 1, box->max_active = 1;
  box->nvars = nvars;
  box->box_id[0] = id ? *id : 0;
  box->box_bnd[0] = bnd ? *bnd : kNoBound;
  box->box_obj[0] = obj ? *obj : kNone;
  box->pt_res[0] = res ? *res : kNone;
  box->pt_stat[0] = stat ? *stat : 0;
  box->box_flag[0] = 1;
  const size_t n = static_cast<size_t>(std::max(nvars, 0));
  if (n && lb) std::memcpy(box->box_lb, lb, n * sizeof(double));
  if (n && ub) std::memcpy(box->box_ub, ub, n * sizeof(double));
  if (n && pt) std::memcpy(box->box_pt, pt, n * sizeof(double));
  return 0;
}

int load_box2box(const Box *from, Box *to) {
  if (to->max_list < from->list_len[0]) {
    if (!grow_array(to->box_list, from->list_len[0])) return ZQERR_OUT_OF_MEMORY;
    to->max_list = from->list_len[0];
  }
  to->max_box = from->max_box, to->last_box = from->last_box, to->nvars = from->nvars;
  to->box_count = from->box_count, to->max_active = from->max_active;
  copy_slot(from, 0, to, 0);
  return 0;
}

int load_model2box(ZQmodel *model, Box *box) {
  const VariableTable &v = model->instr->vars;
  const int n = std::min(box->nvars, v.count);
  for (int i = 0; i < n; ++i) {
    box->box_lb[i] = v.lb[static_cast<size_t>(i)];
    box->box_ub[i] = v.ub[static_cast<size_t>(i)];
    box->box_pt[i] = v.start[static_cast<size_t>(i)];
  }
  box->pt_stat[0] = 0;
  return 0;
}

int round_int_var(Box *box, const char *types, int ntypes) {
  if (ntypes <= 0 || !types) return 0;
  const int n = std::min(ntypes, box->nvars);
  for (int i = 0; i < n; ++i) {
    if (types[i] == 'C') continue;
    double l = 0, u = 0;
    if (round_int_intvl(&l, &u, types[i], box->box_lb[i], box->box_ub[i])) return 3;
    box->box_pt[i] = repair_int_point(box->box_pt[i], l, u, &box->pt_stat[0]);
    box->box_lb[i] = l, box->box_ub[i] = u;
  }
  return 0;
}

namespace {

// Sets column j's bounds and type of model M to those given where they differ.
int install_bounds(ZQmodel *M, int j, double l, double u) {
  if (M->lb && M->lb[j] != l)
    if (int rc = ZQmodifyLowerBounds(M, 1, &j, &l)) return rc;
  if (M->ub && M->ub[j] != u)
    if (int rc = ZQmodifyUpperBounds(M, 1, &j, &u)) return rc;
  return 0;
}

int install_type(ZQmodel *M, int j, char t) {
  return ZQmodifyVariableType(M, 1, &j, &t);
}

char model_type(const ZQmodel *M, int j) { return M->vartype ? M->vartype[j] : 'C'; }

// One integer-typed variable of the box installed in M.
int install_int_var(ZQmodel *M, Box *B, VariableTable &v, int i, char t, int mode) {
  double l = B->box_lb[i], u = B->box_ub[i];
  if (mode != 0) round_int_intvl(&l, &u, t, l, u);
  const double x = repair_int_point(B->box_pt[i], l, u, &B->pt_stat[0]);
  B->box_lb[i] = l, B->box_ub[i] = u, B->box_pt[i] = x;
  const size_t k = static_cast<size_t>(i);
  v.lb[k] = l, v.ub[k] = u, v.start[k] = x;
  if (int rc = install_bounds(M, i, l, u)) return rc;
  if (M->var_start) M->var_start[i] = x;
  if (l == u) {
    if (mode == 2) {
      if (v.types[k] == 'B') v.types[k] = 'C';
      if (model_type(M, i) == 'B') return install_type(M, i, 'C');
      return 0;
    }
    v.types[k] = 'C';
    v.nint -= 1;
    return model_type(M, i) != 'C' ? install_type(M, i, 'C') : 0;
  }
  v.types[k] = t;
  if (model_type(M, i) == t) return 0;
  const bool unit = M->lb && M->ub && M->lb[i] == 0 && M->ub[i] == 1;
  return install_type(M, i, (t == 'B' && !unit) ? 'C' : t);
}

}  // namespace

int load_box2model(ZQmodel *M, Box *B, const char *types, int nint, int mode) {
  VariableTable &v = M->instr->vars;
  if (nint >= 0) v.nint = nint;
  // The type letters are read before any is changed below.
  const int n = std::min(v.count, B->nvars);
  std::vector<char> T(types ? types : v.types.data(), (types ? types : v.types.data()) + n);
  for (int i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (v.nint < 1 || T[k] == 'C') {
      v.lb[k] = B->box_lb[i], v.ub[k] = B->box_ub[i], v.start[k] = B->box_pt[i];
      if (int rc = install_bounds(M, i, B->box_lb[i], B->box_ub[i])) return rc;
      if (M->var_start) M->var_start[i] = B->box_pt[i];
      continue;
    }
    if (int rc = install_int_var(M, B, v, i, T[k], mode)) return rc;
  }
  return 0;
}

int relax_bnd_bestpt(Box *box, const double *x) {
  if (!x) return 0;
  for (int i = 0; i < box->nvars; ++i) {
    if (box->box_ub[i] < x[i])
      box->box_ub[i] = x[i];
    else
      box->box_lb[i] = std::min(box->box_lb[i], x[i]);
  }
  return 0;
}

int check_point_in_box1(const Box *box, const double *x, int *where) {
  for (int i = 0; i < box->nvars; ++i) {
    if (x[i] > box->box_ub[i] || x[i] < box->box_lb[i]) {
      if (where) *where = i;
      return 0;
    }
  }
  if (where) *where = -1;
  return 1;
}
