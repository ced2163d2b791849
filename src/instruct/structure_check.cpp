// The structure check: a symbolic pass over each row's code that proves it
// well formed (every operand word present, every variable index in range,
// no stack underflow, exactly one value left) and classifies it as linear,
// nonlinear, linear with stochastic parameters, or holding a special
// constraint. Each stack entry carries only a degree: 0 constant, 1 a plain
// variable (linear), 2 nonlinear. Inline counts are checked before any
// operand is popped, so no count can index outside the work stack.
#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "instruct/instruct.h"

namespace {

constexpr int kSyntax = ZQERR_INSTRUCTION_SYNTAX;
constexpr int kAppendedCodeTag = 49152;

// A constant factor keeps the other factor's degree, two linear factors give 2, and a nonlinear
// factor gives 2 even beside a constant: (0, 1) is 1, (1, 1) is 2, (0, 2) is 2.
int product_degree(int a, int b) {
  return (a == 2 || b == 2 || (a == 1 && b == 1)) ? 2 : std::max(a, b);
}

// The stack belongs to CheckNonlinearRow, which pushes plain operands itself and leaves the
// operators to these methods. Both flags stay set once raised, so they describe the whole row.
struct RowCheck {
  std::vector<int> &deg;  // degree per stack entry
  int nvars;
  bool uses_spar = false;
  bool special = false;

