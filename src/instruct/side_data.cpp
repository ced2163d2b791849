// Copy and release of a model's side data for special constraint classes:
// semidefinite blocks, all-different groups, cones, perspective-cut triples
// and the bilinear and trilinear product terms. Model copies and
// the child models of reformulations take the blocks they need; a copy
// first drops what the target held, and a release on a model without the
// data does nothing, so either may run twice.
#include <cstdlib>
#include <cstring>

#include "instruct/instruct.h"
#include "model/side_records.h"
#include "model/structured_data.h"

namespace {

int *copy_ints(const int *src, int n) {
  if (n <= 0 || !src) return nullptr;
  int *p = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(n)));
  if (p) std::memcpy(p, src, sizeof(int) * static_cast<size_t>(n));
  return p;
}

}  // namespace

int ZQcopyPOSDData(ZQmodel *source, ZQmodel *target) {
  if (!source || !target) return ZQERR_ILLEGAL_NULL_POINTER;
  if (target->nPOSD > 0) struct_free_posd(target);
  if (source->nPOSD <= 0 || !source->posd_blocks) return 0;
  const int n = source->nPOSD;
  target->posd_blocks =
      static_cast<ZQposd_block *>(std::calloc(static_cast<size_t>(n), sizeof(ZQposd_block)));
  if (!target->posd_blocks) return ZQERR_OUT_OF_MEMORY;
  target->nPOSD = n;
  for (int k = 0; k < n; ++k) {
    const ZQposd_block &b = source->posd_blocks[k];
    ZQposd_block &t = target->posd_blocks[k];
    t.dim = b.dim, t.ntri = b.ntri;
    t.var = copy_ints(b.var, b.ntri);
    if (b.ntri > 0 && b.var && !t.var) return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int ZQdeleteALLDIFFData(ZQmodel *model) {
  if (model) struct_free_alldiff(model);
  return 0;
}

int ZQcopyALLDIFFData(ZQmodel *source, ZQmodel *target) {
  if (!source || !target) return ZQERR_ILLEGAL_NULL_POINTER;
  if (target->nalldiff != 0) struct_free_alldiff(target);
  if (source->nalldiff <= 0 || !source->alldiff_data) return 0;
  const int n = source->nalldiff;
  target->alldiff_data =
      static_cast<ZQalldiff *>(std::calloc(static_cast<size_t>(n), sizeof(ZQalldiff)));
  if (!target->alldiff_data) return ZQERR_OUT_OF_MEMORY;
  target->nalldiff = n;
  for (int k = 0; k < n; ++k) {
    const ZQalldiff &g = source->alldiff_data[k];
    ZQalldiff &t = target->alldiff_data[k];
    t.size = g.size, t.lower = g.lower, t.upper = g.upper;
    t.cols = copy_ints(g.cols, g.size);
    if (g.size > 0 && g.cols && !t.cols) return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int ZQdeleteCONEData(ZQmodel *model) {
  if (model) struct_free_cones(model);
  return 0;
}

int ZQcopyPerspectiveCutsData(ZQmodel *source, ZQmodel *target) {
  if (!source || !target) return ZQERR_ILLEGAL_NULL_POINTER;
  return side_copy_persp(source, target);
}

void ZQdeletePerspectiveCutsData(ZQmodel *model) { side_free_persp(model); }

void ZQdeleteBLTData(ZQmodel *model) { side_free_blt(model); }

void ZQdeleteTLTData(ZQmodel *model) { side_free_tlt(model); }
