// Supernodal block Cholesky factorisation (left-looking, Ng-Peyton) with
// unrolled update kernels, value loading and the block triangular solves.
// All arrays 1-based.
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <vector>

#include "linalg/xsf_supernodal.h"

namespace {

// Y -= S S' on the lower trapezoid of an M x Q block, source columns
// treated LEVEL at a time (the leftover columns first). Target columns go in
// pairs: column j+1 starts one row below column j, so each source entry read
// serves both, which halves the loads per update of this memory-bound
// kernel. Every entry of Y still receives its terms in the same order as
// with one target column at a time, so the results are the same to the bit.
template <int LEVEL>
void mmpy_level(const int *pm, const int *pn, const int *pq, const int *xpnt0, const double *x0,
                double *y0, const int *pldy) {
  const int *xpnt = xpnt0 - 1;
  const double *x = x0 - 1;
  double *y = y0 - 1;
  const int n = *pn, q = *pq;
  int mm = *pm, leny = *pldy, iylast = 0;
  const int rem = n % LEVEL;
  int j = 1;
  // Two target columns at a time; q <= M, so column j has mm >= 2 rows.
  for (; j + 1 <= q; j += 2) {
    double *__restrict yc0 = y + iylast + 1;  // column j: mm rows
    double *__restrict yc1 = yc0 + leny;      // column j+1: mm - 1 rows
    iylast += 2 * leny - 1;
    int k = 1;
    for (; k <= rem; ++k) {
      const double *xs = x + (xpnt[k + 1] - mm);
      const double a0 = -xs[0], a1 = -xs[1];
      yc0[0] += a0 * xs[0];
      for (int i = 1; i < mm; ++i) {
        const double v = xs[i];
        yc0[i] += a0 * v;
        yc1[i - 1] += a1 * v;
      }
    }
    for (; k <= n; k += LEVEL) {
      const double *xs[LEVEL];
      double a0[LEVEL], a1[LEVEL];
      for (int l = 0; l < LEVEL; ++l) {
        xs[l] = x + (xpnt[k + l + 1] - mm);
        a0[l] = -xs[l][0];
        a1[l] = -xs[l][1];
      }
      double s = yc0[0];
      for (int l = 0; l < LEVEL; ++l) s += a0[l] * xs[l][0];
      yc0[0] = s;
      for (int i = 1; i < mm; ++i) {
        double s0 = yc0[i], s1 = yc1[i - 1];
        for (int l = 0; l < LEVEL; ++l) {
          const double v = xs[l][i];
          s0 += a0[l] * v;
          s1 += a1[l] * v;
        }
        yc0[i] = s0;
        yc1[i - 1] = s1;
      }
    }
    mm -= 2;
    leny -= 2;
  }
  if (j == q) {
    double *yc = y + iylast + 1;
    int k = 1;
    for (; k <= rem; ++k) {
      const double *xs = x + (xpnt[k + 1] - mm);
      const double a = -xs[0];
      for (int i = 0; i < mm; ++i) yc[i] += a * xs[i];
    }
    for (; k <= n; k += LEVEL) {
      const double *xs[LEVEL];
      double a[LEVEL];
      for (int l = 0; l < LEVEL; ++l) {
        xs[l] = x + (xpnt[k + l + 1] - mm);
        a[l] = -xs[l][0];
      }
      for (int i = 0; i < mm; ++i) {
        double s = yc[i];
        for (int l = 0; l < LEVEL; ++l) s += a[l] * xs[l][i];
        yc[i] = s;
      }
    }
  }
}

template <int LEVEL>
void smxpy_level(const int *pm, const int *pn, double *y0, const int *apnt0, const double *a0) {
  const int *apnt = apnt0 - 1;
  const double *a = a0 - 1;
  const int m = *pm, n = *pn;
  const int rem = n % LEVEL;
  int j = 1;
  for (; j <= rem; ++j) {
    const double *xs = a + (apnt[j + 1] - m);
    const double c = -xs[0];
    for (int i = 0; i < m; ++i) y0[i] += c * xs[i];
  }
  for (; j <= n; j += LEVEL) {
    const double *xs[LEVEL];
    double c[LEVEL];
    for (int l = 0; l < LEVEL; ++l) {
      xs[l] = a + (apnt[j + l + 1] - m);
      c[l] = -xs[l][0];
    }
    for (int i = 0; i < m; ++i) {
      double s = y0[i];
      for (int l = 0; l < LEVEL; ++l) s += c[l] * xs[l][i];
      y0[i] = s;
    }
  }
}

// Packed update kernel. The M x N source block is copied once into panels
// of eight rows (panel p holds rows 8p..8p+7 of every source column in turn,
// rows past M as zeros); a 4 x 8 tile of the target then takes its terms
// from one contiguous panel and four entries of the panel holding its
// columns' own rows, so every load serves several multiply-adds and the
// source block is read from cache rather than from its scattered columns.
// The FMA form is chosen at run time on processors that have it; the tile
// loop is the same either way.
constexpr int kPanelRows = 8;
constexpr int kTileCols = 4;

// Packs the source columns into panels; returns the buffer.
double *pack_source(int mm, int n, const int *xpnt, const double *x, std::vector<double> &buf) {
  const int panels = (mm + kPanelRows - 1) / kPanelRows;
  const size_t need = static_cast<size_t>(panels) * kPanelRows * static_cast<size_t>(n);
  if (buf.size() < need) buf.resize(need);
  double *pk = buf.data();
  // Panel by panel, so the buffer is written in order and each source
  // column gives one run of eight consecutive rows per panel.
  const int full = mm / kPanelRows;
  double *dst = pk;
  for (int p = 0; p < full; ++p) {
    const int r0 = p * kPanelRows - mm;
    for (int k = 0; k < n; ++k, dst += kPanelRows) {
      const double *xs = x + (xpnt[k + 1] + r0);
      for (int r = 0; r < kPanelRows; ++r) dst[r] = xs[r];
    }
  }
  if (full < panels) {
    const int r0 = full * kPanelRows, rn = mm - r0;
    for (int k = 0; k < n; ++k, dst += kPanelRows) {
      const double *xs = x + (xpnt[k + 1] - mm + r0);
      for (int r = 0; r < rn; ++r) dst[r] = xs[r];
      for (int r = rn; r < kPanelRows; ++r) dst[r] = 0.0;
    }
  }
  return pk;
}

// Subtracts a finished tile: columns j0..j0+cw-1, rows 8p..8p+7, only the
// entries on or below the diagonal and inside the M rows.
inline void store_tile(const double (&acc)[kTileCols][kPanelRows], int j0, int cw, int p, int mm,
                       double *y, long ldy) {
  const int i0 = p * kPanelRows;
  for (int c = 0; c < cw; ++c) {
    const int j = j0 + c;
    double *yc = y + static_cast<long>(j) * ldy - static_cast<long>(j) * (j - 1) / 2 - j;
    const int lo = std::max(i0, j), hi = std::min(i0 + kPanelRows, mm);
    for (int i = lo; i < hi; ++i) yc[i] -= acc[c][i - i0];
  }
}

// The same for a target whose rows and columns are not consecutive in the
// factor: row i of the update lies relind[i] entries above the last entry
// of its target column, whose last entry is at colend[j] (both 0-based over
// the update; the positions index lnz).
inline void store_tile_indexed(const double (&acc)[kTileCols][kPanelRows], int j0, int cw, int p,
                               int mm, double *lnz, const int *relind, const int *colend) {
  const int i0 = p * kPanelRows;
  // A whole panel below the tile's diagonal whose eight rows are
  // consecutive rows of the target (relind strictly decreases, so a fall of
  // seven over the panel means a fall of one per row) is one contiguous run
  // in every target column: subtracted as a block, the same operations
  // without an index per entry. Long runs are the rule in dense targets.
  if (i0 + kPanelRows <= mm && i0 >= j0 + cw - 1 &&
      relind[i0] - relind[i0 + kPanelRows - 1] == kPanelRows - 1) {
    for (int c = 0; c < cw; ++c) {
      double *dst = lnz + colend[j0 + c] - relind[i0];
      for (int r = 0; r < kPanelRows; ++r) dst[r] -= acc[c][r];
    }
    return;
  }
  // A whole panel below the diagonal of a full tile: row by row, each row's
  // index read once for the four columns.
  if (i0 + kPanelRows <= mm && i0 >= j0 + kTileCols - 1 && cw == kTileCols) {
    double *y0 = lnz + colend[j0], *y1 = lnz + colend[j0 + 1], *y2 = lnz + colend[j0 + 2],
           *y3 = lnz + colend[j0 + 3];
    for (int r = 0; r < kPanelRows; ++r) {
      const int at = -relind[i0 + r];
      y0[at] -= acc[0][r];
      y1[at] -= acc[1][r];
      y2[at] -= acc[2][r];
      y3[at] -= acc[3][r];
    }
    return;
  }
  for (int c = 0; c < cw; ++c) {
    const int j = j0 + c;
    double *yc = lnz + colend[j];
    const int lo = std::max(i0, j), hi = std::min(i0 + kPanelRows, mm);
    for (int i = lo; i < hi; ++i) yc[-relind[i]] -= acc[c][i - i0];
  }
}

// One tile: acc[c][r] = sum over the n source columns of a[k][r] b[k][c],
// a the tile's panel and b the four entries of its columns' panel (both
// with kPanelRows doubles per source column).
using tile_fn = void (*)(const double *a, const double *b, int n,
                         double (&acc)[kTileCols][kPanelRows]);

// The eight-by-four FMA tile over n source columns; rows(k, ak, bk) gives
// the tile's eight rows and its columns' four rows in source column k.
template <class Rows>
__attribute__((target("avx2,fma"))) inline void fma_tile(Rows rows, int n,
                                                         double (&acc)[kTileCols][kPanelRows]) {
  __m256d c00 = _mm256_setzero_pd(), c01 = c00, c10 = c00, c11 = c00, c20 = c00, c21 = c00,
          c30 = c00, c31 = c00;
  for (int k = 0; k < n; ++k) {
    const double *ak, *bk;
    rows(k, ak, bk);
    const __m256d a0 = _mm256_loadu_pd(ak), a1 = _mm256_loadu_pd(ak + 4);
    __m256d v = _mm256_broadcast_sd(bk);
    c00 = _mm256_fmadd_pd(a0, v, c00);
    c01 = _mm256_fmadd_pd(a1, v, c01);
    v = _mm256_broadcast_sd(bk + 1);
    c10 = _mm256_fmadd_pd(a0, v, c10);
    c11 = _mm256_fmadd_pd(a1, v, c11);
    v = _mm256_broadcast_sd(bk + 2);
    c20 = _mm256_fmadd_pd(a0, v, c20);
    c21 = _mm256_fmadd_pd(a1, v, c21);
    v = _mm256_broadcast_sd(bk + 3);
    c30 = _mm256_fmadd_pd(a0, v, c30);
    c31 = _mm256_fmadd_pd(a1, v, c31);
  }
  _mm256_storeu_pd(acc[0], c00);
  _mm256_storeu_pd(acc[0] + 4, c01);
  _mm256_storeu_pd(acc[1], c10);
  _mm256_storeu_pd(acc[1] + 4, c11);
  _mm256_storeu_pd(acc[2], c20);
  _mm256_storeu_pd(acc[2] + 4, c21);
  _mm256_storeu_pd(acc[3], c30);
  _mm256_storeu_pd(acc[3] + 4, c31);
}

__attribute__((target("avx2,fma"))) void tile_fma(const double *a, const double *b, int n,
                                                  double (&acc)[kTileCols][kPanelRows]) {
  fma_tile(
      [a, b](int k, const double *&ak, const double *&bk) {
        ak = a + k * kPanelRows, bk = b + k * kPanelRows;
      },
      n, acc);
}

void tile_plain(const double *a, const double *b, int n, double (&acc)[kTileCols][kPanelRows]) {
  for (int c = 0; c < kTileCols; ++c)
    for (int r = 0; r < kPanelRows; ++r) acc[c][r] = 0.0;
  for (int k = 0; k < n; ++k) {
    const double *ak = a + k * kPanelRows, *bk = b + k * kPanelRows;
    for (int c = 0; c < kTileCols; ++c) {
      const double v = bk[c];
      for (int r = 0; r < kPanelRows; ++r) acc[c][r] += ak[r] * v;
    }
  }
}

// The tile reading the source columns where they lie: ap[k] + aoff and
// bp[k] + boff are the tile's eight rows and its columns' four rows in
// source column k. Same terms in the same order as the packed tile, so the
// same results to the bit.
using direct_tile_fn = void (*)(const double *const *ap, int aoff, const double *const *bp,
                                int boff, int n, double (&acc)[kTileCols][kPanelRows]);

__attribute__((target("avx2,fma"))) void direct_fma(const double *const *ap, int aoff,
                                                    const double *const *bp, int boff, int n,
                                                    double (&acc)[kTileCols][kPanelRows]) {
  fma_tile(
      [ap, aoff, bp, boff](int k, const double *&ak, const double *&bk) {
        ak = ap[k] + aoff, bk = bp[k] + boff;
      },
      n, acc);
}

void direct_plain(const double *const *ap, int aoff, const double *const *bp, int boff, int n,
                  double (&acc)[kTileCols][kPanelRows]) {
  for (int c = 0; c < kTileCols; ++c)
    for (int r = 0; r < kPanelRows; ++r) acc[c][r] = 0.0;
  for (int k = 0; k < n; ++k) {
    const double *ak = ap[k] + aoff, *bk = bp[k] + boff;
    for (int c = 0; c < kTileCols; ++c) {
      const double v = bk[c];
      for (int r = 0; r < kPanelRows; ++r) acc[c][r] += ak[r] * v;
    }
  }
}

// Targets up to this many columns read each source entry at most twice:
// the tiles read the source columns in place instead of a packed copy,
// which would cost more than the reads it saves.
constexpr int kDirectMaxCols = 8;

// Y -= S S' over the tiles of the target's lower trapezoid: in place with
// relind null, else through the row and column maps of store_tile_indexed.
void packed_tiles(int mm, int n, int q, const double *pk, double *y, int ldy, tile_fn tile,
                  const int *relind = nullptr, const int *colend = nullptr) {
  const int panels = (mm + kPanelRows - 1) / kPanelRows;
  const size_t panel_size = static_cast<size_t>(n) * kPanelRows;
  double acc[kTileCols][kPanelRows];
  for (int j0 = 0; j0 < q; j0 += kTileCols) {
    const int cw = std::min(kTileCols, q - j0);
    const int pj = j0 / kPanelRows;
    const double *b = pk + pj * panel_size + j0 % kPanelRows;
    for (int p = pj; p < panels; ++p) {
      tile(pk + p * panel_size, b, n, acc);
      if (relind)
        store_tile_indexed(acc, j0, cw, p, mm, y, relind, colend);
      else
        store_tile(acc, j0, cw, p, mm, y, ldy);
    }
  }
}

// Y -= S S' for a target of at most kDirectMaxCols columns without the
// packed copy: only the last panel, when it has fewer than eight rows, is
// copied (with zeros past the M rows) so no read passes a column's end.
void direct_tiles(int mm, int n, int q, const int *xpnt, const double *x, double *y, int ldy,
                  direct_tile_fn tile, const int *relind = nullptr, const int *colend = nullptr) {
  thread_local std::vector<const double *> cols, tails;
  thread_local std::vector<double> tailbuf;
  const int panels = (mm + kPanelRows - 1) / kPanelRows, full = mm / kPanelRows;
  cols.resize(n);
  for (int k = 0; k < n; ++k) cols[k] = x + (xpnt[k + 1] - mm);
  if (full < panels) {
    const int r0 = full * kPanelRows, rn = mm - r0;
    tailbuf.resize(static_cast<size_t>(n) * kPanelRows);
    tails.resize(n);
    for (int k = 0; k < n; ++k) {
      double *dst = tailbuf.data() + static_cast<size_t>(k) * kPanelRows;
      for (int r = 0; r < rn; ++r) dst[r] = cols[k][r0 + r];
      for (int r = rn; r < kPanelRows; ++r) dst[r] = 0.0;
      tails[k] = dst;
    }
  }
  double acc[kTileCols][kPanelRows];
  for (int j0 = 0; j0 < q; j0 += kTileCols) {
    const int cw = std::min(kTileCols, q - j0);
    const int pj = j0 / kPanelRows;
    const bool btail = pj == full;
    const double *const *bp = btail ? tails.data() : cols.data();
    const int boff = btail ? j0 % kPanelRows : j0;
    for (int p = pj; p < panels; ++p) {
      if (p == full)
        tile(tails.data(), 0, bp, boff, n, acc);
      else
        tile(cols.data(), p * kPanelRows, bp, boff, n, acc);
      if (relind)
        store_tile_indexed(acc, j0, cw, p, mm, y, relind, colend);
      else
        store_tile(acc, j0, cw, p, mm, y, ldy);
    }
  }
}

// Narrow sources into a target whose rows are not consecutive: a tile of a
// source of a few columns does little arithmetic per target entry, so its
// staging and its store by one index per entry dominate. Here the update
// goes column by column of the target along the runs of rows that are
// consecutive there too (runs[r] .. runs[r + 1] - 1, runs[nruns] == mm): in
// each run the target entries are contiguous and taken four at a time. Each
// entry gets the terms of the tile in the same order (the sum over the
// source columns from zero, then one subtraction), so the factor is the
// same to the bit. cols[k] points at row 0 of the update in source column k.
constexpr int kRunMaxCols = 4;
// Widest chunk of a supernode factorised column by column (see chlsup).
constexpr int kCholChunk = 32;
// Rows per run, on average, from which the runs pay: below it the runs are
// too short for the four-wide steps and the tiles (or the plain loop of a
// single source column) take the update.
constexpr int kRunMinRows = 4;

template <int N>
__attribute__((target("avx2,fma"))) void run_update_fma(int q, const double *const *cols,
                                                        double *lnz, const int *relind,
                                                        const int *colend, const int *runs,
                                                        int nruns) {
  const double *x[N];
  for (int k = 0; k < N; ++k) x[k] = cols[k];
  int r = 0;
  for (int c = 0; c < q; ++c) {
    __m256d b[N];
    double bs[N];
    for (int k = 0; k < N; ++k) {
      bs[k] = x[k][c];
      b[k] = _mm256_set1_pd(bs[k]);
    }
    double *yc = lnz + colend[c];
    while (runs[r + 1] <= c) ++r;
    for (int t = r; t < nruns; ++t) {
      const int s0 = std::max(runs[t], c), e = runs[t + 1];
      double *dst = yc - relind[s0] - s0;  // dst[i] is row i of the run
      int i = s0;
      for (; i + 4 <= e; i += 4) {
        __m256d acc = _mm256_fmadd_pd(_mm256_loadu_pd(x[0] + i), b[0], _mm256_setzero_pd());
        for (int k = 1; k < N; ++k) acc = _mm256_fmadd_pd(_mm256_loadu_pd(x[k] + i), b[k], acc);
        _mm256_storeu_pd(dst + i, _mm256_sub_pd(_mm256_loadu_pd(dst + i), acc));
      }
      for (; i < e; ++i) {
        double acc = std::fma(x[0][i], bs[0], 0.0);
        for (int k = 1; k < N; ++k) acc = std::fma(x[k][i], bs[k], acc);
        dst[i] -= acc;
      }
    }
  }
}

// The same with the portable tile's operations (a product and a sum per
// term).
void run_update_plain(int n, int q, const double *const *cols, double *lnz, const int *relind,
                      const int *colend, const int *runs, int nruns) {
  int r = 0;
  for (int c = 0; c < q; ++c) {
    double *yc = lnz + colend[c];
    while (runs[r + 1] <= c) ++r;
    for (int t = r; t < nruns; ++t) {
      const int s0 = std::max(runs[t], c), e = runs[t + 1];
      double *dst = yc - relind[s0] - s0;
      for (int i = s0; i < e; ++i) {
        double acc = 0.0;
        for (int k = 0; k < n; ++k) acc += cols[k][i] * cols[k][c];
        dst[i] -= acc;
      }
    }
  }
}

bool have_fma() {
  static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return yes;
}

std::atomic<bool> portable_tile{false};

// The tile of this processor (see xsf_packed_kernel_portable).
tile_fn packed_tile() {
  return have_fma() && !portable_tile.load(std::memory_order_relaxed) ? tile_fma : tile_plain;
}
direct_tile_fn direct_tile() {
  return have_fma() && !portable_tile.load(std::memory_order_relaxed) ? direct_fma : direct_plain;
}

// Starts of the runs of consecutive target rows among the m update rows
// (relind falls by one within a run), with m appended; returns their count.
int row_runs(int m, const int *relind, std::vector<int> &runs) {
  runs.clear();
  runs.push_back(0);
  for (int i = 1; i < m; ++i)
    if (relind[i] != relind[i - 1] - 1) runs.push_back(i);
  const int nruns = static_cast<int>(runs.size());
  runs.push_back(m);
  return nruns;
}

void run_update(int n, int q, const double *const *cols, double *lnz, const int *relind,
                const int *colend, const int *runs, int nruns, bool fma) {
  if (!fma) {
    run_update_plain(n, q, cols, lnz, relind, colend, runs, nruns);
    return;
  }
  switch (n) {
    case 1: run_update_fma<1>(q, cols, lnz, relind, colend, runs, nruns); break;
    case 2: run_update_fma<2>(q, cols, lnz, relind, colend, runs, nruns); break;
    case 3: run_update_fma<3>(q, cols, lnz, relind, colend, runs, nruns); break;
    default: run_update_fma<4>(q, cols, lnz, relind, colend, runs, nruns); break;
  }
}

struct Blk {
  const int *xsuper, *snode, *split, *xlindx, *lindx, *xlnz;
  double *lnz;
  xsf_mmpy_fn mmpyn;
  xsf_smxpy_fn smxpy;
  // Relative pivot test: tolerance and the original diagonal (1-based by
  // column); diag0 null selects the absolute test.
  double rel_tol;
  const double *diag0;
  int *replaced;

