// Atomization, the argument and operator steps (atomize_args.h). An
// argument is atomic when it is one push of a number or a variable; a
// compound one gets a variable in its range defined by a new row, unless
// an earlier definition has the same code; an integral combination of
// integer variables gives an integer variable. An operator application gets a
// variable in its range (or a number when the range is one point).
#include "global/atomize/atomize_args.h"

#include <cmath>

#include "global/atomize/atomic_work.h"
#include "global/atomize/store_build.h"
#include "instruct/code_builder.h"

namespace {

// A range whose gap is at most this counts as a single point whatever the substitution mode.
constexpr double kTiny = 2.220446049250313e-15;
// Stands for an unbounded side; type_from_row rounds only bounds strictly inside it.
constexpr double kInfinity = 1e30;
constexpr double kIntSlack = 1e-9;  // an integer bound within this of an integer is that integer

}  // namespace

double atom_number(const Instruction &st, int operand) {
  if (operand >= 0) return operand < st.nums.count ? st.nums.values[static_cast<size_t>(operand)] : 0.0;
  switch (operand) {
    case ZQ_NUMOP_ONE: return 1.0;
    case ZQ_NUMOP_MINUS_ONE: return -1.0;
    case ZQ_NUMOP_ZERO: return 0.0;
    // Reserved slots count down from -1, so operand -5 reads reserved[4]; anything lower gives 0
    // without touching the array.
    default: return operand >= -5 ? st.reserved[-operand - 1] : 0.0;
  }
}

namespace {

// The words of [s, e) without erased words.
std::vector<int> packed(const Equation &eq, int s, int e) {
  // The walk goes by whole instructions and tests only the opcode word, so an operand that happens
  // to be 0, such as variable 0, is kept.
  std::vector<int> out;
  for (int pc = s; pc < e;) {
    const int n = instruction_words(eq.code.data(), pc, e);
    if (n < 0) break;
    if (eq.code[static_cast<size_t>(pc)] != 0)
      out.insert(out.end(), eq.code.begin() + pc, eq.code.begin() + pc + n);
    pc += n;
  }
  return out;
}

bool same_code(const Instruction &st, const std::vector<int> &a, const std::vector<int> &b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (a[k] == b[k]) continue;
    // Pushed numbers match by value, not by index: if table entries 3 and 7 both hold 2.5, code
    // using either one compares equal.
    if (k > 0 && a[k - 1] == EP_PUSH_NUM && b[k - 1] == EP_PUSH_NUM && atom_number(st, a[k]) == atom_number(st, b[k]))
      continue;
    return false;
  }
  return true;
}

// Trailing zeros are accepted because write_pair leaves them behind when it shrinks a longer
// argument to one push.
bool single_push(const AtomRow &r, int s, int e, int op) {
  if (e - s < 2 || r.eq.code[static_cast<size_t>(s)] != op) return false;
  for (int k = s + 2; k < e; ++k)
    if (r.eq.code[static_cast<size_t>(k)] != 0) return false;
  return true;
}

// A new defining row w = sum a_j x_j + c with integral c and a_j over
// integer variables only (w's coefficient is -1) makes w integer: 'B'
// when its bounds are 0 and 1, else 'I'.
void type_from_row(AtomRow &r, int w) {
  // The last constraint is taken as w's definition, so the call must come right after
  // atom_defining_row has appended that row.
  VariableTable &v = r.st.vars;
  const Equation &con = r.st.con;
  if (v.nint < 1 || con.nrows < 1) return;
  const AFRow row = af_read_row(r.st, con, con.nrows - 1);
  if (row.nonlinear || row.rhs != std::floor(row.rhs)) return;
  // For integer x and y, w = 2x + 3y - 1 passes and w = 0.5x does not.
  for (auto &[j, a] : row.lin) {
    if (j == w) {
      if (a != -1) return;
      continue;
    }
    const char t = v.types[static_cast<size_t>(j)];
    if ((t != 'I' && t != 'B') || a != std::floor(a)) return;
  }
  // An integer's range ends at integers (the interval's outward rounding dropped).
  const size_t k = static_cast<size_t>(w);
  // With the slack a lower bound of 2.0000000001 becomes 2, while 2.3 becomes 3; upper bounds
  // mirror this.
  if (v.lb[k] > -kInfinity) v.lb[k] = std::ceil(v.lb[k] - kIntSlack);
  if (v.ub[k] < kInfinity) v.ub[k] = std::floor(v.ub[k] + kIntSlack);
  v.start[k] = std::max(v.lb[k], std::min(v.ub[k], std::round(v.start[k])));
  v.types[k] = v.lb[k] == 0 && v.ub[k] == 1 ? 'B' : 'I';
  ++v.nint;
}

