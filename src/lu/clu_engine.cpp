// Native LU engine clu: record, element store sizing, factorise driver,
// transposed copies, product-form updates, advice, counters and the factor
// print.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "lu/clu.h"
#include "lu/lu_common.h"

// Factorises a basis matrix and keeps L, U, their transposed copies and the update etas in one
// element store. clu_create sizes the store, clu_fact runs lufac and then clu_tpos, which appends
// the copies, and clu_update appends one eta per basis change until clu_fact is called again.
// Records hold positions in the store, and replacing the store discards its contents, so growing
// it has to be followed by a new factorisation. lu_stat carries the outcome: 0 after a successful
// clu_fact, 4 when the basis must be factorised again, 2 when the store could not be allocated, 5
// before the first factorisation.
void *clu_scratch_new(int m);
void clu_scratch_free(void *s);

namespace {

// The old arrays are freed before the new ones are requested, which keeps peak memory low but
// loses the factors even on success. After a failure cap is 0 and tail is -1, an empty store that
// clu_fact recognises by its null ind.
bool store_alloc(clu_store *s, long long cap) {
  std::free(s->ind);
  std::free(s->val);
  s->ind = nullptr;
  s->val = nullptr;
  s->cap = 0;
  if (cap < 1) cap = 1;
  s->ind = static_cast<int *>(std::malloc(sizeof(int) * cap));
  s->val = static_cast<double *>(std::malloc(sizeof(double) * cap));
  if (!s->ind || !s->val) {
    std::free(s->ind);
    std::free(s->val);
    s->ind = nullptr;
    s->val = nullptr;
    s->head = 0;
    s->tail = -1;
    return false;
  }
  s->cap = static_cast<int>(cap);
  s->head = 0;
  s->tail = s->cap - 1;
  return true;
}

void store_free(clu_store *s) {
  std::free(s->ind);
  std::free(s->val);
  *s = clu_store{};
}

// Pointers are nulled after freeing, so clu_delete may run on an object whose creation already
// failed and released its arrays.
void free_arrays(clu *c) {
  std::free(c->lcol);
  std::free(c->urow);
  std::free(c->lrow);
  std::free(c->ucol);
  std::free(c->prow);
  std::free(c->pcol);
  std::free(c->rstep);
  std::free(c->cstep);
  std::free(c->eta);
  std::free(c->dwork);
  std::free(c->dwork2);
  std::free(c->mark);
  std::free(c->mark2);
  std::free(c->list);
  std::free(c->list2);
  std::free(c->list3);
  clu_scratch_free(c->scratch);
  c->lcol = c->urow = c->lrow = c->ucol = nullptr;
  c->prow = c->pcol = c->rstep = c->cstep = nullptr;
  c->eta = nullptr;
  c->dwork = c->dwork2 = nullptr;
  c->mark = c->mark2 = c->list = c->list2 = c->list3 = nullptr;
  c->scratch = nullptr;
  store_free(&c->lusp);
}

// Initial size of the element store from the matrix density.
long long initial_capacity(int m, int n, int nnz, double palloc) {
  // Example: m = 100, n = 200, nnz = 600, palloc = 1. The density g is 3 and becomes 3^2.5 = 15.6,
  // so t = 1558; o = 600000 / 201 = 2985 is larger, and the result is 4 * 2985 + 3 * 2 * 100 =
  // 12540 elements.
  if (n <= 0) n = 1;
  double g = m < n ? static_cast<double>(nnz) / n : static_cast<double>(nnz + m) / (n + m);
  if (g < 30) {
    if (m < 500)
      g = std::pow(g, 2.5);
    else if (m < 3000)
      g = std::pow(g, 1.875);
    else if (m < 10000)
      g = std::pow(g, 1.25);
  } else if (m < 10000) {
    g = std::pow(g, 1.25);
  }
  long long t = m < n ? static_cast<long long>(m * g) : static_cast<long long>(n * g + m - n);
  long long mn = m < n ? m : n, mx = m > n ? m : n;
  long long o = m <= 100 ? 10LL * nnz * mn / (mx + 1) : 4LL * mn * nnz / (mx + 1);
  long long l = t > o ? t : o;
  long long u;
  if (m < n) {
    u = 4 * l + static_cast<long long>((nnz / n) * 2 * palloc * m);
  } else {
    u = 4 * l + static_cast<long long>(2 * palloc * m * ((nnz + m) / (n + m)));
  }
  return u;
}

}  // namespace

