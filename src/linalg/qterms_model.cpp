// Exported convexity check of the quadratic blocks of a model's rows.
#include <cstdlib>
#include <exception>
#include <new>
#include <vector>

#include "linalg/qterms.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

// First entry and count of the block of row r (-1 the objective); false
// when the row has no quadratic block.
bool row_block(const ZQmodel *m, int r, int *beg, int *cnt) {
  if (m->nqcrows <= 0 || !m->qc_rowmap || r + 1 >= m->qc_rowmap_len) return false;
  const int b = m->qc_rowmap[r + 1] - 1;
  if (b < 0 || b >= m->nqcrows) return false;
  *beg = m->qc_beg[b];
  *cnt = m->qc_cnt[b];
  return true;
}

}  // namespace

extern "C" ZQ_API int ZQcheckQterms(ZQmodel *model, int count, int *rows, int *types) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->status == ZQ_STATUS_UNLOADED) return ZQERR_MODEL_NOT_LOADED;
  if (count > 0 && (!rows || !types)) return ZQERR_ILLEGAL_NULL_POINTER;
  for (int t = 0; t < count; ++t)
    if (rows[t] < -1 || rows[t] >= model->ncons) {
      ZQlogmod(model, 1, "\nError %d: row index %d out of range", ZQERR_INDEX_OUT_OF_RANGE,
               rows[t]);
      return ZQERR_INDEX_OUT_OF_RANGE;
    }
  try {
    std::vector<int> marker(static_cast<size_t>(model->nvars) + 1, 0);
    for (int t = 0; t < count; ++t) {
      types[t] = QTYPE_NONE;
      int beg = 0, cnt = 0;
      if (!row_block(model, rows[t], &beg, &cnt)) continue;
      const int rc = zqi_classify_qblock(cnt, model->qc_col1 + beg, model->qc_col2 + beg,
                                         model->qc_val + beg, marker.data(), &types[t]);
      if (rc) {
        ZQlogmod(model, 1, "\nError %d: convexity check of row %d failed", rc, rows[t]);
        return rc;
      }
    }
    return 0;
  } catch (const std::exception &) {  // bad_alloc, length_error
    return ZQERR_OUT_OF_MEMORY;
  }
}

namespace {
void log_to_model(void *model, const char *text) {
  int level = 0;
  ZQI_get_base_printlevel(static_cast<ZQmodel *>(model), &level);
  ZQlogmod(static_cast<ZQmodel *>(model), level, "%s", text);
}
}  // namespace

extern "C" ZQ_API int ZQgetQCEigs(ZQmodel *model, int row, char *which, double *evals,
                                  double *evecs, int nev, int ncv, double tol, int maxit) {
  if (!model || !evals || !which) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->nqcrows <= 0 || model->nqc_nnz <= 0) return ZQERR_QUADRATIC_DATA_NOT_LOADED;
  int beg = 0, cnt = 0;
  if (row < -1 || row >= model->ncons || !row_block(model, row, &beg, &cnt))
    return ZQERR_INFO_NOT_AVAILABLE;
  int level = 0;
  ZQI_get_base_printlevel(model, &level);
  // The block is shifted in place by the singularity recovery only; the
  // shift starts at zero here and is taken back before returning, so the
  // quadratic data (and any shift the caller put in force) end as they were.
  double slot = 0.0;
  linalg_qblock b{cnt, model->qc_col1 + beg, model->qc_col2 + beg, model->qc_val + beg, &slot};
  const char sel[3] = {which[0], which[0] ? which[1] : '\0', '\0'};
  const int rc = linalg_qblock_eigs(&b, model->nvars, sel, evals, evecs, nev, ncv, tol, maxit,
                                    level > 1 ? 2 : 1, log_to_model, model);
  if (rc) ZQlogmod(model, level, "\nError %d: eigenvalues of the quadratic row %d", rc, row);
  return rc;
}

int zqi_calc_Qx(ZQmodel *model, int block, const double *x, double *y) {
  if (!model || model->nqcrows <= 0 || model->nqc_nnz <= 0) return ZQERR_QUADRATIC_DATA_NOT_LOADED;
  if (block < 0 || block >= model->nqcrows) return ZQERR_INDEX_OUT_OF_RANGE;
  try {
    std::vector<int> iwork(4 * static_cast<size_t>(model->nvars > 0 ? model->nvars : 1), 0);
    const int beg = model->qc_beg[block];
    cla_CalcQx(model->qc_cnt[block], model->qc_val + beg, model->qc_col1 + beg,
               model->qc_col2 + beg, model->nvars, x, y, iwork.data());
    return 0;
  } catch (const std::exception &) {  // bad_alloc, length_error
    return ZQERR_OUT_OF_MEMORY;
  }
}

extern "C" ZQ_API int ZQgetQtermLt(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->status == ZQ_STATUS_UNLOADED) return ZQERR_MODEL_NOT_LOADED;
  return 0;
}
