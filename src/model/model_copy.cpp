// Model copies and the per-set on/off state used by the copies and readers.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "model/structured_data.h"

extern "C" ZQ_API int ZQsetSETSStatei(ZQmodel *model, int iSet, int state) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (iSet < 0 || iSet >= model->nsets) return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
  if (state != 0 && state != 1) return model_fail(model, ZQERR_ERROR_IN_INPUT);
  if (!model->set_dropped) {
    model->set_dropped = struct_alloc<int>(std::max(model->nsets, model->nsets_alloc), true);
    if (!model->set_dropped) return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
  model->set_dropped[iSet] = 1 - state;
  return 0;
}