// Returns null only when the object itself cannot be allocated. If an array fails, code is 2001
// but a non-null object with no arrays comes back; clu_fact answers 2 for it and the caller still
// has to pass it to clu_delete.
clu *clu_create(const lu_spcol *, int m, int n, int nnz, double palloc, int refactfrq, int *code) {
  if (code) *code = 0;
  clu *c = new (std::nothrow) clu;
  if (!c) {
    if (code) *code = 2001;
    return nullptr;
  }
  c->m = m;
  c->n = n;
  int p7 = static_cast<int>(std::pow(static_cast<double>(m > 0 ? m : 0), 0.7));
  int e = p7 > 20 ? p7 : 20;
  // Room for the largest of refactfrq, 20 and m^0.7 updates; m = 10000 with refactfrq = 100 gives
  // 630.
  c->etacap = refactfrq > e ? refactfrq : e;
  // At least one element per array, because calloc of size zero may return null and would look
  // like a failure.
  int mm = m > 0 ? m : 1;
  bool ok = (c->lcol = static_cast<clu_rec *>(std::calloc(mm, sizeof(clu_rec)))) &&
            (c->urow = static_cast<clu_rec *>(std::calloc(mm, sizeof(clu_rec)))) &&
            (c->lrow = static_cast<clu_rec *>(std::calloc(mm, sizeof(clu_rec)))) &&
            (c->ucol = static_cast<clu_rec *>(std::calloc(mm, sizeof(clu_rec)))) &&
            (c->prow = static_cast<int *>(std::calloc(mm, sizeof(int)))) &&
            (c->pcol = static_cast<int *>(std::calloc(mm, sizeof(int)))) &&
            (c->rstep = static_cast<int *>(std::calloc(mm, sizeof(int)))) &&
            (c->cstep = static_cast<int *>(std::calloc(mm, sizeof(int)))) &&
            (c->eta = static_cast<clu_eta *>(std::calloc(c->etacap + 1, sizeof(clu_eta)))) &&
            (c->dwork = static_cast<double *>(std::calloc(mm, sizeof(double)))) &&
            (c->dwork2 = static_cast<double *>(std::calloc(mm, sizeof(double)))) &&
            (c->mark = static_cast<int *>(std::calloc(mm, sizeof(int)))) &&
            (c->mark2 = static_cast<int *>(std::calloc(mm, sizeof(int)))) &&
            (c->list = static_cast<int *>(std::calloc(mm + 1, sizeof(int)))) &&
            (c->list2 = static_cast<int *>(std::calloc(mm + 1, sizeof(int)))) &&
            (c->list3 = static_cast<int *>(std::calloc(mm + 1, sizeof(int)))) &&
            (c->scratch = clu_scratch_new(mm));
  if (ok) {
    long long u = initial_capacity(m, n, nnz, palloc);
    // Scaled up by 4/3 to cancel the 3/4 taken at the top of the loop, so the first try asks for
    // about u: 12540 gives 16722 here and 12544 there. Each further try asks for a quarter less.
    long long cap = 4 * u / 3 + 2;
    ok = false;
    for (int tries = 0; tries < 10; ++tries) {
      cap = 3 * cap / 4 + 3;
      // 12 bytes per element (an int and a double) plus headroom for the matrix and vectors. The
      // block is freed at once; it only tests that this much memory can be had before the store is
      // taken.
      long long probe = 12 * cap + 12LL * nnz + 24LL * (n + m) + 10000;
      void *blk = std::malloc(static_cast<size_t>(probe));
      if (blk) {
        std::free(blk);
        ok = store_alloc(&c->lusp, cap);
        break;
      }
    }
  }
  if (!ok) {
    free_arrays(c);
    c->lu_stat = 5;
    if (code) *code = 2001;
  }
  return c;
}

void clu_delete(clu **pc) {
  if (!pc || !*pc) return;
  free_arrays(*pc);
  (*pc)->lu_stat = 5;
  delete *pc;
  *pc = nullptr;
}