// The range keeps its length, so the start positions held by later stack entries and rows stay
// valid until the list is packed.
void write_pair(AtomRow &r, int at, int op, int operand, int erase_to) {
  r.eq.code[static_cast<size_t>(at)] = op, r.eq.code[static_cast<size_t>(at) + 1] = operand;
  erase_range(r, at + 2, erase_to);
}

}  // namespace

double atom_gap(double hi, double lo, double floor) {
  const double d = hi - lo, scale = std::max(std::fabs(hi), std::fabs(lo));
  const double rel = scale >= floor && scale > 0 ? d / scale : d;
  return std::fabs(d) < std::fabs(rel) ? d : rel;
}

int arg_end(const AtomRow &r, size_t k, int op_at) {
  return k + 1 < r.stack.size() ? r.stack[k + 1].start : op_at;
}

void erase_range(AtomRow &r, int from, int to) {
  for (int k = from; k < to; ++k) {
    // Only words that turn to zero now are counted, so erasing a range twice does not inflate the
    // count.
    if (r.eq.code[static_cast<size_t>(k)] != 0) ++r.eq.erased;
    r.eq.code[static_cast<size_t>(k)] = 0;
  }
}

// A defining row reads: expression, EP_PUSH_VAR w, EP_MINUS. The last three words are therefore
// cut off before comparing, and w is the word before the final one. The first match wins.
int look_up_definition(const AtomRow &r, int s, int e) {
  const std::vector<int> want = packed(r.eq, s, e);
  const Equation &con = r.st.con;
  for (int i = std::max(r.first_relax_row, 0); i < con.nrows; ++i) {
    const int b = con.start[static_cast<size_t>(i)], f = con.end[static_cast<size_t>(i)];
    if (f - b < 3 || con.code[static_cast<size_t>(f) - 1] != EP_MINUS ||
        con.code[static_cast<size_t>(f) - 3] != EP_PUSH_VAR || con.type[static_cast<size_t>(i)] != 'E')
      continue;
    if (same_code(r.st, packed(con, b, f - 3), want)) return con.code[static_cast<size_t>(f) - 2];
  }
  return -1;
}

int atom_defining_row(AtomRow &r, int s, int e, int w, int form) {
  // The words are copied out first because the row's list can be the constraint list itself, whose
  // code may move when it is resized below.
  const std::vector<int> words = packed(r.eq, s, e);
  Equation &con = r.st.con;
  const size_t need = static_cast<size_t>(con.code_len) + words.size() + 3;
  if (con.code.size() < need) con.code.resize(std::max(need, 2 * con.code.size()));
  std::copy(words.begin(), words.end(), con.code.begin() + con.code_len);
  con.code_len += static_cast<int>(words.size());
  con.code_cap = static_cast<int>(con.code.size());
  if (int rc = PushInstruction(con, EP_PUSH_VAR, w)) return rc;
  if (int rc = PushInstruction(con, EP_MINUS, 0)) return rc;
  if (int rc = AddConstraint(con, 'E')) return rc;
  con.cls[static_cast<size_t>(con.nrows) - 1] = form;
  return 0;
}

