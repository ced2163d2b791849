// Common-term collection of one row, in passes over the row's code: the
// first pass reads the row into signed terms of factors and pulls out the
// factors that the two terms of a sum share; a grouping pass puts the terms
// that share the most frequent variable side by side and rewrites the
// univariate polynomial run at the head of the sum as shifted powers;
// collecting passes pull out what the regrouping brought together; a final
// pass writes the row with repeated variable factors as powers. Each pass
// reads the code the previous one wrote (kept in a working copy), so the
// factors it sees are those of the rewritten row.
//
// Not built yet (the relaxation they serve is not either): the naming of
// compound power bases by sub-variables, and the time poll of the global
// search (see poll_time below).
#include "global/reform/common_terms.h"

#include <algorithm>
#include <new>
#include <vector>

#include "global/reform/reform.h"
#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "instruct/opcode_classes.h"

namespace {

constexpr int kMaxRowWords = 8000;   // longer rows are never collected
constexpr int kMaxPasses = 40;       // bound on the passes of one row
// largest_sum is kept as the term count less one, so a sum has to reach 202 terms before this
// bound applies. It is weighed together with kWideShare after an unchanged collecting pass.
constexpr int kLargeSum = 201;       // sums this long end the passes unless shared widely
constexpr int kWideShare = 3;
constexpr int kPollEvery = 100;      // instructions between time polls

// The global search's time and interrupt poll; until it lands nothing
// stops a collection, which the row-length bound keeps short.
int poll_time(ZQmodel *) { return 0; }

// Check mode runs kFirst and then kCheck. Rewrite mode runs kFirst, then kGrouping and kCollecting
// in turn while they change something, and normally ends with kFinal. kFirst and kCollecting fold
// each sum into one term, while the other three keep a sum as a flat list of signed terms.
enum class Pass { kFirst, kCheck, kGrouping, kCollecting, kFinal };

// One operand on the reading stack. A product or function value is a single term; a sum is several
// terms in the passes that keep sums flat.
struct Entry {
  int start = 0;       // where the entry's code begins in the pass's input
  bool var = false;    // depends on a variable
  std::vector<CtTerm> terms;
};

bool is_push(int op) {
  return op == EP_PUSH_NUM || op == EP_PUSH_VAR || op == EP_PUSH_STR || op == EP_PUSH_SPAR ||
         op == EP_PI || op == EP_FALSE || op == EP_TRUE;
}

// Operators read as "other operators" with their operand counts.
int other_operands(const std::vector<int> &code, int p, int end) {
  // The result is the number of stack entries the operator takes. An answer of -1 makes
  // instruction() mark the row unreadable, so the row keeps its words.
  const int op = code[static_cast<size_t>(p)];
  switch (op) {
    case EP_QUADPROD: case EP_LOGSUMAEXP: case EP_SUMIF: case EP_SUMPROD: case EP_VLOOKUP: {
      if (p + 1 >= end) return -1;
      const int c = code[static_cast<size_t>(p) + 1];
      // The operand count follows the opcode in the code. With c = 3 this operator takes 12
      // entries, EP_LOGSUMAEXP takes 6, and EP_SUMIF and EP_VLOOKUP take 7.
      if (op == EP_QUADPROD) return c * (c + 1);
      if (op == EP_LOGSUMAEXP) return 2 * c;
      if (op == EP_SUMPROD) return p + 2 < end ? c * code[static_cast<size_t>(p) + 2] : -1;
      return 2 * c + 1;
    }
    case EP_TRUNC: case EP_ROUND: case EP_ROUNDUP: case EP_ROUNDDOWN: case EP_ATAN2R:
    case EP_PBB: case EP_PBBINV: case EP_BBDENS:
      return -1;
    default:
      break;
  }
  const int a = opcode_arity(op);
  if (a > 0) return a;
  // An arity of -1 means the operand count is the word after the opcode. An arity of 0 falls
  // through to -1, as a value without operands is not handled here.
  if (a == -1) return p + 1 < end ? code[static_cast<size_t>(p) + 1] : -1;
  return -1;
}

// Reads postfix code with a stack of entries and holds what outlives a single pass: the working
// code, the sub-variables and the flags that choose the next pass. read() walks the input and
// instruction() hands each operator to sum(), multiply(), power() or other(), which replace their
// operands by one entry. pass_result() then writes the last entry as the input of the next pass.
struct Collector {
  ZQmodel *model;
  // The working code grows at its end while a pass reads it. Factors therefore hold indexes, which
  // stay valid when the vector reallocates; a pointer into it would not.
  std::vector<int> &work;
  NumberTable &nums;
  const double *reserved;
  Pass pass = Pass::kFirst;
  // collected, grouped and shared describe the current pass and are reset between passes.
  // unreadable and lump stay set once raised.
  bool collected = false, grouped = false, shared = false, unreadable = false, lump = false;
  int largest_sum = 0, largest_share = 0, read_count = 0;
  std::vector<Entry> stk;
  // Sub-variables: variable nvars + k stands for the code subs[k] while the
  // row is worked on (a compound base of a whole power), so that
  // (x + y)^2 + 3 (x + y) is treated like s s + 3 s.
  int nvars = 0;
  std::vector<std::vector<int>> subs;