int clu_fact(clu *c, const lu_spcol *col, const int *rbas) {
  if (!c || !c->lusp.ind) return 2;
  int total = 0;
  // Must be summed before clu_tpos resets nupd, which also divides this total by nupd to get the
  // average eta length.
  for (int k = 0; k < c->nupd; ++k) total += c->eta[k].len;
  c->pnonz = total;
  for (;;) {
    // Each attempt starts from an empty store, overwriting the old factors, copies and etas.
    c->lusp.head = 0;
    c->lusp.tail = c->lusp.cap - 1;
    int rc = lufac(c->m, c->n, col, rbas, c->urow, c->lcol, c->droptol, c->prow, c->pcol, &c->lusp,
                   c->scratch, c->ratrange);
    c->nattempt += 1;
    // Code 4 means the store was too small: double it and factorise from the start.
    if (rc == 4) {
      if (!store_alloc(&c->lusp, 2LL * c->lusp.cap)) {
        c->lu_stat = 2;
        return 2;
      }
      continue;
    }
    if (rc != 0) {
      c->lu_stat = 4;
      return rc;
    }
    // Inverts the pivot orders: prow = {2, 0, 1} gives rstep[2] = 0, rstep[0] = 1, rstep[1] = 2.
    for (int k = 0; k < c->m; ++k) {
      c->rstep[c->prow[k]] = k;
      c->cstep[c->pcol[k]] = k;
    }
    int t = clu_tpos(c);
    // clu_tpos has already installed a larger, empty store, so the factors must be computed again.
    if (t == 4) continue;
    if (t == 2) {
      c->lu_stat = 2;
      return 2;
    }
    c->nfact += 1;
    c->lu_stat = 0;
    return t;
  }
}

// Builds the transposed copies (U by columns, L by rows) after the factors,
// with the diagonal first in every record. When they do not fit, the store is
// replaced by a larger one and the factors are lost: the status becomes 4 so
// that nothing reads them before the next factorisation.
int clu_tpos(clu *c) {
  int m = c->m;
  long long e = 0;
  for (int i = 0; i < m; ++i) e += c->urow[i].cnt + c->lcol[i].cnt;
  clu_store &s = c->lusp;
  // Free positions run from head to tail inclusive, hence the + 1. The copies need as many
  // elements as the factors, e in all.
  if (s.head + e > static_cast<long long>(s.tail) + 1) {
    // 2 * e covers the factors and their copies, with 45 * m to spare.
    long long cap = 45LL * m + 2 * e;
    if (!store_alloc(&s, cap)) {
      c->lu_stat = 2;
      return 2;
    }
    c->lu_stat = 4;
    return 4;
  }
  // U by columns: column position pcol[k] collects the entries of every U row.
  int *cnt = c->list;
  for (int j = 0; j < m; ++j) cnt[j] = 0;
  for (int r = 0; r < m; ++r) {
    const clu_rec &u = c->urow[r];
    for (int k = 0; k < u.cnt; ++k) cnt[s.ind[u.beg + k]] += 1;
  }
  // Lays the records out back to back: counts 2, 1, 3 from head 10 begin at 10, 12 and 13, leaving
  // head at 16. cnt restarts at 1 because the first slot is reserved for the diagonal; it then
  // serves as the fill position.
  for (int j = 0; j < m; ++j) {
    c->ucol[j].beg = s.head;
    c->ucol[j].cnt = 1;
    s.head += cnt[j];
  }
  for (int r = 0; r < m; ++r) {
    const clu_rec &u = c->urow[r];
    int j = s.ind[u.beg];
    s.ind[c->ucol[j].beg] = r;
    s.val[c->ucol[j].beg] = s.val[u.beg];
  }
  for (int r = 0; r < m; ++r) {
    const clu_rec &u = c->urow[r];
    for (int k = 1; k < u.cnt; ++k) {
      int j = s.ind[u.beg + k];
      int p = c->ucol[j].beg + c->ucol[j].cnt++;
      s.ind[p] = r;
      s.val[p] = s.val[u.beg + k];
    }
  }
  // L by rows.
  for (int i = 0; i < m; ++i) cnt[i] = 0;
  // Counting from k = 0 includes the diagonal, whose slot is filled below with an explicit 1.0.
  for (int r = 0; r < m; ++r) {
    const clu_rec &l = c->lcol[r];
    for (int k = 0; k < l.cnt; ++k) cnt[s.ind[l.beg + k]] += 1;
  }
  for (int i = 0; i < m; ++i) {
    c->lrow[i].beg = s.head;
    c->lrow[i].cnt = 1;
    s.ind[s.head] = i;
    s.val[s.head] = 1.0;
    s.head += cnt[i];
  }
  for (int r = 0; r < m; ++r) {
    const clu_rec &l = c->lcol[r];
    for (int k = 1; k < l.cnt; ++k) {
      int i = s.ind[l.beg + k];
      int p = c->lrow[i].beg + c->lrow[i].cnt++;
      s.ind[p] = r;
      s.val[p] = s.val[l.beg + k];
    }
  }
  // list doubles as a solve work array and has to be handed back zeroed.
  for (int j = 0; j < m; ++j) cnt[j] = 0;
  long long ln = 0, un = 0;
  for (int r = 0; r < m; ++r) {
    ln += c->lcol[r].cnt;
    un += c->urow[r].cnt;
  }
  c->lnnz = static_cast<int>(ln);
  c->unnz = static_cast<int>(un);
  // Five times the squared average count of L per row, capped at m: 3000 entries for m = 1000 give
  // d = 3 and a threshold of 45.
  double d = m > 0 ? static_cast<double>(c->lnnz) / m : 0;
  int thr = static_cast<int>(5.0 * d * d);
  c->spthr = thr < m ? thr : m;
  if (c->nupd == 0) {
    c->npcand = 10;
  } else {
    // Half the average eta length, at least 10: 1200 entries over 40 updates give 15.
    int v = static_cast<int>(0.5 * c->pnonz / c->nupd);
    c->npcand = v > 10 ? v : 10;
  }
  c->nupd = 0;
  c->updnz = 0;
  return 0;
}

