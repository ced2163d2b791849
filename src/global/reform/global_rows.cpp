// Life cycle of the global family's relaxation fields on a model
// (global_rows.h).
#include "global/reform/global_rows.h"

#include <new>

#include "model/model.h"

global_rows *global_rows_get(ZQmodel *model) {
  if (!model) return nullptr;
  if (!model->global_rows) model->global_rows = new (std::nothrow) global_rows();
  return model->global_rows;
}

const global_rows *global_rows_peek(const ZQmodel *model) {
  return model ? model->global_rows : nullptr;
}

void global_rows_free(ZQmodel *model) {
  if (!model || !model->global_rows) return;
  delete model->global_rows;
  model->global_rows = nullptr;
}