  // Applies the update kernel block by block of the source supernode.
  void mmpy(int m, int n, int q, const int *split1, const int *xpnt1, double *y1, int ldy) const {
    int fstcol = 1, blk = 1;
    while (fstcol <= n) {
      int nn = split1[blk];
      if (nn > n - fstcol + 1) nn = n - fstcol + 1;
      mmpyn(&m, &nn, &q, xpnt1 + fstcol, lnz + 1, y1, &ldy);
      fstcol += nn;
      ++blk;
    }
  }

  // The update of mmpy for a target whose rows are not consecutive, added
  // straight into the target's columns (see store_tile_indexed), with the
  // packed kernel.
  void mmpy_indexed(int m, int n, int q, const int *split1, const int *xpnt1, const int *relind,
                    const int *colend) const {
    thread_local std::vector<double> buf;
    thread_local std::vector<int> runs;
    thread_local std::vector<const double *> cols;
    const tile_fn tile = packed_tile();
    const direct_tile_fn dtile = direct_tile();
    const bool fma = tile == tile_fma;
    int nruns = -1;
    int fstcol = 1, blk = 1;
    while (fstcol <= n) {
      int nn = split1[blk];
      if (nn > n - fstcol + 1) nn = n - fstcol + 1;
      if (nn <= kRunMaxCols && nruns < 0) nruns = row_runs(m, relind, runs);
      if (nn <= kRunMaxCols && m >= kRunMinRows * nruns) {
        cols.resize(nn);
        for (int k = 0; k < nn; ++k) cols[k] = lnz + (xpnt1[fstcol + k + 1] - m);
        run_update(nn, q, cols.data(), lnz, relind, colend, runs.data(), nruns, fma);
      } else if (q <= kDirectMaxCols) {
        direct_tiles(m, nn, q, xpnt1 + fstcol, lnz, lnz, 0, dtile, relind, colend);
      } else {
        const double *pk = pack_source(m, nn, xpnt1 + fstcol, lnz, buf);
        packed_tiles(m, nn, q, pk, lnz, 0, tile, relind, colend);
      }
      fstcol += nn;
      ++blk;
    }
  }

