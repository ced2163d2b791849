// xlu engine record: creation, parameters, information, counters, advice and
// the small numeric kernels the engine shares.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "lu/lu.h"
#include "lu/xlu.h"
#include "lu/lu_common.h"

namespace {
// The double machine epsilon, 2^-52. Both xlu_new and the negative-value reset in xlu_set_dpar use
// it for the diagonal and nonzero tolerances.
constexpr double kEps = 2.220446049250313e-16;

// Work vector of dimension n with one spare slot, so n = 0 still asks for a non-empty block. room
// keeps its default -1, so lu_renew_svec would replace such a vector rather than reuse it. A
// half-made vector is released before null is returned.
svec *new_work(int n) {
  svec *v = new (std::nothrow) svec;
  if (!v) return nullptr;
  v->ind = static_cast<int *>(std::calloc(n + 1, sizeof(int)));
  v->val = static_cast<double *>(std::calloc(n + 1, sizeof(double)));
  if (!v->ind || !v->val) {
    std::free(v->ind);
    std::free(v->val);
    delete v;
    return nullptr;
  }
  return v;
}
void free_work(svec *v) {
  if (!v) return;
  std::free(v->ind);
  std::free(v->val);
  delete v;
}
}  // namespace

// A null engine reads as rank 0 and status 5; 5 is also what lu_stat holds in a new record, so the
// two look alike to a caller.
int xlu_get_rank(xlu *x) { return x ? x->rank : 0; }
int xlu_get_lu_stat(xlu *x) { return x ? x->lu_stat : 5; }

// The code is 0 even though no record is made, so callers have to test the returned pointer.
xlu *xlu_create(glp_lu *, int *code) {
  if (code) *code = 0;
  return nullptr;
}
int xlu_fact(xlu *) { return 0; }
int xlu_do_ftran(xlu *, svec *, svec *, int) { return 0; }
int xlu_do_btran(xlu *, svec *, svec *) { return 0; }
int xlu_update(xlu *) { return 0; }
int xlu_get_dpar(xlu *, int, double *) { return 0; }
int xlu_get_ipar(xlu *, int, int *) { return 0; }
int xlu_get_dinfo(xlu *, int, double *) { return -1; }
double xlu_get_rcond(xlu *) { return 1.0; }
int xlu_get_singular_cnt(xlu *, int *out) {
  if (out) *out = 0;
  return 0;
}
int xlu_get_npcand(xlu *) { return 10; }
int xlu_lusp_len(xlu *) { return 0; }
void xlu_eta_roll(xlu *) {}
void xlu_reset_lusp(xlu *) {}
// Unlike the rank and status queries, the counters from here on dereference x and need a non-null
// record.
int xlu_eta_size(xlu *x) { return x->eta_cnt; }
int xlu_num_pnonz(xlu *x) { return x->eta_nnz; }
int xlu_num_lnonz(xlu *x) { return x->fac ? x->fac->lnnz : -1; }
int xlu_num_unonz(xlu *x) { return x->fac ? x->fac->unnz : -1; }
// Average eta length, rounded down: 10 entries in 4 etas give 2. The test for zero etas avoids a
// division by zero.
int xlu_num_spsize(xlu *x) { return x->eta_cnt > 0 ? x->eta_nnz / x->eta_cnt : x->eta_nnz; }

// Returns 2 when the eta count equals limit, 10 when the etas have grown long relative to the
// factors, and 0 otherwise.
int xlu_get_wfact(xlu *x, int limit, int half) {
  if (x->eta_cnt == limit) return 2;
  if (x->eta_cnt <= 2 * half) return 0;
  double n = x->n;
  // Few etas never give 10: for n = 1000 the power is about 22.4, so up to 22 etas return 0 here.
  if (std::pow(n, 0.45) > x->eta_cnt) return 0;
  double l = x->fac ? x->fac->lnnz : 0, u = x->fac ? x->fac->unnz : 0;
  double d = l + u - 1.5 * n;
  // Compares eta length with the square of the factors' excess over 1.5 n. With n = 1000 and l + u
  // = 2000, d is 500, so the average eta must exceed 125 entries to give 10.
  return 2.0 * n * xlu_num_spsize(x) > d * d ? 10 : 0;
}

