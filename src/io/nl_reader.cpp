// ZQreadNLFile: reads a model written in the AMPL NL format (text or
// binary) into an empty model. Every objective and row becomes postfix
// instruction code (its expression, then its linear terms, less its
// constant); a range row becomes two rows, a defined variable a variable
// and an equality row. The lists are loaded through the instruction-list
// loader, and what the AMPL solution writer needs of the file is kept with
// the model's store.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "instruct/instruct.h"
#include "io/nl_model.h"
#include "tarvo.h"

namespace {

// Flat lists for the loader.
struct NlLists {
  // All rows share `code`; objective or row k occupies the len[k] integers from beg[k] on.
  std::vector<int> code, objbeg, objlen, conbeg, conlen, sense;
  std::string contypes, vartypes;
};

// A number operand: 1, -1 and 0 are reserved operands.
int operand(NlFile &f, double v) {
  // Any other value is appended without a search for duplicates: with three numbers in the table,
  // 2.5 becomes operand 3. Indices handed out earlier stay valid because the table only grows.
  if (v == 1) return ZQ_NUMOP_ONE;
  if (v == -1) return ZQ_NUMOP_MINUS_ONE;
  if (v == 0) return ZQ_NUMOP_ZERO;
  f.nums.push_back(v);
  return static_cast<int>(f.nums.size()) - 1;
}

// Each term ends in EP_PLUS, so the code before it must already leave one value to add to. Terms
// with a zero coefficient are dropped.
void linear_terms(NlFile &f, const std::vector<NlTerm> &lin, std::vector<int> &code) {
  for (const NlTerm &t : lin)
    if (t.coef != 0)
      code.insert(code.end(),
                  {EP_PUSH_NUM, operand(f, t.coef), EP_PUSH_VAR, t.var, EP_MULTIPLY, EP_PLUS});
}

// The loader call passes no right-hand sides, so a row's bound is subtracted inside its code: body
// <= 5 becomes body - 5 with type 'L'.
void less_constant(NlFile &f, double c, std::vector<int> &code) {
  if (c != 0) code.insert(code.end(), {EP_PUSH_NUM, operand(f, c), EP_MINUS});
}

void begin_row(NlLists &L, bool objective) {
  (objective ? L.objbeg : L.conbeg).push_back(static_cast<int>(L.code.size()));
}
void end_row(NlLists &L, bool objective) {
  // The length runs from the latest begin_row of the same kind, so calls must come in pairs and
  // rows cannot be nested.
  auto &beg = objective ? L.objbeg : L.conbeg;
  (objective ? L.objlen : L.conlen).push_back(static_cast<int>(L.code.size()) - beg.back());
}

void body(NlFile &f, const std::vector<int> &expr, const std::vector<NlTerm> &lin, NlLists &L) {
  // A purely linear row has no expression; the pushed zero gives the first EP_PLUS of linear_terms
  // its left operand.
  if (expr.empty())
    L.code.insert(L.code.end(), {EP_PUSH_NUM, ZQ_NUMOP_ZERO});
  else
    L.code.insert(L.code.end(), expr.begin(), expr.end());
  linear_terms(f, lin, L.code);
}

// The order of the rows matters: first the NL rows in file order, then one row per defined
// variable, then the upper halves of the ranges. The solution writer takes the first n_con duals
// as those of the NL rows, so added rows must stay behind them.
void build_rows(NlFile &f, NlLists &L) {
  for (size_t k = 0; k < f.obj_code.size(); ++k) {
    begin_row(L, true);
    body(f, f.obj_code[k], f.obj_lin[k], L);
    end_row(L, true);
    L.sense.push_back(f.obj_sense[k]);
  }
  // A file without an objective gets the constant 0, minimized.
  if (f.obj_code.empty()) {
    begin_row(L, true);
    L.code.insert(L.code.end(), {EP_PUSH_NUM, ZQ_NUMOP_ZERO});
    end_row(L, true);
    L.sense.push_back(1);
  }
  std::vector<int> ranges;
  for (size_t i = 0; i < f.con_code.size(); ++i) {
    begin_row(L, false);
    body(f, f.con_code[i], f.con_lin[i], L);
    const char k = f.con_kind[i];
    // 'L' takes the upper bound, 'N' nothing, and 'G', 'E' and 'R' the lower one. A range 2 <=
    // body <= 5 becomes body - 2 with type 'G' here and body - 5 with type 'L' in the last loop.
    less_constant(f, k == 'L' ? f.con_up[i] : k == 'N' ? 0 : f.con_lo[i], L.code);
    end_row(L, false);
    L.contypes.push_back(k == 'R' ? 'G' : k);
    if (k == 'R') ranges.push_back(static_cast<int>(i));
  }
  // Each definition is written as variable minus terms minus expression, equal to zero: variable 7
  // defined as 2 * x1 gives x7 - x1 * 2 = 0.
  for (const NlFile::Defined &d : f.defined) {
    begin_row(L, false);
    L.code.insert(L.code.end(), {EP_PUSH_VAR, d.var});
    for (const NlTerm &t : d.lin)
      L.code.insert(L.code.end(),
                    {EP_PUSH_VAR, t.var, EP_PUSH_NUM, operand(f, t.coef), EP_MULTIPLY, EP_MINUS});
    if (!d.code.empty()) {
      L.code.insert(L.code.end(), d.code.begin(), d.code.end());
      L.code.push_back(EP_MINUS);
    }
    end_row(L, false);
    L.contypes.push_back('E');
  }
  for (int i : ranges) {
    begin_row(L, false);
    body(f, f.con_code[i], f.con_lin[i], L);
    less_constant(f, f.con_up[i], L.code);
    end_row(L, false);
    L.contypes.push_back('L');
  }
  // A model without any row gets the row 0 = 0, so the row lists passed on are never empty.
  if (L.conbeg.empty()) {
    begin_row(L, false);
    L.code.insert(L.code.end(), {EP_PUSH_NUM, ZQ_NUMOP_ZERO});
    end_row(L, false);
    L.contypes.push_back('E');
  }
}

// Variable types in the variable order of the NL format.
std::string variable_types(const NlFile &f) {
  // The defined variables behind n_var keep this 'C', since `put` stops at n_var.
  std::string t(static_cast<size_t>(f.N), 'C');
  long long at = 0;
  // A negative count writes nothing and one that is too large is cut off, so inconsistent header
  // counts cannot write past the string.
  auto put = [&](long long n, char c) {
    for (long long k = 0; k < n && at < f.n_var; ++k) t[at++] = c;
  };
  // A header without this count leaves -1, which is taken as 0. Example: n_var 6, nlvb 2, nlvbi 1,
  // nlvc 3, nlvo 2, nbv 1, niv 1 and the others 0 give "CICCBI".
  const long long nlvb = std::max(f.nlvb, 0LL);
  put(nlvb - f.nlvbi, 'C'), put(f.nlvbi, 'I');
  put(f.nlvc - nlvb - f.nlvci, 'C'), put(f.nlvci, 'I');
  if (f.nlvo > f.nlvc) put(f.nlvo - f.nlvc - f.nlvoi, 'C'), put(f.nlvoi, 'I');
  put(f.nwv, 'C');
  put(f.n_var - f.niv - std::max(f.nlvc, f.nlvo) - f.nwv - f.nbv, 'C');
  put(f.nbv, 'B'), put(f.niv, 'I');
  return t;
}

int load(ZQmodel *model, NlFile &f) {
  NlLists L;
  build_rows(f, L);
  L.vartypes = variable_types(f);
  if (f.N < 1) return ZQERR_ERROR_IN_INPUT;
  // data() of an empty vector may be null; one unused zero gives the loader a real array.
  if (f.nums.empty()) f.nums.push_back(0);
  return ZQloadNLPCode(model, static_cast<int>(L.conbeg.size()), static_cast<int>(L.objbeg.size()),
                       static_cast<int>(f.N), static_cast<int>(f.nums.size()), L.sense.data(),
                       L.contypes.c_str(), L.vartypes.c_str(), L.code.data(),
                       static_cast<int>(L.code.size()), nullptr, f.nums.data(), f.start.data(),
                       L.objbeg.data(), L.objlen.data(), L.conbeg.data(), L.conlen.data(),
                       f.lb.data(), f.ub.data());
}

int read_file(const char *path, std::string &data) {
  // Binary mode keeps line ends and binary values byte for byte.
  std::FILE *fp = std::fopen(path, "rb");
  if (!fp) return ZQERR_CANNOT_OPEN_FILE;
  char buf[65536];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, fp)) > 0) data.append(buf, got);
  std::fclose(fp);
  return 0;
}

