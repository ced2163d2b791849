// Folding at load, the driver: both lists are rewritten row by row in
// place from a copy of their code (rows declared linear are folded
// instruction by instruction, the others first read as sums of power
// terms), and the number table keeps only the numbers still used. The
// loader runs it when ZQ_IPARAM_INSTRUCT_SUBOUT is 1, or is -1 and some row
// not declared linear is long (8001 words or more); it is then set to 0.
#include <new>

#include "global/atomize/fold.h"
#include "model/model_access.h"
#include "simplex/glp.h"

namespace {

constexpr int kLinearProperty = 2;
constexpr int kLongRow = 8001;

bool has_long_row(const Instruction &st) {
  for (const Equation *eq : {&st.obj, &st.con})
    for (int i = 0; i < eq->nrows; ++i) {
      const size_t r = static_cast<size_t>(i);
      const int prop = r < eq->props.size() ? eq->props[r] : 0;
      if (prop != kLinearProperty && eq->end[r] - eq->start[r] >= kLongRow) return true;
    }
  return false;
}

int rewrite_list(ZQmodel *model, int list, FoldStack &stack, std::vector<PowerTermList> &terms) {
  Equation &eq = list ? model->instr->con : model->instr->obj;
  const std::vector<int> old(eq.code.begin(), eq.code.begin() + eq.code_len);
  eq.code_len = 0;
  for (int i = 0; i < eq.nrows; ++i) {
    const size_t r = static_cast<size_t>(i);
    const int b = eq.start[r], e = eq.end[r];
    eq.start[r] = eq.code_len;
    const int prop = r < eq.props.size() ? eq.props[r] : 0;
    const int rc = prop == kLinearProperty
                       ? ZQsuboutEquation(model, list, eq, old, b, e, stack)
                       : ZQsuboutEquation_combineTerm(model, list, eq, old, b, e, stack, terms);
    eq.end[r] = eq.code_len;
    eq.len[r] = eq.end[r] - eq.start[r];
    if (rc) return rc;
  }
  eq.start[static_cast<size_t>(eq.nrows)] = eq.code_len;
  eq.erased = 0;
  return 0;
}

int code_length(const Instruction &st) { return st.obj.code_len + st.con.code_len; }

}  // namespace

int ZQsuboutModel(ZQmodel *model) {
  if (!model || !model->instr) return ZQERR_INSTRUCT_NOT_LOADED;
  Instruction &st = *model->instr;
  int mode = -1;
  model_get_int_param(model, ZQ_IPARAM_INSTRUCT_SUBOUT, &mode);
  if (mode == 0 || (mode < 0 && !has_long_row(st))) return 0;
  const int before = code_length(st);
  try {
    FoldStack stack;
    stack.reserve(64);
    std::vector<PowerTermList> terms(static_cast<size_t>(st.vars.count));
    for (int list : {0, 1})
      if (int rc = rewrite_list(model, list, stack, terms)) return rc;
    if (int rc = ZQpackNums(model)) return rc;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  ZQsetModelIntParameter(model, ZQ_IPARAM_INSTRUCT_SUBOUT, 0);
  if (ZQI_max_printlevel(model))
    ZQlogmod(model, 1, "\nZQsuboutModel reduce instructions from %d to %d\n", before, code_length(st));
  return 0;
}

int ZQpackNums(ZQmodel *model) {
  Instruction &st = *model->instr;
  NumberTable &nums = st.nums;
  std::vector<int> uses(static_cast<size_t>(nums.count), 0);
  auto walk = [&](auto visit) {
    for (Equation *eq : {&st.obj, &st.con})
      for (int pc = 0; pc < eq->code_len;) {
        const int words = instruction_words(eq->code.data(), pc, eq->code_len);
        if (words < 0) return;
        if (eq->code[static_cast<size_t>(pc)] == EP_PUSH_NUM) visit(eq->code[static_cast<size_t>(pc) + 1]);
        pc += words;
      }
  };
  walk([&](int &k) {
    if (k >= 0 && k < nums.count) ++uses[static_cast<size_t>(k)];
  });
  std::vector<int> index(static_cast<size_t>(nums.count), -1);
  int kept = 0;
  for (int k = 0; k < nums.count; ++k)
    if (uses[static_cast<size_t>(k)]) {
      index[static_cast<size_t>(k)] = kept;
      nums.values[static_cast<size_t>(kept++)] = nums.values[static_cast<size_t>(k)];
    }
  const int old_count = nums.count;
  nums.count = kept, nums.added = 0;
  int c = nums.cap / 2;
  if (kept < c)
    while (kept < c / 2) c /= 2;
  if (c >= kept) {
    nums.cap = c;
    nums.values.resize(static_cast<size_t>(c));
  }
  walk([&](int &k) {
    if (k >= 0 && k < old_count) k = index[static_cast<size_t>(k)];
  });
  return 0;
}
