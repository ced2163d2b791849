// The model's convex-function records: every piece of a function a member
// enveloped (its code, curvature, auxiliary and operand variables), so the
// global solver's cut passes can add tangents at the points they visit. The
// list starts with room for 16 and doubles when the record being prepared
// would take the last slot, so one slot is always spare.
#include <cstdlib>
#include <cstring>

#include "global/relax/relax_frame.h"
#include "model/model.h"

namespace {

constexpr int kFirstCapacity = 16;

}  // namespace

int allocate_Convex_func(ZQmodel *model, int n) {
  relax_state *rs = relax_state_get(model);
  if (!rs) return ZQERR_OUT_OF_MEMORY;
  if (rs->maxConvexFunc <= 0) {
    auto *recs = static_cast<ConvexFuncRecord *>(std::calloc(kFirstCapacity, sizeof(ConvexFuncRecord)));
    if (!recs) return ZQERR_OUT_OF_MEMORY;
    std::free(rs->convexFunc);
    rs->convexFunc = recs, rs->maxConvexFunc = kFirstCapacity;
  } else if (rs->nConvexFunc + 1 >= rs->maxConvexFunc) {
    const int cap = 2 * rs->maxConvexFunc;
    auto *recs = static_cast<ConvexFuncRecord *>(
        std::realloc(rs->convexFunc, static_cast<size_t>(cap) * sizeof(ConvexFuncRecord)));
    if (!recs) return ZQERR_OUT_OF_MEMORY;
    std::memset(static_cast<void *>(recs + rs->maxConvexFunc), 0,
                static_cast<size_t>(cap - rs->maxConvexFunc) * sizeof(ConvexFuncRecord));
    rs->convexFunc = recs, rs->maxConvexFunc = cap;
  }
  ConvexFuncRecord &r = rs->convexFunc[rs->nConvexFunc];
  std::free(r.vars);
  r = ConvexFuncRecord{};
  if (n > 0) {
    r.vars = static_cast<int *>(std::calloc(static_cast<size_t>(n), sizeof(int)));
    if (!r.vars) return ZQERR_OUT_OF_MEMORY;
  }
  r.nVars = n > 0 ? n : 0;
  return 0;
}

void ZQdeleteConvex_func(ZQmodel *model) {
  relax_state *rs = relax_state_peek(model);
  if (!rs) return;
  for (int k = 0; k < rs->maxConvexFunc && rs->convexFunc; ++k) std::free(rs->convexFunc[k].vars);
  std::free(rs->convexFunc);
  rs->convexFunc = nullptr;
  rs->nConvexFunc = rs->maxConvexFunc = 0;
}

int record_convex_func(ZQmodel *model, int row, int code_length, int convex, int aux, int x) {
  const relax_state *rs = relax_state_peek(model);
  if (!rs || !rs->convfRecord || !rs->convfModel) return 0;
  if (int rc = allocate_Convex_func(model, 1)) return rc;
  relax_state *w = relax_state_peek(model);
  ConvexFuncRecord &r = w->convexFunc[w->nConvexFunc];
  r.row = row, r.codeLength = code_length, r.convex = convex, r.auxVar = aux;
  r.vars[0] = x, r.hasSplit = 0;
  ++w->nConvexFunc;
  return 0;
}