int read_nl(ZQmodel *model, const char *path) {
  NlSource src;
  if (int rc = read_file(path, src.data)) return rc;
  NlFile f;
  if (int rc = nl_read_header(src, f)) return rc;
  if (int rc = nl_read_segments(src, f)) return rc;
  if (int rc = load(model, f)) return rc;
  // The file's data is attached only after the load succeeded, so a failed read attaches none.
  // n_var and n_con are the header's counts, without defined variables and added rows, and the
  // solution writer cuts its arrays by them.
  auto info = std::make_shared<AmplFileInfo>();
  info->format = f.format, info->noptions = f.noptions, info->vbtol = f.vbtol;
  std::copy(f.options, f.options + 9, info->options);
  info->n_var = static_cast<int>(f.n_var), info->n_con = static_cast<int>(f.n_con);
  if (model->instr) model->instr->ampl = std::move(info);
  return 0;
}

}  // namespace

void ZQdeleteASLData(ZQmodel *model) {
  // After this io_model_is_ampl is false and ZQwriteNLSolution refuses the model.
  if (model && model->instr) model->instr->ampl.reset();
}

extern "C" ZQ_API int ZQreadNLFile(ZQmodel *model, const char *path) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!path) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  ZQlogmod(model, 1, "\nReading %s in NL format\n", path);
  if (model->nvars > 0 || model->ncons > 0) return ZQERR_MODEL_ALREADY_LOADED;
  int rc = 0;
  // The strings and vectors filled below can run out of memory; this turns that into an error code
  // instead of letting the exception leave a C function.
  try {
    rc = read_nl(model, path);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  return rc ? model_fail(model, rc) : 0;
}
