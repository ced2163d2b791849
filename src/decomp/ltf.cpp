// Lower-triangular-form orders of a model's constraint matrix. The finder
// takes rows one at a time, always the row with the fewest columns not yet
// ordered (most total column weight first among equals), and appends its new
// columns, so each row's entries lie in the columns ordered so far. The
// applier permutes the model's linear data into such an order and back.
#include <algorithm>
#include <cstring>
#include <list>
#include <new>
#include <vector>

#include "decomp/ltf.h"
#include "foundation/lmat.h"
#include "model/model.h"
#include "model/model_lmat.h"

namespace {

constexpr double kDropTol = 1e-11;  // entries at most this large are not part of the pattern
constexpr int kDirForward = 1, kDirBack = -1;

// order_rows keeps these in an array indexed by row, and count and weight fall as columns are
// placed. Only the sorted copy is in another order, which is why the row number is stored too.
struct ltf_row {
  int count;   // columns of the row not yet ordered
  int weight;  // sum of their column lengths
  int index;   // the row
};

// a before b: fewer remaining columns, or as many and at least as much weight.
int ltf_compare_row(const ltf_row &a, const ltf_row &b) {
  // A full tie also gives -1, so a row comes before itself. That is no strict ordering, and a sort
  // must filter ties out first.
  if (a.count < b.count) return -1;
  if (a.count == b.count && a.weight >= b.weight) return -1;
  return 1;
}

// Candidate rows by remaining count; each bucket descending by weight.
struct ltf_candidates {
  std::vector<std::list<int>> buckets;         // rows of each count
  // List iterators stay valid while other rows enter or leave, so a row can be erased from the
  // middle of its bucket without a search.
  std::vector<std::list<int>::iterator> where;  // position of each row in its bucket
  std::vector<char> listed;                     // 1 while the row is a candidate
  int lowest = 0;                               // no bucket below it holds a row