  // Only tests that n entries are present; take removes them without a check of its own, so this
  // has to come first. The 64-bit count lets callers pass products such as h * k without int
  // overflow.
  bool pop(std::int64_t n) { return n >= 0 && static_cast<std::int64_t>(deg.size()) >= n; }
  int take() {
    const int d = deg.back();
    deg.pop_back();
    return d;
  }
  // Pops n entries and pushes 2 when any has degree >= 1, else 0.
  int generic(std::int64_t n) {
    if (!pop(n)) return kSyntax;
    int d = 0;
    for (std::int64_t k = 0; k < n; ++k) d = std::max(d, take());
    deg.push_back(d >= 1 ? 2 : 0);
    return 0;
  }
  int counted(int op, std::int64_t n);
  int other_layout(const int *code, int pc, int words);
  int fixed(int op);
};

int RowCheck::fixed(int op) {
  switch (op) {
    case EP_PLUS:
    case EP_MINUS:
    case EP_MULTIPLY:
    case EP_DIVIDE: {
      if (!pop(2)) return kSyntax;
      const int b = take(), a = take();
      int d = std::max(a, b);
      if (op == EP_MULTIPLY) d = product_degree(a, b);
      // A quotient stays linear only over a constant: x / 5 has degrees (1, 0) and keeps 1, while
      // 5 / x has (0, 1) and becomes 2.
      if (op == EP_DIVIDE && (a == 2 || b >= 1)) d = 2;
      deg.push_back(d);
      return 0;
    }
    // A sign does not change the degree, so the entry stays in place and only its presence is
    // tested.
    case EP_POSATE:
    case EP_NEGATE:
      return pop(1) ? 0 : kSyntax;
    case EP_IF: {
      if (!pop(3)) return kSyntax;
      // With a constant condition the result is one of the two branches, so the higher branch
      // degree bounds it. A condition that holds a variable makes the result nonlinear even when
      // both branches are constants.
      const int f = take(), t = take(), c = take();
      deg.push_back(c == 0 ? std::max(t, f) : 2);
      return 0;
    }
    default:
      return generic(opcode_arity(op));
  }
}

int RowCheck::counted(int op, std::int64_t n) {
  if (n < 0) return kSyntax;
  if (op == EP_SUM || op == EP_AVG) {
    // A sum or average needs at least one entry, whereas the product below accepts a count of 0
    // and pushes a constant.
    if (n < 1 || !pop(n)) return kSyntax;
    int d = 0;
    for (std::int64_t k = 0; k < n; ++k) d = std::max(d, take());
    deg.push_back(d);
    return 0;
  }
  if (op == EP_VMULT) {
    if (!pop(n)) return kSyntax;
    int d = 0;
    for (std::int64_t k = 0; k < n; ++k) d = k == 0 ? take() : product_degree(d, take());
    deg.push_back(d);
    return 0;
  }
  // This operator takes two stack entries for each unit of its inline count, so a count of 3 pops
  // 6.
  if (op == EP_LOGSUMAEXP) n *= 2;
  if (n == 0) return deg.push_back(0), 0;
  return generic(n);
}

int RowCheck::other_layout(const int *code, int pc, int words) {
  const int op = code[pc];
  // Without a first inline operand h is -1, which the cases that use h reject as a syntax error.
  const std::int64_t h = words > 1 ? code[pc + 1] : -1;
  switch (op) {
    case EP_SUMPROD: {
      const std::int64_t k = code[pc + 2];
      if (h < 0 || k < 0 || !pop(h * k)) return kSyntax;
      int d = 0;
      // Each run of k entries from the top is one product, and the sum takes the highest product
      // degree. For h = 2, k = 2 and degrees 1, 0, 0, 1 both products are linear, and so is the
      // result.
      for (std::int64_t i = 0; i < h; ++i) {
        int p = 0;
        for (std::int64_t j = 0; j < k; ++j) p = j == 0 ? take() : product_degree(p, take());
        d = std::max(d, p);
      }
      deg.push_back(d);
      return 0;
    }
    case EP_SUMIF: {
      if (h < 0 || !pop(2 * h + 1)) return kSyntax;
      std::vector<int> summed(static_cast<size_t>(h)), tested(static_cast<size_t>(h));
      for (auto &s : summed) s = take();
      for (auto &t : tested) t = take();
      const int crit = take();
      int d = 0;
      for (std::int64_t i = 0; i < h; ++i) {
        const int t = tested[static_cast<size_t>(i)];
        // A variable in the tested value or the criterion decides whether the term counts, so the
        // term is nonlinear even if the summed entry is constant.
        const int td = (t >= 1 || crit >= 1) ? 2 : std::max(t, crit);
        d = std::max(d, product_degree(td, summed[static_cast<size_t>(i)]));
      }
      deg.push_back(d);
      return 0;
    }
    case EP_VLOOKUP: {
      const std::int64_t flag = code[pc + 2];
      if (h < 0 || (flag != 0 && flag != 1) || !pop(2 * h + 1)) return kSyntax;
      int d = 0;
      for (std::int64_t i = 0; i < 2 * h + 1; ++i) {
        const int e = take();
        // For h = 2 the entries 0 and 1 are results, 2 and 3 keys, and 4 the value looked up. A
        // variable among the results stays linear; in the other places it gives 2.
        const bool key_or_value = i >= h;  // results are on top, then keys, then the value
        d = std::max(d, key_or_value && e >= 1 ? 2 : e);
      }
      deg.push_back(d);
      return 0;
    }
    case EP_QUADPROD:
      if (h < 0 || !pop(h * (h + 1))) return kSyntax;
      // The degrees popped do not matter because the result is 2 in any case, so the h * (h + 1)
      // entries, 12 for h = 3, are cut off in one step.
      deg.resize(deg.size() - static_cast<size_t>(h * (h + 1)));
      deg.push_back(2);
      return 0;
    case EP_LSQ:
      if (deg.empty()) return kSyntax;
      deg.back() = 2;
      return 0;
    case EP_POSD:
    case EP_SETS:
    case EP_CARD:
    case EP_ALLDIFF:
      // The constraint is pushed as a constant, so only this flag tells such a row from a linear
      // one at the end.
      special = true;
      deg.push_back(0);
      return 0;
    default:
      return kSyntax;
  }
}

}  // namespace