// Returns 0 when the eta was stored. On 4 or 2 nothing was appended and the basis must be
// factorised again, though updnz has already grown by nz.
int clu_update(clu *c, int dir, const svec *alpha, int p, int nz, double pivot) {
  c->updnz += nz;
  clu_store &s = c->lusp;
  long long room = static_cast<long long>(s.tail) - s.head;
  // An odd head is rounded up to even before writing, which costs one position.
  if (s.head & 1) room -= 1;
  long long need = 3LL * nz + nz / 2 + 1;
  if (room <= need || c->nupd >= c->etacap) {
    // After more than 30 updates, or with the eta array full, a new factorisation is due anyway,
    // so the store keeps its size.
    if (c->nupd > 30 || c->nupd >= c->etacap) {
      c->lu_stat = 4;
      return 4;
    }
    int k = nz;
    if (c->m >= 10 * nz) k = c->m / 10;
    if (k < 5) k = 5;
    // Success also returns 4, since the replaced store no longer holds the factors. With m = 1000
    // and nz = 3, k is 100 and the store grows by 10000 elements.
    if (store_alloc(&s, static_cast<long long>(s.cap) + 100LL * k)) {
      c->lu_stat = 4;
      return 4;
    }
    c->lu_stat = 2;
    return 2;
  }
  if (s.head & 1) s.head += 1;
  // The sign affects the off-pivot entries alone: for pivot 2 and alpha 3, dir 1 stores 1.5 and
  // any other dir -1.5, while the pivot entry is 0.5 in both cases.
  double o = dir == 1 ? -pivot : pivot;
  clu_eta &e = c->eta[c->nupd];
  e.p = p;
  e.beg = s.head;
  int w = s.head;
  s.ind[w] = p;
  s.val[w] = 1.0 / pivot;
  ++w;
  // A negative nnz marks a dense vector, scanned over all m rows with entries up to droptol
  // skipped; the indexed form keeps its small entries.
  if (alpha->nnz >= 0) {
    for (int k = 0; k < alpha->nnz; ++k) {
      int i = alpha->ind[k];
      if (i == p) continue;
      s.ind[w] = i;
      s.val[w] = -alpha->val[k] / o;
      ++w;
    }
  } else {
    for (int i = 0; i < c->m; ++i) {
      if (i == p || std::fabs(alpha->val[i]) <= c->droptol) continue;
      s.ind[w] = i;
      s.val[w] = -alpha->val[i] / o;
      ++w;
    }
  }
  e.len = w - e.beg;
  // Reserves more than the e.len elements written: a length of 4 advances head by 15. The clamp
  // below stops head just past tail.
  s.head += static_cast<int>(3LL * e.len + e.len / 2 + 1);
  if (s.head > s.tail + 1) s.head = s.tail + 1;
  c->nupd += 1;
  return 0;
}

// Moves the counter alone; a negative k drops the newest etas, but their elements still occupy the
// store and updnz is unchanged.
void clu_eta_roll(clu *c, int k) { c->nupd += k; }
void clu_reset_lusp(clu *c) {
  c->lusp.head = 0;
  c->lusp.tail = c->lusp.cap - 1;
}

// Returns 2 at the update limit, 10 when the updates have grown costly against the factors, else
// 0. For m = 1000 with 5500 factor entries d is 4000, so 10 needs updnz above 8000, at least 23
// updates (1000^0.45 = 22.4) and more than 2 * refactmin.
int clu_get_wfact(clu *c, int refactfrq, int refactmin) {
  if (c->nupd == refactfrq) return 2;
  if (c->nupd <= 2 * refactmin) return 0;
  double r = c->m;
  if (std::pow(r, 0.45) > c->nupd) return 0;
  double d = c->lnnz + c->unnz - 1.5 * r;
  return 2 * r * c->updnz - d * d > 0 ? 10 : 0;
}

