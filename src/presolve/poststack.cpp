// Postsolve stack: creation, growth, trimming, freeing and the pushes that
// need no working model.
#include "mip/presolve/mip_records.h"
#include "presolve/poststack.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mip/presolve/presolve_data.h"

namespace {

// Reallocates *p to count entries of T; false leaves *p unchanged.
template <typename T>
bool presolve_resize(T **p, int count) {
  // Handled apart because realloc with size zero may return null, which would look like a failure.
  if (count <= 0) {
    std::free(*p);
    *p = nullptr;
    return true;
  }
  void *q = std::realloc(*p, static_cast<size_t>(count) * sizeof(T));
  // A failed realloc leaves the old block valid, so the stack keeps its contents.
  if (!q) return false;
  *p = static_cast<T *>(q);
  return true;
}

// Reserves n entries on one stack; the growth rule is the same for both.
template <typename T>
T *presolve_reserve(T **data, int *cap, int *inuse, int n) {
  if (n < 0) return nullptr;
  // Grows even on an exact fit. A request for 0 entries on an empty stack therefore still
  // allocates one, and null is returned only for failure.
  if (*inuse + n >= *cap) {
    // One and a half times the old capacity plus the request, in 64 bits so the int limit can be
    // tested: capacity 100 and n 10 give 161.
    long long want = static_cast<long long>(n) + (3LL * *cap + 2) / 2;
    if (want > 0x7fffffff) return nullptr;
    int newcap = static_cast<int>(want);
    if (!presolve_resize(data, newcap)) return nullptr;
    *cap = newcap;
  }
  // Points into the stack itself, so it is valid only until the next growth of the same stack,
  // which may move the block.
  T *start = *data + *inuse;
  *inuse += n;
  return start;
}

// Flags a column that a record refers to. Auxiliary columns at or above norig have no flag here
// and are passed over, as is a stack without colflag.
void mark_touched(poststack *st, int j) {
  if (st->colflag && j >= 0 && j < st->norig) st->colflag[j] |= COLF_TOUCHED;
}

}  // namespace

// Overwrites *st without freeing, so a stack that still owns buffers must go through
// deallocate_poststack first. A count of zero or less gives an empty stack that the first push
// grows.
int allocate_poststack(poststack *st, int count) {
  std::memset(st, 0, sizeof(*st));
  if (count <= 0) return 1;
  st->istack = static_cast<int *>(std::calloc(static_cast<size_t>(count), sizeof(int)));
  st->rstack = static_cast<double *>(std::calloc(static_cast<size_t>(count), sizeof(double)));
  // One of the two blocks may exist; the release frees it and accepts the null one.
  if (!st->istack || !st->rstack) {
    deallocate_poststack(st);
    return 0;
  }
  st->isize = count;
  st->rsize = count;
  return 1;
}

void genpre_deinstall_par_model_post_stack(poststack *st, ZQmodel * /*model*/) {
  if (!st) return;
  if (st->slices) {
    for (int w = 0; w < st->nslices; ++w) std::free(st->slices[w]);
    std::free(st->slices);
  }
  st->slices = nullptr;
  st->nslices = 0;
}

// colflag and model are borrowed and not freed. Clearing the struct at the end makes a second call
// harmless.
void deallocate_poststack(poststack *st) {
  if (!st) return;
  std::free(st->istack);
  std::free(st->rstack);
  std::free(st->nlrowcnt);
  std::free(st->nlwork);
  std::free(st->xext);
  std::free(st->colmap);
  std::free(st->rowmap);
  std::free(st->lastx);
  std::free(st->valbuf);
  std::free(st->basbuf);
  genpre_deinstall_par_model_post_stack(st, nullptr);
  std::memset(st, 0, sizeof(*st));
}

// The space counts as in use on return, so the caller must fill all n ints before the stack is
// read.
int *get_post_stack_ispace(poststack *st, int n) {
  return presolve_reserve(&st->istack, &st->isize, &st->inuse, n);
}

