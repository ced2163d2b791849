// Relaxed child models: copies of an instruction-list model, in its
// environment, whose code is reloaded with the relaxation parameter set to
// the requested mode, so the loader runs the relaxation driver on the way
// in. The child takes the parent's settings and relaxation fields, its
// special ordered, cardinality, semicontinuous and all-different data are
// carried over and rewritten as rows, and the time spent is charged to the
// parent's time limit. Mode -8 builds the one-row child of a variable's
// bound problem from the parent's pending code.
#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "foundation/lt_time.h"
#include "global/reform/global_rows.h"
#include "global/relax/relax_frame.h"
#include "instruct/flat_rows.h"
#include "instruct/instruct.h"
#include "mip/entry/sets_reform.h"
#include "env/env.h"
#include "model/model.h"
#include "model/structured_data.h"

namespace {

// The child's settings: the parent's parameter records, relaxation fields
// and family links.
void take_settings(ZQmodel *c, ZQmodel *p) {
  if (p->SolverPam_ && c->SolverPam_) c->SolverPam_->solver_timlmt = p->SolverPam_->solver_timlmt;
  if (p->SplexPam_ && c->SplexPam_) *c->SplexPam_ = *p->SplexPam_;
  if (p->BandBPam_ && c->BandBPam_) *c->BandBPam_ = *p->BandBPam_;
  if (p->NLPPam_ && c->NLPPam_) *c->NLPPam_ = *p->NLPPam_;
  if (p->GOPPam_ && c->GOPPam_) *c->GOPPam_ = *p->GOPPam_;
  if (c->BandBPam_) c->BandBPam_->nlp_convex = 0;
  c->relax_depth = p->relax_depth + 1;
  c->instruct_load_type = 1;
}

int take_relax_fields(ZQmodel *c, ZQmodel *p, int mode) {
  global_rows *cg = global_rows_get(c);
  relax_state *cs = relax_state_get(c);
  if (!cg || !cs) return ZQERR_OUT_OF_MEMORY;
  if (const global_rows *pg = global_rows_peek(p)) {
    cg->reform_mark = pg->reform_mark;
    cg->first_search_row = pg->first_search_row;
    cg->atomic_rows = pg->atomic_rows;
  }
  cs->root = relax_root(p), cs->parent = p;
  if (mode == 1) cg->atomic_switch = 1;
  if (mode > 1) {
    cg->search_start_switch = 1;
    const global_rows *pg = global_rows_peek(p);
    if (pg && pg->atomic_switch) cs->atomic_source = p, cg->atomic_source = 1;
    cs->convfRecord = 1, cs->convfModel = p;
    if (c->SolverPam_ && p->NLPPam_) {
      double feastol = 0;
      if (model_get_dou_param(c, ZQ_DPARAM_SOLVER_FEASTOL, &feastol) == 0 &&
          p->NLPPam_->nlp_feastol > feastol)
        ZQsetModelDouParameter(c, ZQ_DPARAM_SOLVER_FEASTOL, p->NLPPam_->nlp_feastol);
    }
  }
  return 0;
}

// The parent's rows as one code buffer.
using ChildLists = FlatRows;

// Mode -8: objective = the pending code's first two words, one 'E' row of the rest.
int pending_rows(const Instruction &st, ChildLists &f) {
  const Equation &con = st.con;
  const int b = con.nrows > 0 ? con.end[con.nrows - 1] : 0, e = con.code_len;
  if (e - b < 3) return ZQERR_INTERNAL_ERROR;
  f.code.assign(con.code.begin() + b, con.code.begin() + e);
  f.objbeg = {0}, f.objlen = {2}, f.sense = {1};
  f.conbeg = {2}, f.conlen = {e - b - 2};
  f.contypes.assign(1, 'E');
  return 0;
}

// The parent's row flag words go to the child's rows of the same index
// (the load copies them; relax_entry.cpp).
void hand_over_flags(ZQmodel *c, const Instruction &st) {
  relax_state *cs = relax_state_peek(c);
  if (!cs) return;
  const int no = std::min<int>(st.obj.nrows, static_cast<int>(st.obj.flags.size()));
  const int nc = std::min<int>(st.con.nrows, static_cast<int>(st.con.flags.size()));
  cs->handover_obj_flags = no > 0 ? st.obj.flags.data() : nullptr, cs->handover_obj_rows = no;
  cs->handover_con_flags = nc > 0 ? st.con.flags.data() : nullptr, cs->handover_con_rows = nc;
}

int load_child(ZQmodel *c, ZQmodel *p, int mode) {
  const Instruction &st = *p->instr;
  ChildLists f;
  int relax = mode == -6 || mode == -8 ? 0 : mode;
  if (mode == -8) {
    if (int rc = pending_rows(st, f)) return rc;
  } else {
    flatten_rows(st, f);
  }
  if (int rc = ZQsetModelIntParameter(c, ZQ_IPARAM_NLP_CONVEXRELAX, relax)) return rc;
  if (p->string_state == 1 && st.strs.count > 0) {
    std::vector<std::string> texts(st.strs.text.begin(), st.strs.text.begin() + st.strs.count);
    std::vector<char *> ptrs;
    for (std::string &t : texts) ptrs.push_back(t.data());
    if (int rc = ZQloadStringData(c, static_cast<int>(ptrs.size()), ptrs.data())) return rc;
  }
  if (mode != -8) hand_over_flags(c, st);
  const VariableTable &v = st.vars;
  std::string types(v.types.begin(), v.types.begin() + v.count);
  const int rc = ZQloadNLPCode(c, static_cast<int>(f.conbeg.size()), static_cast<int>(f.objbeg.size()),
                       v.count, st.nums.count, f.sense.data(), f.contypes.c_str(), types.c_str(),
                       f.code.data(), static_cast<int>(f.code.size()), v.tags.data(),
                       st.nums.values.data(), v.start.data(), f.objbeg.data(), f.objlen.data(),
                       f.conbeg.data(), f.conlen.data(), v.lb.data(), v.ub.data());
  // A load that stopped before the hand-over leaves no pointer into the parent.
  if (relax_state *cs = relax_state_peek(c)) {
    cs->handover_obj_flags = cs->handover_con_flags = nullptr;
    cs->handover_obj_rows = cs->handover_con_rows = 0;
  }
  return rc;
}

// Branching priorities, sets, semicontinuous and all-different data.
int carry_structures(ZQmodel *c, ZQmodel *p) {
  Instruction &cs = *c->instr;
  const Instruction &ps = *p->instr;
  if (!ps.var_priority.empty()) {
    if (cs.var_priority.size() < static_cast<size_t>(cs.vars.cap)) cs.var_priority.resize(cs.vars.cap, 0);
    const int n = std::min(cs.vars.count, ps.vars.count);
    for (int j = 0; j < n && j < static_cast<int>(ps.var_priority.size()); ++j)
      cs.var_priority[j] = ps.var_priority[j];
  }
  return relax_copy_structures(c, p, ps.vars.ub.data(), true);
}

// Row properties of the feasibility and epigraph children.
int copy_properties(ZQmodel *c, ZQmodel *p) {
  const int pm = p->instr->con.nrows, cm = c->instr->con.nrows;
  int prop = 0;
  if (ZQgetConstraintProperty(p, -1, &prop) == 0 && prop != 0)
    if (int rc = ZQsetConstraintProperty(c, cm == pm ? -1 : pm, prop)) return rc;
  for (int r = 0; r < pm && r < cm; ++r)
    if (ZQgetConstraintProperty(p, r, &prop) == 0 && prop != 0)
      if (int rc = ZQsetConstraintProperty(c, r, prop)) return rc;
  return 0;
}

int build_child(ZQmodel *c, ZQmodel *p, int mode, const lt_time &start) {
  take_settings(c, p);
  if (int rc = take_relax_fields(c, p, mode)) return rc;
  if (int rc = load_child(c, p, mode)) return rc;
  if (mode != -8)
    if (int rc = carry_structures(c, p)) return rc;
  if (mode <= 0 && mode != -8)
    if (int rc = copy_properties(c, p)) return rc;
  return relax_charge_child_time(c, p, start);
}

}  // namespace