  // The row goes behind those of equal weight, so among full ties the one that entered the bucket
  // earlier is popped first. The caller must have erased it from its old bucket and updated its
  // count and weight.
  void insert(const std::vector<ltf_row> &rows, int r) {
    auto &b = buckets[rows[r].count];
    auto it = b.begin();
    while (it != b.end() && rows[*it].weight >= rows[r].weight) ++it;
    where[r] = b.insert(it, r);
    // Counts fall while rows are placed, so a row can land below the bucket last popped from.
    lowest = std::min(lowest, rows[r].count);
  }
  int pop_first() {
    while (lowest < static_cast<int>(buckets.size()) && buckets[lowest].empty()) ++lowest;
    if (lowest >= static_cast<int>(buckets.size())) return -1;
    int r = buckets[lowest].front();
    buckets[lowest].pop_front();
    // From here on the row's stored iterator is dead, and this flag keeps order_rows from erasing
    // through it.
    listed[r] = 0;
    return r;
  }
};

struct ltf_pattern {
  lmat *cols = nullptr, *rows = nullptr;
  // Both matrices are released here on every way out of ltf_find, including the early returns of
  // build_pattern and a bad_alloc in order_rows.
  ~ltf_pattern() {
    lmat_destroy(&cols);
    lmat_destroy(&rows);
  }
};

int build_pattern(ZQmodel *model, ltf_pattern *p) {
  const int m = model->ncons, n = model->nvars, z = model->nnz_used;
  int non_eq = 0;
  for (int i = 0; i < m; ++i) {
    char t = 0;
    ZQgetLPConstraintDatai(model, i, &t, nullptr, nullptr, nullptr, nullptr);
    non_eq += t != 'E';
  }
  const int extra_vecs = non_eq + std::min(m / 5, 200);
  int extra_nnz = std::max(1000, m);
  // Adding 1 to m keeps the division defined for a model without rows. With m = 1000, n = 2000 and
  // z = 10000 the quotient is 9, so the extra room is 1000 + 5000 + 2000 = 8000 entries.
  extra_nnz += z / (m + 1) < 501 ? z / 2 + n : n / 10 + z / 100;
  int dropped = 0;
  p->cols = lmat_get_acol_model(model, extra_vecs, extra_nnz, 1, 1, &dropped, kDropTol);
  if (!p->cols) return ZQERR_OUT_OF_MEMORY;
  p->rows = lmat_make(m, m + std::max(m / 10, 100), p->cols->maxnnz);
  if (!p->rows) return ZQERR_OUT_OF_MEMORY;
  if (!lmat_transpose(p->cols, p->rows) || !lmat_transpose(p->rows, p->cols))
    return ZQERR_OUT_OF_MEMORY;
  return 0;
}

// Example: row 0 holds columns 0 and 1, row 1 holds column 1, row 2 holds columns 0, 1 and 2. Row
// 1 has count 1 and goes first, placing column 1. Row 0 then drops to count 1 and places column 0,
// and row 2 places column 2. Both roworder and colorder become 1, 0, 2.
void order_rows(const ltf_pattern &p, int m, int n, int *colorder, int *roworder, int *colpos,
                int *rowpos) {
  // Lengths are taken as differences of neighbouring starts, so both matrices must be stored
  // without gaps between their vectors.
  const int *cs = p.cols->starts, *ci = p.cols->indices;
  const int *rs = p.rows->starts, *ri = p.rows->indices;
  std::vector<ltf_row> rows(m);
  int maxcount = 0;
  for (int i = 0; i < m; ++i) {
    rows[i] = {rs[i + 1] - rs[i], 0, i};
    for (int e = rs[i]; e < rs[i + 1]; ++e) rows[i].weight += cs[ri[e] + 1] - cs[ri[e]];
    maxcount = std::max(maxcount, rows[i].count);
  }
  std::vector<ltf_row> sorted = rows;
  // The extra test turns full ties into "not before", giving the strict ordering std::stable_sort
  // requires. Tied rows thus stay in index order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const ltf_row &a, const ltf_row &b) { return ltf_compare_row(a, b) < 0 && !(a.count == b.count && a.weight == b.weight); });
  ltf_candidates cand;
  // Counts never rise, so the largest initial count bounds the buckets needed; bucket 0 takes rows
  // whose columns are all placed.
  cand.buckets.resize(maxcount + 1);
  cand.where.resize(m);
  cand.listed.assign(m, 1);
  cand.lowest = 0;
  // Rows arrive by descending weight within a count, so appending keeps each bucket sorted without
  // the search in insert.
  for (const ltf_row &r : sorted) cand.where[r.index] = cand.buckets[r.count].insert(cand.buckets[r.count].end(), r.index);
  for (int j = 0; j < n; ++j) colpos[j] = -1;
  for (int i = 0; i < m; ++i) rowpos[i] = -1;
  int next = 0;
  for (int k = 0; k < m; ++k) {
    const int r = cand.pop_first();
    roworder[k] = r;
    rowpos[r] = k;
    for (int e = rs[r]; e < rs[r + 1]; ++e) {
      const int c = ri[e];
      if (colpos[c] != -1) continue;
      colorder[next] = c;
      colpos[c] = next++;
      const int len = cs[c + 1] - cs[c];
      // Each row that meets the new column loses it from count and weight. This includes row r
      // itself, which is no longer listed and so only has its numbers changed.
      for (int f = cs[c]; f < cs[c + 1]; ++f) {
        const int q = ci[f];
        // The erase must come before the decrement, because the old count names the bucket that
        // holds the row.
        if (cand.listed[q]) cand.buckets[rows[q].count].erase(cand.where[q]);
        rows[q].weight -= len;
        --rows[q].count;
        if (cand.listed[q]) cand.insert(rows, q);
      }
    }
  }
  // Every row has been taken by now, so a column still at -1 has no entry in the pattern. Such
  // columns go last in index order, which makes colorder and colpos full permutations.
  for (int j = 0; j < n; ++j)
    if (colpos[j] == -1) {
      colorder[next] = j;
      colpos[j] = next++;
    }
}

}  // namespace

