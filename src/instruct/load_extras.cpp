// Two exported helpers of the instruction-list load: the query of the
// linearization record that a load leaves in the model, and an input
// builder that appends a variable with the row "variable >= 0" to a
// caller's growing instruction-list arrays.
#include <algorithm>

#include "instruct/instruct.h"
#include "instruct/load_state.h"

extern "C" ZQ_API int ZQgetLnzInfo(ZQmodel *model, int *rows_before, int *cols_before,
                                   int *ints_before, int *rows_added, int *cols_added,
                                   int *ints_added, int *nobj_lin, int *ncon_lin, int *obj_list,
                                   int *con_list) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  const instr_load_state *s = model->instr_load;
  if (model->status == ZQ_STATUS_UNLOADED || !model->has_instructions || !s ||
      (s->rows_before == 0 && s->cols_before == 0))
    return ZQERR_INFO_NOT_AVAILABLE;
  if (rows_before) *rows_before = s->rows_before;
  if (cols_before) *cols_before = s->cols_before;
  if (ints_before) *ints_before = s->ints_before;
  if (rows_added) *rows_added = s->rows_added;
  if (cols_added) *cols_added = s->cols_added;
  if (ints_added) *ints_added = s->ints_added;
  if (nobj_lin) *nobj_lin = s->nobj;
  if (ncon_lin) *ncon_lin = s->ncon;
  if (obj_list && s->obj_list) std::copy(s->obj_list, s->obj_list + s->nobj, obj_list);
  if (con_list && s->con_list) std::copy(s->con_list, s->con_list + s->ncon, con_list);
  return 0;
}

extern "C" ZQ_API int ZQaddInstructDummyVariable(int *nvars, int *ncons, int *ncode, int *conbeg,
                                                 int *conlen, int *code, char *vartypes,
                                                 char *contypes, double *lb, double *ub,
                                                 int *var_extra, int *con_extra) {
  if (!nvars || !ncons || !ncode || !conbeg || !conlen || !code || !vartypes || !contypes || !lb ||
      !ub)
    return ZQERR_ILLEGAL_NULL_POINTER;
  const int v = *nvars, r = *ncons, w = *ncode;
  if (v < 0 || r < 0 || w < 0) return ZQERR_ERROR_IN_INPUT;
  code[w] = EP_PUSH_VAR;
  code[w + 1] = v;
  conlen[r] = 2;
  contypes[r] = 'G';
  conbeg[r + 1] = conbeg[r] + 2;
  vartypes[v] = 'C';
  lb[v] = 0.0;
  ub[v] = 1e30;
  if (var_extra) var_extra[v] = 0;
  if (con_extra) con_extra[r] = 0;
  *nvars = v + 1, *ncons = r + 1, *ncode = w + 2;
  return 0;
}
