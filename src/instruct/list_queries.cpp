// What the model record asks of a loaded store through its hooks: the lists
// in the query layout (objective code first, then the constraints' code),
// the row property codes, and the copy of an instruction-list model, which
// reloads the source's lists into the target so that the target's matrix,
// quadratic and nonlinear data are rebuilt exactly as the source's were;
// the per-variable nonlinear-variable list is copied beside them.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "instruct/instruct.h"

int instruct_get_lists(ZQmodel *model, int *objsense, char *contypes, char *vartypes, int *code,
                       double *numbers, double *varvals, int *objbeg, int *objlen, int *rowbeg,
                       int *rowlen, double *lb, double *ub) {
  const Instruction &st = *model->instr;
  const Equation &obj = st.obj, &con = st.con;
  const int n = st.vars.count;
  if (objsense) *objsense = obj.nrows > 0 && obj.type[0] == 'G' ? -1 : 1;
  for (int i = 0; contypes && i < con.nrows; ++i) contypes[i] = con.type[static_cast<size_t>(i)];
  for (int j = 0; vartypes && j < n; ++j) vartypes[j] = st.vars.types[static_cast<size_t>(j)];
  if (code) {
    std::copy(obj.code.begin(), obj.code.begin() + obj.code_len, code);
    std::copy(con.code.begin(), con.code.begin() + con.code_len, code + obj.code_len);
  }
  for (int k = 0; numbers && k < st.nums.count; ++k)
    numbers[k] = st.nums.values[static_cast<size_t>(k)];
  for (int j = 0; j < n; ++j) {
    if (varvals) varvals[j] = st.vars.start[static_cast<size_t>(j)];
    if (lb) lb[j] = st.vars.lb[static_cast<size_t>(j)];
    if (ub) ub[j] = st.vars.ub[static_cast<size_t>(j)];
  }
  const int olen = obj.nrows > 0 ? obj.len[0] : 0;
  if (objbeg) *objbeg = 0;
  if (objlen) *objlen = olen;
  int at = olen;
  for (int i = 0; i < con.nrows; ++i) {
    if (rowbeg) rowbeg[i] = at;
    if (rowlen) rowlen[i] = con.len[static_cast<size_t>(i)];
    at += con.len[static_cast<size_t>(i)];
  }
  return 0;
}

int instruct_get_property(ZQmodel *model, int row, int *property) {
  const Instruction &st = *model->instr;
  const Equation &eq = row < 0 ? st.obj : st.con;
  const int r = row < 0 ? 0 : row;
  if (r >= eq.nrows || eq.props.size() <= static_cast<size_t>(r)) return ZQERR_INFO_NOT_AVAILABLE;
  *property = eq.props[static_cast<size_t>(r)];
  return 0;
}

namespace {

// The per-variable nonlinear-variable list travels with the lists.
int copy_nl_var_list(const ZQmodel *src, ZQmodel *dst) {
  std::free(dst->nlp_var_list);
  dst->nlp_var_list = nullptr;
  dst->nlp_var_list_len = 0;
  if (!src->nlp_var_list) return 0;
  const size_t n = static_cast<size_t>(std::max(src->nlp_var_list_len, 1));
  dst->nlp_var_list = static_cast<int *>(std::calloc(n, sizeof(int)));
  if (!dst->nlp_var_list) return ZQERR_OUT_OF_MEMORY;
  std::copy(src->nlp_var_list, src->nlp_var_list + src->nlp_var_list_len, dst->nlp_var_list);
  dst->nlp_var_list_len = src->nlp_var_list_len;
  return 0;
}

}  // namespace

int instruct_copy_model(ZQmodel *src, ZQmodel *dst) {
  const Instruction &st = *src->instr;
  const Equation &obj = st.obj, &con = st.con;
  if (obj.code.size() < static_cast<size_t>(obj.code_len) ||
      con.code.size() < static_cast<size_t>(con.code_len))
    return ZQERR_INSTRUCT_NOT_LOADED;
  if (src->string_state == 1 && st.strs.text.size() >= static_cast<size_t>(st.strs.count)) {
    std::vector<char *> texts;
    std::vector<std::string> copy(st.strs.text.begin(), st.strs.text.begin() + st.strs.count);
    for (std::string &t : copy) texts.push_back(t.data());
    if (int rc = ZQloadStringData(dst, st.strs.count, texts.data())) return rc;
  }
  std::vector<int> code(obj.code.begin(), obj.code.begin() + obj.code_len);
  code.insert(code.end(), con.code.begin(), con.code.begin() + con.code_len);
  std::vector<int> sense(static_cast<size_t>(obj.nrows)), objbeg(sense.size()),
      objlen(sense.size());
  for (int i = 0; i < obj.nrows; ++i) {
    sense[i] = obj.type[static_cast<size_t>(i)] == 'G' ? -1 : 1;
    objbeg[i] = obj.start[static_cast<size_t>(i)], objlen[i] = obj.len[static_cast<size_t>(i)];
  }
  std::vector<int> conbeg(static_cast<size_t>(con.nrows)), conlen(conbeg.size());
  for (int i = 0; i < con.nrows; ++i)
    conbeg[i] = obj.code_len + con.start[static_cast<size_t>(i)],
    conlen[i] = con.len[static_cast<size_t>(i)];
  const std::string contypes(con.type.begin(), con.type.begin() + con.nrows);
  const std::string vartypes(st.vars.types.begin(), st.vars.types.end());
  int rc = ZQloadInstruct(dst, con.nrows, obj.nrows, st.vars.count, st.nums.count, sense.data(),
                          contypes.c_str(), vartypes.c_str(), code.data(),
                          std::max(static_cast<int>(code.size()), 1), st.vars.tags.data(),
                          st.nums.values.data(), st.vars.start.data(), objbeg.data(), objlen.data(),
                          conbeg.data(), conlen.data(), st.vars.lb.data(), st.vars.ub.data());
  // Semicontinuous columns were loaded beside the lists.
  if (!rc && src->nsc > 0)
    rc = ZQloadSemiContData(dst, src->nsc, src->sc_col, src->sc_lb, src->sc_ub);
  if (!rc) rc = copy_nl_var_list(src, dst);
  return rc;
}
