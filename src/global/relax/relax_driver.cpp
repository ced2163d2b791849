// ZQconvexrelaxModel: turns the nonlinear part of an instruction-list model,
// in place, into a form the global solver can bound. Mode 1 gives every
// nonlinear operator an auxiliary variable and a defining row (then a pass
// that reuses repeated sums); modes 2 and above relax at that level
// (envelope rows, or bounds only at 3 and 13); modes -1 to -5 rewrite only
// the objective, for the feasibility and epigraph sub-models; mode 0 packs.
// The driver owns the order of the phases, the work stack and the lists it
// leaves on the model (relaxed opcodes, relaxed rows); the walk relaxes one
// row and the members in ops/ one operator. Called by a host, the model's
// data are rebuilt from the rewritten lists afterwards, and a failed call
// gives the model back its lists as they were.
#include <algorithm>
#include <cmath>
#include <new>

#include "global/reform/global_rows.h"
#include "global/relax/relax_frame.h"
#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "model/model.h"

namespace {

constexpr int kStackCapacity = 64;     // first capacity of the walk's stack
constexpr int kOpcodeRoom = 100;       // fewer than 100 opcodes can ever be relaxed
constexpr double kInf = 1e30;

// ---- objective rewrites ---------------------------------------------------------------------
// Writes one instruction over objective row 0 and erases the rest of it.
void overwrite_objective(Instruction &st, int opcode, int operand) {
  Equation &obj = st.obj;
  const int b = obj.start[0], e = obj.end[0];
  if (e - b >= 2) {
    obj.code[static_cast<size_t>(b)] = opcode, obj.code[static_cast<size_t>(b) + 1] = operand;
    EraseExpression(obj, b + 2, e);
  } else if (e - b == 1) {
    obj.code[static_cast<size_t>(b)] = EP_FALSE;  // a one-word row reads 0 as one word
  }
}

void zero_objective(Instruction &st) { overwrite_objective(st, EP_PUSH_NUM, -8); }

int objective_range(ZQmodel *m, double *lo, double *hi) {
  VariableTable &v = m->instr->vars;
  double val = 0;
  if (int rc = exec_instruct(m, 3, 0, 0, 0, 0, 0, v.start.data(), v.lb.data(), v.ub.data(), &val,
                             nullptr, lo, hi, false))
    return rc;
  *lo = std::clamp(*lo, -kInf, kInf), *hi = std::clamp(*hi, -kInf, kInf);
  return 0;
}

// The violation bound of the elastic form from the largest |rhs| M.
double violation_bound(double M) {
  if (10 * M > 1e6) return 1e6;
  if (M == 0) return 10;
  if (M == 1) return 2e-5;
  if (M < 1) return 1e30;
  return 10 * M;
}

// Zero objective: minimise the violation v of the nonlinear equalities,
// each g = 0 becoming g - v <= 0 and g + v >= 0.
int elastic_form(ZQmodel *m) {
  ZQmodel *root = relax_root(m);
  if (!root->has_instructions || !root->instr) return 0;
  Instruction &st = *m->instr;
  st.obj.type[0] = 'L';
  m->objsense = 1;
  double M = 0;
  for (int i = 0; i < root->ncons && root->rhs; ++i) M = std::max(M, std::fabs(root->rhs[i]));
  int v = -1;
  if (int rc = AddVariable(st.vars, 'C', &v, 0, violation_bound(M))) return rc;
  Equation &obj = st.obj;
  if (obj.code_cap < 2) {
    obj.code.resize(std::max<size_t>(obj.code.size(), 2));
    obj.code_cap = static_cast<int>(obj.code.size());
  }
  obj.code[0] = EP_PUSH_VAR, obj.code[1] = v;
  obj.code_len = 2, obj.nrows = 1, obj.start[0] = 0, obj.end[0] = 2, obj.len[0] = 2;
  obj.start[1] = 2, obj.erased = 0;
  const Equation &rcon = root->instr->con;
  Equation &con = st.con;
  const int n = con.nrows;
  for (int r = 0; r < n; ++r) {
    const size_t k = static_cast<size_t>(r);
    const bool nonlinear = r < rcon.nrows && rcon.cls[k] != 0;
    if (con.type[k] != 'E' || !nonlinear || con.end[k] <= con.start[k]) continue;
    const int b = con.code_len;
    int rc = 0;
    if ((rc = PushExpression(con, con, con.start[k], con.end[k])) ||
        (rc = PushInstruction(con, EP_PUSH_VAR, v)) || (rc = PushInstruction(con, EP_MINUS, 0)) ||
        (rc = AddConstraint(con, 'L')))
      return rc;
    EraseExpression(con, con.start[k], con.end[k]);
    const int e = con.code_len - 1;
    if ((rc = PushExpression(con, con, b, e)) || (rc = PushInstruction(con, EP_PLUS, 0)) ||
        (rc = AddConstraint(con, 'G')))
      return rc;
  }
  return 0;
}

// Epigraph form: the objective f becomes t with the row f - t (type of the
// objective's sense).
int epigraph_form(ZQmodel *m) {
  Instruction &st = *m->instr;
  Equation &obj = st.obj, &con = st.con;
  const int b = obj.start[0], e = obj.end[0];
  if (e - b <= 2 && obj.code[static_cast<size_t>(b)] == EP_PUSH_VAR) return 0;
  int t = -1, rc = 0;
  if ((rc = AddVariable(st.vars, 'C', &t, -kInf, kInf))) return rc;
  if ((rc = PushExpression(obj, con, b, e)) || (rc = PushInstruction(con, EP_PUSH_VAR, t)) ||
      (rc = PushInstruction(con, EP_MINUS, 0)) || (rc = AddConstraint(con, obj.type[0])))
    return rc;
  overwrite_objective(st, EP_PUSH_VAR, t);
  return 0;
}

int feasibility_or_epigraph(ZQmodel *m) {
  double lo = 0, hi = 0;
  if (int rc = objective_range(m, &lo, &hi)) return rc;
  const FrameTol tol = frame_tol(m, 0, -1);
  const bool zero = relax_calc_gap(2, hi, lo, tol.flt) <= tol.flt &&
                    std::max(std::fabs(lo), std::fabs(hi)) <= tol.box;
  return zero ? elastic_form(m) : epigraph_form(m);
}

int objective_rewrite(ZQmodel *m, int mode, bool *done) {
  Instruction &st = *m->instr;
  *done = true;
  switch (mode) {
    case -1: return feasibility_or_epigraph(m);
    case -2: {
      int words = 0;
      for (int q = st.obj.start[0]; q < st.obj.end[0]; ++q) words += st.obj.code[q] != 0;
      if (words >= 2) return zero_objective(st), 0;
      *done = false;
      return 0;
    }
    case -3: zero_objective(st); return feasibility_or_epigraph(m);
    case -4: zero_objective(st); return 0;
    case -5: {
      int v = -1;
      if (int rc = AddVariable(st.vars, 'C', &v, 0, kInf)) return rc;
      overwrite_objective(st, EP_PUSH_VAR, v);
      return 0;
    }
    default: *done = false; return 0;
  }
}

// ---- the row passes ------------------------------------------------------------------------------
struct Pass {
  ZQmodel *m;
  relax_state &rs;
  RelaxStack stack;
  int rows_at_start;  // constraint rows when the driver started
};

void note_relaxed(Pass &p, int list, int row, int rows_before) {
  if (p.m->instr->con.nrows == rows_before) return;
  std::vector<int> &rows = list ? p.rs.con_rows : p.rs.obj_rows;
  if (list == 1 && row >= p.rows_at_start) return;
  if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(row);
}

int relax_row(Pass &p, int list, int row, int level) {
  if (int rc = relax_hooks_table().time_poll(p.m)) return rc;
  const int before = p.m->instr->con.nrows;
  if (int rc = ZQconvexrelaxEquation(p.m, list, row, 0, 0, p.stack, -1, level)) return rc;
  note_relaxed(p, list, row, before);
  return 0;
}

int row_passes(Pass &p, int mode) {
  Instruction &st = *p.m->instr;
  global_rows &gr = *global_rows_get(p.m);
  int from = 0, to = st.con.nrows, nobj = st.obj.nrows;
  if (gr.first_search_row != 0 && gr.atomic_rows != 0) {
    from = gr.first_search_row, to = std::min(gr.atomic_rows, st.con.nrows), nobj = 0;
  } else if (gr.first_search_row == 0 && gr.atomic_rows == 0) {
    gr.first_search_row = st.con.nrows;
  }
  const bool atomize = mode == 1 && p.m->GOPPam_ && p.m->GOPPam_->gop_quadmd != 0 &&
                       relax_hooks_table().atomize;
  if (atomize) return relax_hooks_table().atomize(p.m);
  for (int k = 0; k < nobj; ++k)
    if (int rc = relax_row(p, 0, k, mode)) return rc;
  for (int k = from; k < to; ++k) {
    const int level = mode >= 2 && st.con.flags[static_cast<size_t>(k)] == 2 ? kLevelBoundsOnly : mode;
    if (int rc = relax_row(p, 1, k, level)) return rc;
  }
  if (mode == 1 && gr.atomic_rows == 0) {
    for (int k = 0; k < st.obj.nrows; ++k)
      if (int rc = relax_row(p, 0, k, kLevelSums)) return rc;
    for (int k = 0; k < st.con.nrows; ++k)
      if (int rc = relax_row(p, 1, k, kLevelSums)) return rc;
  }
  return 0;
}

// Multilinear envelopes from the parent of a box relaxation.
int parent_envelopes(ZQmodel *m, const relax_state &rs) {
  ZQmodel *parent = rs.parent;
  if (!parent) return 0;
  const relax_hooks &h = relax_hooks_table();
  if (parent->GOPPam_ && parent->GOPPam_->gop_multilinear != 0 && parent->tlt_data)
    if (int rc = h.tlt_add(m, parent)) return rc;
  if (parent->blt_data) return h.blt_add(m, parent);
  // Otherwise the semidefinite blocks of an atomic parent stay blocks of the
  // relaxation.
  const global_rows *pg = global_rows_peek(parent);
  const bool sdp = parent->NLPPam_ && parent->NLPPam_->nlp_use_sdp != 0;
  if (sdp && pg && pg->atomic_switch && parent->nPOSD > 0 && m->nPOSD == 0)
    return ZQcopyPOSDData(parent, m);
  return 0;
}

int general_path(ZQmodel *m, int mode, relax_state &rs) {
  Pass p{m, rs, RelaxStack{}, m->instr->con.nrows};
  if (int rc = relax_stack_init(p.stack, kStackCapacity)) return rc;
  if (int rc = relax_set_point_in_model(m)) return rc;
  // The algebraic reformulation (bit 0x20 of ZQ_IPARAM_NLP_CR_ALG_REFORM),
  // once per model: the rows the passes relax are the reformulated ones.
  if (int rc = relax_algebraic_reform(m)) return rc;
  if (int rc = row_passes(p, mode)) return rc;
  global_rows &gr = *global_rows_get(m);
  // A box relaxation searches only what is added after it; the defining pass
  // that precedes its relaxation pass keeps the search where it was.
  if (gr.search_start_switch && mode != 1) gr.first_search_row = m->instr->con.nrows;
  if (mode >= 2) return parent_envelopes(m, rs);
  return 0;
}

int finish(ZQmodel *m, int mode) {
  if (int rc = ZQpackInstruct(m, 3)) return rc;
  if (mode != 1) return 0;
  global_rows &gr = *global_rows_get(m);
  const relax_hooks &h = relax_hooks_table();
  if (gr.atomic_switch) {
    if (int rc = h.reform_atomic(m)) return rc;
    gr.atomic_rows = m->instr->con.nrows;
    return h.blt_init(m);
  }
  if (gr.atomic_rows == 0) gr.atomic_rows = m->instr->con.nrows;
  return 0;
}

// The relaxed-opcode list after a pass: freed when empty, else (without an
// error) ascending and trimmed.
void settle_opcodes(relax_state &rs, int rc) {
  if (rs.convf.empty()) {
    rs.has_convf = false;
    std::vector<int>().swap(rs.convf);
  } else if (rc == 0) {
    std::sort(rs.convf.begin(), rs.convf.end());
    rs.convf.erase(std::unique(rs.convf.begin(), rs.convf.end()), rs.convf.end());
    rs.convf.shrink_to_fit();
  }
}

}  // namespace

