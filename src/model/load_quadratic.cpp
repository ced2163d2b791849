// Loading the quadratic terms of a model: the terms of the objective and of
// constraint rows, stored row by row with duplicates merged by their mean.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "model/structured_data.h"

// Called after a data change so that results of the old data are not taken for current ones. A
// failed reallocation does not stop the cleanup: the MIP block and solver memory are still dealt
// with, and the code is returned at the end.
int struct_invalidate_results(ZQmodel *m) {
  int rc = 0;
  model_status_mark(m);
  model_stats_mark(m);
  if (m->sol) {
    m->sol->model_status = ZQ_STATUS_LOADED;
    // A block that never had a primal solution keeps saying so; any other status turns into
    // unknown.
    if (m->sol->primal_status != ZQ_STATUS_UNLOADED) m->sol->primal_status = ZQ_STATUS_UNKNOWN;
    m->sol->method = 0;
    rc = ZQreallocateSolution(m);
  }
  // While a MIP solve runs on the model its solution block is kept.
  if (!model_in_mip(m)) ZQmipdeleteSolution(&m->mipsol);
  ZQfreeSolverMemory(m);
  return rc;
}

// Reads count + 1 entries, the last being the end of the final column. Equal neighbours are
// allowed and mean an empty column: 0, 3, 3, 5 passes, while 0, 3, 2 fails at the third entry.
int struct_check_begins(const int *beg, int count) {
  for (int k = 0; k <= count; ++k)
    if (beg[k] < 0 || (k > 0 && beg[k] < beg[k - 1])) return ZQERR_BAD_COLUMN_BEGINS;
  return 0;
}

namespace {

// The quadratic lists built for a load before they replace the model's.
struct qc_lists {
  int *cnt = nullptr, *row = nullptr, *beg = nullptr, *rowmap = nullptr;
  int *erow = nullptr, *col1 = nullptr, *col2 = nullptr, *colcnt = nullptr;
  double *val = nullptr, *work = nullptr;
  void free_all() {
    std::free(cnt), std::free(row), std::free(beg), std::free(rowmap), std::free(erow);
    std::free(col1), std::free(col2), std::free(colcnt), std::free(val), std::free(work);
    *this = qc_lists{};
  }
};

}  // namespace

// Groups the terms by first column with a counting sort, then merges equal pairs inside each
// group. Relies on group_of and seen being -1 for every column at entry and leaves them so, which
// lets one object serve block after block. Pairs (2,3), (0,1), (2,3) with values 4, 7, 6 become
// (2,3), (2,3), (0,1) with 5, 0, 7. A merged duplicate keeps its slot with value zero, so when the
// result is true the caller has to compact.
bool struct_qc_regrouper::run(int *c1, int *c2, double *v, int cnt, bool ascending) {
  if (cnt <= 0) return false;
  // The scratch arrays only grow, so they settle at the size of the largest block met.
  if (static_cast<int>(tc1.size()) < cnt) {
    tc1.resize(cnt), tc2.resize(cnt), tv.resize(cnt), sum.resize(cnt), dups.resize(cnt);
  }
  group_first.clear();
  group_cnt.clear();
  for (int p = 0; p < cnt; ++p) {
    int &g = group_of[static_cast<size_t>(c1[p])];
    if (g < 0) {
      g = static_cast<int>(group_first.size());
      group_first.push_back(c1[p]);
    }
  }
  // Sorting group_first changes which group sits where, so the column-to-group numbers are
  // assigned again.
  if (ascending) {
    std::sort(group_first.begin(), group_first.end());
    for (size_t g = 0; g < group_first.size(); ++g)
      group_of[static_cast<size_t>(group_first[g])] = static_cast<int>(g);
  }
  group_cnt.assign(group_first.size() + 1, 0);
  // Counts go one slot to the right, so that after the running sum group g occupies group_cnt[g]
  // up to group_cnt[g + 1]. The scatter advances the copy in pos and keeps these bounds intact.
  for (int p = 0; p < cnt; ++p) ++group_cnt[static_cast<size_t>(group_of[c1[p]]) + 1];
  for (size_t g = 1; g < group_cnt.size(); ++g) group_cnt[g] += group_cnt[g - 1];
  std::vector<int> &pos = gpos;
  pos.assign(group_cnt.begin(), group_cnt.end());
  for (int p = 0; p < cnt; ++p) {
    int d = pos[static_cast<size_t>(group_of[c1[p]])]++;
    tc1[d] = c1[p];
    tc2[d] = c2[p];
    tv[d] = v[p];
  }
  // Only the columns met are reset, which keeps the cost in line with the block and not with the
  // model's column count.
  for (int c : group_first) group_of[static_cast<size_t>(c)] = -1;
  bool merged = false;
  for (size_t g = 0; g + 1 < group_cnt.size(); ++g) {
    const int gs = group_cnt[g], ge = group_cnt[g + 1];
    for (int d = gs; d < ge; ++d) {
      // seen maps a second column to its first position inside the current group; later
      // occurrences add to that position's sum.
      int &f = seen[static_cast<size_t>(tc2[d])];
      if (f < 0) {
        f = d;
        sum[d] = tv[d];
        dups[d] = 1;
      } else {
        sum[f] += tv[d];
        ++dups[f];
        tv[d] = 0.0;
        merged = true;
      }
    }
    for (int d = gs; d < ge; ++d) {
      int &f = seen[static_cast<size_t>(tc2[d])];
      // The first occurrence is reached before its duplicates and takes the mean; it also clears
      // the mark, so the duplicates fall through. The marks must be gone before the next group,
      // where the same second column is a different pair.
      if (f == d && dups[d] > 1) tv[d] = sum[d] / dups[d];
      f = -1;
    }
  }
  std::memcpy(c1, tc1.data(), sizeof(int) * cnt);
  std::memcpy(c2, tc2.data(), sizeof(int) * cnt);
  std::memcpy(v, tv.data(), sizeof(double) * cnt);
  return merged;
}