int xlu_get_iinfo(xlu *x, int id, int *out) {
  // Without factors both counts read 0 here, whereas xlu_num_lnonz and xlu_num_unonz return -1.
  const int lnnz = x->fac ? x->fac->lnnz : 0, unnz = x->fac ? x->fac->unnz : 0;
  const lu_info_item items[] = {{3004, x->nok},     {3005, x->nstable}, {3006, x->nfactor},
                                {3007, -1},         {3008, lnnz},       {3009, unnz},
                                {3010, x->eta_nnz}, {3011, 0},          {3012, 0},
                                {3013, x->eta_cnt}, {3014, 0}};
  return lu_info_lookup(items, id, out, -1);
}

int xlu_get_info(xlu *x, int id, int *out) {
  // Narrower than xlu_get_iinfo: ids 3004 to 3007 are refused here although the table has them.
  if (id < 3008 || id > 3014) return -1;
  return xlu_get_iinfo(x, id, out);
}

// A negative value restores the default, which has to stay equal to the one set in xlu_new.
// Returns 2010 for a null record and 2011 for an unknown id, 1006 among them.
int xlu_set_ipar(xlu *x, int id, int v) {
  if (!x) return 2010;
  switch (id) {
    case 1000:
      // Zero candidates is the one value refused outright; the old setting stays.
      if (v == 0) return 2024;
      x->num_candits = v < 0 ? 4 : v;
      return 0;
    case 1001:
      x->max_updates = v < 0 ? 500 : v;
      return 0;
    case 1002:
      x->print_level = v < 0 ? 0 : v;
      return 0;
    case 1003:
      x->update_type = v < 0 ? 1 : v;
      return 0;
    case 1004:
      x->use_pivcol = v < 0 ? 0 : v;
      return 0;
    case 1005:
      // Here 0 and 1 also fall back to the default, not just negative values.
      x->mem_exp = v < 2 ? 5 : v;
      return 0;
    case 1007:
      x->mode = v < 0 ? 0 : v;
      return 0;
    case 1008:
      x->prof_level = v < 0 ? 0 : v;
      return 0;
    default:
      return 2011;
  }
}

int xlu_set_dpar(xlu *x, int id, double v) {
  if (!x) return 2010;
  // A NaN is not below zero, so it would be stored as given rather than replaced by the default.
  bool neg = v < 0;
  switch (id) {
    case 1100:
      x->eps_diag = neg ? kEps : v;
      return 0;
    case 1101:
      x->eps_nonz = neg ? kEps : v;
      return 0;
    case 1102:
      x->eps_pivabs = neg ? 1e-8 : v;
      return 0;
    case 1103:
      x->eps_pivrel = neg ? 0.5 : v;
      return 0;
    case 1104:
      x->ini_rcond = neg ? 0.01 : v;
      return 0;
    case 1105:
      x->spvtol_update = neg ? 0.001 : v;
      return 0;
    case 1106:
      x->spvtol_ftran = neg ? 0.2 : v;
      return 0;
    case 1107:
      x->spvtol_btran = neg ? 0.1 : v;
      return 0;
    default:
      return 2011;
  }
}

void xlu_disp_params(xlu *x) {
  if (!x || x->print_level <= 3) return;
  std::printf("\nWorking LU options \n");
  std::printf("%s : %d\n", "XLU_IPAR_PRINT_LEVEL", x->print_level);
  std::printf("%s : %d\n", "XLU_IPAR_MAX_UPDATES", x->max_updates);
  std::printf("%s : %d\n", "XLU_IPAR_NUM_CANDITS", x->num_candits);
  std::printf("%s : %d\n", "XLU_IPAR_USE_PIVCOL", x->use_pivcol);
  std::printf("%s : %d\n", "XLU_IPAR_MEM_EXP", x->mem_exp);
  std::printf("%s : %d\n", "XLU_IPAR_UPDATE_TYPE", x->update_type);
  std::printf("%s : %d\n", "XLU_IPAR_MODE", x->mode);
  std::printf("%s : %g\n", "XLU_DPAR_INI_RCOND", x->ini_rcond);
  std::printf("%s : %g\n", "XLU_DPAR_EPS_NONZ", x->eps_nonz);
  std::printf("%s : %g\n", "XLU_DPAR_EPS_DIAG", x->eps_diag);
  std::printf("%s : %g\n", "XLU_DPAR_EPS_PIVREL", x->eps_pivrel);
  std::printf("%s : %g\n", "XLU_DPAR_EPS_PIVABS", x->eps_pivabs);
  std::printf("%s : %g\n", "XLU_DPAR_SPVTOL_UPDATE", x->spvtol_update);
  std::printf("%s : %g\n", "XLU_DPAR_SPVTOL_FTRAN", x->spvtol_ftran);
  std::printf("%s : %g\n", "XLU_DPAR_SPVTOL_BTRAN", x->spvtol_btran);
  std::fflush(stdout);
}

