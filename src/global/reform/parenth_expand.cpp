// Parenthesis expansion: products whose factors are sums, b * (x + y - 2),
// are multiplied out into a signed sum of product terms b x + b y - 2 b so
// that later passes can treat the terms one by one. The row is read into a
// stack of operands, each a list of signed terms, each term a list of
// factors, each factor a run of instruction positions of the working code;
// then the terms are written back, repeated variable factors as powers.
// The check walks the row once and tells whether such a product exists.
#include <algorithm>
#include <new>
#include <vector>

#include "global/reform/reform.h"
#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "instruct/opcode_classes.h"

namespace {

// A product's factors are "small" below these word counts (flag 16).
constexpr int kLongFactor = 12;
constexpr int kShortFactor = 3;
// Expansion is repeated after folded powers at most this often.
constexpr int kMaxRepeats = 8;

// Holds positions instead of words, so a factor stays valid when the working code grows and
// reallocates. One position means a bare push; an operator with its operands has at least two.
struct Factor {
  std::vector<int> items;  // instruction positions of the working code, written in order
};
struct Term {
  int sign = 0;  // 0 plus, 1 minus
  std::vector<Factor> factors;
};
struct Operand {
  // An index into the row as it was read, not into words appended later, so the difference of two
  // starts is an operand's length in words.
  int start = 0;  // where the operand's code begins in the working code
  std::vector<Term> terms;
};

bool is_push(int op) {
  return op == EP_PUSH_NUM || op == EP_PUSH_VAR || op == EP_PUSH_STR || op == EP_PUSH_SPAR ||
         op == EP_PI || op == EP_FALSE || op == EP_TRUE;
}

// One pass over one row: read_row feeds instruction(), which keeps the stack, and write_terms
// turns the one operand left at the end back into code.
struct Expander {
  std::vector<int> &code;
  Equation &list;
  NumberTable &nums;
  const double *reserved;
  int flags;
  std::vector<Operand> stack;
  // Set when write_terms merges a repeated variable; ParenthXpand runs another pass while it is
  // true.
  bool folded = false;

