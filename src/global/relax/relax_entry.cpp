// The exported relaxation entry and the loader's rule. A host calling
// ZQconvexrelaxModel on a loaded model gets the model's data rebuilt from the
// rewritten lists (so its counts and solves see the relaxed model); a failed
// host call gives the model back the lists it had. The loader calls the rule
// with the value of ZQ_IPARAM_NLP_CONVEXRELAX as the last step of a load.
#include <algorithm>
#include <new>
#include <string>
#include <utility>

#include "global/reform/global_rows.h"
#include "global/relax/relax_frame.h"
#include "instruct/flat_rows.h"
#include "instruct/instruct.h"
#include "model/model.h"

namespace {

// A model's instruction lists in the loader's flat form.
struct FlatModel : FlatRows {
  std::vector<int> tags;
  std::vector<int> flags[2], marks[2];  // per row of each list: flag word, source-row link
  std::vector<double> nums, lb, ub, start;
  std::string vartypes;
  std::vector<std::string> strings;
};

void flatten(const ZQmodel *m, FlatModel &f) {
  const Instruction &st = *m->instr;
  const VariableTable &v = st.vars;
  f.nums.assign(st.nums.values.begin(), st.nums.values.begin() + st.nums.count);
  f.lb.assign(v.lb.begin(), v.lb.begin() + v.count);
  f.ub.assign(v.ub.begin(), v.ub.begin() + v.count);
  f.start.assign(v.start.begin(), v.start.begin() + v.count);
  f.tags.assign(v.tags.begin(), v.tags.begin() + v.count);
  f.vartypes.assign(v.types.begin(), v.types.begin() + v.count);
  flatten_rows(st, f);
  for (int list = 0; list < 2; ++list) {
    const Equation &eq = list ? st.con : st.obj;
    for (int r = 0; r < eq.nrows; ++r) {
      const size_t k = static_cast<size_t>(r);
      f.flags[list].push_back(k < eq.flags.size() ? eq.flags[k] : 0);
      f.marks[list].push_back(k < eq.marks.size() ? eq.marks[k] : 0);
    }
  }
  if (m->string_state == 1)
    f.strings.assign(st.strs.text.begin(), st.strs.text.begin() + st.strs.count);
}

// The rows' flag words and source-row links, which the loader does not
// read from flat lists, are written back into the reloaded rows.
int restore_row_words(ZQmodel *m, const FlatModel &f) {
  if (!m->instr) return 0;
  for (int list = 0; list < 2; ++list) {
    Equation &eq = list ? m->instr->con : m->instr->obj;
    if (int rc = relax_rows_ready(eq)) return rc;
    const int n = std::min(eq.nrows, static_cast<int>(f.flags[list].size()));
    for (int r = 0; r < n; ++r) {
      eq.flags[static_cast<size_t>(r)] = f.flags[list][static_cast<size_t>(r)];
      eq.marks[static_cast<size_t>(r)] = f.marks[list][static_cast<size_t>(r)];
    }
  }
  return 0;
}

// Set while the entry reloads a model, so the loader does not relax it again.
thread_local int reloading = 0;

// Loads the model again from flat lists, keeping its relaxation records.
int reload(ZQmodel *m, FlatModel &f) {
  relax_state *rs = m->relax_state;
  m->relax_state = nullptr;
  const global_rows *g = global_rows_peek(m);
  const global_rows kept = g ? *g : global_rows{};
  ZQdeleteMatrixData(m);
  ZQdeleteInstruction(&m->instr);
  m->has_instructions = 0, m->string_state = 0;
  int rc = 0;
  if (!f.strings.empty()) {
    std::vector<char *> texts;
    for (std::string &t : f.strings) texts.push_back(t.data());
    rc = ZQloadStringData(m, static_cast<int>(texts.size()), texts.data());
  }
  ++reloading;
  // The rewritten rows stay in the store row by row (as a relaxed child's
  // do), also when the relaxed model came out linear.
  const int load_type = m->instruct_load_type;
  m->instruct_load_type = 1;
  if (rc == 0)
    rc = ZQloadNLPCode(m, static_cast<int>(f.conbeg.size()), static_cast<int>(f.objbeg.size()),
                       static_cast<int>(f.lb.size()), static_cast<int>(f.nums.size()),
                       f.sense.data(), f.contypes.c_str(), f.vartypes.c_str(), f.code.data(),
                       static_cast<int>(f.code.size()), f.tags.data(), f.nums.data(),
                       f.start.data(), f.objbeg.data(), f.objlen.data(), f.conbeg.data(),
                       f.conlen.data(), f.lb.data(), f.ub.data());
  --reloading;
  if (rc == 0) rc = restore_row_words(m, f);
  m->instruct_load_type = load_type;
  relax_state_free(m);
  m->relax_state = rs;
  if (global_rows *gr = global_rows_get(m)) *gr = kept;
  return rc;
}

int host_call(ZQmodel *m, int mode) {
  FlatModel before, after;
  flatten(m, before);
  const global_rows *g = global_rows_peek(m);
  const global_rows fields = g ? *g : global_rows{};
  int rc = convexrelax_model(m, mode);
  if (rc == 0) {
    flatten(m, after);
    rc = reload(m, after);
  }
  if (rc) {
    const int undo = reload(m, before);
    (void)undo;  // the lists were loadable before the call
    if (global_rows *gr = global_rows_get(m)) *gr = fields;
  }
  return rc;
}

}  // namespace

namespace {

// The flag words a child's maker handed over: copied into the rows of the
// same index, then the fields are cleared (the arrays are the parent's).
int take_handed_flags(ZQmodel *m) {
  relax_state *rs = relax_state_peek(m);
  if (!rs || (!rs->handover_obj_flags && !rs->handover_con_flags)) return 0;
  Instruction &st = *m->instr;
  int rc = relax_rows_ready(st.obj);
  if (!rc) rc = relax_rows_ready(st.con);
  for (int list = 0; list < 2 && !rc; ++list) {
    Equation &eq = list ? st.con : st.obj;
    const int *from = list ? rs->handover_con_flags : rs->handover_obj_flags;
    const int n = std::min(eq.nrows, list ? rs->handover_con_rows : rs->handover_obj_rows);
    for (int r = 0; from && r < n; ++r) eq.flags[static_cast<size_t>(r)] = from[r];
  }
  rs->handover_obj_flags = rs->handover_con_flags = nullptr;
  rs->handover_obj_rows = rs->handover_con_rows = 0;
  return rc;
}

}  // namespace

int relax_load_rule(ZQmodel *m, int v) {
  if (int rc = take_handed_flags(m)) return rc;
  if (reloading) return 0;
  // A bound sub-model packs its copy of the parent's rows.
  if (v == 0) {
    const GOPPam *g = m->GOPPam_;
    return g && g->gop_subout_mode != 0 && g->gop_bound_solve != 0 ? convexrelax_model(m, 0) : 0;
  }
  const global_rows *gr = global_rows_peek(m);
  const int atomic = gr ? gr->atomic_rows : 0;
  if (v < 0) return atomic == 0 ? convexrelax_model(m, v) : 0;
  if (atomic == 0)
    if (int rc = convexrelax_model(m, 1)) return rc;
  return v >= 2 ? convexrelax_model(m, v) : 0;
}

extern "C" ZQ_API int ZQconvexrelaxModel(ZQmodel *model, int mode) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->has_instructions || !model->instr) return model_fail(model, ZQERR_INSTRUCT_NOT_LOADED);
  try {
    const int rc = model->loading_instructions ? convexrelax_model(model, mode) : host_call(model, mode);
    return rc ? model_fail(model, rc) : 0;
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}