// Closes the eta column for position pos. Its entries must already be counted in eta_nnz, because
// that total becomes the column's end and the next one's start.
int xupdate(xlu *x, int pos) {
  if (x->eta_cnt >= x->eta_pcap) {
    // Room for 16 etas grows to 48. eta_beg needs one slot more than eta_piv for the final end.
    // eta_pcap changes only after both calls succeed, so after a failure the record still
    // describes usable arrays.
    int nc = 2 * x->eta_pcap + 16;
    int *np = static_cast<int *>(std::realloc(x->eta_piv, sizeof(int) * nc));
    if (!np) return 2;
    x->eta_piv = np;
    int *nb = static_cast<int *>(std::realloc(x->eta_beg, sizeof(int) * (nc + 1)));
    if (!nb) return 2;
    x->eta_beg = nb;
    x->eta_pcap = nc;
  }
  x->eta_piv[x->eta_cnt] = pos;
  x->eta_cnt += 1;
  x->eta_beg[x->eta_cnt] = x->eta_nnz;
  return 0;
}

xlu *xlu_new(int n, glp_lu *owner) {
  xlu *x = new (std::nothrow) xlu;
  if (!x) return nullptr;
  x->n = n;
  x->owner = owner;
  // The tolerances and options have no initialisers in the struct, so each must be set here before
  // it is read.
  x->eps_nonz = kEps;
  x->eps_diag = kEps;
  x->eps_pivrel = 0.5;
  x->eps_pivabs = 1e-8;
  x->ini_rcond = 0.01;
  x->spvtol_update = 0.001;
  x->spvtol_ftran = 0.2;
  x->spvtol_btran = 0.1;
  x->num_candits = 4;
  x->update_type = 1;
  x->print_level = 0;
  x->max_updates = 500;
  x->use_pivcol = 0;
  x->mem_exp = 5;
  x->mode = 0;
  x->prof_level = 0;
  x->eta_pcap = 16;
  x->eta_piv = static_cast<int *>(std::calloc(x->eta_pcap, sizeof(int)));
  x->eta_beg = static_cast<int *>(std::calloc(x->eta_pcap + 1, sizeof(int)));
  x->work = static_cast<double *>(std::calloc(n + 1, sizeof(double)));
  // Failures are gathered and handled once below; xlu_delete copes with the partly built record
  // because free and free_work accept null.
  bool ok = x->eta_piv && x->eta_beg && x->work;
  for (auto &s : x->stamp) {
    s = static_cast<uint64_t *>(std::calloc(n + 1, sizeof(uint64_t)));
    ok = ok && s;
  }
  x->v1 = new_work(n);
  x->v2 = new_work(n);
  x->v3 = new_work(n);
  if (!ok || !x->v1 || !x->v2 || !x->v3) {
    xlu_delete(&x);
    return nullptr;
  }
  return x;
}

int xlu_delete(xlu **px) {
  if (!px || !*px) return 0;
  xlu *x = *px;
  free_work(x->v1);
  free_work(x->v2);
  free_work(x->v3);
  // Has to run while the record still exists, since it is handed the record itself.
  xlu_fac_free(x);
  std::free(x->work);
  for (auto &s : x->stamp) std::free(s);
  delete x;
  *px = nullptr;
  return 0;
}

double dotprod(const double *x, const double *y, int n) {
  double s = 0;
  for (int i = 0; i < n; ++i) s += x[i] * y[i];
  return s;
}

double maxv(const double *x, int n) {
  double m = 0;
  // fmax returns the other operand when one is NaN, so NaN entries are skipped. An empty vector
  // gives 0.
  for (int i = 0; i < n; ++i) m = std::fmax(m, std::fabs(x[i]));
  return m;
}