// On success kind becomes 0 linear, 1 nonlinear, 2 linear with stochastic parameters or 3 special
// constraint; on failure it is not written. The code itself may be changed: see the appended tag
// below.
int CheckNonlinearRow(int *code, int begin, int end, int nvars, int number_offset, int *kind) {
  if (begin >= end) return kSyntax;
  std::vector<int> deg;
  try {
    deg.reserve(64);
    RowCheck rc{deg, nvars};
    bool appended = false;
    for (int pc = begin; pc < end;) {
      const int op = code[pc];
      // Zero words are filler, such as a blanked tag leaves behind, and have no effect on the
      // stack.
      if (op == 0) {
        ++pc;
        continue;
      }
      const int words = instruction_words(code, pc, end);
      if (words < 0) return kSyntax;
      int status = 0;
      const int arity = opcode_arity(op);
      if (op == EP_PUSH_VAR) {
        if (code[pc + 1] < 0 || code[pc + 1] >= nvars) return kSyntax;
        deg.push_back(1);
      } else if (op == EP_VPUSH_VAR) {
        for (int k = 0; k < code[pc + 1]; ++k) {
          if (code[pc + 2 + k] < 0 || code[pc + 2 + k] >= nvars) return kSyntax;
          deg.push_back(1);
        }
      } else if (op == EP_VPUSH_NUM || op == EP_VPUSH_STR) {
        deg.insert(deg.end(), static_cast<size_t>(code[pc + 1]), 0);
      } else if (op == EP_PUSH_SPAR) {
        if (code[pc + 1] < 0) return kSyntax;
        rc.uses_spar = true;
        deg.push_back(0);
      } else if (op == EP_PUSH_NUM) {
        // Behind the tag, number indices count from the start of the appended numbers: with an
        // offset of 10, index 3 becomes 13. Negative indices are left alone.
        if (appended && code[pc + 1] >= 0 && number_offset) code[pc + 1] += number_offset;
        deg.push_back(0);
      } else if (arity == 0) {
        deg.push_back(0);
      } else if (op == EP_USRCOD) {
        // Blanking the tag makes the shift happen once: a second pass over the same code finds no
        // tag and adds no offset. With an offset of 0 the tag stays.
        if (code[pc + 1] == kAppendedCodeTag && number_offset) {
          code[pc] = code[pc + 1] = 0;
          appended = true;
        }
      } else if (arity > 0) {
        status = rc.fixed(op);
      } else if (arity == -1) {
        status = rc.counted(op, code[pc + 1]);
      } else {
        status = rc.other_layout(code, pc, words);
      }
      if (status) return status;
      pc += words;
    }
    // A row made only of filler ends here with an empty stack. Below, nonlinear takes precedence
    // over stochastic, and stochastic over special.
    if (deg.size() != 1) return kSyntax;
    *kind = deg[0] == 2 ? 1 : rc.uses_spar ? 2 : rc.special ? 3 : 0;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

// Checks the objectives, then the constraints, and stops at the first failure with model_class
// unwritten. A null code means that beg and len refer to each equation's own code.
int CheckNonlinearModel(ZQmodel *model, int *code, const int *obj_beg, const int *obj_len, int nobj,
                        const int *con_beg, const int *con_len, int ncon, int number_offset,
                        int *model_class) {
  Instruction &st = *model->instr;
  const int nvars = st.vars.count;
  int cls = 0;
  for (int list = 0; list < 2; ++list) {
    const int n = list ? ncon : nobj;
    const int *beg = list ? con_beg : obj_beg, *len = list ? con_len : obj_len;
    Equation &eq = list ? st.con : st.obj;
    for (int i = 0; i < n; ++i) {
      int kind = 0;
      int *words = code ? code : eq.code.data();
      int rc = CheckNonlinearRow(words, beg[i], beg[i] + len[i], nvars, number_offset, &kind);
      // Errors in the row itself record where they occurred, with -1 for an objective; running out
      // of memory leaves error_row alone.
      if (rc == kInstDomainError || rc == ZQERR_BAD_STRING_OPERATION || rc == kSyntax)
        st.error_row = list ? i : -1;
      if (rc) return rc;
      // Class 1 wins in whatever order the rows come: kinds 2, 1, 2 lead to 2, 1, 1.
      if (kind == 1) cls = 1;
      if (kind == 2 || (list && kind == 3)) cls = cls == 1 ? 1 : 2;
      if (static_cast<int>(eq.cls.size()) > i)
        eq.cls[static_cast<size_t>(i)] = kind == 2 ? 0 : kind;
      // A special constraint is recorded by bit 2 of its flags, and its class goes back to 0.
      if (list && kind == 3) {
        eq.flags[static_cast<size_t>(i)] |= 2;
        eq.cls[static_cast<size_t>(i)] = 0;
      }
    }
  }
  *model_class = cls;
  return 0;
}