  // Factor a column block of nn columns, mm rows; xpnt1 1-based slice whose
  // first column is column gcol of the matrix.
  void pchol(int mm, int nn, const int *xpnt1, int gcol) const {
    double mxdiag = 1.0;
    for (int jcol = 1; jcol <= nn; ++jcol) {
      const int jpnt = xpnt1[jcol];
      double *col = lnz + jpnt;  // 1-based position jpnt
      if (jcol > 1) {
        const int prev = jcol - 1;
        smxpy(&mm, &prev, col, xpnt1 + 1, lnz + 1);
      }
      double diag = col[0];
      bool tiny;
      if (diag0) {
        // Also true for a NaN or an infinite pivot.
        tiny = !(diag > rel_tol * std::fabs(diag0[gcol + jcol - 1])) || std::isinf(diag);
      } else {
        if (diag > mxdiag) mxdiag = diag;
        tiny = diag <= std::fmin(1e-15 * mxdiag, 1e-10);
      }
      if (tiny) {
        diag = kXsfHugePivot;
        ++*replaced;
      }
      const double root = std::sqrt(diag);
      col[0] = root;
      const double r = 1.0 / root;
      for (int i = 1; i < mm; ++i) col[i] *= r;
      --mm;
    }
  }

  // Factor supernode with m rows and n columns starting at global column f:
  // its cache blocks in chunks of at most kCholChunk columns, each chunk
  // factorised column by column and then applied to the columns after it
  // by the update kernel. Column by column, every column reads all the
  // columns before it in its chunk at matrix-vector speed; the chunks move
  // most of that work to the update kernel's tiles.
  void chlsup(int m, int n, int f) const {
    const int *xpnt = xlnz + f - 1;  // xpnt[1] = xlnz[f]
    const int *spl = split + f - 1;
    int jblk = 0, fstcol = 1, mm = m;
    while (fstcol <= n) {
      ++jblk;
      int nb = spl[jblk];
      if (nb > n - fstcol + 1) nb = n - fstcol + 1;
      for (int done = 0; done < nb;) {
        int nn = std::min(kCholChunk, nb - done);
        pchol(mm, nn, xpnt + fstcol - 1, f + fstcol - 1);
        fstcol += nn;
        done += nn;
        if (fstcol <= n) {
          int mr = mm - nn, q = n - fstcol + 1;
          mmpyn(&mr, &nn, &q, xpnt + fstcol - nn, lnz + 1, lnz + xpnt[fstcol], &mr);
        }
        mm -= nn;
      }
    }
  }
};

}  // namespace