// The caller provides n entries for each column array and m for each row array. After an error
// their contents may be incomplete.
int ltf_find(ZQmodel *model, int *colorder, int *roworder, int *colpos, int *rowpos) {
  if (!model || !colorder || !roworder || !colpos || !rowpos) return ZQERR_ILLEGAL_NULL_POINTER;
  int n = 0, m = 0;
  if (int rc = ZQgetDimensions(model, &n, &m, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr))
    return rc;
  try {
    ltf_pattern p;
    if (int rc = build_pattern(model, &p)) return rc;
    order_rows(p, m, n, colorder, roworder, colpos, rowpos);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

extern "C" ZQ_API int ZQfindLtf(ZQmodel *model, int *colorder, int *roworder, int *colpos,
                                int *rowpos) {
  int rc = ltf_find(model, colorder, roworder, colpos, rowpos);
  if (rc && model) ZQlogmod(model, 1, "\nLower-triangular order not found (error %d)", rc);
  return rc;
}

namespace {

// Data the applier does not move with its row or column.
bool has_unmovable_data(const ZQmodel *m) {
  return m->rowname_off || m->colname_off || m->nqc_nnz > 0 || m->ncones > 0 || m->nnlp_nnz > 0 ||
         m->nnlp_obj_nnz > 0 || m->instr || m->nsets > 0 || m->nsc > 0 || m->var_priority ||
         m->var_start || m->iis_row_priority || m->iis_col_priority || m->blockinfo ||
         m->posd_blocks;
}

// Position k receives the old entry from[k]. The copy is needed because writing in place would
// overwrite entries still to be read. Null arrays are skipped.
template <class T>
void gather(T *a, const int *from, int count, std::vector<T> &tmp) {
  if (!a) return;
  tmp.assign(a, a + count);
  for (int k = 0; k < count; ++k) a[k] = tmp[from[k]];
}

// Columns are fetched by new position, but row indices are stored values and must be renamed, so
// rowmap runs from old to new, the inverse of the map gather uses for rows. The columns are
// written back packed, even if acol_len left gaps between them.
void permute_matrix(ZQmodel *m, const int *colfrom, const int *rowmap) {
  const int n = m->nvars;
  std::vector<int> beg(n + 1), rows;
  std::vector<double> vals;
  rows.reserve(m->nnz_used);
  vals.reserve(m->nnz_used);
  std::vector<int> lens(n);
  for (int j = 0; j < n; ++j) {
    const int c = colfrom[j];
    const int len = m->acol_len ? m->acol_len[c] : m->acol_beg[c + 1] - m->acol_beg[c];
    beg[j] = static_cast<int>(rows.size());
    lens[j] = len;
    for (int e = m->acol_beg[c]; e < m->acol_beg[c] + len; ++e) {
      rows.push_back(rowmap[m->arow[e]]);
      vals.push_back(m->acoef[e]);
    }
  }
  beg[n] = static_cast<int>(rows.size());
  std::copy(rows.begin(), rows.end(), m->arow);
  std::copy(vals.begin(), vals.end(), m->acoef);
  std::copy(beg.begin(), beg.end(), m->acol_beg);
  if (m->acol_len) std::copy(lens.begin(), lens.end(), m->acol_len);
}

void permute_solution(ZQsol *s, const int *colfrom, const int *rowfrom, int n, int m) {
  std::vector<double> td;
  std::vector<int> ti;
  // A solution block allocated for fewer columns or rows than the model has would be read past its
  // end, so that half is left alone.
  const bool cols_ok = s->ncols_alloc >= n, rows_ok = s->nrows_alloc >= m;
  if (cols_ok) {
    gather(s->x, colfrom, n, td);
    gather(s->dj, colfrom, n, td);
    gather(s->cbas, colfrom, n, ti);
    gather(s->ipm_x, colfrom, n, td);
    gather(s->ipm_dj, colfrom, n, td);
  }
  if (rows_ok) {
    gather(s->y, rowfrom, m, td);
    gather(s->slack, rowfrom, m, td);
    gather(s->rbas, rowfrom, m, ti);
    gather(s->ipm_y, rowfrom, m, td);
    gather(s->ipm_slack, rowfrom, m, td);
  }
}

void data_changed(ZQmodel *m) {
  ZQfreeRowMemory(m);
  ZQdeleteJacobian(m);
  model_lp_data_changed(m);
  model_status_mark(m);
  model_stats_mark(m);
  model_cutpool_mark(m);
}

}  // namespace

extern "C" ZQ_API int ZQapplyLtf(ZQmodel *model, const int *colorder, const int *roworder,
                                 const int *colpos, const int *rowpos, int direction) {
  if (!model || !colorder || !roworder || !colpos || !rowpos) return ZQERR_ILLEGAL_NULL_POINTER;
  if (direction != kDirForward && direction != kDirBack) {
    ZQlogmod(model, 1, "\nLower-triangular order: direction %d is not 1 or -1", direction);
    return ZQERR_NOT_SUPPORTED;
  }
  if (has_unmovable_data(model)) {
    ZQlogmod(model, 1,
             "\nLower-triangular order: the model holds names or data beyond its linear part, "
             "which the order does not move");
    return ZQERR_NOT_SUPPORTED;
  }
  const int n = model->nvars, m = model->ncons;
  const bool fwd = direction == kDirForward;
  // With colorder 2, 0, 1 the inverse colpos is 1, 2, 0. Costs 10, 20, 30 become 30, 10, 20 going
  // forward, and gathering through colpos restores 10, 20, 30. The way back therefore needs the
  // same four arrays as the way forward.
  const int *colfrom = fwd ? colorder : colpos;
  const int *rowfrom = fwd ? roworder : rowpos;
  const int *rowmap = fwd ? rowpos : roworder;
  try {
    std::vector<double> td;
    std::vector<char> tc;
    gather(model->cost, colfrom, n, td);
    gather(model->lb, colfrom, n, td);
    gather(model->ub, colfrom, n, td);
    gather(model->vartype, colfrom, n, tc);
    gather(model->rhs, rowfrom, m, td);
    gather(model->contype, rowfrom, m, tc);
    gather(model->rng_val, rowfrom, m, td);
    permute_matrix(model, colfrom, rowmap);
    // Only the way back moves a solution, so values held in the permuted order return to the
    // original columns and rows.
    if (!fwd && model->sol) permute_solution(model->sol, colfrom, rowfrom, n, m);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  model->ltf_permuted = fwd ? 1 : 0;
  data_changed(model);
  return 0;
}
