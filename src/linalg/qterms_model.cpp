// Exported convexity check of the quadratic blocks of a model's rows.
#include <cstdlib>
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
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

extern "C" ZQ_API int ZQgetQtermLt(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->status == ZQ_STATUS_UNLOADED) return ZQERR_MODEL_NOT_LOADED;
  return 0;
}
