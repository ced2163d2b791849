// ZQloadData2Inst: turns a model loaded through the linear interface (costs,
// column-wise matrix, bounds, types, quadratic terms, cones) into an
// instruction-list model on the same record, so that the routines that work
// on instruction lists (appending code, the file writer, the nonlinear
// solvers) can use it. Every row becomes postfix code computing g(x) - b;
// each cone becomes a quadratic (or exponential) row closed with 'L'.
//
// The whole store is built aside first and every refusal (objective sense,
// crossed bounds, power cones) comes before the model is touched; only then
// are the cone rows appended to the linear data, the cones dropped and the
// quadratic terms (the model's own and those of the cones) loaded.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "model/structured_data.h"

namespace {

// One term of the quadratic data gathered for the reload.
struct QTerm {
  int row;       // row, -1 the objective
  int first;     // first variable
  int second;    // second variable
  double value;  // coefficient
};

// Writes the terms of one row with a running term count.
class RowWriter {
 public:
  RowWriter(Equation &list, NumberTable &nums) : list_(list), nums_(nums) {}

  // One linear term c x_j, or a quadratic term c x_i x_k (second >= 0).
  int term(int first, int second, double coef) {
    if (coef == 0) return 0;  // a NaN is written
    int rc = PushInstruction(list_, EP_PUSH_VAR, first);
    if (!rc && second >= 0) {
      rc = PushInstruction(list_, EP_PUSH_VAR, second);
      if (!rc) rc = PushInstruction(list_, EP_MULTIPLY, 0);
    }
    if (rc) return rc;
    if (coef == -1) {
      rc = PushInstruction(list_, t_ == 0 ? EP_NEGATE : EP_MINUS, 0);
    } else {
      if (coef != 1) {
        rc = AddNumber(nums_, nullptr, coef);
        if (!rc) rc = PushInstruction(list_, EP_PUSH_NUM, nums_.count - 1);
        if (!rc) rc = PushInstruction(list_, EP_MULTIPLY, 0);
      }
      if (!rc && t_ > 0) rc = PushInstruction(list_, EP_PLUS, 0);
    }
    ++t_;
    return rc;
  }

  // The constant: added (objective) or subtracted (constraint right-hand side).
  int constant(double c, bool subtract) {
    int rc = 0;
    if (c != 0) {
      rc = AddNumber(nums_, nullptr, c);
      if (!rc) rc = PushInstruction(list_, EP_PUSH_NUM, nums_.count - 1);
      if (!rc && subtract) rc = PushInstruction(list_, t_ > 0 ? EP_MINUS : EP_NEGATE, 0);
      if (!rc && !subtract && t_ > 0) rc = PushInstruction(list_, EP_PLUS, 0);
    } else if (t_ == 0) {
      rc = PushInstruction(list_, EP_PUSH_NUM, -8);
    }
    return rc;
  }