int convexrelax_model(ZQmodel *m, int mode) {
  if (!m->has_instructions || !m->instr) return ZQERR_INSTRUCT_NOT_LOADED;
  // A model whose rows all came out linear keeps no code in its store: there
  // is no instruction list left to rewrite.
  for (const Equation *eq : {&m->instr->obj, &m->instr->con})
    if (static_cast<int>(eq->code.size()) < eq->code_len) return ZQERR_INSTRUCT_NOT_LOADED;
  relax_state *rs = relax_state_get(m);
  if (!rs || !global_rows_get(m)) return ZQERR_OUT_OF_MEMORY;
  if (int rc = relax_rows_ready(m->instr->con)) return rc;
  if (int rc = relax_rows_ready(m->instr->obj)) return rc;
  // The relaxed-row lists grow with the rows that enter them, so a call
  // made after rows were added stays inside them.
  rs->obj_rows.reserve(static_cast<size_t>(m->instr->obj.nrows) + 1);
  rs->con_rows.reserve(static_cast<size_t>(m->instr->con.nrows) + 1);
  int rc = 0;
  if (mode != 0) {
    bool done = false;
    rc = objective_rewrite(m, mode, &done);
    if (rc == 0 && !done) {
      rs->has_convf = true;
      rs->convf.reserve(kOpcodeRoom);
      rc = general_path(m, mode, *rs);
      settle_opcodes(*rs, rc);
    }
  }
  if (rc == 0) rc = finish(m, mode);
  if (rc == 0) m->relax_mark = 1;
  return rc;
}
