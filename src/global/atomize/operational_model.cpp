// The operational model: the model that the global search works on when
// the reformulation's auxiliary variables should not be searched over.
// Rows that a reformulation appended in the form expression - w = 0 define
// w; every occurrence of w is replaced by its expression (recursively), the
// defining rows are dropped and the remaining variables renumbered.
// Definitions that refer back to their own variable, directly or through
// other definitions, stay ordinary rows; of two rows that define the same
// variable the later one supplies the expression and the earlier one stays
// a row, so no constraint is lost. Until the relaxation driver builds its
// relaxation child, the rows are those of the source model itself.
#include <algorithm>
#include <new>
#include <string>

#include "global/atomize/reform.h"
#include "global/reduce/reduce_common.h"
#include "model/model.h"

namespace {

struct OperationalWork {
  const Instruction *st = nullptr;
  int n = 0, m = 0;
  std::vector<int> map;          // substitution map (see reform.h)
  std::vector<char> dropped;     // per row: a defining row
};

// v when row i ends in EP_PUSH_VAR v, EP_MINUS (at least 4 words), else -1.
int defined_variable(const Equation &con, int i, int n) {
  const int b = con.start[static_cast<size_t>(i)], e = con.end[static_cast<size_t>(i)];
  if (e - b < 4) return -1;
  const int *c = con.code.data();
  if (c[e - 1] != EP_MINUS || c[e - 3] != EP_PUSH_VAR || c[e - 2] < 0 || c[e - 2] >= n) return -1;
  return c[e - 2];
}

// Row entry counts of the model's matrix.
std::vector<int> row_entries(const ZQmodel *model, int m) {
  std::vector<int> cnt(static_cast<size_t>(m), 0);
  for (int j = 0; j < model->nvars; ++j)
    for (int k = model->acol_beg[j]; k < model->acol_beg[j] + model->acol_len[j]; ++k)
      if (model->arow[k] < m) ++cnt[static_cast<size_t>(model->arow[k])];
  return cnt;
}

// Whether the expansion of v's definition reaches v again.
bool self_referring(const OperationalWork &w, int v) {
  std::vector<char> seen(static_cast<size_t>(w.n), 0);
  std::vector<int> stack{v};
  while (!stack.empty()) {
    const int u = stack.back();
    stack.pop_back();
    const Equation &con = w.st->con;
    const int row = w.map[static_cast<size_t>(u)] - 1;
    const int *c = con.code.data();
    const int end = con.end[static_cast<size_t>(row)] - 3;
    for (int pc = con.start[static_cast<size_t>(row)]; pc < end;) {
      const int words = instruction_words(c, pc, end);
      if (words < 0) return true;
      if (c[pc] == EP_PUSH_VAR && c[pc + 1] >= 0 && c[pc + 1] < w.n) {
        const int x = c[pc + 1];
        if (x == v) return true;
        if (w.map[static_cast<size_t>(x)] > 0 && !seen[static_cast<size_t>(x)])
          seen[static_cast<size_t>(x)] = 1, stack.push_back(x);
      }
      pc += words;
    }
  }
  return false;
}

void find_definitions(OperationalWork &w, const ZQmodel *source, int first) {
  const Equation &con = w.st->con;
  const std::vector<int> entries = row_entries(source, w.m);
  w.map.assign(static_cast<size_t>(w.n), 0);
  w.dropped.assign(static_cast<size_t>(w.m), 0);
  for (int i = std::max(first, 0); i < w.m; ++i) {
    const bool small = i < source->ncons && entries[static_cast<size_t>(i)] <= 2;
    if (con.cls[static_cast<size_t>(i)] == 0 && !small) continue;
    const int v = defined_variable(con, i, w.n);
    if (v < 0) continue;
    const int earlier = w.map[static_cast<size_t>(v)] - 1;
    if (earlier >= 0) w.dropped[static_cast<size_t>(earlier)] = 0;
    w.map[static_cast<size_t>(v)] = i + 1;
    w.dropped[static_cast<size_t>(i)] = 1;
  }
  for (int v = 0; v < w.n; ++v) {
    if (w.map[static_cast<size_t>(v)] <= 0 || !self_referring(w, v)) continue;
    w.dropped[static_cast<size_t>(w.map[static_cast<size_t>(v)] - 1)] = 0;
    w.map[static_cast<size_t>(v)] = 0;
  }
}

ChildData renumber(OperationalWork &w) {
  ChildData d;
  const VariableTable &vars = w.st->vars;
  int k = 0;
  for (int j = 0; j < w.n; ++j) {
    if (w.map[static_cast<size_t>(j)] > 0) continue;
    w.map[static_cast<size_t>(j)] = -k++;
    const size_t u = static_cast<size_t>(j);
    d.vartypes.push_back(u < vars.types.size() ? vars.types[u] : 'C');
    d.lb.push_back(vars.lb[u]), d.ub.push_back(vars.ub[u]);
    d.start.push_back(u < vars.start.size() ? vars.start[u] : 0.0);
  }
  return d;
}

int rewrite(const OperationalWork &w, ChildCode &code, ChildData &data) {
  const Instruction &st = *w.st;
  for (int k = 0; k < st.obj.nrows; ++k) {
    code.objbeg.push_back(static_cast<int>(code.code.size()));
    if (int rc = SOM_replace_variables(code.code, st, 0, k, w.map)) return rc;
    code.objlen.push_back(static_cast<int>(code.code.size()) - code.objbeg.back());
  }
  for (int i = 0; i < w.m; ++i) {
    if (w.dropped[static_cast<size_t>(i)]) continue;
    code.conbeg.push_back(static_cast<int>(code.code.size()));
    if (int rc = SOM_replace_variables(code.code, st, 1, i, w.map)) return rc;
    code.conlen.push_back(static_cast<int>(code.code.size()) - code.conbeg.back());
    data.contypes.push_back(st.con.type[static_cast<size_t>(i)]);
  }
  return 0;
}

int build(ZQmodel **out, ZQmodel *source, int first) {
  OperationalWork w;
  w.st = source->instr;
  w.n = w.st->vars.count, w.m = w.st->con.nrows;
  find_definitions(w, source, first);
  ChildData data = renumber(w);
  ChildCode code;
  if (int rc = rewrite(w, code, data)) return rc;
  int err = 0;
  ZQmodel *model = create_child_model(source, &err);
  *out = model;
  if (!model) return err;
  const Instruction &st = *w.st;
  std::vector<int> senses;
  for (int k = 0; k < st.obj.nrows; ++k) senses.push_back(st.obj.type[static_cast<size_t>(k)] == 'G' ? ZQ_MAX : ZQ_MIN);
  if (code.code.empty()) code.code.push_back(0);
  return ZQloadNLPCode(model, static_cast<int>(code.conbeg.size()), st.obj.nrows,
                       static_cast<int>(data.lb.size()), st.nums.count, senses.data(),
                       data.contypes.c_str(), data.vartypes.c_str(), code.code.data(),
                       static_cast<int>(code.code.size()), nullptr, st.nums.values.data(),
                       data.start.data(), code.objbeg.data(), code.objlen.data(),
                       code.conbeg.data(), code.conlen.data(), data.lb.data(), data.ub.data());
}

}  // namespace

