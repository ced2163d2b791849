// ZQmodelAggregation: an aggregated model in which the chosen rows (and
// the objective) no longer refer to free continuous variables that
// equality rows define; each such variable is written out through its
// defining row, recursively, and the equality rows used up become the
// constant 0. Zero-cost slack columns of equalities are folded first: the
// row becomes an inequality and the slack reads 0. The full model keeps
// the aggregation list from which ZQrestoreSolution computes the
// eliminated variables. A variable is eliminated only through a row it
// enters linearly and only when the expansion cannot come back to it;
// integer variables are never eliminated, since the aggregated model would
// lose their integrality. ZQcopyIMData copies a model with its record.
#include <algorithm>
#include <cmath>
#include <new>

#include "global/reduce/elimination_record.h"
#include "global/reduce/reduce_common.h"
#include "instruct/code_builder.h"
#include "model/model.h"

namespace {

constexpr double kInfinity = 1e30;

struct Pair {
  int var, row;
  double coef;
  bool slack;
};

struct AggWork {
  ZQmodel *m = nullptr;
  int n = 0, nrows = 0;
  std::vector<std::vector<ColumnEntry>> columns;
  std::vector<char> in_objective;
  std::vector<int> vstate, rstate, ccount;
  std::vector<char> type;
  std::vector<std::vector<int>> row_vars;  // per row its variables, slack columns left out
  std::vector<Pair> pairs;
  std::vector<int> stack;
  NumberTable nums;
};

bool finite_bound(const ZQmodel *m, int j) { return m->lb[j] > -kInfinity || m->ub[j] < kInfinity; }
bool continuous(const ZQmodel *m, int j) { return !m->vartype || m->vartype[j] == 'C'; }

void setup(AggWork &w, ZQmodel *m) {
  w.m = m, w.n = m->nvars, w.nrows = m->ncons;
  model_column_entries(m, w.columns, w.in_objective);
  w.vstate.assign(static_cast<size_t>(w.n), 0);
  w.rstate.assign(static_cast<size_t>(w.nrows), 0);
  w.ccount.assign(static_cast<size_t>(w.n), 0);
  for (int j = 0; j < w.n; ++j) w.ccount[static_cast<size_t>(j)] = static_cast<int>(w.columns[static_cast<size_t>(j)].size());
  w.type.assign(m->contype, m->contype + w.nrows);
  for (int k = 0; k < m->nsc; ++k) w.vstate[static_cast<size_t>(m->sc_col[k])] = -1;
  for (int s = 0; s < m->nsets; ++s) {
    const int b = m->set_beg[s], c = m->set_cnt ? m->set_cnt[s] : m->set_beg[s + 1] - b;
    for (int q = b; q < b + c; ++q) w.vstate[static_cast<size_t>(m->set_col[q])] = -1;
  }
  w.nums = m->instr->nums;
}

void add_pair(AggWork &w, int v, int row, double coef, bool slack) {
  w.pairs.push_back({v, row, coef, slack});
  const int k = static_cast<int>(w.pairs.size());
  w.vstate[static_cast<size_t>(v)] = k;
  w.rstate[static_cast<size_t>(row)] = k;
}

void slack_pass(AggWork &w) {
  const ZQmodel *m = w.m;
  for (int j = 0; j < w.n; ++j) {
    const std::vector<ColumnEntry> &col = w.columns[static_cast<size_t>(j)];
    if (w.vstate[static_cast<size_t>(j)] != 0 || !continuous(m, j) || m->cost[j] != 0.0 ||
        w.in_objective[static_cast<size_t>(j)] || col.size() != 1 || col[0].nonlinear)
      continue;
    const int r = col[0].row;
    const double c = col[0].coef;
    const bool upper_open = m->lb[j] == 0.0 && m->ub[j] >= kInfinity;
    const bool lower_open = m->ub[j] == 0.0 && m->lb[j] <= -kInfinity;
    if (w.type[static_cast<size_t>(r)] != 'E' || c == 0.0 || !(upper_open || lower_open)) continue;
    w.type[static_cast<size_t>(r)] = (c > 0) == upper_open ? 'L' : 'G';
    w.ccount[static_cast<size_t>(j)] = 0;
    add_pair(w, j, r, c, true);
  }
}

void build_rows(AggWork &w) {
  w.row_vars.assign(static_cast<size_t>(w.nrows), {});
  for (int j = 0; j < w.n; ++j) {
    if (w.ccount[static_cast<size_t>(j)] == 0) continue;
    for (const ColumnEntry &e : w.columns[static_cast<size_t>(j)]) w.row_vars[static_cast<size_t>(e.row)].push_back(j);
  }
}

void visit(AggWork &w, int v) {
  if (w.vstate[static_cast<size_t>(v)] != 0) return;
  w.vstate[static_cast<size_t>(v)] = -1;
  if (!finite_bound(w.m, v) && continuous(w.m, v)) w.stack.push_back(v);
}

// Whether writing v out through `row` would reach v again: some variable
// of the row already written out through a row that leads back to v.
bool closes_cycle(const AggWork &w, int v, int row) {
  std::vector<char> seen(static_cast<size_t>(w.nrows), 0);
  std::vector<int> rows{row};
  seen[static_cast<size_t>(row)] = 1;
  while (!rows.empty()) {
    const int r = rows.back();
    rows.pop_back();
    for (int u : w.row_vars[static_cast<size_t>(r)]) {
      if (u == v && r != row) return true;
      const int k = w.vstate[static_cast<size_t>(u)];
      if (k < 1 || u == v) continue;
      const Pair &p = w.pairs[static_cast<size_t>(k) - 1];
      if (p.slack || seen[static_cast<size_t>(p.row)]) continue;
      seen[static_cast<size_t>(p.row)] = 1;
      rows.push_back(p.row);
    }
  }
  return false;
}

void eliminate_stack(AggWork &w) {
  while (!w.stack.empty()) {
    const int v = w.stack.back();
    w.stack.pop_back();
    if (w.ccount[static_cast<size_t>(v)] < 1) continue;
    for (const ColumnEntry &e : w.columns[static_cast<size_t>(v)]) {
      if (e.coef == 0.0 || e.nonlinear || w.rstate[static_cast<size_t>(e.row)] != 0 ||
          w.type[static_cast<size_t>(e.row)] != 'E')
        continue;
      if (closes_cycle(w, v, e.row)) break;
      add_pair(w, v, e.row, e.coef, false);
      for (int u : w.row_vars[static_cast<size_t>(e.row)]) visit(w, u);
      break;
    }
  }
}

void choose(AggWork &w, int entry) {
  if (entry >= 0) {
    w.rstate[static_cast<size_t>(entry)] = -1;
    for (int u : w.row_vars[static_cast<size_t>(entry)]) visit(w, u);
  } else {
    const bool marks = w.m->nlp_obj_mark != nullptr || w.m->nqc_nnz > 0;
    for (int j = 0; j < w.n; ++j) {
      if (w.vstate[static_cast<size_t>(j)] != 0) continue;
      const bool in_obj = w.m->cost[j] != 0.0 || w.in_objective[static_cast<size_t>(j)] ||
                          (!marks && w.m->nnlp_nnz + w.m->nnlp_obj_nnz > 0);
      if (in_obj) visit(w, j);
    }
  }
  eliminate_stack(w);
}

int push_number(AggWork &w, std::vector<int> &out, double value) {
  int index = 0;
  if (int rc = AddNumber(w.nums, &index, value)) return rc;
  out.insert(out.end(), {EP_PUSH_NUM, index});
  return 0;
}

// Appends the words [first, end) of the constraint or objective code with
// eliminated variables written out; `defined` reads 0 (the variable whose
// defining row is being written).
int replace_im_variable(AggWork &w, std::vector<int> &out, const Equation &eq, int first, int end,
                        int defined, int depth) {
  if (depth > w.n) return ZQERR_INTERNAL_ERROR;
  const int *code = eq.code.data();
  const Equation &con = w.m->instr->con;
  for (int pc = first; pc < end;) {
    const int words = instruction_words(code, pc, end);
    if (words < 0) return ZQERR_INSTRUCTION_SYNTAX;
    const int op = code[pc];
    if (op == EP_PUSH_VAR) {
      const int v = code[pc + 1];
      const int k = v >= 0 && v < w.n ? w.vstate[static_cast<size_t>(v)] : 0;
      if (k == -1 || v == defined) {
        out.insert(out.end(), {EP_PUSH_NUM, ZQ_NUMOP_ZERO});
      } else if (k >= 1) {
        const Pair &p = w.pairs[static_cast<size_t>(k) - 1];
        if (int rc = replace_im_variable(w, out, con, con.start[static_cast<size_t>(p.row)],
                                         con.end[static_cast<size_t>(p.row)], p.var, depth + 1))
          return rc;
        if (p.coef != -1.0) {
          if (int rc = push_number(w, out, -p.coef)) return rc;
          out.push_back(EP_DIVIDE);
        }
      } else {
        out.insert(out.end(), code + pc, code + pc + words);
      }
    } else if (op != 0) {
      out.insert(out.end(), code + pc, code + pc + words);
    }
    pc += words;
  }
  return 0;
}

int write_code(AggWork &w, ChildCode &out) {
  for (int &s : w.vstate) {
    if (s < 1) s = 0;
    else if (w.pairs[static_cast<size_t>(s) - 1].slack) s = -1;
  }
  const Instruction &st = *w.m->instr;
  for (int k = 0; k < st.obj.nrows; ++k) {
    out.objbeg.push_back(static_cast<int>(out.code.size()));
    if (int rc = replace_im_variable(w, out.code, st.obj, st.obj.start[static_cast<size_t>(k)],
                                     st.obj.end[static_cast<size_t>(k)], -1, 0))
      return rc;
    out.objlen.push_back(static_cast<int>(out.code.size()) - out.objbeg.back());
  }
  for (int i = 0; i < w.nrows; ++i) {
    out.conbeg.push_back(static_cast<int>(out.code.size()));
    const int k = w.rstate[static_cast<size_t>(i)];
    if (k >= 1 && !w.pairs[static_cast<size_t>(k) - 1].slack && w.type[static_cast<size_t>(i)] == 'E') {
      out.code.insert(out.code.end(), {EP_PUSH_NUM, ZQ_NUMOP_ZERO});
    } else if (int rc = replace_im_variable(w, out.code, st.con, st.con.start[static_cast<size_t>(i)],
                                            st.con.end[static_cast<size_t>(i)], -1, 0)) {
      return rc;
    }
    out.conlen.push_back(static_cast<int>(out.code.size()) - out.conbeg.back());
  }
  return 0;
}

// The aggregation list in an order the restore can compute from its last
// entry to its first: every pair before the pairs its row depends on.
int write_record(AggWork &w) {
  std::vector<int> order, mark(w.pairs.size(), 0);
  std::vector<int> pos(static_cast<size_t>(w.n), -1);
  for (size_t k = 0; k < w.pairs.size(); ++k) pos[static_cast<size_t>(w.pairs[k].var)] = static_cast<int>(k);
  // Depth-first, dependencies first (iterative, each pair once).
  for (size_t root = 0; root < w.pairs.size(); ++root) {
    if (mark[root]) continue;
    std::vector<std::pair<int, size_t>> stack{{static_cast<int>(root), 0}};
    mark[root] = 1;
    while (!stack.empty()) {
      auto &[k, next] = stack.back();
      const std::vector<int> &vars = w.row_vars[static_cast<size_t>(w.pairs[static_cast<size_t>(k)].row)];
      if (next < vars.size()) {
        const int q = pos[static_cast<size_t>(vars[next++])];
        if (q >= 0 && !mark[static_cast<size_t>(q)]) {
          mark[static_cast<size_t>(q)] = 1;
          stack.push_back({q, 0});
        }
        continue;
      }
      order.push_back(k);
      stack.pop_back();
    }
  }
  std::reverse(order.begin(), order.end());
  std::vector<int> rows, vars;
  std::vector<double> coefs;
  for (int k : order) {
    const Pair &p = w.pairs[static_cast<size_t>(k)];
    rows.push_back(p.row), vars.push_back(p.var), coefs.push_back(p.coef);
  }
  return elim_set_list(w.m, ElimList::aggregation, rows, vars, coefs);
}

ChildData aggregated_data(const AggWork &w) {
  ChildData d;
  const ZQmodel *m = w.m;
  const Instruction &st = *m->instr;
  d.contypes.assign(w.type.begin(), w.type.end());
  d.vartypes = model_var_types(m);
  d.lb.assign(m->lb, m->lb + w.n), d.ub.assign(m->ub, m->ub + w.n);
  d.start.assign(static_cast<size_t>(w.n), 0.0);
  for (int j = 0; j < w.n && j < static_cast<int>(st.vars.start.size()); ++j)
    d.start[static_cast<size_t>(j)] = st.vars.start[static_cast<size_t>(j)];
  return d;
}

int aggregate(ZQmodel **out, ZQmodel *m, int count, const int *list, int *status) {
  AggWork w;
  setup(w, m);
  *status = ZQ_STATUS_LOADED;
  slack_pass(w);
  build_rows(w);
  for (int q = 0; q < count; ++q) choose(w, list[q]);
  ChildCode code;
  if (int rc = write_code(w, code)) return rc;
  int err = 0;
  ZQmodel *child = create_child_model(m, &err);
  *out = child;
  if (!child) return err;
  if (int rc = load_child_model(m, child, code, aggregated_data(w), w.nums)) return rc;
  return w.pairs.empty() ? 0 : write_record(w);
}

}  // namespace