  Collector(ZQmodel *m, std::vector<int> &w, NumberTable &n, const double *r)
      : model(m), work(w), nums(n), reserved(r), nvars(m->instr->vars.count) {}
  // The sub-variable of `code`, or -1; `create` names it when missing.
  int sub_variable(const std::vector<int> &code, bool create) {
    // The match is word for word, so two spellings of the same expression get different
    // sub-variables.
    for (size_t k = 0; k < subs.size(); ++k)
      if (subs[k] == code) return nvars + static_cast<int>(k);
    if (!create) return -1;
    subs.push_back(code);
    return nvars + static_cast<int>(subs.size()) - 1;
  }
  // Writes `in` with every sub-variable replaced by its code.
  void substitute(const std::vector<int> &in, std::vector<int> &out, int depth = 0) const;
  int word(int p, int k = 0) const { return work[static_cast<size_t>(p) + k]; }
  // True for a factor that is a single variable push, sub-variables included. *v is set just in
  // that case.
  bool var_factor(const CtFactor &f, int *v) const {
    if (f.items.size() != 1 || f.items[0] < 0 || word(f.items[0]) != EP_PUSH_VAR) return false;
    *v = word(f.items[0], 1);
    return true;
  }
  // A number is either the position of an EP_PUSH_NUM or the pair -1062 and operand. Anything else
  // also returns 0, so a caller must look at *is_num before it believes a zero.
  double num_value(const CtFactor &f, bool *is_num) const {
    *is_num = false;
    if (f.items.size() == 1 && f.items[0] >= 0 && word(f.items[0]) == EP_PUSH_NUM)
      return *is_num = true, nums_numval(nums, reserved, word(f.items[0], 1));
    if (f.items.size() == 2 && f.items[0] == -1062)
      return *is_num = true, nums_numval(nums, reserved, f.items[1]);
    return 0;
  }
  bool zero_term(const CtTerm &t) const {
    bool n = false;
    // num_value() sets n before the right side of && is evaluated, so the order of the two tests
    // matters.
    return t.factors.size() == 1 && num_value(t.factors[0], &n) == 0 && n;
  }
  // Finds a factor that combine() built as a sum in this pass: its last item is a written
  // operator, not a position. combine() pulls nothing out of such a term.
  bool sum_marker(const CtTerm &t) const {
    for (const CtFactor &f : t.factors)
      if (!f.items.empty() && (f.items.back() == -1001 || f.items.back() == -1002)) return true;
    return false;
  }

