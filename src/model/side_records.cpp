// Release and copy of the side records a model owns for perspective cuts
// and product terms (model/side_records.h). A release on a model without
// the record does nothing, so clearing a model twice is harmless; a copy
// drops what the target held before taking the source's.
#include "model/side_records.h"

#include <cstdlib>
#include <cstring>

#include "model/model.h"
#include "tarvo.h"

namespace {

template <typename T>
void release(T *&p) {
  std::free(p);
  p = nullptr;
}

template <typename T>
T *copy_array(const T *src, int n) {
  T *p = static_cast<T *>(std::malloc(sizeof(T) * static_cast<size_t>(n)));
  if (p && src) std::memcpy(p, src, sizeof(T) * static_cast<size_t>(n));
  else if (p) std::memset(p, 0, sizeof(T) * static_cast<size_t>(n));
  return p;
}

}  // namespace

void side_free_persp(ZQmodel *model) {
  if (!model || !model->persp_data) return;
  ZQpersp_data *d = model->persp_data;
  release(d->value), release(d->x), release(d->t), release(d->z);
  release(model->persp_data);
}

void side_free_blt(ZQmodel *model) {
  if (!model || !model->blt_data) return;
  BLTData *d = model->blt_data;
  release(d->termVar), release(d->termPartner), release(d->discVar), release(d->termDisc);
  release(model->blt_data);
}

void side_free_tlt(ZQmodel *model) {
  if (!model || !model->tlt_data) return;
  TLTData *d = model->tlt_data;
  release(d->termVar), release(d->fac1Var), release(d->fac2Var), release(d->fac3Var);
  release(model->tlt_data);
}

int side_copy_persp(const ZQmodel *source, ZQmodel *target) {
  side_free_persp(target);
  const ZQpersp_data *s = source->persp_data;
  if (!s || s->count <= 0) return 0;
  auto *d = static_cast<ZQpersp_data *>(std::calloc(1, sizeof(ZQpersp_data)));
  if (!d) return ZQERR_OUT_OF_MEMORY;
  target->persp_data = d;
  d->count = d->capacity = s->count;
  if (!(d->value = copy_array(s->value, s->count))) return ZQERR_OUT_OF_MEMORY;
  if (!(d->x = copy_array(s->x, s->count))) return ZQERR_OUT_OF_MEMORY;
  if (!(d->t = copy_array(s->t, s->count))) return ZQERR_OUT_OF_MEMORY;
  if (!(d->z = copy_array(s->z, s->count))) return ZQERR_OUT_OF_MEMORY;
  return 0;
}
