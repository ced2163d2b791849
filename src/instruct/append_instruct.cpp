// ZQaddInstruct: appends variables, numbers, constraint rows and code to a
// loaded model and rebuilds the model from its extended instruction lists.
// Every argument is checked before anything changes: the counts, the
// pieces' places inside the code, the row targets, the sense and types,
// and the pieces' own code (operand ranges and stack balance), so a refused
// call leaves the model as it was. Then a model loaded through the linear
// interface is converted to instruction lists, the lists are extended (a
// piece for an existing row is added to it: row + piece; the number
// operands of a piece are re-based to the number table) and the model is
// reloaded from them, which rebuilds its matrix, quadratic and nonlinear
// data and the evaluation callbacks.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "instruct/instruct.h"

namespace {

struct AppendArgs {
  int ncons, nobjs, nvars, nnums;  // counts of new pieces, variables and numbers
  const int *sense;                // [1] or null
  const char *contypes;            // [ncons] or null
  const char *vartypes;            // [nvars] or null
  const int *code;                 // all pieces
  int ncode;                       // words of code
  const int *targets;              // [ncons] or null: -1 new row, r >= 0 extend row r
  const double *numbers;           // [nnums]
  const double *start;             // [nvars] or null
  const int *objbeg, *objlen;      // piece 0 used
  const int *conbeg, *conlen;      // [ncons]
  const double *lb, *ub;           // [nvars] or null
};

bool valid_type(char t) { return t == 'E' || t == 'L' || t == 'G' || t == 'N'; }

// A piece must be one expression: known operand words, variables and
// numbers in range, and a stack that ends with one value.
int check_piece(const int *code, int beg, int len, int nvars_total, int nnums) {
  if (len < 1) return ZQERR_INSTRUCTION_SYNTAX;
  int depth = 0;
  bool counted = true;
  for (int pc = beg, end = beg + len; pc < end;) {
    const int words = instruction_words(code, pc, end);
    if (words < 0) return ZQERR_INSTRUCTION_SYNTAX;
    const int op = code[pc];
    if (op == EP_PUSH_VAR && (code[pc + 1] < 0 || code[pc + 1] >= nvars_total))
      return ZQERR_INSTRUCTION_SYNTAX;
    if (op == EP_PUSH_NUM && (code[pc + 1] < -8 || code[pc + 1] >= nnums))
      return ZQERR_INSTRUCTION_SYNTAX;
    const int arity = op == 0 ? -3 : opcode_arity(op);
    if (arity >= 0 && op != EP_USRCOD) {
      if (depth < arity) return ZQERR_INSTRUCTION_SYNTAX;
      depth += 1 - arity;
    } else if (arity == -1) {
      const int n = code[pc + 1];
      if (n < 1 || depth < n) return ZQERR_INSTRUCTION_SYNTAX;
      depth += 1 - n;
    } else if (arity == -2) {
      counted = false;  // other layouts: left to the structure check of the reload
    }
    pc += words;
  }
  return counted && depth != 1 ? ZQERR_INSTRUCTION_SYNTAX : 0;
}

int validate(ZQmodel *m, const AppendArgs &a, int nrows) {
  if (m->nvars < 1 || m->ncons < 1) return ZQERR_MODEL_NOT_LOADED;
  if (m->ncones > 0) return ZQERR_NOT_SUPPORTED;
  if (a.nnums > 0 && !a.numbers) return ZQERR_ILLEGAL_NULL_POINTER;
  if ((a.nobjs >= 1 || a.ncons >= 1) && !a.code) return ZQERR_ILLEGAL_NULL_POINTER;
  if (a.nobjs >= 1 && (!a.objbeg || !a.objlen)) return ZQERR_ILLEGAL_NULL_POINTER;
  if (a.nobjs >= 1 && a.sense && *a.sense != 1 && *a.sense != -1) return ZQERR_BAD_OBJECTIVE_SENSE;
  if (a.ncons >= 1 && (!a.conbeg || !a.conlen)) return ZQERR_ILLEGAL_NULL_POINTER;
  long long total = 0;
  auto inside = [&](int beg, int len) {
    total += std::max(len, 0);
    return beg >= 0 && len >= 0 && static_cast<long long>(beg) + len <= a.ncode;
  };
  if (a.nobjs >= 1 && !inside(a.objbeg[0], a.objlen[0])) return ZQERR_INSTRUCTION_TOO_SHORT;
  for (int i = 0; i < a.ncons; ++i) {
    const int t = a.targets ? a.targets[i] : -1;
    if (t < -1 || t >= nrows) return ZQERR_INDEX_OUT_OF_RANGE;
    if (!inside(a.conbeg[i], a.conlen[i])) return ZQERR_INSTRUCTION_TOO_SHORT;
    if (t == -1 && !a.contypes) return ZQERR_ILLEGAL_NULL_POINTER;
    if (a.contypes && !valid_type(a.contypes[i])) return ZQERR_BAD_CONSTRAINT_TYPE;
  }
  if (total > a.ncode) return ZQERR_INSTRUCTION_TOO_SHORT;
  for (int j = 0; j < a.nvars; ++j) {
    if (a.lb && a.ub && a.lb[j] > a.ub[j]) return ZQERR_INSTRUCTION_BOUND_CONFLICT;
    const char t = a.vartypes ? a.vartypes[j] : 'C';
    if (t != 'C' && t != 'B' && t != 'I') return ZQERR_ERROR_IN_INPUT;
  }
  const int nv = m->nvars + a.nvars;
  if (a.nobjs >= 1)
    if (int rc = check_piece(a.code, a.objbeg[0], a.objlen[0], nv, a.nnums)) return rc;
  for (int i = 0; i < a.ncons; ++i)
    if (int rc = check_piece(a.code, a.conbeg[i], a.conlen[i], nv, a.nnums)) return rc;
  return 0;
}

// The extended lists in the loader's flat layout.
struct FlatLists {
  std::vector<int> code, objbeg, objlen, conbeg, conlen, sense, tags;
  std::string contypes, vartypes;
  std::vector<double> nums, lb, ub, start;
  std::vector<std::string> strings;  // the string table's texts in load order
};

// Appends a piece with its number operands moved past the old numbers.
void put_piece(std::vector<int> &out, const int *code, int beg, int len, int offset) {
  for (int pc = beg, end = beg + len; pc < end;) {
    const int words = instruction_words(code, pc, end);
    out.insert(out.end(), code + pc, code + pc + words);
    if (code[pc] == EP_PUSH_NUM && code[pc + 1] >= 0) out[out.size() - 1] += offset;
    pc += words;
  }
}

void extend_row(FlatLists &f, const Equation &eq, int r, const AppendArgs &a,
                const std::vector<int> &pieces, int offset) {
  f.code.insert(f.code.end(), eq.code.begin() + eq.start[r], eq.code.begin() + eq.end[r]);
  for (int p : pieces) {
    put_piece(f.code, a.code, a.conbeg[p], a.conlen[p], offset);
    f.code.push_back(EP_PLUS);
  }
}

void build_lists(const ZQmodel *m, const Instruction &st, const AppendArgs &a, FlatLists &f) {
  const int offset = st.nums.count, nold = st.vars.count;
  f.nums.assign(st.nums.values.begin(), st.nums.values.begin() + st.nums.count);
  f.nums.insert(f.nums.end(), a.numbers, a.numbers + a.nnums);
  const double inf = m->env ? m->env->infinity : 1e30;
  f.lb.assign(st.vars.lb.begin(), st.vars.lb.begin() + nold);
  f.ub.assign(st.vars.ub.begin(), st.vars.ub.begin() + nold);
  f.start.assign(st.vars.start.begin(), st.vars.start.begin() + nold);
  f.tags.assign(st.vars.tags.begin(), st.vars.tags.begin() + nold);
  f.vartypes.assign(st.vars.types.begin(), st.vars.types.begin() + nold);
  for (int j = 0; j < a.nvars; ++j) {
    const double lo = a.lb ? a.lb[j] : -inf, up = a.ub ? a.ub[j] : inf;
    f.lb.push_back(lo), f.ub.push_back(up), f.tags.push_back(-1);
    f.start.push_back(a.start ? a.start[j] : (lo + up) / 2);
    f.vartypes.push_back(a.vartypes ? a.vartypes[j] : 'C');
  }
  const Equation &obj = st.obj, &con = st.con;
  for (int i = 0; i < obj.nrows; ++i) {
    f.objbeg.push_back(static_cast<int>(f.code.size()));
    f.code.insert(f.code.end(), obj.code.begin() + obj.start[i], obj.code.begin() + obj.end[i]);
    f.sense.push_back(obj.type[i] == 'G' ? -1 : 1);
    if (i == 0 && a.nobjs >= 1) {
      put_piece(f.code, a.code, a.objbeg[0], a.objlen[0], offset);
      f.code.push_back(EP_PLUS);
      if (a.sense) f.sense[0] = *a.sense;
    }
    f.objlen.push_back(static_cast<int>(f.code.size()) - f.objbeg.back());
  }
  std::vector<std::vector<int>> onto(static_cast<size_t>(con.nrows));
  for (int p = 0; p < a.ncons; ++p)
    if (a.targets && a.targets[p] >= 0) onto[static_cast<size_t>(a.targets[p])].push_back(p);
  for (int r = 0; r < con.nrows; ++r) {
    f.conbeg.push_back(static_cast<int>(f.code.size()));
    extend_row(f, con, r, a, onto[static_cast<size_t>(r)], offset);
    f.conlen.push_back(static_cast<int>(f.code.size()) - f.conbeg.back());
    char t = con.type[r];
    if (a.contypes && !onto[static_cast<size_t>(r)].empty())
      t = a.contypes[onto[static_cast<size_t>(r)].back()];
    f.contypes.push_back(t);
  }
  for (int p = 0; p < a.ncons; ++p) {
    if (a.targets && a.targets[p] >= 0) continue;
    f.conbeg.push_back(static_cast<int>(f.code.size()));
    put_piece(f.code, a.code, a.conbeg[p], a.conlen[p], offset);
    f.conlen.push_back(static_cast<int>(f.code.size()) - f.conbeg.back());
    f.contypes.push_back(a.contypes[p]);
  }
  if (m->string_state == 1)
    f.strings.assign(st.strs.text.begin(), st.strs.text.begin() + st.strs.count);
}

// Drops the model's data and loads it again from the extended lists.
int reload(ZQmodel *m, FlatLists &f) {
  ZQdeleteMatrixData(m);
  ZQdeleteInstruction(&m->instr);
  m->has_instructions = 0;
  m->string_state = 0;
  if (!f.strings.empty()) {
    std::vector<char *> texts;
    for (std::string &t : f.strings) texts.push_back(t.data());
    if (int rc = ZQloadStringData(m, static_cast<int>(texts.size()), texts.data())) return rc;
  }
  return ZQloadNLPCode(m, static_cast<int>(f.conbeg.size()), static_cast<int>(f.objbeg.size()),
                       static_cast<int>(f.lb.size()), static_cast<int>(f.nums.size()),
                       f.sense.data(), f.contypes.c_str(), f.vartypes.c_str(), f.code.data(),
                       static_cast<int>(f.code.size()), f.tags.data(), f.nums.data(),
                       f.start.data(), f.objbeg.data(), f.objlen.data(), f.conbeg.data(),
                       f.conlen.data(), f.lb.data(), f.ub.data());
}

int add_instruct(ZQmodel *m, const AppendArgs &a) {
  if (a.ncons < 1 && a.nobjs < 1 && a.nvars < 1 && a.ncode < 1) {
    if (m->nvars < 1 || m->ncons < 1) return ZQERR_MODEL_NOT_LOADED;
    return m->ncones > 0 ? ZQERR_NOT_SUPPORTED : 0;
  }
  const int nrows = m->has_instructions && m->instr ? m->instr->con.nrows : m->ncons;
  if (int rc = validate(m, a, nrows)) return rc;
  if (!m->has_instructions || !m->instr) {
    const bool had_store = m->instr != nullptr;
    if (int rc = instruct_convert_lp(m)) {
      if (!had_store) ZQdeleteInstruction(&m->instr);
      return rc;
    }
  }
  FlatLists f;
  build_lists(m, *m->instr, a, f);
  return reload(m, f);
}

}  // namespace

extern "C" ZQ_API int ZQaddInstruct(ZQmodel *model, int nCons, int nObjs, int nVars, int nNumbers,
                                    const int *panObjSense, const char *pszConType,
                                    const char *pszVarType, const int *panInstruct, int nInstruct,
                                    const int *paiCons, const double *padNumVal,
                                    const double *padVarVal, const int *paiObjBeg,
                                    const int *panObjLen, const int *paiConBeg,
                                    const int *panConLen, const double *padLB,
                                    const double *padUB) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  const AppendArgs a{nCons,      nObjs,       nVars,     nNumbers,  panObjSense, pszConType,
                     pszVarType, panInstruct, nInstruct, paiCons,   padNumVal,   padVarVal,
                     paiObjBeg,  panObjLen,   paiConBeg, panConLen, padLB,       padUB};
  int rc = 0;
  try {
    rc = add_instruct(model, a);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  return rc ? model_fail(model, rc) : 0;
}