void mmpy1_(const int *m, const int *n, const int *q, const int *xpnt, const double *x, double *y,
            const int *ldy) {
  mmpy_level<1>(m, n, q, xpnt, x, y, ldy);
}
void mmpy2_(const int *m, const int *n, const int *q, const int *xpnt, const double *x, double *y,
            const int *ldy) {
  mmpy_level<2>(m, n, q, xpnt, x, y, ldy);
}
void mmpy4_(const int *m, const int *n, const int *q, const int *xpnt, const double *x, double *y,
            const int *ldy) {
  mmpy_level<4>(m, n, q, xpnt, x, y, ldy);
}
void mmpy8_(const int *m, const int *n, const int *q, const int *xpnt, const double *x, double *y,
            const int *ldy) {
  mmpy_level<8>(m, n, q, xpnt, x, y, ldy);
}
void mmpyp_(const int *m, const int *n, const int *q, const int *xpnt, const double *x, double *y,
            const int *ldy) {
  // A narrow target gains too little from the packed tiles to pay for the
  // copy of the source.
  if (*q < kTileCols || *n < 2) {
    mmpy_level<4>(m, n, q, xpnt, x, y, ldy);
    return;
  }
  if (*q <= kDirectMaxCols) {
    direct_tiles(*m, *n, *q, xpnt, x - 1, y, *ldy, direct_tile());
    return;
  }
  thread_local std::vector<double> buf;
  const double *pk = pack_source(*m, *n, xpnt, x - 1, buf);
  packed_tiles(*m, *n, *q, pk, y, *ldy, packed_tile());
}
void xsf_packed_kernel_portable(bool on) { portable_tile.store(on, std::memory_order_relaxed); }
void smxpy1_(const int *m, const int *n, double *y, const int *apnt, const double *a) {
  smxpy_level<1>(m, n, y, apnt, a);
}
void smxpy2_(const int *m, const int *n, double *y, const int *apnt, const double *a) {
  smxpy_level<2>(m, n, y, apnt, a);
}
void smxpy4_(const int *m, const int *n, double *y, const int *apnt, const double *a) {
  smxpy_level<4>(m, n, y, apnt, a);
}
void smxpy8_(const int *m, const int *n, double *y, const int *apnt, const double *a) {
  smxpy_level<8>(m, n, y, apnt, a);
}