  // ---- writing ----
  void write_items(const std::vector<int> &items, std::vector<int> &out) const;
  void write_term(const CtTerm &t, std::vector<int> &out, bool fold) const;
  void write_terms(const std::vector<CtTerm> &ts, std::vector<int> &out, bool fold) const;
  // Appends code to the working copy; the factor of its instruction positions.
  CtFactor place(const std::vector<int> &code);
  CtFactor compound(const std::vector<CtTerm> &ts, bool fold) {
    std::vector<int> code;
    write_terms(ts, code, fold);
    return place(code);
  }
  // ---- terms ----
  std::vector<CtFactor> product(const CtTerm &a, const CtTerm &b) const;
  bool factors_match(const CtFactor &a, const CtFactor &b) const;
  CtTerm combine(const CtTerm &a, const CtTerm &b, int op, int *common) const;
  std::vector<int> side(const CtTerm &t, const std::vector<bool> *skip) const;
  // ---- reading ----
  int read(int b, int e);
  int instruction(int p, int e);
  void sum(int p, int op);
  void multiply();
  void other(int p, int n);
  bool power(int p);
  bool constant_value(const Entry &e, double *v);
  void regroup(Entry &a, Entry &b);
};

void Collector::write_items(const std::vector<int> &items, std::vector<int> &out) const {
  for (size_t k = 0; k < items.size(); ++k) {
    const int it = items[k];
    if (it >= 0) {
      // An instruction is copied with its argument words: three words for an opcode with two
      // arguments, two for one argument, otherwise just the opcode.
      const int op = word(it), w = comp2_arg_ok(op) ? 3 : comp1_arg_ok(op) ? 2 : 1;
      for (int j = 0; j < w; ++j) out.push_back(word(it, j));
    } else if (it == -1062 && k + 1 < items.size()) {
      out.push_back(EP_PUSH_NUM), out.push_back(items[++k]);
    } else if (it <= -1001 && it >= -1003) {
      out.push_back(-it);
    }
  }
}

// With fold, a run of the same variable becomes a power: factors x x x y are written as x 3
// EP_POWER y EP_MULTIPLY. Only neighbours are joined, which relies on product() keeping variables
// in index order. The sign is not written here; the caller has to.
void Collector::write_term(const CtTerm &t, std::vector<int> &out, bool fold) const {
  int written = 0;
  for (size_t k = 0; k < t.factors.size();) {
    int v = 0, w = 0;
    size_t m = 1;
    if (fold && var_factor(t.factors[k], &v))
      while (k + m < t.factors.size() && var_factor(t.factors[k + m], &w) && w == v) ++m;
    write_items(t.factors[k].items, out);
    if (m == 2) out.push_back(EP_SQR);
    if (m > 2) {
      int index = 0;
      AddNumber(nums, &index, static_cast<double>(m));
      out.insert(out.end(), {EP_PUSH_NUM, index, EP_POWER});
    }
    // In postfix the operator follows its second operand, so the first factor gets no EP_MULTIPLY
    // and each later one gets exactly one.
    if (written++ > 0) out.push_back(EP_MULTIPLY);
    k += m;
  }
  // A term without factors is an empty product and is written as 1, so that the operator after it
  // still finds an operand.
  if (written == 0) out.insert(out.end(), {EP_PUSH_NUM, -6});
}

void Collector::write_terms(const std::vector<CtTerm> &ts, std::vector<int> &out, bool fold) const {
  for (size_t t = 0; t < ts.size(); ++t) {
    write_term(ts[t], out, fold);
    // The first term has nothing on its left to be subtracted from, so its minus becomes a factor
    // -1: -a + b is written a, -1, EP_MULTIPLY, b, EP_PLUS.
    if (t == 0 && ts[t].sign) out.insert(out.end(), {EP_PUSH_NUM, -7, EP_MULTIPLY});
    if (t > 0) out.push_back(ts[t].sign ? EP_MINUS : EP_PLUS);
  }
}

// Turns freshly written code into a factor by appending it to the working code and noting where
// each instruction starts. The appended words lie past the end of the range being read, so the
// current pass does not read them as input.
CtFactor Collector::place(const std::vector<int> &code) {
  CtFactor f;
  const int base = static_cast<int>(work.size());
  work.insert(work.end(), code.begin(), code.end());
  const int end = static_cast<int>(work.size());
  for (int p = base; p < end;) {
    f.items.push_back(p);
    // A step of at least one word keeps the loop moving when no instruction length is found.
    p += std::max(1, instruction_words(work.data(), p, end));
  }
  return f;
}

// Multiplies two terms by joining their factor lists in a fixed order: variables by rising index,
// then compound factors, then numbers and other single pushes. This order puts equal variables
// side by side for the folding in write_term().
std::vector<CtFactor> Collector::product(const CtTerm &a, const CtTerm &b) const {
  std::vector<std::pair<int, const CtFactor *>> va, vb;
  std::vector<const CtFactor *> comp, other;
  for (int s = 0; s < 2; ++s)
    for (const CtFactor &f : (s ? b : a).factors) {
      int v = 0;
      if (var_factor(f, &v)) (s ? vb : va).emplace_back(v, &f);
      else if (f.items.size() > 1 && f.items[0] != -1062) comp.push_back(&f);
    }
  for (const CtTerm *t : {&a, &b})
    for (const CtFactor &f : t->factors) {
      int v = 0;
      bool n = false;
      if (var_factor(f, &v) || (f.items.size() > 1 && f.items[0] != -1062)) continue;
      // A zero number makes the whole product zero, so it replaces all the other factors.
      if (num_value(f, &n) == 0 && n) return {f};
      other.push_back(&f);
    }
  std::vector<CtFactor> out;
  size_t i = 0, j = 0;
  // A merge of two lists that are each already in index order, which holds because longer products
  // come from this function. Factors x0 x2 times x1 give x0 x1 x2.
  while (i < va.size() || j < vb.size())
    out.push_back(j < vb.size() && (i >= va.size() || vb[j].first <= va[i].first) ? *vb[j++].second
                                                                                  : *va[i++].second);
  for (const CtFactor *f : comp) out.push_back(*f);
  for (const CtFactor *f : other) out.push_back(*f);
  return out;
}

// Decides whether two factors may be pulled out as one. Single variables match by index, and the
// constants EP_PI, EP_FALSE and EP_TRUE by opcode. Plain numbers do not match, so 3 x + 3 y keeps
// both threes.
bool Collector::factors_match(const CtFactor &a, const CtFactor &b) const {
  if (a.items.size() != b.items.size()) return false;
  if (a.items.size() == 1) {
    int v = 0, w = 0;
    if (var_factor(a, &v) && var_factor(b, &w)) return v == w;
    if (a.items[0] < 0 || b.items[0] < 0) return false;
    const int op = word(a.items[0]);
    return (op == EP_PI || op == EP_FALSE || op == EP_TRUE) && op == word(b.items[0]);
  }
  bool any_var = false;
  for (size_t k = 0; k < a.items.size(); ++k) {
    const int x = a.items[k], y = b.items[k];
    if (x < 0 || y < 0) {
      if (x != y) return false;
      continue;
    }
    const int op = word(x);
    if (op != word(y)) return false;
    // Numbers are compared by value, since the same number may sit under two indexes of the table.
    if (op == EP_PUSH_NUM &&
        nums_numval(nums, reserved, word(x, 1)) != nums_numval(nums, reserved, word(y, 1)))
      return false;
    if (op == EP_PUSH_VAR) {
      if (word(x, 1) != word(y, 1)) return false;
      any_var = true;
    }
  }
  // A compound factor without a variable is not worth pulling out and counts as no match.
  return any_var;
}

// A term's remaining factors as one product (1 when none), negated for a
// minus sign.
std::vector<int> Collector::side(const CtTerm &t, const std::vector<bool> *skip) const {
  std::vector<int> items;
  int n = 0;
  for (size_t k = 0; k < t.factors.size(); ++k) {
    if (skip && (*skip)[k]) continue;
    items.insert(items.end(), t.factors[k].items.begin(), t.factors[k].items.end());
    if (n++ > 0) items.push_back(-1003);
  }
  // When every factor was pulled out, 1 is left behind: x + x y becomes x (1 + y).
  if (n == 0) items.insert(items.end(), {-1062, -6});
  if (t.sign) items.insert(items.end(), {-1062, -7, -1003});
  return items;
}

// One term for a (op) b, with the factors they share pulled out.
CtTerm Collector::combine(const CtTerm &a, const CtTerm &b, int op, int *common) const {
  *common = 0;
  CtTerm out;
  const bool za = zero_term(a), zb = zero_term(b);
  std::vector<bool> used_a(a.factors.size(), false), used_b(b.factors.size(), false);
  // Once a pass has collected a factor, its later sums are written as they stand, and the next
  // pass reads them from the rewritten row.
  if (!a.factors.empty() && !b.factors.empty() && !za && !zb && !sum_marker(a) &&
      !sum_marker(b) && !collected)
    for (size_t i = 0; i < a.factors.size(); ++i)
      for (size_t j = 0; j < b.factors.size(); ++j)
        if (!used_b[j] && factors_match(a.factors[i], b.factors[j])) {
          // Marking both sides uses each factor of b once, so x x + x y shares one x and gives x
          // (x + y).
          used_a[i] = used_b[j] = true;
          out.factors.push_back(a.factors[i]);
          ++*common;
          break;
        }
  if (*common == 0) {
    if (za && zb) return CtTerm{0, {CtFactor{{-1062, -8}}}};
    // With a zero on the left the result is b alone, and a minus flips its sign: 0 - b is -b.
    if (za) return CtTerm{op == EP_MINUS ? b.sign ^ 1 : b.sign, b.factors};
    if (zb) return a;
  }
  // The remainder is one factor in postfix: left side, right side, operator. For x y + x z the
  // term becomes x and the factor y z EP_PLUS. With nothing shared, this factor is the whole sum.
  CtFactor rest;
  rest.items = side(a, *common ? &used_a : nullptr);
  const std::vector<int> rb = side(b, *common ? &used_b : nullptr);
  rest.items.insert(rest.items.end(), rb.begin(), rb.end());
  rest.items.push_back(-op);
  out.factors.push_back(rest);
  return out;
}

// Joins the terms of both operands into a, with those holding the most frequent variable first and
// the order otherwise kept. For x y + z + x w the result is x y, x w, z, so that the next
// collecting pass meets x y and x w as neighbours.
void Collector::regroup(Entry &a, Entry &b) {
  std::vector<int> count;
  auto tally = [&](const CtTerm &t) {
    // A variable counts once per term however often it occurs there: x x y adds one to x, because
    // the count is of terms that share it.
    std::vector<int> seen;
    for (const CtFactor &f : t.factors) {
      int v = 0;
      if (var_factor(f, &v) && std::find(seen.begin(), seen.end(), v) == seen.end()) {
        seen.push_back(v);
        if (static_cast<size_t>(v) >= count.size()) count.resize(static_cast<size_t>(v) + 1, 0);
        ++count[static_cast<size_t>(v)];
      }
    }
  };
  for (const CtTerm &t : a.terms) tally(t);
  for (const CtTerm &t : b.terms) tally(t);
  int best = -1, share = 0;
  for (size_t v = 0; v < count.size(); ++v)
    if (count[v] > share) share = count[v], best = static_cast<int>(v);
  // A variable found in a single term is not shared. With share at 0 the first group stays empty
  // and the terms keep their order.
  if (share < 2) share = 0;
  if (share >= 2) shared = true, grouped = true, largest_share = std::max(largest_share, share);
  std::vector<CtTerm> first, rest;
  for (const std::vector<CtTerm> *ts : {&a.terms, &b.terms})
    for (const CtTerm &t : *ts) {
      bool has = false;
      for (const CtFactor &f : t.factors) {
        int v = 0;
        has = has || (var_factor(f, &v) && v == best);
      }
      (share && has ? first : rest).push_back(t);
    }
  a.terms = std::move(first);
  a.terms.insert(a.terms.end(), rest.begin(), rest.end());
}

// Replaces the top two entries by their sum. What that means depends on the pass: a plain list of
// terms for kFinal, a regrouped list for kGrouping, and a single combined term for kFirst and
// kCollecting.
void Collector::sum(int p, int op) {
  Entry b = std::move(stk.back());
  stk.pop_back();
  Entry &a = stk.back();
  a.var = a.var || b.var;
  // These passes move the minus into the signs of b's terms, so a - (b - c) is held as a, -b, +c.
  // The other passes leave the signs alone, as combine() writes the operator itself; flipping
  // there too would apply the minus twice.
  const bool flips = pass == Pass::kCheck || pass == Pass::kGrouping || pass == Pass::kFinal;
  if (flips && op == EP_MINUS)
    for (CtTerm &t : b.terms) t.sign ^= 1;
  largest_sum = std::max(largest_sum, static_cast<int>(a.terms.size() + b.terms.size()) - 1);
  if (pass == Pass::kFinal) {
    a.terms.insert(a.terms.end(), b.terms.begin(), b.terms.end());
    return;
  }
  if (pass == Pass::kCheck || pass == Pass::kGrouping) {
    regroup(a, b);
    if (pass == Pass::kCheck) a.terms.clear();
    return;
  }
  if (a.terms.size() != 1 || b.terms.size() != 1) {
    // The sum is one factor made of its own instructions.
    CtFactor f;
    // In postfix the words from a.start to p cover both operands and the operator, so the whole
    // range can be taken over as it is. Zero words are left out.
    for (int q = a.start; q <= p;) {
      if (work[static_cast<size_t>(q)] != 0) f.items.push_back(q);
      q += std::max(1, instruction_words(work.data(), q, p + 1));
    }
    a.terms.assign(1, CtTerm{0, {f}});
    return;
  }
  int common = 0;
  CtTerm t = combine(a.terms[0], b.terms[0], op, &common);
  // Set after combine() returns; from here on combine() pulls nothing more out in this pass.
  if (common > 0) collected = true;
  a.terms.assign(1, std::move(t));
}

void Collector::multiply() {
  Entry b = std::move(stk.back());
  stk.pop_back();
  Entry &a = stk.back();
  for (Entry *e : {&a, &b}) {
    // In the first pass an operand that is itself a product or compound is written out as one
    // factor, which lets it be compared with the code of a sub-variable. Later passes split
    // products into their factors again. A sum is turned into one factor in each pass, so it is
    // not multiplied out.
    const bool product_term = e->terms.size() == 1 && e->terms[0].factors.size() > 1;
    const bool compound_factor = e->terms.size() == 1 && e->terms[0].factors.size() == 1 &&
                                 e->terms[0].factors[0].items.size() > 1;
    if (e->terms.size() > 1 || (pass == Pass::kFirst && (product_term || compound_factor))) {
      const bool fold = pass == Pass::kFirst;
      std::vector<int> code;
      write_terms(e->terms, code, fold);
      // In the first pass an operand that a sub-variable names becomes it.
      const int s = pass == Pass::kFirst && code.size() >= 3 ? sub_variable(code, false) : -1;
      if (s >= 0) code = {EP_PUSH_VAR, s};
      e->terms.assign(1, CtTerm{0, {place(code)}});
    }
  }
  std::vector<CtTerm> out;
  // Each operand has at most one term by now, so no expansion takes place. The signs add modulo 2:
  // two minus terms give a plus.
  for (const CtTerm &ta : a.terms)
    for (const CtTerm &tb : b.terms) out.push_back(CtTerm{(ta.sign + tb.sign) % 2, product(ta, tb)});
  a.terms = std::move(out);
  a.var = a.var || b.var;
}

// Makes an operator and its n operands into one opaque factor: the code of the operands followed
// by the operator's own position. Work done inside the operands is kept, since they are written
// from their terms and not from the input.
void Collector::other(int p, int n) {
  const size_t first = stk.size() - static_cast<size_t>(n);
  std::vector<int> code;
  bool var = false;
  for (size_t k = first; k < stk.size(); ++k) {
    write_terms(stk[k].terms, code, pass == Pass::kFirst || pass == Pass::kCollecting);
    var = var || stk[k].var;
  }
  CtFactor f = place(code);
  f.items.push_back(p);
  Entry e;
  // The start must be read before the stack is cut back, because the cut removes the entry it
  // comes from.
  e.start = stk[first].start, e.var = var;
  e.terms.assign(1, CtTerm{0, {f}});
  stk.resize(first);
  stk.push_back(std::move(e));
}

// The value of a constant entry: its code evaluated by the interpreter at
// the end of the model's constraint list, which is cut back afterwards.
bool Collector::constant_value(const Entry &e, double *v) {
  std::vector<int> code;
  write_terms(e.terms, code, false);
  Instruction &st = *model->instr;
  Equation &con = st.con;
  const int base = con.code_len;
  // If a word cannot be appended, the list is cut back to its old length before the failure is
  // reported.
  for (int w : code)
    if (PushInstKode(con, w)) return con.code_len = base, false;
  const int saved = model->has_instructions;
  model->has_instructions = 1;
  const int rc = exec_instruct(model, 1, 1, -1, 0, base, con.code_len, st.vars.start.data(),
                               nullptr, nullptr, v, nullptr, nullptr, nullptr, false);
  model->has_instructions = saved;
  con.code_len = base;
  return rc == 0;
}

// x^v with a whole v >= 1 written out as a product of v factors x (first
// pass), and a whole power seen as its base (check pass). False: read the
// power as any other operator.
bool Collector::power(int p) {
  Entry &base = stk[stk.size() - 2], &ex = stk.back();
  if (ex.var) return false;
  bool n = false;
  double v = ex.terms.size() == 1 && ex.terms[0].factors.size() == 1
                 ? num_value(ex.terms[0].factors[0], &n)
                 : 0;
  if (!n && !constant_value(ex, &v)) return false;
  // A fractional, negative or larger exponent stays an operator. The limit of 64 also bounds the
  // product written below to 191 words.
  if (v != static_cast<double>(static_cast<long long>(v)) || v < 0 || v > 64) return false;
  int x = 0;
  if (pass == Pass::kCheck) {
    stk.pop_back();
    return true;
  }
  // x^0 and powers of a constant base are not written out.
  if (pass != Pass::kFirst || v < 1 || !base.var) return false;
  if (base.terms.size() != 1 || base.terms[0].factors.size() != 1 ||
      !var_factor(base.terms[0].factors[0], &x)) {
    // A compound base is named by a sub-variable.
    std::vector<int> code;
    // Written with folding, as multiply() writes its operands in the first pass. Both must spell a
    // base alike, or 3 (x + y) would not be recognised after (x + y)^2.
    write_terms(base.terms, code, true);
    if (code.size() < 3) return false;
    x = sub_variable(code, true);
  }
  std::vector<int> code = {EP_PUSH_VAR, x};
  // For v = 3 this gives x x EP_MULTIPLY x EP_MULTIPLY, which the next pass reads as three equal
  // factors.
  for (int k = 1; k < static_cast<int>(v); ++k) code.insert(code.end(), {EP_PUSH_VAR, x, EP_MULTIPLY});
  base.terms.assign(1, CtTerm{0, {place(code)}});
  stk.pop_back();
  (void)p;
  return true;
}

// Applies one instruction to the stack. Code it cannot handle is reported through the unreadable
// flag with an answer of 0, so the row is left as it is and the call does not fail.
int Collector::instruction(int p, int e) {
  const int op = word(p);
  if (op == 0 || op == EP_POSATE || op == EP_USRCOD) return 0;
  if (is_push(op)) {
    Entry en;
    en.start = p, en.var = op == EP_PUSH_VAR;
    en.terms.assign(1, CtTerm{0, {CtFactor{{p}}}});
    stk.push_back(std::move(en));
    return 0;
  }
  if (op == EP_NEGATE) {
    if (stk.empty()) return unreadable = true, 0;
    // A negation is kept in the signs of the terms and leaves no instruction behind.
    for (CtTerm &t : stk.back().terms) t.sign ^= 1;
    return 0;
  }
  if (op == EP_PLUS || op == EP_MINUS || op == EP_MULTIPLY || op == EP_POWER) {
    if (stk.size() < 2) return unreadable = true, 0;
    if (op == EP_MULTIPLY) multiply();
    else if (op == EP_POWER) {
      if (!power(p)) other(p, 2);
    } else {
      sum(p, op);
    }
    return 0;
  }
  const int n = other_operands(work, p, e);
  if (n < 1 || static_cast<size_t>(n) > stk.size()) return unreadable = true, 0;
  other(p, n);
  return 0;
}

int Collector::read(int b, int e) {
  stk.clear();
  // e is fixed at entry although the working code grows during the loop.
  for (int p = b; p < e && !unreadable;) {
    const int w = instruction_words(work.data(), p, e);
    if (w < 1) return unreadable = true, 0;
    if (++read_count % kPollEvery == 0)
      if (int rc = poll_time(model)) return rc;
    if (int rc = instruction(p, e)) return rc;
    // One shared variable settles the check, so the rest of the row is not read. The stack may
    // then hold several entries, which the closing test allows for.
    if (pass == Pass::kCheck && shared) return 0;
    p += w;
  }
  // A row that is empty or all zero words leaves no entry and is still readable. Any other code
  // must end with exactly one value.
  bool has_code = false;
  for (int p = b; p < e; ++p) has_code = has_code || work[static_cast<size_t>(p)] != 0;
  if (has_code && stk.size() != 1 && !(pass == Pass::kCheck && shared)) unreadable = true;
  return 0;
}

void Collector::substitute(const std::vector<int> &in, std::vector<int> &out, int depth) const {
  const int end = static_cast<int>(in.size());
  for (int p = 0; p < end;) {
    const int w = std::max(1, instruction_words(in.data(), p, end));
    if (in[static_cast<size_t>(p)] == EP_PUSH_VAR && p + 1 < end && in[static_cast<size_t>(p) + 1] >= nvars &&
        depth < 64) {
      const size_t k = static_cast<size_t>(in[static_cast<size_t>(p) + 1] - nvars);
      if (k < subs.size()) {
        // The replacement may name earlier sub-variables, as in ((x + y)^2 + z)^2, hence the
        // recursion. Code for one value stands where one push stood, so the postfix order holds.
        substitute(subs[k], out, depth + 1);
        p += w;
        continue;
      }
    }
    out.insert(out.end(), in.begin() + p, in.begin() + p + w);
    p += w;
  }
}

// The written result of a pass; in the grouping pass the polynomial run at
// the head of the sum first.
std::vector<int> pass_result(Collector &c) {
  std::vector<int> out;
  if (c.stk.empty()) return out;
  const std::vector<CtTerm> &ts = c.stk.back().terms;
  const bool fold = c.pass == Pass::kFinal;
  if (c.pass == Pass::kGrouping) {
    int done = 0;
    size_t next = 0;
    if (transform_poly_lump(c.work, ts, c.nums, c.reserved, out, &done, &next) == 0 && done) {
      c.lump = true;
      std::vector<CtTerm> rest;
      for (size_t t = 0; t < ts.size(); ++t) {
        bool var = false;
        for (const CtFactor &f : ts[t].factors) {
          int v = 0;
          var = var || c.var_factor(f, &v);
        }
        // Terms before next that have a variable factor are covered by the rewritten run. The
        // others are written after it.
        if (t >= next || !var) rest.push_back(ts[t]);
      }
      for (const CtTerm &t : rest) {
        c.write_term(t, out, false);
        // The run already stands on the left, so each further term is joined by its operator and a
        // minus needs no factor -1.
        out.push_back(t.sign ? EP_MINUS : EP_PLUS);
      }
      return out;
    }
  }
  c.write_terms(ts, out, fold);
  return out;
}

// Appends the words b to e at the end of the list and points the row at them; the old words stay
// where they were. The source has to be a separate vector, because the list's own code grows here.
int copy_words(Equation &eq, int row, const std::vector<int> &words, int b, int e) {
  const size_t r = static_cast<size_t>(row);
  eq.start[r] = eq.code_len;
  for (int p = b; p < e; ++p)
    if (int rc = PushInstKode(eq, words[static_cast<size_t>(p)])) return rc;
  eq.end[r] = eq.code_len;
  eq.len[r] = eq.end[r] - eq.start[r];
  return 0;
}

}  // namespace