int argument_check(AtomRow &r, int *cls, int s, int e, bool *constant, int *operand) {
  *constant = false;
  const VariableTable &v = r.st.vars;
  double val = 0, lo = 0, hi = 0;
  // One evaluation gives both the value at the start point and the interval range over the current
  // bounds.
  if (int rc = ZQexecuteInstruct(r.m, 3, r.list, -1, 0, s, e, v.start.data(), v.lb.data(), v.ub.data(),
                                 &val, nullptr, &lo, &hi))
    return rc;
  const double g = atom_gap(hi, lo, r.flttol);
  if (g <= kTiny || (r.subout_mode != 0 && g < r.flttol)) {
    *constant = true;
    // A value outside the computed range is replaced by the midpoint, so the constant stored lies
    // within the range.
    if (val < lo || val > hi) val = 0.5 * (lo + hi);
    if (e - s < 2) return ZQERR_INTERNAL_ERROR;
    if (single_push(r, s, e, EP_PUSH_NUM)) {
      *operand = r.eq.code[static_cast<size_t>(s) + 1];
    } else {
      if (int rc = AddNumber(r.st.nums, operand, val)) return rc;
      write_pair(r, s, EP_PUSH_NUM, *operand, e);
    }
    *cls = 0;
    return 0;
  }
  if (single_push(r, s, e, EP_PUSH_VAR) && hi > lo) {
    *operand = r.eq.code[static_cast<size_t>(s) + 1];
    *cls = 1;
    return 0;
  }
  int w = look_up_definition(r, s, e);
  if (w < 0) {
    w = store_add_variable(r.st, lo, hi);
    // Starting w at the argument's own value makes the new row hold at the start point, unless
    // type_from_row then rounds it.
    r.st.vars.start[static_cast<size_t>(w)] = val;
    // The form comes from the operand's class as it was on entry, so *cls may be set to 1 only
    // after this.
    if (int rc = atom_defining_row(r, s, e, w, *cls == 2 ? kFormQuadratic : kFormLinear)) return rc;
    type_from_row(r, w);
  }
  *operand = w;
  // This overwrites the words that the definition was copied from, so it has to follow
  // atom_defining_row.
  write_pair(r, s, EP_PUSH_VAR, w, e);
  *cls = 1;
  return 0;
}

int operator_substitution(AtomRow &r, size_t first, int p, int q) {
  // q is the operator's last word, hence the half-open end q + 1 here and below.
  int w = look_up_definition(r, p, q + 1);
  int cls = 1;
  if (w >= 0) {
    write_pair(r, p, EP_PUSH_VAR, w, q + 1);
  } else {
    const VariableTable &v = r.st.vars;
    double val = 0, lo = -kInfinity, hi = kInfinity;
    const bool ok = ZQexecuteInstruct(r.m, 3, r.list, -1, 0, p, q + 1, v.start.data(), v.lb.data(),
                                      v.ub.data(), &val, nullptr, &lo, &hi) == 0;
    // A failed evaluation is not an error: the variable is simply left free and gets no start
    // value from here.
    if (!ok) lo = -kInfinity, hi = kInfinity, val = 0;
    // These three values have reserved operands, so no table entry is spent on them.
    if (lo == hi && (lo == 0 || lo == 1 || lo == -1)) {
      write_pair(r, p, EP_PUSH_NUM, lo == 0 ? ZQ_NUMOP_ZERO : lo == 1 ? ZQ_NUMOP_ONE : ZQ_NUMOP_MINUS_ONE, q + 1);
      cls = 0;
    } else if (atom_gap(hi, lo, r.flttol) < 10 * r.flttol) {
      // With flttol = 1e-9 the range [4, 4.00000001] has relative gap 2.5e-9, below 1e-8, and
      // becomes the constant 4.000000005.
      int index = 0;
      if (int rc = AddNumber(r.st.nums, &index, 0.5 * (lo + hi))) return rc;
      write_pair(r, p, EP_PUSH_NUM, index, q + 1);
      cls = 0;
    } else {
      w = store_add_variable(r.st, lo, hi);
      if (ok) r.st.vars.start[static_cast<size_t>(w)] = val;
      if (int rc = atom_defining_row(r, p, q + 1, w, kFormOperator)) return rc;
      write_pair(r, p, EP_PUSH_VAR, w, q + 1);
    }
  }
  // The operands collapse into one result entry at the first operand's position, which must be
  // read before the resize drops it.
  const int start = r.stack[first].start;
  r.stack.resize(first);
  r.stack.push_back({start, cls});
  return 0;
}