void inpnv_(const int *, const int *a_col_beg1, const int *a_row_ind1, const double *a_values,
            const int *perm, const int *inv_perm, const int *nsuper, const int *super_start,
            const int *sub_start, const int *sub_index, const int *value_start,
            double *factor_values, int *offset) {
  const int *xadjf = a_col_beg1 - 1, *adjf = a_row_ind1 - 1, *pm = perm - 1, *ip = inv_perm - 1,
            *xsuper = super_start - 1, *xlindx = sub_start - 1, *lindx = sub_index - 1,
            *xlnz = value_start - 1;
  const double *anzf = a_values - 1;
  double *lnz = factor_values - 1;
  int *off = offset - 1;
  for (int jsup = 1; jsup <= *nsuper; ++jsup) {
    int jlen = xlindx[jsup + 1] - xlindx[jsup];
    for (int ii = xlindx[jsup]; ii < xlindx[jsup + 1]; ++ii) off[lindx[ii]] = --jlen;
    for (int jcol = xsuper[jsup]; jcol < xsuper[jsup + 1]; ++jcol) {
      for (int ii = xlnz[jcol]; ii < xlnz[jcol + 1]; ++ii) lnz[ii] = 0.0;
      const int oldj = pm[jcol];
      const int last = xlnz[jcol + 1] - 1;
      for (int ii = xadjf[oldj]; ii < xadjf[oldj + 1]; ++ii) {
        const int irow = ip[adjf[ii]];
        if (irow >= jcol) lnz[last - off[irow]] = anzf[ii];
      }
    }
  }
}