extern "C" ZQ_API int ZQmodelAggregation(ZQmodel **out, ZQmodel *model, int nrows, const int *rows,
                                         int *status) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!out || !status) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  if (nrows < 0 || nrows > model->ncons || (nrows > 0 && !rows)) return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
  for (int q = 0; q < nrows; ++q)
    if (rows[q] < -1 || rows[q] >= model->ncons) return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
  if (nrows == 0 || !model->instr || !model->has_instructions || model->ncone_nnz > 0) {
    *out = nullptr;
    *status = ZQ_STATUS_UNLOADED;
    return 0;
  }
  try {
    const int rc = aggregate(out, model, nrows, rows, status);
    return rc ? model_fail(model, rc) : 0;
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}

extern "C" ZQ_API ZQmodel *ZQcopyIMData(ZQmodel *model, int *error) {
  int local = 0;
  int &rc = error ? *error : local;
  if (!model) return rc = ZQERR_ILLEGAL_NULL_POINTER, nullptr;
  ZQmodel *copy = ZQcopyModel(model, &rc);
  if (!copy) {
    if (rc == 0) rc = ZQERR_OUT_OF_MEMORY;
    return nullptr;
  }
  if ((rc = elim_copy_record(model, copy)) != 0) {
    ZQdeleteModel(&copy);
    return nullptr;
  }
  return copy;
}
