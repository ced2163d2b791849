// Loading the quadratic terms of a model: the terms of the objective and of
// constraint rows, stored row by row with duplicates merged by their mean.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "model/structured_data.h"

int (*struct_qc_linearizer_hook)(ZQmodel *, int, const int *, const int *, const int *,
                                 const double *) = nullptr;

int struct_invalidate_results(ZQmodel *m) {
  int rc = 0;
  model_status_mark(m);
  model_stats_mark(m);
  if (m->sol) {
    m->sol->model_status = ZQ_STATUS_LOADED;
    if (m->sol->primal_status != ZQ_STATUS_UNLOADED) m->sol->primal_status = ZQ_STATUS_UNKNOWN;
    m->sol->method = 0;
    rc = ZQreallocateSolution(m);
  }
  if (!model_in_mip(m)) ZQmipdeleteSolution(&m->mipsol);
  ZQfreeSolverMemory(m);
  return rc;
}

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

  try {
    // Count the nonzero terms per row (index row + 1, the objective at 0).
    std::vector<int> per_row(static_cast<size_t>(m) + 1, 0);
    bool convex = true;
    int total = 0;
    for (int k = 0; k < nnz; ++k) {
      if (coef[k] == 0.0) continue;
      if (rows[k] >= 0 && model->contype[rows[k]] == 'E') convex = false;
      ++per_row[static_cast<size_t>(rows[k]) + 1];
      ++total;
    }
    int nblocks = 0;
    for (int c : per_row) nblocks += c > 0;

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
      q.col1[p] = std::min(cols1[k], cols2[k]);
      q.col2[p] = std::max(cols1[k], cols2[k]);
      q.val[p] = coef[k];
    }

    // Regroup every block by its first column (groups in order of first
    // occurrence, the caller's order inside a group) and merge duplicates
    // into their first entry with the mean coefficient.
    int maxcnt = 0;
    for (int t = 0; t < nblocks; ++t) maxcnt = std::max(maxcnt, q.cnt[t]);
    std::vector<int> group_of(static_cast<size_t>(n), -1), seen(static_cast<size_t>(n), -1);
    std::vector<int> group_first, group_cnt, tmp_c1(maxcnt), tmp_c2(maxcnt);
    std::vector<double> tmp_v(maxcnt), sum(maxcnt);
    std::vector<int> dups(maxcnt);
    bool merged = false;
    for (int t = 0; t < nblocks; ++t) {
      const int beg = q.beg[t], cnt = q.cnt[t];
      group_first.clear();
      group_cnt.clear();
      for (int p = beg; p < beg + cnt; ++p) {
        int &g = group_of[static_cast<size_t>(q.col1[p])];
        if (g < 0) {
          g = static_cast<int>(group_cnt.size());
          group_cnt.push_back(0);
          group_first.push_back(q.col1[p]);
        }
        ++group_cnt[static_cast<size_t>(g)];
      }
      std::vector<int> gpos(group_cnt.size());
      for (size_t g = 0, s = 0; g < group_cnt.size(); ++g) {
        gpos[g] = static_cast<int>(s);
        s += static_cast<size_t>(group_cnt[g]);
      }
      for (int p = beg; p < beg + cnt; ++p) {
        int d = gpos[static_cast<size_t>(group_of[static_cast<size_t>(q.col1[p])])]++;
        tmp_c1[d] = q.col1[p];
        tmp_c2[d] = q.col2[p];
        tmp_v[d] = q.val[p];
      }
      for (int c : group_first) group_of[static_cast<size_t>(c)] = -1;
      // Merge within each group: seen[col2] holds the first position.
      for (size_t g = 0, s = 0; g < group_cnt.size(); ++g) {
        const int gs = static_cast<int>(s), ge = gs + group_cnt[g];
        for (int d = gs; d < ge; ++d) {
          int &f = seen[static_cast<size_t>(tmp_c2[d])];
          if (f < 0) {
            f = d;
            sum[d] = tmp_v[d];
            dups[d] = 1;
          } else {
            sum[f] += tmp_v[d];
            ++dups[f];
            tmp_v[d] = 0.0;
            merged = true;
          }
        }
        for (int d = gs; d < ge; ++d) {
          int &f = seen[static_cast<size_t>(tmp_c2[d])];
          if (f == d) tmp_v[d] = dups[d] > 1 ? sum[d] / dups[d] : tmp_v[d];
          f = -1;
        }
        s += static_cast<size_t>(group_cnt[g]);
      }
      std::memcpy(q.col1 + beg, tmp_c1.data(), sizeof(int) * cnt);
      std::memcpy(q.col2 + beg, tmp_c2.data(), sizeof(int) * cnt);
      std::memcpy(q.val + beg, tmp_v.data(), sizeof(double) * cnt);
    }

    int kept = total;
    if (merged) {
      // Drop the entries left at zero; a block may become empty but stays.
      kept = 0;
      for (int t = 0; t < nblocks; ++t) {
        const int beg = q.beg[t], cnt = q.cnt[t];
        q.beg[t] = kept;
        for (int p = beg; p < beg + cnt; ++p) {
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

extern "C" ZQ_API int ZQloadQCData(ZQmodel *model, int nnz, const int *rows, const int *cols1,
                                   const int *cols2, const double *coef) {
  if (nnz == 0) return 0;
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!rows || !cols1 || !cols2 || !coef) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  int level = 0;
  ZQgetModelIntParameter(model, ZQ_IPARAM_NLP_LINEARZ, &level);
  if (level >= 2 && struct_qc_linearizer_hook)
    return struct_qc_linearizer_hook(model, nnz, rows, cols1, cols2, coef);
  return ZQloadQCData2(model, nnz, rows, cols1, cols2, coef);
}