namespace {

// Entries of the factor (target supernodes' columns and the updates'
// sources) handled between two polls: the first supernode always asks, and
// one costly supernode asks again at once, while a banded factor of
// millions of tiny supernodes no longer reads the clock for each of them
// (the poll cost more than the supernode).
constexpr long kPollEntries = 1L << 16;

}  // namespace

void blkfct_(const int *neqns, const int *nsuper, const int *super_start, const int *col_super,
             const int *block_split, const int *sub_start, const int *sub_index,
             const int *value_start, double *factor_values, const int *iwsiz, int *iwork,
             const int *temp_size, double *temp_values, int *iflag, xsf_mmpy_fn update_kernel,
             xsf_smxpy_fn column_kernel, xsf_pivot_rule *rule, const xsf_poll *poll) {
  const int n = *neqns, ns = *nsuper;
  *iflag = 0;
  if (rule) rule->replaced = 0;
  if (*iwsiz < 2 * n + 2 * ns) {
    *iflag = -3;
    return;
  }
  int replaced = 0;
  Blk b{super_start - 1, col_super - 1,     block_split - 1, sub_start - 1, sub_index - 1,
        value_start - 1, factor_values - 1, update_kernel,   column_kernel, 0.0,
        nullptr,         &replaced};
  std::vector<double> diag;
  if (rule && rule->relative) {
    try {
      diag.resize(static_cast<size_t>(n) + 1);
    } catch (const std::bad_alloc &) {
      *iflag = -4;
      return;
    }
    for (int j = 1; j <= n; ++j) diag[j] = b.lnz[b.xlnz[j]];
    b.rel_tol = rule->tol;
    b.diag0 = diag.data();
  }
  const int *xsuper = b.xsuper, *snode = b.snode, *xlindx = b.xlindx, *lindx = b.lindx,
            *xlnz = b.xlnz;
  double *lnz = b.lnz;
  int *link = iwork - 1, *length = link + ns, *indmap = length + ns, *relind = indmap + n;
  double *temp = temp_values - 1;
  const int tmpsiz = *temp_size;
  for (int s = 1; s <= ns; ++s) link[s] = 0;
  for (int i = 1; i <= tmpsiz; ++i) temp[i] = 0.0;
  std::vector<int> colend, runs;
  long since_poll = kPollEntries;
  for (int jsup = 1; jsup <= ns; ++jsup) {
    if (poll && since_poll >= kPollEntries) {
      since_poll = 0;
      if (poll->stop()) {
        *iflag = kXsfStopped;
        return;
      }
    }
    const int fjcol = xsuper[jsup], ljcol = xsuper[jsup + 1] - 1;
    const int nj = ljcol - fjcol + 1;
    const int jlen = xlnz[fjcol + 1] - xlnz[fjcol];
    since_poll += static_cast<long>(jlen) * nj;
    const int jxpnt = xlindx[jsup];
    for (int i = 1; i <= jlen; ++i) indmap[lindx[jxpnt + i - 1]] = jlen - i;
    int ksup = link[jsup];
    while (ksup > 0) {
      const int nxksup = link[ksup];
      const int fkcol = xsuper[ksup], lkcol = xsuper[ksup + 1] - 1;
      const int nk = lkcol - fkcol + 1;
      const int klen = length[ksup];
      const int kxpnt = xlindx[ksup + 1] - klen;
      since_poll += static_cast<long>(klen) * nk;
      int ncolup;
      if (klen == jlen) {
        ncolup = nj;
        b.mmpy(klen, nk, nj, b.split + fkcol - 1, xlnz + fkcol - 1, lnz + xlnz[fjcol], jlen);
      } else {
        ncolup = 0;
        for (int i = kxpnt; i < kxpnt + klen && lindx[i] <= ljcol; ++i) ++ncolup;
        if (nk == 1) {
          // Single source column: along the runs of consecutive target
          // rows, one target column after the other, or through the index
          // map, read once per row for all the target columns, where the
          // runs are short.
          const double *xs = lnz + (xlnz[fkcol + 1] - klen);
          const int *rows = lindx + kxpnt;
          int *rel = relind + 1;
          for (int i = 0; i < klen; ++i) rel[i] = indmap[rows[i]];
          const int nruns = row_runs(klen, rel, runs);
          if (klen >= kRunMinRows * nruns) {
            colend.resize(ncolup);
            for (int k = 0; k < ncolup; ++k) colend[k] = xlnz[rows[k] + 1] - 1;
            run_update(1, ncolup, &xs, lnz, rel, colend.data(), runs.data(), nruns,
                       update_kernel == mmpyp_ && packed_tile() == tile_fma);
          } else {
            for (int k = 0; k < ncolup; ++k) {
              const int col = rows[k];
              double *ylast = lnz + (xlnz[col + 1] - 1);
              const double a = -xs[k];
              for (int i = k; i < klen; ++i) ylast[-rel[i]] += a * xs[i];
            }
          }
        } else {
          const int ifirst = lindx[kxpnt], ilast = lindx[kxpnt + klen - 1];
          if (indmap[ifirst] - indmap[ilast] < klen) {
            b.mmpy(klen, nk, ncolup, b.split + fkcol - 1, xlnz + fkcol - 1, lnz + xlnz[ifirst],
                   xlnz[ifirst + 1] - xlnz[ifirst]);
          } else if (update_kernel == mmpyp_ && ncolup >= kTileCols) {
            // Packed kernel: no work array, the tiles go to their places.
            for (int i = 1; i <= klen; ++i) relind[i] = indmap[lindx[kxpnt + i - 1]];
            colend.resize(ncolup);
            for (int icol = 1; icol <= ncolup; ++icol)
              colend[icol - 1] = xlnz[fjcol + jlen - relind[icol]] - 1;
            b.mmpy_indexed(klen, nk, ncolup, b.split + fkcol - 1, xlnz + fkcol - 1, relind + 1,
                           colend.data());
          } else {
            const long need =
                static_cast<long>(ncolup) * klen - static_cast<long>(ncolup) * (ncolup - 1) / 2;
            if (need > tmpsiz) {
              *iflag = -2;
              if (rule) rule->replaced = replaced;
              return;
            }
            b.mmpy(klen, nk, ncolup, b.split + fkcol - 1, xlnz + fkcol - 1, temp + 1, klen);
            for (int i = 1; i <= klen; ++i) relind[i] = indmap[lindx[kxpnt + i - 1]];
            // Scatter the trapezoid into J's columns and clear it.
            int yoff = 0;
            for (int icol = 1; icol <= ncolup; ++icol) {
              const int ycol = jlen - relind[icol];
              const int lbot1 = xlnz[fjcol + ycol] - 1;
              int iy1 = 0;
              for (int ir = icol; ir <= klen; ++ir) {
                const int il1 = lbot1 - relind[ir];
                iy1 = yoff + ir;
                lnz[il1] += temp[iy1];
                temp[iy1] = 0.0;
              }
              yoff = iy1 - icol;
            }
          }
        }
      }
      if (ncolup < klen) {
        length[ksup] = klen - ncolup;
        const int nextsup = snode[lindx[kxpnt + ncolup]];
        link[ksup] = link[nextsup];
        link[nextsup] = ksup;
      } else {
        length[ksup] = 0;
      }
      ksup = nxksup;
    }
    b.chlsup(jlen, nj, fjcol);
    if (jlen > nj) {
      const int nxtsup = snode[lindx[jxpnt + nj]];
      link[jsup] = link[nxtsup];
      link[nxtsup] = jsup;
      length[jsup] = jlen - nj;
    } else {
      length[jsup] = 0;
    }
  }
  if (rule) rule->replaced = replaced;
}