int setup_relax_model(ZQmodel **child, ZQmodel *parent, int mode) {
  if (!child) return ZQERR_ILLEGAL_NULL_POINTER;
  *child = nullptr;
  if (!parent) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!parent->has_instructions || !parent->instr) return ZQERR_INSTRUCT_NOT_LOADED;
  const lt_time start = lt_get_cputime();
  int err = 0;
  ZQmodel *c = ZQcreateModel(parent->env, &err);
  if (!c) return ZQERR_OUT_OF_MEMORY;
  int rc = 0;
  try {
    rc = build_child(c, parent, mode, start);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (rc) {
    ZQdeleteModel(&c);
    return rc;
  }
  *child = c;
  return 0;
}

int compare_int_sort(const void *a, const void *b) {
  const int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

#ifndef NDEBUG
int writeInst(ZQmodel *model, const char *path) {
  if (!model || !model->instr || !path) return ZQERR_ILLEGAL_NULL_POINTER;
  std::FILE *f = std::fopen(path, "w");
  if (!f) {
    env_log_host(model->env, "writeInst: cannot open %s for writing\n", path);
    return ZQERR_ERROR_IN_INPUT;
  }
  const Instruction &st = *model->instr;
  for (int list = 0; list < 2; ++list) {
    const Equation &eq = list ? st.con : st.obj;
    for (int k = 0; k < eq.nrows; ++k) {
      std::fprintf(f, list ? "Con -- %d\n" : "Obj -- %d\n", list ? k : -k);
      for (int q = eq.start[k]; q < eq.end[k]; ++q) std::fprintf(f, "\t%5d: %d\n", q, eq.code[q]);
    }
  }
  return std::fclose(f);
}
#endif