// Transposes an m by n column-wise matrix into row-wise form by counting. It needs beg[0] = 0, m +
// 1 slots in tbeg and beg[n] in tind and tval. Columns come out ascending within each row.
void atnum(int m, int n, const int *beg, const int *ind, const double *val, int *tbeg, int *tind,
           double *tval) {
  for (int i = 0; i <= m; ++i) tbeg[i] = 0;
  // Counts are stored one slot late so that the running sum turns them into starts: row indices 0,
  // 1, 0 give 0, 2, 1 and then 0, 2, 3.
  for (int k = 0; k < beg[n]; ++k) tbeg[ind[k] + 1] += 1;
  for (int i = 0; i < m; ++i) tbeg[i + 1] += tbeg[i];
  // A separate cursor per row, so that filling leaves the starts in tbeg intact.
  std::vector<int> cur(tbeg, tbeg + m);
  for (int j = 0; j < n; ++j)
    for (int k = beg[j]; k < beg[j + 1]; ++k) {
      int p = cur[ind[k]]++;
      tind[p] = j;
      tval[p] = val[k];
    }
}

// Heaps over a 1-based heap array with an inverse array and integer keys.
void hfall(int size, const int *key, int *inv, int *heap, int pos) {
  int item = heap[pos];
  for (;;) {
    int c = 2 * pos;
    if (c > size) break;
    // Picks the smaller child, the left one on a tie; the bound check matters when the last parent
    // has a single child.
    if (c + 1 <= size && key[heap[c + 1]] < key[heap[c]]) ++c;
    if (!(key[heap[c]] < key[item])) break;
    heap[pos] = heap[c];
    inv[heap[pos]] = pos;
    pos = c;
  }
  heap[pos] = item;
  inv[item] = pos;
}

// Counterpart of hfall for a key that has become smaller. Equal keys do not swap, and the root
// test keeps heap[0] from being read.
void hrise(const int *key, int *inv, int *heap, int pos) {
  int item = heap[pos];
  while (pos > 1 && key[item] < key[heap[pos / 2]]) {
    heap[pos] = heap[pos / 2];
    inv[heap[pos]] = pos;
    pos /= 2;
  }
  heap[pos] = item;
  inv[item] = pos;
}

// Reports order violations and stale inverse entries by printing only; the heap is left unchanged.
void hcheck(int tag, int size, const int *key, const int *inv, const int *heap) {
  for (int p = 2; p <= size; ++p)
    if (key[heap[p]] < key[heap[p / 2]])
      std::printf("%d: key[heap[%d]] = %d, key[heap[%d]] = %d\n", tag, p, key[heap[p]], p / 2,
                  key[heap[p / 2]]);
  for (int p = 1; p <= size; ++p)
    if (inv[heap[p]] != p)
      std::printf("%d: heap[%d] = %d, iheap[%d] = %d\n", tag, p, heap[p], heap[p], inv[heap[p]]);
}

// y = Bx, where column i of B is column cols[i] of the matrix. y is cleared first, so it must not
// overlap x.
void bmx(int n, const double *val, const int *beg, const int *ind, const int *cols, const double *x,
         double *y) {
  for (int i = 0; i < n; ++i) y[i] = 0;
  for (int i = 0; i < n; ++i)
    for (int k = beg[cols[i]]; k < beg[cols[i] + 1]; ++k) y[ind[k]] += val[k] * x[i];
}

// y = B'x for the same B: one dot product per chosen column. x is read throughout, so y must be
// separate storage.
void btmx(int n, const double *val, const int *beg, const int *ind, const int *cols,
          const double *x, double *y) {
  for (int i = 0; i < n; ++i) {
    double s = 0;
    for (int k = beg[cols[i]]; k < beg[cols[i] + 1]; ++k) s += val[k] * x[ind[k]];
    y[i] = s;
  }
}

void smx(int m, int n, const double *val, const int *beg, const int *ind, const double *x,
         double *y) {
  for (int i = 0; i < m; ++i) y[i] = 0;
  for (int j = 0; j < n; ++j)
    for (int k = beg[j]; k < beg[j + 1]; ++k) y[ind[k]] += val[k] * x[j];
}

// Draws from the shared rand sequence, so srand and other callers of rand affect the values.
double xlu_rand48() { return static_cast<double>(std::rand()); }