namespace {

// Column c of a supernode of width w and length len (rows below its
// diagonal block: len - w) starts at v = lnz + xlnz[f + c]; its triangle part
// holds w - c entries, its rows below follow at v + (w - c).

// Forward substitution over one supernode: the triangle, then the rows below
// four columns at a time.
void forward_super(int w, int nb, const int *xlnz, const double *lnz, const int *below, double *xs,
                   double *x) {
  for (int c = 0; c < w; ++c) {
    const double *v = lnz + xlnz[c];
    const double t = xs[c] / v[0];
    xs[c] = t;
    if (t != 0.0)
      for (int k = 1; k < w - c; ++k) xs[c + k] -= t * v[k];
  }
  if (nb == 0) return;
  int c = 0;
  for (; c + 4 <= w; c += 4) {
    const double t0 = xs[c], t1 = xs[c + 1], t2 = xs[c + 2], t3 = xs[c + 3];
    if (t0 == 0.0 && t1 == 0.0 && t2 == 0.0 && t3 == 0.0) continue;
    const double *b0 = lnz + xlnz[c] + (w - c), *b1 = lnz + xlnz[c + 1] + (w - c - 1),
                 *b2 = lnz + xlnz[c + 2] + (w - c - 2), *b3 = lnz + xlnz[c + 3] + (w - c - 3);
    for (int k = 0; k < nb; ++k) x[below[k]] -= t0 * b0[k] + t1 * b1[k] + t2 * b2[k] + t3 * b3[k];
  }
  for (; c < w; ++c) {
    const double t = xs[c];
    if (t == 0.0) continue;
    const double *b0 = lnz + xlnz[c] + (w - c);
    for (int k = 0; k < nb; ++k) x[below[k]] -= t * b0[k];
  }
}

// Backward substitution over one supernode: the rows below four columns at
// a time, then the triangle from the last column.
void backward_super(int w, int nb, const int *xlnz, const double *lnz, const int *below, double *xs,
                    const double *x) {
  if (nb > 0) {
    int c = xsf_backward_below_by_four(
        w, nb, xlnz, lnz, [x, below](int k) { return x[below[k]]; }, xs);
    for (; c < w; ++c) {
      const double *b0 = lnz + xlnz[c] + (w - c);
      double s0 = 0.0, s1 = 0.0;
      int k = 0;
      for (; k + 2 <= nb; k += 2) {
        s0 += b0[k] * x[below[k]];
        s1 += b0[k + 1] * x[below[k + 1]];
      }
      if (k < nb) s0 += b0[k] * x[below[k]];
      xs[c] -= s0 + s1;
    }
  }
  for (int c = w - 1; c >= 0; --c) {
    const double *v = lnz + xlnz[c];
    double t = xs[c];
    for (int k = 1; k < w - c; ++k) t -= v[k] * xs[c + k];
    xs[c] = t / v[0];
  }
}

}  // namespace

