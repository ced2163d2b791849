// The exported symmetry functions: search a model, read the column orbits,
// free the result.
//
// Orbits of a search on a presolved copy are numbered by the copy's
// columns; they are refused (2009) rather than handed out as the model's.
#include "mip/sym/sym.h"
#include "model/model.h"

extern "C" ZQ_API ZQsymInfo *ZQfindSymmetry(ZQmodel *model, int *error) {
  int rc = 0;
  SymInfo *info = ZQIsearchSymInfo(model, &rc);
  if (error) *error = rc;
  return info;
}

extern "C" ZQ_API int ZQgetOrbitInfo(ZQsymInfo *info, int *num_generators, int *num_col_orbits,
                                     int *starts, int *members) {
  if (!info) return ZQERR_ILLEGAL_NULL_POINTER;
  if (info->presolved) return ZQERR_INFO_NOT_AVAILABLE;
  const bool have = info->orbit_start && info->orbit_members && info->num_orbits > 0;
  if (num_generators) *num_generators = have ? info->num_generators : 0;
  if (num_col_orbits) *num_col_orbits = have ? info->num_col_orbits : 0;
  if (!have) return 0;
  if (starts)
    for (int k = 0; k < info->num_col_orbits; ++k) starts[k] = info->orbit_start[k];
  if (members)
    for (int j = 0; j < info->ncols; ++j) members[j] = info->orbit_members[j];
  return 0;
}

extern "C" ZQ_API int ZQdeleteSymmetry(ZQsymInfo **info) {
  ZQIdeleteSymInfo(info);
  return 0;
}