// The counts are indexed by row + 1, so slot 0 belongs to the objective, given as row -1. Terms
// with a zero coefficient are ignored throughout, even for the equality flag. Rows {-1, 2, 2, 0}
// with coefficients {1, 5, 0, 3} give a total of 3 and 3 blocks. The row indices must have been
// checked before.
int struct_qc_count_rows(const ZQmodel *model, int nnz, const int *rows, const double *coef,
                         std::vector<int> &per_row, int &total, bool &equality) {
  per_row.assign(static_cast<size_t>(model->ncons) + 1, 0);
  total = 0;
  equality = false;
  for (int k = 0; k < nnz; ++k) {
    if (coef[k] == 0.0) continue;
    if (rows[k] >= 0 && model->contype[rows[k]] == 'E') equality = true;
    ++per_row[static_cast<size_t>(rows[k]) + 1];
    ++total;
  }
  int nrows = 0;
  for (int c : per_row) nrows += c > 0;
  return nrows;
}

// Replaces all quadratic terms of the model by the given ones. A count of zero returns at once and
// leaves the earlier terms in place, so it does not clear them.
int ZQloadQCData2(ZQmodel *model, int nnz, const int *rows, const int *cols1, const int *cols2,
                  const double *coef) {
  if (nnz == 0) return 0;
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->ncone_nnz > 0 || model->ncones > 0)
    return model_fail(model, ZQERR_MODEL_ALREADY_LOADED);
  if (!rows || !cols1 || !cols2 || !coef) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  if (nnz < 0) return model_fail(model, ZQERR_VALUE_OUT_OF_RANGE);
  const int m = model->ncons, n = model->nvars;

  // Every term is checked before the old data is touched.
  for (int k = 0; k < nnz; ++k) {
    if (rows[k] < -1 || rows[k] >= m) return model_fail(model, ZQERR_ROW_INDEX_OUT_OF_RANGE);
    if (cols1[k] < 0 || cols1[k] >= n || cols2[k] < 0 || cols2[k] >= n)
      return model_fail(model, ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
  }
  if (int rc = model_check_values(model, "quadratic coefficients", nnz, coef, false)) return rc;

  try {
    std::vector<int> per_row;
    bool equality = false;
    int total = 0;
    const int nblocks = struct_qc_count_rows(model, nnz, rows, coef, per_row, total, equality);
    // A quadratic term in an equality row is the one thing that turns the convex setting off here;
    // the coefficients are not examined for it.
    bool convex = !equality;

    const int rowmap_len = std::max(m, model->ncons_alloc) + 1;
    const int nv_alloc = std::max(n, model->nvars_alloc);
    qc_lists q;
    q.cnt = struct_alloc<int>(nblocks);
    q.row = struct_alloc<int>(nblocks);
    q.beg = struct_alloc<int>(nblocks);
    q.rowmap = struct_alloc<int>(rowmap_len, true);
    q.erow = struct_alloc<int>(total);
    q.col1 = struct_alloc<int>(total);
    q.col2 = struct_alloc<int>(total);
    q.val = struct_alloc<double>(total);
    q.colcnt = struct_alloc<int>(nv_alloc, true);
    q.work = struct_alloc<double>(2 * static_cast<size_t>(nv_alloc), true);
    if (!q.cnt || !q.row || !q.beg || !q.rowmap || !q.erow || !q.col1 || !q.col2 || !q.val ||
        !q.colcnt || !q.work) {
      q.free_all();
      return model_fail(model, ZQERR_OUT_OF_MEMORY);
    }

    // Blocks by increasing row, the objective first.
    std::vector<int> fill(static_cast<size_t>(m) + 1, 0);
    int b = 0, at = 0;
    // With two objective terms and one in row 3, the blocks get rows {-1, 3} and begins {0, 2},
    // and rowmap holds 1 at index 0 and 2 at index 4. Rows without terms keep 0 there.
    for (int r = 0; r <= m; ++r) {
      if (per_row[static_cast<size_t>(r)] == 0) continue;
      q.row[b] = r - 1;
      q.cnt[b] = per_row[static_cast<size_t>(r)];
      q.beg[b] = at;
      q.rowmap[r] = b + 1;
      fill[static_cast<size_t>(r)] = at;
      at += q.cnt[b];
      ++b;
    }
    // Scatter in the caller's order, the smaller column first.
    for (int k = 0; k < nnz; ++k) {
      if (coef[k] == 0.0) continue;
      int p = fill[static_cast<size_t>(rows[k]) + 1]++;
      q.erow[p] = rows[k];
      // Ordering the pair makes (4, 1) and (1, 4) the same product, so the regrouping below can
      // recognise them as duplicates.
      q.col1[p] = std::min(cols1[k], cols2[k]);
      q.col2[p] = std::max(cols1[k], cols2[k]);
      q.val[p] = coef[k];
    }

    // Regroup every block by its first column (groups in order of first
    // occurrence, the caller's order inside a group) and merge duplicates
    // into their first entry with the mean coefficient.
    struct_qc_regrouper rg(n);
    bool merged = false;
    // The plain |= runs every block even after one has merged; a short-circuit here would leave
    // later blocks unsorted.
    for (int t = 0; t < nblocks; ++t)
      merged |= rg.run(q.col1 + q.beg[t], q.col2 + q.beg[t], q.val + q.beg[t], q.cnt[t], false);

    int kept = total;
    if (merged) {
      // Drop the entries left at zero; a block may become empty but stays.
      kept = 0;
      for (int t = 0; t < nblocks; ++t) {
        const int beg = q.beg[t], cnt = q.cnt[t];
        q.beg[t] = kept;
        for (int p = beg; p < beg + cnt; ++p) {
          // Drops the emptied duplicates and also pairs whose mean is zero, such as 3 and -3.
          // Compacting in place works because kept never runs ahead of p, so no unread entry is
          // overwritten.
          if (q.val[p] == 0.0) continue;
          q.erow[kept] = q.erow[p];
          q.col1[kept] = q.col1[p];
          q.col2[kept] = q.col2[p];
          q.val[kept] = q.val[p];
          ++kept;
        }
        q.cnt[t] = kept - q.beg[t];
      }
    }
    int nonlin = 0;
    for (int p = 0; p < kept; ++p) {
      // A square term has the same column on both sides and therefore adds two to its count.
      ++q.colcnt[q.col1[p]];
      ++q.colcnt[q.col2[p]];
    }
    for (int j = 0; j < n; ++j) nonlin += q.colcnt[j] > 0;

    // Commit.
    freeQCmem(model);
    model->qc_cnt = q.cnt;
    model->qc_row = q.row;
    model->qc_beg = q.beg;
    model->qc_rowmap = q.rowmap;
    model->qc_rowmap_len = rowmap_len;
    model->qc_entry_row = q.erow;
    model->qc_col1 = q.col1;
    model->qc_col2 = q.col2;
    model->qc_val = q.val;
    model->qc_colcnt = q.colcnt;
    model->qc_work = q.work;
    // Blocks emptied by the merge are still counted, in step with rowmap, which refers to them.
    model->nqcrows = model->nqcrows_alloc = nblocks;
    model->nqc_nnz = model->nqc_nnz_alloc = kept;
    model->qc_cursor = model->qc_gaps = model->qc_conic_test = 0;
    model->nnonlin_vars = nonlin;
    ZQsetModelIntParameter(model, ZQ_IPARAM_NLP_CONVEX, convex ? 1 : 0);
    int rc = struct_invalidate_results(model);
    if (rc) return model_fail(model, rc);
    return ZQI_LoadQCPStats(model);
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}

// Null arrays are refused here, ahead of the choice between the two loaders.
extern "C" ZQ_API int ZQloadQCData(ZQmodel *model, int nnz, const int *rows, const int *cols1,
                                   const int *cols2, const double *coef) {
  if (nnz == 0) return 0;
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!rows || !cols1 || !cols2 || !coef) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  int level = 0;
  model_get_int_param(model, ZQ_IPARAM_NLP_LINEARZ, &level);
  // Terms with binary, fixed or short-integer factors become linear data.
  if (level >= 2) return ZQlinearizedQCData(model, nnz, rows, cols1, cols2, coef);
  return ZQloadQCData2(model, nnz, rows, cols1, cols2, coef);
}
