// Independent parts of a search's working model, its linking columns and
// branching priorities by part.
//
// A part grows breadth-first from its smallest column: every row of a
// column joins it (unless the row is free or skipped), and every column of
// such a row. Columns that are fixed or skipped belong to no part, so
// fixing a few dense columns, or skipping the rows that tie them in, may
// split a model into parts that can be searched one by one. The linking
// columns found this way stay in the search record for the heuristics and
// enumerations that work over them.
#include "mip/small/blocks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata.h"

namespace {

constexpr int kDegreeMin = 50;           // a binary stage needs a binary of more than this degree
constexpr int kFewBinaries = 20;         // ... or fewer binaries than this
constexpr int kCandidateCap = 2000;      // candidates stay below max(this, nint / 100)
constexpr double kSwitchCoef = 1.5;      // class-6 rows tie a candidate in above this |a|
constexpr int kDenseFactor = 5;          // dense stage: the densest column beats 5 nnz / n
constexpr int kDenseCountCap = 99;       // ... with at most this many dense columns
constexpr int kPrioContMin = 50;         // priorities: fewer continuous columns than this
constexpr int kPrioContShare = 50;       // ... or than a fiftieth of the free columns
constexpr int kPrioBlocksMax = 10;       // at most this many parts, or few per column
constexpr int kPrioColsPerBlock = 20;
constexpr int kFlagSplit = 2, kFlagNoSplit = 4, kFlagAllInt = 8, kFlagAllBin = 16;

using col_pred = std::function<bool(int)>;

// Entries of column j and row i.
struct span {
  int b, e;
};
span col_of(const bnbdata *b, int j) { return {b->lp.acol->starts[j], b->lp.acol->starts[j + 1]}; }
span row_of(const bnbdata *b, int i) { return {b->lp.arow->starts[i], b->lp.arow->starts[i + 1]}; }
int rclass(const bnbdata *b, int i) { return b->lp.rowclass ? b->lp.rowclass[i] : 0; }
bool is_int(const bnbdata *b, int j) { return b->ip.intmap && b->ip.intmap[j] >= 0; }

// The part search with a predicate for left-out columns.
int find_parts(bnbdata *b, int *blk, int *work, int lwork, const col_pred &left_col,
               const int *rowskip) {
  const int n = b->lp.n, m = b->lp.m;
  if (lwork < 2 * m || b->lp.nnlrow > 0) return 0;
  int *queue = work, *mark = work + m;
  std::fill(blk, blk + n, 0);
  std::fill(blk + n, blk + n + m, -1);
  std::fill(mark, mark + m, 0);
  auto left_row = [&](int i) {
    return b->lp.rowtype[i] == LPD_ROW_FREE || mark[i] != 0 || (rowskip && rowskip[i]);
  };
  int k = 0, qlen = 0;
  auto take_rows = [&](int j) {
    const span s = col_of(b, j);
    for (int t = s.b; t < s.e; ++t) {
      const int i = b->lp.acol->indices[t];
      if (i >= m || left_row(i)) continue;
      mark[i] = k, blk[n + i] = k, queue[qlen++] = i;
    }
  };
  for (int j = 0; j < n; ++j) {
    if (blk[j] != 0) continue;
    if (left_col(j)) {
      blk[j] = -1;
      continue;
    }
    blk[j] = ++k, qlen = 0;
    take_rows(j);
    for (int head = 0; head < qlen; ++head) {
      const span r = row_of(b, queue[head]);
      for (int t = r.b; t < r.e; ++t) {
        const int c = b->lp.arow->indices[t];
        if (blk[c] != 0 || left_col(c)) continue;
        blk[c] = k;
        take_rows(c);
      }
    }
    blk[n + m + k - 1] = qlen;
  }
  return k;
}

// ---- Grading of the parts ----------------------------------------------------------
struct part_census {
  int cols = 0, cont = 0, unit_ints = 0, rows = 0;
};

int grade_easy(const bnbdata *b, const std::vector<int> &blk, int nblocks) {
  const int n = b->lp.n, m = b->lp.m;
  std::vector<part_census> P(static_cast<size_t>(nblocks));
  for (int j = 0; j < n; ++j) {
    const int k = blk[static_cast<size_t>(j)];
    if (k <= 0) continue;
    part_census &c = P[static_cast<size_t>(k - 1)];
    ++c.cols;
    if (!is_int(b, j)) ++c.cont;
    else if (b->lb[j] == 0 && b->ub[j] == 1) ++c.unit_ints;
  }
  for (int k = 0; k < nblocks; ++k)
    P[static_cast<size_t>(k)].rows = blk[static_cast<size_t>(n + m + k)];
  int medium = 0, big = 0;
  for (const part_census &c : P) {
    const int J = c.cols, Lc = c.cont, K = c.unit_ints, G = J - K - Lc, R = c.rows;
    bool hard = Lc < J && (((G > 1 || K > 15) && J - Lc > 5) || Lc > 1000);
    if (hard && R < 2 && G == 0) hard = false;
    if (!hard) continue;
    if ((J - Lc) * 10 < b->ip.nint || J - Lc < 50) ++medium;
    else ++big;
  }
  return (medium == 0 && big == 0) || (big == 0 && medium < std::min(nblocks / 50 + 1, 10)) ? 1 : 0;
}

bool store_links(bnbdata *b, const std::vector<int> &cand) {
  int *list = static_cast<int *>(std::calloc(cand.size() + 1, sizeof(int)));
  if (!list) return false;
  std::copy(cand.begin(), cand.end(), list);
  std::free(b->link_cols);
  b->link_cols = list;
  b->nlink = static_cast<int>(cand.size());
  return true;
}

// ---- Binary stage ----------------------------------------------------------------------
// Degree of a binary: its entries plus the other entries of its
// variable-bound rows.
int degree(const bnbdata *b, int j) {
  const span s = col_of(b, j);
  int d = s.e - s.b;
  for (int t = s.b; t < s.e; ++t) {
    const int i = b->lp.acol->indices[t];
    if (i >= b->lp.m) continue;
    const int c = rclass(b, i);
    if (c == 7 || c == 19) d += row_of(b, i).e - row_of(b, i).b - 1;
  }
  return d;
}

// The dense binaries and the rows that tie them in (marked in rowmark).
std::vector<int> binary_candidates(const bnbdata *b, std::vector<int> &rowmark) {
  std::vector<int> deg(static_cast<size_t>(b->ip.nint), -1);
  long long nb = 0, sum = 0;
  int mx = 0;
  for (int p = 0; p < b->ip.nint; ++p) {
    if (b->ip.ilb[p] != 0 || b->ip.iub[p] != 1) continue;
    const int d = degree(b, b->ip.intlist[p]);
    deg[static_cast<size_t>(p)] = d, ++nb, sum += d, mx = std::max(mx, d);
  }
  std::vector<int> cand;
  if (nb == 0 || mx <= kDegreeMin || !(mx > 2 * (sum / nb + 1) || nb < kFewBinaries)) return cand;
  const long long cut = sum / nb + 1;
  for (int p = 0; p < b->ip.nint; ++p) {
    if (deg[static_cast<size_t>(p)] <= cut) continue;
    const int j = b->ip.intlist[p];
    cand.push_back(j);
    const span s = col_of(b, j);
    for (int t = s.b; t < s.e; ++t) {
      const int i = b->lp.acol->indices[t];
      if (i >= b->lp.m) continue;
      const int c = rclass(b, i);
      if (c == 7 || c == 19 || (c == 6 && std::fabs(b->lp.acol->values[t]) > kSwitchCoef))
        rowmark[static_cast<size_t>(i)] = 1;
    }
  }
  return cand;
}

// Stage 1; true when it stored linking columns.
bool binary_stage(bnbdata *b, std::vector<int> &rowmark, std::vector<int> &blk,
                  std::vector<int> &work) {
  const std::vector<int> cand = binary_candidates(b, rowmark);
  if (cand.empty() || static_cast<int>(cand.size()) >= std::max(kCandidateCap, b->ip.nint / 100))
    return false;
  for (int j : cand) b->ub[j] = 0;
  const int nb = find_parts(b, blk.data(), work.data(), static_cast<int>(work.size()),
                            [b](int j) { return b->lb[j] == b->ub[j]; }, rowmark.data());
  for (int j : cand) b->ub[j] = 1;
  if (nb < 2 || !store_links(b, cand)) return false;
  b->link_flags = 0;
  if (grade_easy(b, blk, nb)) b->link_split_easy = 1;
  return true;
}

// Stage 2: the columns of more than half the largest column length.
void dense_stage(bnbdata *b, const std::vector<int> &rowmark, bool marked, std::vector<int> &blk,
                 std::vector<int> &work) {
  const int n = b->lp.n;
  auto len = [b](int j) { return col_of(b, j).e - col_of(b, j).b; };
  int A = 0;
  for (int j = 0; j < n; ++j)
    if (b->lb[j] != b->ub[j]) A = std::max(A, len(j));
  if (n == 0 || A <= kDenseFactor * b->lp.nnz / n) return;
  std::vector<int> cand;
  for (int j = 0; j < n; ++j)
    if (b->lb[j] != b->ub[j] && len(j) > A / 2) cand.push_back(j);
  const int c = static_cast<int>(cand.size());
  if (c > kDenseCountCap || c * 100 >= n) return;
  std::vector<char> fixed(static_cast<size_t>(n), 0);
  for (int j : cand) fixed[static_cast<size_t>(j)] = 1;
  const int nb = find_parts(
      b, blk.data(), work.data(), static_cast<int>(work.size()),
      [b, &fixed](int j) { return fixed[static_cast<size_t>(j)] || b->lb[j] == b->ub[j]; },
      marked ? rowmark.data() : nullptr);
  if (!store_links(b, cand)) return;
  if (nb < 2) {
    b->link_flags |= kFlagNoSplit;
    return;
  }
  bool all_int = true, all_bin = true;
  for (int j : cand) {
    const int p = is_int(b, j) ? b->ip.intmap[j] : -1;
    all_int = all_int && p >= 0;
    all_bin = all_bin && p >= 0 && b->ip.ilb[p] == 0 && b->ip.iub[p] == 1;
  }
  b->link_flags |= kFlagSplit | (all_bin ? kFlagAllBin : 0) | (all_int ? kFlagAllInt : 0);
  if (grade_easy(b, blk, nb)) b->link_split_easy = 1;
}

}  // namespace

