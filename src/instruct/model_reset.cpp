// Model data reset: ZQdeleteMatrixData empties a model of its loaded data
// but keeps the record (environment link, parameters, callbacks) and its
// instruction store, whose lists, code, numbers, variables, strings and
// stochastic entries stay so the model can be rebuilt from them. The
// per-row results of the last analysis are cleared.
#include <algorithm>
#include <cstdlib>

#include "global/reform/global_rows.h"
#include "global/relax/relax_state.h"
#include "instruct/instruct.h"
#include "instruct/load_state.h"

namespace {

void reset_list(Equation &eq) {
  const size_t n = static_cast<size_t>(eq.nrows);
  for (auto *v : {&eq.cls, &eq.flags, &eq.marks})
    std::fill(v->begin(), v->begin() + static_cast<std::ptrdiff_t>(std::min(n, v->size())), 0);
  std::fill(eq.constant.begin(),
            eq.constant.begin() + static_cast<std::ptrdiff_t>(std::min(n, eq.constant.size())),
            0.0);
}

void reset_store(Instruction &st) {
  st.qterms.clear();
  st.const_col = -1;
  st.quad_flag = 0;
  st.obj_part.nnz = st.con_part.nnz = st.obj_part.nl_nnz = st.con_part.nl_nnz = 0;
  st.error_row = 0;
  st.nfun = st.ngrad = st.nhess = 0;
  reset_list(st.obj);
  reset_list(st.con);
  std::vector<int>().swap(st.nl_var);
  std::vector<double>().swap(st.vars.work);
  st.rowwise = RowwiseCopy{};
}

}  // namespace

int ZQdeleteMatrixData(ZQmodel *model) {
  if (!model) return 0;
  model_reset_data(model);
  if (model->instr) reset_store(*model->instr);
  instr_load_state_free(model);
  global_rows_free(model);
  relax_state_free(model);
  model->has_instructions = model->instr_origin = model->loading_instructions = 0;
  model->relax_depth = model->relax_mark = 0;
  model->rs_gen_percent = 0;
  std::fill(model->rs_gen_counts, model->rs_gen_counts + 4, 0);
  model->inst_min_coef = 1e30, model->inst_min_coef_row = model->inst_min_coef_col = -1;
  model->inst_max_coef = -1e30, model->inst_max_coef_row = model->inst_max_coef_col = -1;
  return 0;
}
