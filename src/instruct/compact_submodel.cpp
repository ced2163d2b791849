// Compact sub-models of an instruction-list model: the kept rows and
// columns of a source model are loaded into a target model from scratch.
// Variables are renumbered through the column map; a dropped column is
// read as the constant 0 in every kept row. Both maps are checked first:
// a kept index must lie inside the kept count and be used once, so a bad
// map is refused before the target changes.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "instruct/instruct.h"

namespace {

// Kept count of a map, or -1 when a kept index is out of range or repeated.
int kept_count(const int *map, int n) {
  int kept = 0;
  for (int i = 0; i < n; ++i) kept += map[i] >= 0;
  std::vector<char> seen(static_cast<size_t>(kept), 0);
  for (int i = 0; i < n; ++i) {
    if (map[i] < 0) continue;
    if (map[i] >= kept || seen[static_cast<size_t>(map[i])]) return -1;
    seen[static_cast<size_t>(map[i])] = 1;
  }
  return kept;
}

// Copies one row's words into `out`, renumbering the variables.
int copy_row(const Equation &eq, int r, const int *colmap, std::vector<int> &out) {
  const int *code = eq.code.data();
  for (int pc = eq.start[r], end = eq.end[r]; pc < end;) {
    const int words = instruction_words(code, pc, end);
    if (words < 0) return ZQERR_INSTRUCTION_SYNTAX;
    const int op = code[pc];
    if (op == EP_VPUSH_VAR) return ZQERR_NOT_SUPPORTED;  // a list of variables is not renumbered
    if (op == EP_PUSH_VAR) {
      const int j = colmap[code[pc + 1]];
      if (j >= 0)
        out.insert(out.end(), {EP_PUSH_VAR, j});
      else
        out.insert(out.end(), {EP_PUSH_NUM, ZQ_NUMOP_ZERO});
    } else if (op != 0) {
      out.insert(out.end(), code + pc, code + pc + words);
    }
    pc += words;
  }
  return 0;
}

struct SubModel {
  std::vector<int> code, objbeg, objlen, conbeg, conlen, sense;
  std::string contypes, vartypes;
  std::vector<double> lb, ub, start;
};

int build(ZQmodel *s, const int *colmap, const int *rowmap, int m, int n, SubModel &sub) {
  const Instruction &st = *s->instr;
  sub.lb.resize(n), sub.ub.resize(n), sub.start.resize(n), sub.vartypes.resize(n);
  for (int j = 0; j < st.vars.count; ++j) {
    const int t = colmap[j];
    if (t < 0) continue;
    sub.lb[t] = j < s->nvars ? s->lb[j] : st.vars.lb[j];
    sub.ub[t] = j < s->nvars ? s->ub[j] : st.vars.ub[j];
    sub.vartypes[t] = s->vartype && j < s->nvars ? s->vartype[j] : st.vars.types[j];
    sub.start[t] = st.vars.start[j];
  }
  for (int i = 0; i < st.obj.nrows; ++i) {
    sub.objbeg.push_back(static_cast<int>(sub.code.size()));
    if (int rc = copy_row(st.obj, i, colmap, sub.code)) return rc;
    sub.objlen.push_back(static_cast<int>(sub.code.size()) - sub.objbeg.back());
    sub.sense.push_back(st.obj.type[i] == 'G' ? -1 : 1);
  }
  sub.conbeg.assign(m, 0), sub.conlen.assign(m, 0), sub.contypes.assign(m, 'E');
  for (int r = 0; r < st.con.nrows; ++r) {
    const int t = rowmap[r];
    if (t < 0) continue;
    sub.conbeg[t] = static_cast<int>(sub.code.size());
    if (int rc = copy_row(st.con, r, colmap, sub.code)) return rc;
    sub.conlen[t] = static_cast<int>(sub.code.size()) - sub.conbeg[t];
    sub.contypes[t] = st.con.type[r];
  }
  return 0;
}

// The loader wants the constraints in code order: lay them out again.
void reorder(SubModel &sub) {
  std::vector<int> code(
      sub.code.begin(),
      sub.code.begin() + (sub.objbeg.empty() ? 0 : sub.objbeg.back() + sub.objlen.back()));
  for (size_t t = 0; t < sub.conbeg.size(); ++t) {
    const int b = sub.conbeg[t];
    sub.conbeg[t] = static_cast<int>(code.size());
    code.insert(code.end(), sub.code.begin() + b, sub.code.begin() + b + sub.conlen[t]);
  }
  sub.code.swap(code);
}

int compact(ZQmodel *s, ZQmodel *t, const int *colmap, const int *rowmap) {
  const Instruction &st = *s->instr;
  if (st.obj.code.size() < static_cast<size_t>(st.obj.code_len) ||
      st.con.code.size() < static_cast<size_t>(st.con.code_len))
    return ZQERR_INSTRUCT_NOT_LOADED;
  const int m = kept_count(rowmap, st.con.nrows), n = kept_count(colmap, st.vars.count);
  if (m < 0 || n < 0) return ZQERR_INDEX_OUT_OF_RANGE;
  if (n < 1) return ZQERR_BAD_INSTRUCTION_COUNT;
  SubModel sub;
  if (int rc = build(s, colmap, rowmap, m, n, sub)) return rc;
  reorder(sub);
  ZQdeleteMatrixData(t);
  ZQdeleteInstruction(&t->instr);
  ZQsetModelIntParameter(t, ZQ_IPARAM_INSTRUCT_LOADTYPE, 1);
  return ZQloadNLPCode(t, m, static_cast<int>(sub.objbeg.size()), n, st.nums.count,
                       sub.sense.data(), sub.contypes.c_str(), sub.vartypes.c_str(),
                       sub.code.data(), std::max(static_cast<int>(sub.code.size()), 1), nullptr,
                       st.nums.values.data(), sub.start.data(), sub.objbeg.data(),
                       sub.objlen.data(), sub.conbeg.data(), sub.conlen.data(), sub.lb.data(),
                       sub.ub.data());
}

}  // namespace

int ZQIgetCompactSubNLPmodel(ZQmodel *source, ZQmodel *target, const int *colmap, const int *rowmap,
                             void *) {
  if (!source || !target || !colmap || !rowmap) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!source->instr) return ZQERR_INSTRUCT_NOT_LOADED;
  try {
    return compact(source, target, colmap, rowmap);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
