// The record a model keeps of its last quadratic reformulation: the
// substitution list, the union list of conic problems and the perspective
// mark. One pointer from the model; released with the model's side records.
#include <cstdlib>
#include <cstring>

#include "global/qp/qp.h"
#include "model/model.h"
#include "tarvo.h"

qp_state *qp_state_of(ZQmodel *model, bool create) {
  if (!model->qp && create) model->qp = static_cast<qp_state *>(std::calloc(1, sizeof(qp_state)));
  return model->qp;
}

void qp_state_free(ZQmodel *model) {
  if (!model->qp) return;
  std::free(model->qp->qpsub_row), std::free(model->qp->qpsub_col);
  std::free(model->qp->union_var), std::free(model->qp->union_blk);
  std::free(model->qp);
  model->qp = nullptr;
}

namespace {

int set_pair(int n, const int *a, const int *b, int **da, int **db, int *count) {
  int *x = static_cast<int *>(std::malloc(sizeof(int) * (n > 0 ? n : 1)));
  int *y = static_cast<int *>(std::malloc(sizeof(int) * (n > 0 ? n : 1)));
  if (!x || !y) {
    std::free(x), std::free(y);
    return ZQERR_OUT_OF_MEMORY;
  }
  if (n > 0) std::memcpy(x, a, sizeof(int) * n), std::memcpy(y, b, sizeof(int) * n);
  std::free(*da), std::free(*db);
  *da = x, *db = y, *count = n;
  return 0;
}

}  // namespace

int qp_state_set_qpsub(ZQmodel *model, int n, const int *rows, const int *cols) {
  qp_state *s = qp_state_of(model, true);
  if (!s) return ZQERR_OUT_OF_MEMORY;
  return set_pair(n, rows, cols, &s->qpsub_row, &s->qpsub_col, &s->qpsub);
}

int qp_state_set_union(ZQmodel *model, int n, const int *vars, const int *blks) {
  qp_state *s = qp_state_of(model, true);
  if (!s) return ZQERR_OUT_OF_MEMORY;
  return set_pair(n, vars, blks, &s->union_var, &s->union_blk, &s->nunion);
}