int clu_eta_size(clu *c) { return c->nupd; }
int clu_num_lnonz(clu *c) { return c->lnnz; }
int clu_num_unonz(clu *c) { return c->unnz; }
int clu_num_pnonz(clu *c) { return c->pnonz; }
// Sum of the nz arguments given to clu_update since the last clu_tpos, not the store capacity,
// which is clu_lusp_len.
int clu_num_spsize(clu *c) { return c->updnz; }
int clu_lusp_len(clu *c) { return c->lusp.cap; }
int clu_get_npcand(clu *c) { return c->npcand; }
int clu_get_rank(clu *c) { return c->m; }
int clu_get_lu_stat(clu *c) { return c ? c->lu_stat : 5; }
double clu_get_rcond(clu *) { return 1.0; }

int clu_get_iinfo(clu *c, int id, int *v) {
  // Built on each call so that the counters are current; 3004 and 3005 both report nfact.
  const lu_info_item items[] = {{3004, c->nfact},  {3005, c->nfact},  {3006, c->nattempt},
                                {3007, 1},         {3008, c->lnnz},   {3009, c->unnz},
                                {3010, c->pnonz},  {3011, c->npcand}, {3012, c->updnz},
                                {3013, c->nupd},   {3014, c->lusp.cap}};
  return lu_info_lookup(items, id, v, -1);
}

int clu_get_dinfo(clu *, int, double *) { return -1; }
int clu_set_ipar(clu *, int, int) { return 0; }
int clu_get_ipar(clu *, int, int *) { return 0; }
int clu_set_dpar(clu *, int, double) { return 0; }

// An unknown id gives 2009 and leaves *v untouched.
int clu_get_dpar(clu *c, int id, double *v) {
  switch (id) {
    case 2400:
      *v = c->c2400;
      return 0;
    case 2401:
      *v = c->droptol;
      return 0;
    case 2402:
      *v = c->c2402;
      return 0;
    case 2403:
      *v = c->c2403;
      return 0;
    default:
      return 2009;
  }
}

// Call it only after clu_fact returned 0: the U lines come from ucol, which clu_tpos builds, and
// list the column position before the row. The D lines rely on the diagonal being first in each U
// row.
int clu_print_fact(clu *c, const char *path, const lu_spcol *col, const int *rbas) {
  FILE *fp = std::fopen(path, "w");
  if (!fp) return -1;
  int m = c->m;
  const clu_store &s = c->lusp;
  for (int i = 0; i < m; ++i) {
    const lu_spcol &a = col[rbas[i]];
    for (int k = 0; k < a.len; ++k)
      std::fprintf(fp, "%s, %5d, %5d, %32.16e\n", "A", a.ind[k], i, a.val[k]);
  }
  for (int i = 0; i < m; ++i) std::fprintf(fp, "%s, %5d, %5d, %32d\n", "P", i, i, c->prow[i]);
  for (int i = 0; i < m; ++i) std::fprintf(fp, "%s, %5d, %5d, %32d\n", "Q", i, i, c->pcol[i]);
  for (int i = 0; i < m; ++i)
    std::fprintf(fp, "%s, %5d, %5d, %32.16e\n", "D", i, s.ind[c->urow[i].beg],
                 s.val[c->urow[i].beg]);
  for (int i = 0; i < m; ++i)
    for (int k = 0; k < c->lcol[i].cnt; ++k)
      std::fprintf(fp, "%s, %5d, %5d, %32.16e\n", "L", i, s.ind[c->lcol[i].beg + k],
                   s.val[c->lcol[i].beg + k]);
  for (int i = 0; i < m; ++i)
    for (int k = 0; k < c->ucol[i].cnt; ++k)
      std::fprintf(fp, "%s, %5d, %5d, %32.16e\n", "U", i, s.ind[c->ucol[i].beg + k],
                   s.val[c->ucol[i].beg + k]);
  std::fclose(fp);
  return 0;
}

// Exchanges the buffers by pointer without copying elements, so pointers saved from a or b
// beforehand now refer to the other vector's data.
void listchg(svec *a, svec *b) {
  std::swap(a->nnz, b->nnz);
  std::swap(a->ind, b->ind);
  std::swap(a->val, b->val);
  std::swap(a->ndense, b->ndense);
  std::swap(a->nsparse, b->nsparse);
}