  // A power such as x SQR has two items, so it counts as a compound factor and is not merged with
  // a plain x.
  bool var_factor(const Factor &f, int *v) const {
    if (f.items.size() != 1 || code[static_cast<size_t>(f.items[0])] != EP_PUSH_VAR) return false;
    *v = code[static_cast<size_t>(f.items[0]) + 1];
    return true;
  }
  bool zero_number(const Factor &f) const {
    return f.items.size() == 1 && code[static_cast<size_t>(f.items[0])] == EP_PUSH_NUM &&
           nums_numval(nums, reserved, code[static_cast<size_t>(f.items[0]) + 1]) == 0.0;
  }
  // Factors of the product a * b: variables merged by index (b's first on
  // ties), then compound factors, then the other one-item factors; a zero
  // number makes the product that zero alone.
  std::vector<Factor> product(const Term &a, const Term &b) const;
  // Instructions of [from, to] as one factor.
  int span(int from, int to, Factor *f) const;
  // Writes an operand's terms as code into the working code (positions out).
  int write_terms(const std::vector<Term> &terms, std::vector<int> *positions, Equation *target);
  int instruction(int p);
  int read_row(int b, int e);
};

std::vector<Factor> Expander::product(const Term &a, const Term &b) const {
  std::vector<std::pair<int, const Factor *>> va, vb;
  std::vector<const Factor *> comp, other;
  for (int pass = 0; pass < 2; ++pass)
    for (const Factor &f : (pass ? b : a).factors) {
      int v = 0;
      if (var_factor(f, &v)) (pass ? vb : va).emplace_back(v, &f);
      else if (f.items.size() > 1) comp.push_back(&f);
    }
  for (const Term *t : {&a, &b})
    for (const Factor &f : t->factors) {
      int v = 0;
      if (!var_factor(f, &v) && f.items.size() == 1) {
        if (zero_number(f)) return {f};
        other.push_back(&f);
      }
    }
  std::vector<Factor> out;
  size_t i = 0, j = 0;
  // Both lists are in ascending index order, since a push holds one variable and every product
  // merges sorted lists. Equal variables therefore end up side by side, where write_terms can fold
  // them: x1 x3 times x2 x3 gives x1 x2 x3 x3.
  while (i < va.size() || j < vb.size()) {
    if (j < vb.size() && (i >= va.size() || vb[j].first <= va[i].first)) out.push_back(*vb[j++].second);
    else out.push_back(*va[i++].second);
  }
  for (const Factor *f : comp) out.push_back(*f);
  for (const Factor *f : other) out.push_back(*f);
  return out;
}

int Expander::span(int from, int to, Factor *f) const {
  for (int p = from; p <= to;) {
    const int w = instruction_words(code.data(), p, static_cast<int>(code.size()));
    // A length below 1 would keep the walk from advancing.
    if (w < 1) return ZQERR_INSTRUCTION_SYNTAX;
    // Zero words are stepped over and leave no position, so they vanish when the factor is written
    // again.
    if (code[static_cast<size_t>(p)] != 0) f->items.push_back(p);
    p += w;
  }
  return 0;
}

// Writes the instruction at p to `target`, or appends it to the working code.
int emit(std::vector<int> &code, int p, Equation *target, std::vector<int> *positions) {
  if (target) return PushInstructionM(*target, code.data(), p);
  const int op = code[static_cast<size_t>(p)];
  const int w = comp2_arg_ok(op) ? 3 : comp1_arg_ok(op) ? 2 : 1;
  // The words go through a buffer because a vector may not insert a range of its own elements; a
  // reallocation would invalidate the source.
  int buf[3] = {0, 0, 0};
  for (int k = 0; k < w; ++k) buf[k] = code[static_cast<size_t>(p) + k];
  try {
    // The size before the insert is where the new instruction will start.
    positions->push_back(static_cast<int>(code.size()));
    code.insert(code.end(), buf, buf + w);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int emit_word(std::vector<int> &code, std::initializer_list<int> w, Equation *target,
              std::vector<int> *positions) {
  if (target) {
    for (int k : w)
      if (int rc = PushInstKode(*target, k)) return rc;
    return 0;
  }
  try {
    positions->push_back(static_cast<int>(code.size()));
    code.insert(code.end(), w);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

// Writes postfix code: a MULTIPLY follows each factor run after a term's first, and a PLUS or
// MINUS joins each later term to the sum so far. The terms x y and -z become x y MULTIPLY z MINUS.
int Expander::write_terms(const std::vector<Term> &terms, std::vector<int> *positions,
                          Equation *target) {
  for (size_t t = 0; t < terms.size(); ++t) {
    const std::vector<Factor> &fs = terms[t].factors;
    int written = 0;
    for (size_t k = 0; k < fs.size();) {
      int v = 0, m = 1;
      // Looks ahead over equal neighbours, which product() has placed together; x x x gives m = 3,
      // and k then skips all three. Compound and number factors keep m = 1.
      if (var_factor(fs[k], &v)) {
        int w = 0;
        while (k + m < fs.size() && var_factor(fs[k + m], &w) && w == v) ++m;
      }
      for (int p : fs[k].items)
        if (int rc = emit(code, p, target, positions)) return rc;
      if (m == 2) {
        if (int rc = emit_word(code, {EP_SQR}, target, positions)) return rc;
      } else if (m > 2) {
        // Only exponents above 2 need an entry in the number table; a square has its own opcode.
        int index = 0;
        if (int rc = AddNumber(nums, &index, m)) return rc;
        if (int rc = emit_word(code, {EP_PUSH_NUM, index, EP_POWER}, target, positions)) return rc;
      }
      if (m > 1) folded = true;
      if (written++ > 0)
        if (int rc = emit_word(code, {EP_MULTIPLY}, target, positions)) return rc;
      k += static_cast<size_t>(m);
    }
    // The first term has no sum to its left to be subtracted from, so its minus is applied as a
    // product with number index -7; later terms carry their sign in the joining operator.
    if (t == 0 && terms[t].sign == 1) {
      if (int rc = emit_word(code, {EP_PUSH_NUM, -7, EP_MULTIPLY}, target, positions)) return rc;
    } else if (t > 0) {
      if (int rc = emit_word(code, {terms[t].sign ? EP_MINUS : EP_PLUS}, target, positions))
        return rc;
    }
  }
  return 0;
}

// Operands an operator takes (0 for pushes, -1 not readable here).
int operands_of(const std::vector<int> &code, int p, int end) {
  const int op = code[static_cast<size_t>(p)];
  const int a = opcode_arity(op);
  if (a >= 0) return a;
  // The count stands in the word after the opcode, which must lie before end. LOGSUMAEXP takes two
  // operands per counted item, so a count of 3 means 6 operands.
  if (a == -1) {
    if (p + 1 >= end) return -1;
    const int n = code[static_cast<size_t>(p) + 1];
    return op == EP_LOGSUMAEXP ? 2 * n : n;
  }
  return -1;
}

// Must be called in row order, since each operator consumes the operands that earlier instructions
// left on the stack.
int Expander::instruction(int p) {
  const int op = code[static_cast<size_t>(p)];
  // These leave the stack alone and record no position, so they survive only inside a factor that
  // span() copies whole.
  if (op == 0 || op == EP_POSATE || op == EP_USRCOD) return 0;
  if (is_push(op)) {
    Operand o;
    o.start = p;
    o.terms.push_back(Term{0, {Factor{{p}}}});
    stack.push_back(std::move(o));
    return 0;
  }
  // A lumped NEGATE takes the general operator path with one operand; otherwise it only flips the
  // signs of the top operand's terms.
  const bool negate_lumped = op == EP_NEGATE && (flags & kXpandNegateLumped) && !(flags & kXpandProducts);
  if (op == EP_PLUS || op == EP_MINUS || (op == EP_NEGATE && !negate_lumped)) {
    const size_t need = op == EP_NEGATE ? 1 : 2;
    if (stack.size() < need) return ZQERR_INSTRUCTION_SYNTAX;
    Operand &b = stack.back();
    // Subtracting a sum flips each of its terms: a - (b - c) becomes a - b + c. The terms are
    // appended to the left operand, whose start remains the start of the whole.
    if (op != EP_PLUS)
      for (Term &t : b.terms) t.sign ^= 1;
    if (op == EP_NEGATE) return 0;
    // Moved out before the pop, which destroys the element that b refers to.
    Operand top = std::move(b);
    stack.pop_back();
    stack.back().terms.insert(stack.back().terms.end(), top.terms.begin(), top.terms.end());
    return 0;
  }
  int n = op == EP_NEGATE ? 1 : operands_of(code, p, static_cast<int>(code.size()));
  if (n < 1 || static_cast<size_t>(n) > stack.size()) return ZQERR_INSTRUCTION_SYNTAX;
  const size_t first = stack.size() - static_cast<size_t>(n);
  bool expand = op == EP_MULTIPLY && (flags & kXpandProducts);
  if (expand && (flags & kXpandSmallOnly)) {
    const int as = stack[first].start, bs = stack[first + 1].start;
    const int wa = bs - as, wb = p - bs;
    const int last_b = p - 1;
    const bool before_power = as > 0 && code[static_cast<size_t>(as) - 1] == EP_POWER;
    // A left operand under 3 words qualifies with any right one, one of 3 to 11 words needs wb of
    // at most 11, and a longer one needs wb of at most 2. A POWER just before the left operand or
    // at the end of the right one qualifies at any length. For b * (x + y - 2), wa is 2 and wb is
    // 8, so it is expanded.
    expand = before_power || code[static_cast<size_t>(last_b)] == EP_POWER ||
             (wa < kLongFactor && (wa < kShortFactor || wb <= kLongFactor - 1)) ||
             (wa >= kLongFactor && wb <= 2);
  }
  Operand out;
  out.start = stack[first].start;
  if (expand) {
    const Operand &a = stack[first], &b = stack[first + 1];
    // Every term pairs with every other side's term, so 2 terms times 3 give 6. Two minus signs
    // cancel, as (1 + 1) % 2 is 0.
    for (const Term &ta : a.terms)
      for (const Term &tb : b.terms) out.terms.push_back(Term{(ta.sign + tb.sign) % 2, product(ta, tb)});
  } else if (op == EP_MULTIPLY || (flags & kXpandKeepOthers)) {
    // The factor is taken from the row's own words and not from the operands' terms, so expansions
    // already made inside them are dropped and inner sums keep their parentheses.
    Factor f;
    if (int rc = span(out.start, p, &f)) return rc;
    out.terms.push_back(Term{0, {f}});
  } else {
    // The operator over its operands' expanded code, as one factor.
    Factor f;
    // Operands are rebuilt in stack order and the operator comes last, which keeps the factor in
    // postfix order. The rebuilt words go behind the row, and read_row stops at the row's old end,
    // so they are not read a second time.
    for (size_t k = first; k < stack.size(); ++k)
      if (int rc = write_terms(stack[k].terms, &f.items, nullptr)) return rc;
    f.items.push_back(p);
    out.terms.push_back(Term{0, {f}});
  }
  // The operands may go only now, because a, b and the terms used above live in these stack
  // entries.
  stack.resize(first);
  stack.push_back(std::move(out));
  return 0;
}

int Expander::read_row(int b, int e) {
  for (int p = b; p < e;) {
    const int w = instruction_words(code.data(), p, e);
    if (w < 1) return ZQERR_INSTRUCTION_SYNTAX;
    const int op = code[static_cast<size_t>(p)];
    // Arity -2 is refused here, except for the opcodes that instruction() handles without asking
    // for an arity.
    if (op != 0 && !is_push(op) && opcode_arity(op) == -2 && op != EP_USRCOD && op != EP_POSATE &&
        op != EP_NEGATE && op != EP_PLUS && op != EP_MINUS)
      return ZQERR_INSTRUCTION_SYNTAX;
    if (int rc = instruction(p)) return rc;
    p += w;
  }
  return 0;
}

int expand_once(int row, int flags, std::vector<int> &code, Equation &list, NumberTable &nums,
                const double *reserved, bool *folded) {
  const size_t r = static_cast<size_t>(row);
  // Taken before the row's bounds are moved to the end of the list, since the words are still read
  // from the old place.
  const int b = list.start[r], e = list.end[r];
  Expander x{code, list, nums, reserved, flags, {}};
  int rc = 0;
  try {
    rc = x.read_row(b, e);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  bool has_code = false;
  // A row of zero words alone may leave the stack empty and becomes an empty row; any other must
  // reduce to exactly one operand.
  for (int p = b; p < e; ++p) has_code = has_code || code[static_cast<size_t>(p)] != 0;
  if (!rc && has_code && x.stack.size() != 1) rc = ZQERR_INSTRUCTION_SYNTAX;
  list.start[r] = list.code_len;
  int wrc = 0;
  if (rc) {  // what cannot be read is written back as it was
    // The working code grows only at its end, so b to e still holds the original words even if
    // operands were rebuilt before the error.
    for (int p = b; p < e && !wrc; ++p) wrc = PushInstKode(list, code[static_cast<size_t>(p)]);
  } else if (!x.stack.empty()) {
    wrc = x.write_terms(x.stack.back().terms, nullptr, &list);
  }
  list.end[r] = list.code_len;
  list.len[r] = list.end[r] - list.start[r];
  *folded = x.folded && !rc;
  return rc ? rc : wrc;
}

}  // namespace

int ParenthXpand(int row, int flags, std::vector<int> &code, Equation &list, NumberTable &nums,
                 const double *reserved) {
  // The size test is consulted only for products that are to be multiplied out, so flag 16 without
  // flag 4 would have no effect.
  if ((flags & kXpandSmallOnly) && !(flags & kXpandProducts)) flags |= kXpandProducts;
  bool folded = false;
  if (int rc = expand_once(row, flags, code, list, nums, reserved, &folded)) return rc;
  // At most nine passes in all. x * (x + 1) is first written as x SQR x 1 MULTIPLY PLUS; the
  // second pass reads x SQR as a compound factor, folds nothing and ends the loop.
  for (int k = 0; folded && k < kMaxRepeats; ++k) {
    std::vector<int> copy;
    try {
      // After a pass the row's bounds index the list's own code, no longer the caller's vector. A
      // copy is needed because the next pass appends to the list while it reads.
      copy.assign(list.code.begin(), list.code.begin() + list.code_len);
    } catch (const std::bad_alloc &) {
      return ZQERR_OUT_OF_MEMORY;
    }
    if (int rc = expand_once(row, flags, copy, list, nums, reserved, &folded)) return rc;
  }
  return 0;
}

int ParenthCheck(int row, int mode, const int *code, const Equation &list,
                 const VariableTable &vars, int *flags) {
  *flags = 0;
  const int b = list.start[static_cast<size_t>(row)], e = list.end[static_cast<size_t>(row)];
  struct Entry {
    // mark is 0 or the value from var_mark for pushes, passes through sums and products as the
    // larger of the two, and is 3 for other operators over marked operands.
    int start, mark;
  };
  std::vector<Entry> st;
  bool polynomial = true;
  auto var_mark = [&](int v) {
    if (v < 0 || v >= vars.count) return 0;
    const char t = vars.types[static_cast<size_t>(v)];
    if (mode == 0) return int_type_ok(t) ? 2 : 1;
    return mode == 1 && t == 'B' ? 1 : 0;
  };
  // Last non-zero word of [from, to) and its position.
  auto last_word = [&](int from, int to, int *at) {
    // In postfix order the last non-zero word of a compound operand is its outermost operator,
    // unless a sign instruction follows it.
    for (int p = to - 1; p >= from; --p)
      if (code[p] != 0) return *at = p, code[p];
    return *at = from, 0;
  };
  for (int p = b; p < e;) {
    const int op = code[p];
    // Stepping at least one word makes the walk end even where no instruction length is found.
    const int w = std::max(1, instruction_words(code, p, e));
    if (op == 0 || op == EP_POSATE || op == EP_NEGATE || op == EP_USRCOD) {
      p += w;
      continue;
    }
    if (is_push(op)) {
      st.push_back({p, op == EP_PUSH_VAR && p + 1 < e ? var_mark(code[p + 1]) : 0});
    } else if (op == EP_PLUS || op == EP_MINUS || op == EP_MULTIPLY) {
      if (st.size() < 2) return 0;
      Entry y = st.back();
      st.pop_back();
      Entry &x = st.back();
      const bool marked = mode == 1 ? (x.mark || y.mark) : (x.mark && y.mark);
      if (op == EP_MULTIPLY && marked && *flags == 0 && (mode == 0 || mode == 1)) {
        int ax = 0, ay = 0;
        const int lx = last_word(x.start, y.start, &ax), ly = last_word(y.start, p, &ay);
        // Position start + 1 can be the argument of a single push, whose value may equal an
        // opcode, so only later words count as operators. In b * (x + y - 2) with b at 0, the
        // right operand starts at 2 and its MINUS stands at 9, beyond 3, which gives 6.
        if (((lx == EP_PLUS || lx == EP_MINUS) && ax > x.start + 1) ||
            ((ly == EP_PLUS || ly == EP_MINUS) && ay > y.start + 1))
          *flags = 6;
      }
      // The larger mark wins, so a sum of a continuous and an integer variable carries 2, which
      // the test for 64 relies on.
      x.mark = std::max(x.mark, y.mark);
    } else if (many_arg_ok(op) && op != EP_VPUSH_NUM && op != EP_VPUSH_VAR && op != EP_VPUSH_STR) {
      if (!st.empty()) st.back().mark = op == EP_LSQ ? 3 : 0;
      polynomial = false;
    } else if (op == EP_VPUSH_NUM || op == EP_VPUSH_VAR || op == EP_VPUSH_STR) {
      const int n = p + 1 < e ? code[p + 1] : 0;
      for (int k = 0; k < n; ++k) st.push_back({p, 0});
      polynomial = false;
    } else {
      int n = opcode_arity(op);
      if (n == -1) {
        n = p + 1 < e ? code[p + 1] : 0;
        if (n < 1) return ZQERR_INSTRUCTION_SYNTAX;
        if (op == EP_LOGSUMAEXP) n *= 2;
      }
      // An operator that cannot be judged here also withdraws a 6 found earlier in the row.
      if (n < 0 || !opcode_valid(op) || op == EP_PBB || op == EP_PBBINV || op == EP_BBDENS)
        return *flags = 0, 0;
      if (static_cast<size_t>(n) > st.size()) return 0;
      int any = 0;
      for (int k = 0; k < n; ++k) any |= st[st.size() - 1 - static_cast<size_t>(k)].mark;
      const int first = static_cast<int>(st.size()) - n;
      // The result starts where its first operand starts, so a later product measures the whole
      // subexpression.
      const Entry r{n > 0 ? st[static_cast<size_t>(first)].start : p, any ? 3 : 0};
      st.resize(static_cast<size_t>(first));
      st.push_back(r);
      polynomial = false;
    }
    p += w;
  }
  // Mark 2 means that an integer variable was met; the result is 64, or 70 when a product with a
  // sum was found too.
  if (mode == 0 && polynomial && st.size() == 1 && st[0].mark == 2) *flags += 64;
  return 0;
}