int CommTermCollectFrom(ZQmodel *model, int list, int row, int mode,
                        const std::vector<int> &words, int *found) {
  if (found) *found = 0;
  if (!model || !model->instr) return ZQERR_INSTRUCT_NOT_LOADED;
  Instruction &st = *model->instr;
  Equation &eq = list ? st.con : st.obj;
  if (row < 0 || row >= eq.nrows) return ZQERR_INDEX_OUT_OF_RANGE;
  const size_t r = static_cast<size_t>(row);
  const int b0 = eq.start[r], e0 = eq.end[r];
  // Rewrite mode writes the row at the list's end, also when it stays as it was.
  auto unchanged = [&]() { return mode == 1 ? 0 : copy_words(eq, row, words, b0, e0); };
  if (e0 - b0 > kMaxRowWords) return unchanged();
  try {
    // The working copy begins with the whole list's code, so b0 and e0 are valid in it as they
    // are.
    std::vector<int> work(words);
    Collector c(model, work, st.nums, st.reserved);
    bool any = false;
    int b = b0, e = e0;
    for (int n = 0; n < kMaxPasses; ++n) {
      if (int rc = c.read(b, e)) return rc;
      if (c.unreadable) return unchanged();  // the row keeps its words
      any = any || c.collected;
      // The report is also positive when the first pass already pulled out a factor. The row
      // itself is not written in check mode.
      if (c.pass == Pass::kCheck) {
        if (found) *found = c.shared || any;
        return 0;
      }
      const std::vector<int> out = pass_result(c);
      // The output just appended becomes the input range of the next pass.
      b = static_cast<int>(work.size());
      work.insert(work.end(), out.begin(), out.end());
      e = static_cast<int>(work.size());
      const Pass was = c.pass;
      const bool changed = c.collected || c.grouped;
      if (was == Pass::kFirst) {
        c.pass = mode == 1 ? Pass::kCheck : Pass::kGrouping;
      } else if (was == Pass::kFinal) {
        break;
      } else if (changed && n + 2 < kMaxPasses) {
        // The margins here and below leave room for the final pass within kMaxPasses: the last
        // collecting pass can be n = 38, with the final one at n = 39.
        c.pass = Pass::kCollecting;
      } else if (was == Pass::kGrouping) {
        c.pass = Pass::kFinal;
      } else if (c.largest_sum >= kLargeSum && c.largest_share < kWideShare) {
        // Ending here makes the output of the last pass the row's code, without the folding into
        // powers that kFinal does.
        break;
      } else {
        c.pass = n + 3 < kMaxPasses ? Pass::kGrouping : Pass::kFinal;
      }
      c.collected = c.grouped = c.shared = false;
      // The sizes measured by a grouping pass are kept through the collecting pass after it, as
      // the test for large sums is made when that pass changes nothing.
      if (was != Pass::kGrouping || c.pass == Pass::kFinal) c.largest_sum = c.largest_share = 0;
    }
    if (found) *found = any;
    // The row's code without sub-variables.
    std::vector<int> row_words(work.begin() + b, work.begin() + e), plain;
    c.substitute(row_words, plain);
    if (int rc = copy_words(eq, row, plain, 0, static_cast<int>(plain.size()))) return rc;
    // Applies to a constraint that had a polynomial run rewritten but no factor collected. The
    // copy mark moves from this row to the one its marks entry names, stored as row + 2: an entry
    // of 5 names row 3.
    if (c.lump && !any && list == 1) {
      eq.flags[r] &= ~kRowCopyMark;
      const int src = eq.marks[r] - 2;
      if (eq.marks[r] >= 1 && src >= 0 && src < eq.nrows) eq.flags[static_cast<size_t>(src)] |= kRowCopyMark;
    }
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int CommTermCollect(ZQmodel *model, int list, int row, int mode, int *found) {
  if (!model || !model->instr) return ZQERR_INSTRUCT_NOT_LOADED;
  const Equation &eq = list ? model->instr->con : model->instr->obj;
  std::vector<int> words;
  try {
    // A copy is needed because rewriting appends to the very list the row is read from.
    words.assign(eq.code.begin(), eq.code.begin() + eq.code_len);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return CommTermCollectFrom(model, list, row, mode, words, found);
}

int CollectCheck(ZQmodel *model, int *found) {
  if (!model || !model->instr || !model->has_instructions) return ZQERR_INSTRUCT_NOT_LOADED;
  Instruction &st = *model->instr;
  int any = 0;
  for (int list = 0; list < 2; ++list) {
    Equation &eq = list ? st.con : st.obj;
    for (int i = 0; i < eq.nrows; ++i) {
      int &flags = eq.flags[static_cast<size_t>(i)];
      // Rows of class 0 are not examined and lose an earlier mark.
      if (eq.cls[static_cast<size_t>(i)] == 0) {
        flags &= ~kCommonTermsMark;
        continue;
      }
      int f = 0;
      if (int rc = CommTermCollect(model, list, i, 1, &f)) {
        // When a row fails, the marks set so far stay and *found tells whether there were any.
        if (found) *found = any;
        return rc;
      }
      if (f) flags |= kCommonTermsMark, any = 1;
    }
  }
  if (found) *found = any;
  return 0;
}