int SOM_replace_variables(std::vector<int> &buffer, const Instruction &st, int which, int row,
                          const std::vector<int> &map) {
  const Equation &eq = which == 0 ? st.obj : st.con;
  const int *c = eq.code.data();
  const int first = eq.start[static_cast<size_t>(row)];
  const int end = eq.end[static_cast<size_t>(row)] - (which < 0 ? 3 : 0);
  for (int pc = first; pc < end;) {
    const int words = instruction_words(c, pc, end);
    if (words < 0) return ZQERR_INSTRUCTION_SYNTAX;
    const int op = c[pc];
    if (op == EP_PUSH_VAR) {
      const int v = c[pc + 1];
      const int entry = v >= 0 && v < static_cast<int>(map.size()) ? map[static_cast<size_t>(v)] : 0;
      if (entry <= 0) {
        buffer.insert(buffer.end(), {EP_PUSH_VAR, -entry});
      } else if (int rc = SOM_replace_variables(buffer, st, -1, entry - 1, map)) {
        return rc;
      }
    } else if (op != EP_USRCOD && op != 0) {
      buffer.insert(buffer.end(), c + pc, c + pc + words);
    }
    pc += words;
  }
  return 0;
}

int setup_operational_model_from(ZQmodel **out, ZQmodel *source, int first_relax_row) {
  if (!out || !source) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!source->instr) return ZQERR_INSTRUCT_NOT_LOADED;
  try {
    return build(out, source, first_relax_row);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

int setup_operational_model(ZQmodel **out, ZQmodel *source) {
  if (!source || !source->instr) return source ? ZQERR_INSTRUCT_NOT_LOADED : ZQERR_ILLEGAL_NULL_POINTER;
  const Equation &con = source->instr->con;
  return setup_operational_model_from(out, source, con.nrows - con.rows_added);
}
