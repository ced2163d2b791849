// Creation and release of the instruction store and its allocation groups.
#include "instruct/store.h"

#include <algorithm>
#include <new>

#include "instruct/instruct.h"

// A model that already has a store keeps it unchanged, and the call still returns 0.
int ZQallocateInstruction(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->instr) return 0;
  try {
    model->instr = new Instruction();
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

// Takes the address of the pointer so that it can be nulled after the delete, which makes a second
// call harmless.
int ZQdeleteInstruction(Instruction **store) {
  if (!store) return 0;
  delete *store;
  *store = nullptr;
  return 0;
}

// Discards the list's old content, then sizes it: 4 rows give 40 code words. The constant array is
// left empty here.
int ZQallocateEquation(Equation &list, int rows) {
  try {
    list = Equation();
    list.row_cap = rows;
    list.code_cap = 10 * rows;
    list.code.assign(static_cast<size_t>(list.code_cap), 0);
    const size_t n = static_cast<size_t>(rows);
    list.start.assign(n, 0), list.end.assign(n, 0), list.len.assign(n, 0);
    list.type.assign(n, 0), list.props.assign(n, 0), list.cls.assign(n, 0);
    list.flags.assign(n, 0), list.marks.assign(n, 0);
  } catch (const std::bad_alloc &) {
    // An emptied list has zero capacities again, so they never claim storage that was not
    // obtained.
    list = Equation();
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

// Gives the interpreter stacks 64 zeroed slots. The row capacities must be set before, since the
// row arrays get row_cap + 1 entries.
int AllocSV0(Instruction &st) {
  try {
    for (auto *v : {&st.value, &st.deriv, &st.lower, &st.upper}) v->assign(64, 0.0);
    for (auto *v : {&st.err, &st.strk, &st.lf, &st.qf, &st.conv}) v->assign(64, 0);
    for (Equation *e : {&st.obj, &st.con}) {
      const size_t n = static_cast<size_t>(e->row_cap) + 1;
      e->cls.assign(n, 0), e->flags.assign(n, 0), e->marks.assign(n, 0);
    }
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

// Needs the variable count and the row, code and number capacities in place. Existing values are
// overwritten with defaults; with_code 0 spares the code words.
int AllocSV1(Instruction &st, int with_code) {
  try {
    const size_t n = static_cast<size_t>(st.vars.count);
    st.vars.tags.assign(n, 0), st.vars.lb.assign(n, 0.0), st.vars.ub.assign(n, 0.0);
    st.vars.start.assign(n, 0.0), st.vars.types.assign(n, 'C');
    for (Equation *e : {&st.obj, &st.con}) {
      const size_t r = static_cast<size_t>(e->row_cap) + 1;
      e->start.assign(r, 0), e->end.assign(r, 0), e->len.assign(r, 0);
      e->type.assign(r, 0), e->props.assign(r, 0), e->constant.assign(r, 0.0);
      if (with_code) e->code.assign(static_cast<size_t>(e->code_cap), 0);
    }
    st.nums.values.assign(static_cast<size_t>(std::max(st.nums.cap, 1)), 0.0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

// Resets the structure arrays before the form analysis fills them, and passes on an error from
// InitLF.
int AllocSV2(Instruction &st) {
  try {
    const size_t n = static_cast<size_t>(st.vars.count);
    for (NonzeroPart *p : {&st.obj_part, &st.con_part}) *p = NonzeroPart();
    st.obj_part.row_nnz.assign(static_cast<size_t>(st.obj.row_cap) + 1, 0);
    st.con_part.row_nnz.assign(static_cast<size_t>(st.con.row_cap) + 1, 0);
    st.obj_dense.assign(static_cast<size_t>(std::max(st.obj.row_cap, 1)) * n, 0.0);
    st.nl_var.assign(n, 0);
    st.qterms.clear();
    st.qterms.reserve(64);
    if (int rc = InitLF(st.vars.count, st.pool)) return rc;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

// Swaps with empty vectors because clear would keep their capacity. The term pool is not touched.
void FreeSV2(ZQmodel *model) {
  if (!model || !model->instr) return;
  Instruction &st = *model->instr;
  for (NonzeroPart *p : {&st.obj_part, &st.con_part}) *p = NonzeroPart();
  std::vector<double>().swap(st.obj_dense);
  std::vector<int>().swap(st.nl_var);
  std::vector<QuadTerm>().swap(st.qterms);
  std::vector<int>().swap(st.nl_col_beg), std::vector<int>().swap(st.nl_col_rows);
  std::vector<int>().swap(st.nl_col_cnt), std::vector<int>().swap(st.nl_obj_vars);
}

// The first call only creates a table of 10 entries. Later, a negative index makes room in the
// table, and any other index makes room in that entry's position list.
int setjust_stv_space(StoLPData &data, int which, int index) {
  try {
    if (data.cap == 0) {
      data.entries.assign(10, StoEntry());
      data.cap = 10;
      data.count = 0;
      return 0;
    }
    if (index < 0) {
      // Grows while one free entry remains: at capacity 10, a count of 9 doubles it to 20. The
      // resize can move the entries, so references to them must not be kept across this call.
      if (data.cap < data.count + 2) {
        data.cap *= 2;
        data.entries.resize(static_cast<size_t>(data.cap));
      }
      return 0;
    }
    StoEntry &e = data.entries[static_cast<size_t>(index)];
    int &cap = which == 0 ? e.obj_cap : e.con_cap;
    std::vector<int> &pos = which == 0 ? e.obj_pos : e.con_pos;
    // The same margin holds here: capacity 2 with one stored position becomes 4.
    if ((which == 0 || which == 1) && cap < static_cast<int>(pos.size()) + 2) {
      cap *= 2;
      pos.reserve(static_cast<size_t>(cap));
    }
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}