 private:
  Equation &list_;
  NumberTable &nums_;
  int t_ = 0;  // terms written
};

// Quadratic entries of the model grouped by row (index row + 1).
struct QuadByRow {
  std::vector<int> beg;  // [ncons + 2]
  std::vector<int> idx;  // entry positions in the model's arrays
};

QuadByRow group_quadratics(const ZQmodel *m) {
  QuadByRow q;
  q.beg.assign(static_cast<size_t>(m->ncons) + 2, 0);
  if (m->nqcrows <= 0 || !m->qc_row) return q;
  std::vector<std::pair<int, int>> all;
  for (int b = 0; b < m->nqcrows; ++b)
    for (int p = m->qc_beg[b]; p < m->qc_beg[b] + m->qc_cnt[b]; ++p)
      all.push_back({m->qc_row[b] + 1, p});
  for (auto &e : all) ++q.beg[static_cast<size_t>(e.first) + 1];
  for (size_t i = 1; i < q.beg.size(); ++i) q.beg[i] += q.beg[i - 1];
  q.idx.resize(all.size());
  std::vector<int> fill(q.beg.begin(), q.beg.end() - 1);
  for (auto &e : all) q.idx[static_cast<size_t>(fill[static_cast<size_t>(e.first)]++)] = e.second;
  return q;
}

// The quadratic terms of row r (-1 the objective), each marking its variables.
int write_quadratics(const ZQmodel *m, const QuadByRow &q, int r, RowWriter &w, Instruction &st,
                     bool *any) {
  for (int k = q.beg[static_cast<size_t>(r) + 1]; k < q.beg[static_cast<size_t>(r) + 2]; ++k) {
    const int p = q.idx[static_cast<size_t>(k)];
    const int i = m->qc_col1[p], j = m->qc_col2[p];
    const double v = i == j ? m->qc_val[p] / 2 : m->qc_val[p];
    if (int rc = w.term(i, j, v)) return rc;
    st.nl_var[static_cast<size_t>(i)] = st.nl_var[static_cast<size_t>(j)] = 1;
    *any = true;
  }
  return 0;
}

int size_new_store(ZQmodel *m, Instruction &st) {
  st.obj.row_cap = 1, st.obj.code_cap = 2;
  st.con.row_cap = m->ncons + m->ncones, st.con.code_cap = 2;
  st.vars.count = st.vars.cap = m->nvars;
  st.nums.count = 0, st.nums.cap = 2;
  double bigm = 0, delta = 0;
  model_get_dou_param(m, ZQ_DPARAM_MIP_LBIGM, &bigm);
  model_get_dou_param(m, ZQ_DPARAM_MIP_DELTA, &delta);
  const double r[5] = {bigm, delta, 1e30, 1e15, 5e-15};
  std::copy(r, r + 5, st.reserved);
  if (int rc = AllocSV0(st)) return rc;
  if (int rc = AllocSV1(st, 1)) return rc;
  try {
    st.nl_var.assign(static_cast<size_t>(m->nvars), 0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int fill_variables(ZQmodel *m, VariableTable &v) {
  const double inf = m->env ? m->env->infinity : 1e30;
  for (int j = 0; j < m->nvars; ++j) {
    v.lb[j] = m->lb ? m->lb[j] : -inf;
    v.ub[j] = m->ub ? m->ub[j] : inf;
    if (m->var_start) v.start[j] = m->var_start[j];
    if (v.lb[j] > v.ub[j]) return ZQERR_INSTRUCTION_BOUND_CONFLICT;
    v.types[j] = m->vartype ? m->vartype[j] : 'C';
    if (v.types[j] == 'I' || v.types[j] == 'B') ++v.nint;
  }
  return 0;
}

int write_objective(ZQmodel *m, Instruction &st, const QuadByRow &q) {
  if (m->objsense != 1 && m->objsense != -1) return ZQERR_BAD_OBJECTIVE_SENSE;
  RowWriter w(st.obj, st.nums);
  for (int j = 0; j < m->nvars; ++j)
    if (int rc = w.term(j, -1, m->cost ? m->cost[j] : 0)) return rc;
  bool quad = false;
  if (int rc = write_quadratics(m, q, -1, w, st, &quad)) return rc;
  if (int rc = w.constant(m->objconst, false)) return rc;
  if (int rc = AddConstraint(st.obj, m->objsense == 1 ? 'L' : 'G')) return rc;
  if (quad) st.obj.cls[0] = 1;
  return 0;
}

int write_constraints(ZQmodel *m, Instruction &st, const QuadByRow &q) {
  std::vector<int> rbeg(static_cast<size_t>(m->ncons) + 1), rcol(static_cast<size_t>(m->nnz_used) + 1),
      rpos(static_cast<size_t>(m->nnz_used) + 1);
  if (m->nvars > 0 && m->acol_beg)
    if (int rc = ZQCCS2CRS_2(m->ncons, m->nvars, m->acol_beg, m->acol_len, m->arow, rbeg.data(),
                             rcol.data(), rpos.data()))
      return rc;
  for (int r = 0; r < m->ncons; ++r) {
    RowWriter w(st.con, st.nums);
    for (int k = rbeg[static_cast<size_t>(r)]; k < rbeg[static_cast<size_t>(r) + 1]; ++k)
      if (int rc = w.term(rcol[static_cast<size_t>(k)], -1, m->acoef[rpos[static_cast<size_t>(k)]]))
        return rc;
    bool quad = false;
    if (int rc = write_quadratics(m, q, r, w, st, &quad)) return rc;
    if (int rc = w.constant(m->rhs[r], true)) return rc;
    if (int rc = AddConstraint(st.con, m->contype[r])) return rc;
    if (quad) st.con.cls[static_cast<size_t>(r)] = 1;
  }
  return 0;
}

// One cone row: sum m_i^2 - m_0^2 ('Q'), sum m_i^2 - 2 m_0 m_1 ('R') or
// m_1 exp(m_2 / m_1) - m_0 ('E'), closed with 'L' and property 5.
int write_cone(ZQmodel *m, Instruction &st, int c, int minus_two, std::vector<QTerm> &terms) {
  Equation &e = st.con;
  const int r = e.nrows, beg = m->cone_beg[c], cnt = m->cone_cnt[c];
  const int *mem = m->cone_col + beg;
  const char kind = m->cone_type[c];
  int rc = PushInstruction(e, EP_PUSH_VAR, mem[0]);
  int next = 1;
  if (!rc && kind == 'R' && cnt >= 2) {
    rc = PushInstruction(e, EP_PUSH_VAR, mem[1]);
    for (int op : {EP_MULTIPLY, EP_PUSH_NUM, EP_MULTIPLY})
      if (!rc) rc = PushInstruction(e, op, minus_two);
    terms.push_back({r, mem[0], mem[1], -2}), next = 2;
  } else if (!rc && kind == 'Q') {
    rc = PushInstruction(e, EP_SQR, 0);
    if (!rc) rc = PushInstruction(e, EP_NEGATE, 0);
    terms.push_back({r, mem[0], mem[0], -2});
  } else if (!rc && kind == 'E' && cnt >= 3) {
    const int seq[][2] = {{EP_NEGATE, 0},   {EP_PUSH_VAR, mem[2]}, {EP_PUSH_VAR, mem[1]},
                          {EP_DIVIDE, 0},   {EP_EXP, 0},           {EP_PUSH_VAR, mem[1]},
                          {EP_MULTIPLY, 0}, {EP_PLUS, 0}};
    for (const auto &w : seq)
      if (!rc) rc = PushInstruction(e, w[0], w[1]);
    next = 3;
  }
  for (int i = next; i < cnt && !rc; ++i) {
    rc = PushInstruction(e, EP_PUSH_VAR, mem[i]);
    if (!rc) rc = PushInstruction(e, EP_SQR, 0);
    if (!rc) rc = PushInstruction(e, EP_PLUS, 0);
    terms.push_back({r, mem[i], mem[i], 2});
  }
  for (int i = 0; i < cnt; ++i) st.nl_var[static_cast<size_t>(mem[i])] = 1;
  if (!rc) rc = AddConstraint(e, 'L');
  if (!rc) e.props[static_cast<size_t>(r)] = 5, e.cls[static_cast<size_t>(r)] = 1;
  return rc;
}

int write_cones(ZQmodel *m, Instruction &st, std::vector<QTerm> &terms) {
  if (m->ncones <= 0) return 0;
  int minus_two = 0;
  if (int rc = AddNumber(st.nums, nullptr, -2)) return rc;
  minus_two = st.nums.count - 1;
  for (int c = 0; c < m->ncones; ++c)
    if (int rc = write_cone(m, st, c, minus_two, terms)) return rc;
  return 0;
}

// Power cones carry an exponent that a quadratic row cannot express.
int check_cones(const ZQmodel *m) {
  for (int c = 0; c < m->ncones; ++c) {
    const char k = m->cone_type[c];
    if (k == 'P' || k == 'p') return ZQERR_NOT_SUPPORTED;
    if ((k == 'R' && m->cone_cnt[c] < 2) || (k == 'E' && m->cone_cnt[c] < 3) || m->cone_cnt[c] < 1)
      return ZQERR_BAD_MODEL;
  }
  return 0;
}

// The model's quadratic terms, then the cones' (the reload replaces them).
void gather_quadratics(const ZQmodel *m, const std::vector<QTerm> &cone_terms,
                       std::vector<int> &rows, std::vector<int> &c1, std::vector<int> &c2,
                       std::vector<double> &val) {
  for (int b = 0; b < m->nqcrows; ++b)
    for (int p = m->qc_beg[b]; p < m->qc_beg[b] + m->qc_cnt[b]; ++p)
      rows.push_back(m->qc_row[b]), c1.push_back(m->qc_col1[p]), c2.push_back(m->qc_col2[p]),
          val.push_back(m->qc_val[p]);
  for (const QTerm &t : cone_terms)
    rows.push_back(t.row), c1.push_back(t.first), c2.push_back(t.second), val.push_back(t.value);
}

// Appends the cone rows to the linear data, drops the cones and reloads
// the quadratic terms.
int commit_cones(ZQmodel *m, const std::vector<QTerm> &cone_terms) {
  if (m->ncones <= 0) return 0;
  std::vector<int> rows, c1, c2;
  std::vector<double> val;
  gather_quadratics(m, cone_terms, rows, c1, c2, val);
  const int ncones = m->ncones;
  std::vector<char> types(static_cast<size_t>(ncones), 'L');
  std::vector<int> beg(static_cast<size_t>(ncones) + 1, 0);
  std::vector<double> rhs(static_cast<size_t>(ncones), 0.0), coef(1, 0.0);
  std::vector<int> cols(1, 0);
  if (int rc = ZQaddConstraints(m, ncones, types.data(), nullptr, beg.data(), coef.data(),
                                cols.data(), rhs.data()))
    return rc;
  struct_free_cones(m);
  m->ncones = m->ncone_nnz = 0;
  if (rows.empty()) return 0;
  return ZQloadQCData(m, static_cast<int>(rows.size()), rows.data(), c1.data(), c2.data(),
                      val.data());
}

int convert(ZQmodel *m) {
  if (int rc = check_cones(m)) return rc;
  auto st = std::make_unique<Instruction>();
  if (int rc = size_new_store(m, *st)) return rc;
  if (int rc = fill_variables(m, st->vars)) return rc;
  const QuadByRow q = group_quadratics(m);
  std::vector<QTerm> cone_terms;
  if (int rc = write_objective(m, *st, q)) return rc;
  if (int rc = write_constraints(m, *st, q)) return rc;
  if (int rc = write_cones(m, *st, cone_terms)) return rc;
  for (int c = 0; c < m->ncones; ++c)
    st->special.push_back({st->con.nrows - m->ncones + c, 5,
                           std::vector<int>(m->cone_col + m->cone_beg[c],
                                            m->cone_col + m->cone_beg[c] + m->cone_cnt[c])});
  // The per-variable nonlinear-variable list starts zeroed.
  const size_t nl_len = static_cast<size_t>(std::max(m->nvars, 1));
  int *nl_list = static_cast<int *>(std::calloc(nl_len, sizeof(int)));
  if (!nl_list) return ZQERR_OUT_OF_MEMORY;
  if (int rc = commit_cones(m, cone_terms)) return std::free(nl_list), rc;
  if (m->instr) ZQdeleteInstruction(&m->instr);
  if (int rc = ZQallocateInstruction(m)) return std::free(nl_list), rc;
  *m->instr = std::move(*st);
  std::free(m->nlp_var_list);
  m->nlp_var_list = nl_list;
  m->nlp_var_list_len = m->nvars;
  m->nnonlin_vars = m->nnonlin_rows = 0;
  m->has_instructions = 1;
  return 0;
}

}  // namespace

int instruct_convert_lp(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  try {
    return convert(model);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

int ZQloadData2Inst(ZQmodel *model) { return instruct_convert_lp(model); }
