// Row properties and global-solver priorities of a loaded instruction-list
// model. A row's property is the convexity code the row parser would
// otherwise derive; rows declared convex, concave, cone or of the special
// composition code (3 to 6) are listed with their linear support in the
// store's special-equation list, which the tangent-plane cuts of the global
// solver read. Priorities are one clamped int per variable.
#include <algorithm>
#include <new>

#include "instruct/instruct.h"

namespace {

// The row's linear support from the row-wise copy of the loaded matrix (the
// objective is its last row); 2031 when the model's data were reset since.
int linear_support(const Instruction &st, int ncons, int row, std::vector<int> &cols) {
  const RowwiseCopy &rw = st.rowwise;
  const int r = row < 0 ? ncons : row;
  if (rw.beg.size() < static_cast<size_t>(ncons) + 2) return ZQERR_MODEL_NOT_LOADED;
  cols.assign(rw.col.begin() + rw.beg[r], rw.col.begin() + rw.beg[r + 1]);
  return 0;
}

int set_property(ZQmodel *m, int row, int code) {
  Instruction &st = *m->instr;
  if (row < -1 || row >= m->ncons) return ZQERR_INDEX_OUT_OF_RANGE;
  if (code < 0 || code > 6) return ZQERR_PARAMETER_OUT_OF_RANGE;
  Equation &eq = row < 0 ? st.obj : st.con;
  const size_t r = row < 0 ? 0 : static_cast<size_t>(row);
  if (eq.props.size() <= r) return ZQERR_ILLEGAL_NULL_POINTER;
  const int old = eq.props[r];
  if (code >= 3 && code <= 6) {
    if (old != 0 && old != code) {
      for (SpecialEquation &e : st.special)
        if (e.row == row) {
          e.property = code;
          eq.props[r] = code;
          return 0;
        }
    }
    std::vector<int> cols;
    if (int rc = linear_support(st, m->ncons, row, cols)) return rc;
    st.special.push_back({row, code, std::move(cols)});
  }
  eq.props[r] = code;
  return 0;
}

}  // namespace

extern "C" ZQ_API int ZQsetConstraintProperty(ZQmodel *model, int row, int code) {
  if (!model || !model->instr) return ZQERR_ILLEGAL_NULL_POINTER;
  int rc = 0;
  try {
    rc = set_property(model, row, code);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  return rc ? model_fail(model, rc) : 0;
}

extern "C" ZQ_API int ZQsetGOPVariablePriority(ZQmodel *model, int var, int priority) {
  if (!model || !model->instr || model->instr->vars.count < 1) return ZQERR_ILLEGAL_NULL_POINTER;
  Instruction &st = *model->instr;
  if (var < 0 || var >= st.vars.count) return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
  try {
    if (st.var_priority.size() < static_cast<size_t>(st.vars.count))
      st.var_priority.resize(static_cast<size_t>(std::max(st.vars.cap, st.vars.count)), 0);
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
  st.var_priority[static_cast<size_t>(var)] = std::clamp(priority, -100, 100);
  return 0;
}