double *get_post_stack_rspace(poststack *st, int n) {
  return presolve_reserve(&st->rstack, &st->rsize, &st->rinuse, n);
}

// Sets the capacity to exactly count, up or down, but never below the entries in use; such a
// request succeeds without doing anything.
int reallocate_post_istack(poststack *st, int count) {
  if (count <= st->inuse) return 1;
  if (!presolve_resize(&st->istack, count)) return 0;
  st->isize = count;
  return 1;
}

int reallocate_post_rstack(poststack *st, int count) {
  if (count <= st->rinuse) return 1;
  if (!presolve_resize(&st->rstack, count)) return 0;
  st->rsize = count;
  return 1;
}

// Checks only that the topmost int is a known opcode; an empty stack is reported as a fault as
// well.
int check_last_num_on_stack(const poststack *st, const char *where) {
  unsigned inum = st->inuse > 0 ? static_cast<unsigned>(st->istack[st->inuse - 1]) : 0u;
  if (st->inuse > 0 && inum >= MREC_NOOP && inum <= MREC_MIN_BINARIES) return 1;
  std::fprintf(stderr, "\n fault in the presolve stack inum=%u inuse=%u", inum,
               static_cast<unsigned>(st->inuse));
  std::fprintf(stderr, "\n where=%s ", where ? where : "");
  return 0;
}

int store_post_bound_move(int j, poststack *st, predata *pd, double s) {
  if (pd) pd->bndmoved = 1;
  // The column is marked only once the record is stored, whereas bndmoved stays set even if the
  // push fails.
  if (!mrec::shift::push(st, j, s)) return 0;
  mark_touched(st, j);
  return 1;
}

int store_post_mul_bound_move(int j, poststack *st, double s, double m) {
  if (!mrec::affine::push(st, j, s, m)) return 0;
  mark_touched(st, j);
  return 1;
}

int store_post_bound_mul(int j, poststack *st, predata *pd, double m) {
  if (pd) pd->bndmoved = 1;
  if (!mrec::scale::push(st, j, m)) return 0;
  mark_touched(st, j);
  return 1;
}

int store_post_fixed_minbin(int j, int compl_flag, int cnt, const int *cols, const int *sign,
                            poststack *st) {
  int *ip = nullptr;
  if (!mrec::min_binaries::push(st, cnt, compl_flag ? ~j : j, &ip)) return 0;
  for (int t = 0; t < cnt; ++t) {
    int e = cols[t];
    // sign is indexed by column, not by list position. The replay reads e as 1 - x_e and ~e as
    // x_e, so columns 4 and 7 with sign[7] negative are stored as 4 and -8.
    ip[t] = sign[e] < 0 ? ~e : e;
    mark_touched(st, e);
  }
  mark_touched(st, j);
  return 1;
}

int store_elimination_row2(predata * /*pd*/, poststack *st, const double *lb, const double *ub,
                           const int *ridx, const double *rval, int rcnt, int j, double rhs,
                           double aj) {
  // A complemented j asks for the column's own entry to stay in the stored row; jj is the real
  // index in both cases.
  const bool keep_self = j < 0;
  const int jj = keep_self ? ~j : j;
  // Room for every entry of the row; the entries skipped are given back.
  mrec::eliminated::writer w;
  if (!mrec::eliminated::begin(st, rcnt, &w)) return 0;
  for (int t = 0; t < rcnt; ++t) {
    int k = ridx[t];
    // The column's own coefficient travels separately as aj, so without this skip the replay would
    // also subtract its term from the right-hand side.
    if ((k == jj && !keep_self) || rval[t] == 0.0) continue;
    w.add(k, rval[t]);
    mark_touched(st, k);
  }
  // j goes in still complemented, while the bounds need the plain index jj.
  w.finish(0, j, aj, rhs, lb[jj], ub[jj]);
  mark_touched(st, jj);
  return 1;
}