int bnb_find_indep_parts(bnbdata *b, int *blk, int *work, int lwork, const double *lb,
                         const double *ub, int, const int *rowskip, const int *colskip) {
  return find_parts(
      b, blk, work, lwork, [&](int j) { return lb[j] == ub[j] || (colskip && colskip[j] < 0); },
      rowskip);
}

int bnb_find_indep_parts_tree(bnbdata *b, int *blk, int *work, int lwork) {
  return find_parts(
      b, blk, work, lwork,
      [b](int j) {
        const int p = is_int(b, j) ? b->ip.intmap[j] : -1;
        return p >= 0 ? b->ip.ilb[p] == b->ip.iub[p] : b->lb[j] == b->ub[j];
      },
      nullptr);
}

int bnb_find_bloks_priority(bnbdata *b, int *prio, int *colmark) {
  const int n = b->lp.n, m = b->lp.m;
  if (b->lp.nnlrow > 0 || n == 0) return 0;
  int free_cols = 0, cont = 0;
  for (int j = 0; j < n; ++j) {
    colmark[j] = 0;
    if (b->lb[j] == b->ub[j]) continue;
    ++free_cols;
    if (!is_int(b, j)) ++cont, colmark[j] = -1;
  }
  if (!(cont > 0 && (cont < free_cols / kPrioContShare || cont < kPrioContMin))) return 0;
  std::vector<int> blk(static_cast<size_t>(2 * n + m) + 1), work(static_cast<size_t>(2 * m) + 1);
  const int nb = bnb_find_indep_parts(b, blk.data(), work.data(), static_cast<int>(work.size()),
                                      b->lb, b->ub, 0, nullptr, colmark);
  if (nb < 2 || !(nb < kPrioBlocksMax || nb < (free_cols - cont) / kPrioColsPerBlock)) return 0;
  for (int j = 0; j < n; ++j) prio[j] = std::max(blk[static_cast<size_t>(j)], 0);
  return 1;
}

int bnb_find_linking_columns_solve(bnbdata *b) {
  if (!b || b->lp.nnlrow > 0 || !b->lp.acol || !b->lp.arow || !b->lb || !b->ub) return 0;
  const int n = b->lp.n, m = b->lp.m;
  std::vector<int> rowmark(static_cast<size_t>(m) + 1, 0), blk(static_cast<size_t>(2 * n + m) + 1),
      work(static_cast<size_t>(2 * m) + 1);
  if (binary_stage(b, rowmark, blk, work)) return b->nlink;
  const bool marked = std::any_of(rowmark.begin(), rowmark.end(), [](int v) { return v != 0; });
  dense_stage(b, rowmark, marked, blk, work);
  return b->nlink;
}