void blkslf_(const int *nsuper, const int *super_start, const int *sub_start, const int *sub_index,
             const int *value_start, const double *factor_values, double *rhs) {
  const int *xsuper = super_start - 1, *xlindx = sub_start - 1, *lindx = sub_index - 1,
            *xlnz = value_start - 1;
  // Rows are 1-based: x[row] with x = rhs - 1; values through lnz - 1.
  double *x = rhs - 1;
  for (int jsup = 1; jsup <= *nsuper; ++jsup) {
    const int f = xsuper[jsup], w = xsuper[jsup + 1] - f;
    const int nb = xlindx[jsup + 1] - xlindx[jsup] - w;
    forward_super(w, nb, xlnz + f, factor_values - 1, lindx + xlindx[jsup] + w, x + f, x);
  }
}

void blkslb_(const int *nsuper, const int *super_start, const int *sub_start, const int *sub_index,
             const int *value_start, const double *factor_values, double *rhs) {
  const int *xsuper = super_start - 1, *xlindx = sub_start - 1, *lindx = sub_index - 1,
            *xlnz = value_start - 1;
  double *x = rhs - 1;
  for (int jsup = *nsuper; jsup >= 1; --jsup) {
    const int f = xsuper[jsup], w = xsuper[jsup + 1] - f;
    const int nb = xlindx[jsup + 1] - xlindx[jsup] - w;
    backward_super(w, nb, xlnz + f, factor_values - 1, lindx + xlindx[jsup] + w, x + f, x);
  }
}

void blkslv_(const int *nsuper, const int *super_start, const int *sub_start, const int *sub_index,
             const int *value_start, const double *factor_values, double *rhs) {
  blkslf_(nsuper, super_start, sub_start, sub_index, value_start, factor_values, rhs);
  blkslb_(nsuper, super_start, sub_start, sub_index, value_start, factor_values, rhs);
}
