// The code builders: appending words, instructions, numbers, variables and
// closed rows to the store's lists, each growing its arrays by its own rule
// before it writes (so that writing a row costs its length), and the small
// readers of code (word counts, number values, integer parts). Packing and
// the substitution writer are in code_pack.cpp and subvar_expr.cpp.
#include "instruct/code_builder.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "instruct/instruct.h"
#include "instruct/opcode_classes.h"

namespace {

// From this size on code arrays grow by 10% only, to bound the memory of
// very long lists.
constexpr int kSlowGrowth = 100000;
// The first room of an empty array (doubling alone makes none).
constexpr int kFirstRoom = 64;

// New words are zero and code_len stays as it was. A failed resize leaves the list unchanged, so
// callers can return the error directly.
int set_code_size(Equation &list, size_t words) {
  try {
    list.code.resize(words, 0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  list.code_cap = static_cast<int>(list.code.size());
  return 0;
}

// Geometric growth until `need` words fit.
int grow_code_to(Equation &list, long long need) {
  // Counted in long long so that neither the needed length nor the growth step overflows int. An
  // empty list asked for 100 words goes 0, 64, 128; one of 100000 words goes to 110000.
  long long cap = static_cast<long long>(list.code.size());
  if (need <= cap) return 0;
  while (cap < need) cap = cap < 1 ? kFirstRoom : cap < kSlowGrowth ? 2 * cap : cap * 11 / 10;
  return set_code_size(list, static_cast<size_t>(cap));
}

// The once-doubling rule of the instruction writers.
int room_for_instruction(Equation &list) {
  const size_t cap = list.code.size();
  // Three words is the longest instruction written through here, and the strict test keeps one
  // more free. With 64 words of room, a code_len of 60 passes and 61 doubles the array to 128.
  if (static_cast<size_t>(list.code_len) + 3 < cap) return 0;
  return set_code_size(list, std::max<size_t>(2 * cap, list.code_len + kFirstRoom));
}

// Grows every per-row array of a list to hold `rows` rows plus the sentinel.
int reserve_rows(Equation &list, int rows) {
  // Both the recorded capacity and the real size of start are tested, because closing row r also
  // writes start[r + 1].
  if (rows + 1 < list.row_cap && static_cast<int>(list.start.size()) > rows + 1) return 0;
  try {
    const size_t n = static_cast<size_t>(std::max(2 * list.row_cap, rows + 3)) + 1;
    for (auto *v : {&list.start, &list.end, &list.len, &list.cls, &list.flags, &list.marks,
                    &list.props})
      if (v->size() < n) v->resize(n, 0);
    if (list.type.size() < n) list.type.resize(n, 0);
    if (list.constant.size() < n) list.constant.resize(n, 0.0);
    // Set only after every array has grown. If a resize throws midway, the old capacity stands and
    // the next call tries again; arrays already enlarged are skipped by their size tests.
    list.row_cap = static_cast<int>(n) - 1;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

}  // namespace

// Appends one raw word with no check of its meaning, so the caller is responsible for complete
// instructions.
int PushInstKode(Equation &list, int word) {
  if (list.code_len >= static_cast<int>(list.code.size()))
    if (int rc = grow_code_to(list, static_cast<long long>(list.code_len) + 1)) return rc;
  list.code[static_cast<size_t>(list.code_len++)] = word;
  return 0;
}

// Takes opcodes of one or two words; operand is ignored when the opcode has none. Three-word
// opcodes have no place for their second operand here and are copied with PushInstructionM.
int PushInstruction(Equation &list, int opcode, int operand) {
  if (int rc = room_for_instruction(list)) return rc;
  list.code[static_cast<size_t>(list.code_len++)] = opcode;
  if (comp2_arg_ok(opcode)) return ZQERR_INSTRUCTION_SYNTAX;
  if (comp1_arg_ok(opcode)) list.code[static_cast<size_t>(list.code_len++)] = operand;
  return 0;
}

// Copies the instruction at code[at], its length decided by the opcode class. The code must not
// point into this list's own array, since making room may move that array before the words are
// read.
int PushInstructionM(Equation &list, const int *code, int at) {
  if (int rc = room_for_instruction(list)) return rc;
  const int op = code[at];
  const int words = comp2_arg_ok(op) ? 3 : comp1_arg_ok(op) ? 2 : 1;
  for (int k = 0; k < words; ++k) list.code[static_cast<size_t>(list.code_len++)] = code[at + k];
  return 0;
}

int PushNumber(Equation &list, NumberTable &nums, double value) {
  int index = -1;
  // The null index turns off the reserved operands, so even 0, 1 and -1 get a table entry and the
  // new number is the last one.
  if (int rc = AddNumber(nums, nullptr, value)) return rc;
  index = nums.count - 1;
  return PushInstruction(list, EP_PUSH_NUM, index);
}

int PushExpression(const Equation &source, Equation &target, int start, int end) {
  if (end <= start) return 0;
  const int words = end - start;
  if (int rc = grow_code_to(target, static_cast<long long>(target.code_len) + words)) return rc;
  // The source may be the target: its words lie below the code length, so
  // the growth above kept them and the copy reads before it writes.
  const int *from = source.code.data() + start;
  // The source pointer is taken after the growth, as an earlier one would dangle if source and
  // target are the same list.
  std::copy(from, from + words, target.code.begin() + target.code_len);
  target.code_len += words;
  return 0;
}

// Goes word by word, so words pushed before a failed growth remain in the list.
int PushInstExpr(const int *words, Equation &list, int start, int end) {
  for (int k = start; k < end; ++k)
    if (int rc = PushInstKode(list, words[k])) return rc;
  return 0;
}

int PushCodelist(std::vector<int> &list, int opcode, int operand) {
  try {
    if (list.capacity() < list.size() + 4) list.reserve(std::max<size_t>(8, 2 * list.capacity()));
    list.push_back(opcode);
    if (comp2_arg_ok(opcode)) return ZQERR_INSTRUCTION_SYNTAX;
    if (comp1_arg_ok(opcode)) list.push_back(operand);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

// Closes the row whose words were already pushed: it spans from start[nrows] to code_len, and its
// end becomes the start of the next row. After five words in an empty list, row 0 gets end 5 and
// length 5, and start[1] is 5. With nothing pushed the row has length 0.
int AddConstraint(Equation &list, char type) {
  if (int rc = reserve_rows(list, list.nrows + 1)) return rc;
  const size_t r = static_cast<size_t>(list.nrows);
  list.end[r] = list.code_len;
  list.len[r] = list.end[r] - list.start[r];
  list.type[r] = type;
  list.cls[r] = 0, list.flags[r] = 0;
  list.start[r + 1] = list.code_len;
  ++list.nrows, ++list.rows_added;
  return 0;
}

// With an index, 1, -1 and 0 take no table entry but the reserved operands -6, -7 and -8, which
// nums_numval turns back into values. Other values are appended without a search for duplicates.
int AddNumber(NumberTable &nums, int *index, double value) {
  if (index) {
    if (value == 1) return *index = -6, 0;
    if (value == -1) return *index = -7, 0;
    if (value == 0) return *index = -8, 0;
  }
  try {
    if (nums.count + 1 >= static_cast<int>(nums.values.size()))
      nums.values.resize(std::max<size_t>(4, 2 * nums.values.size()), 0.0);
    nums.cap = static_cast<int>(nums.values.size());
  } catch (const std::bad_alloc &) {
    if (index) *index = -1;
    return ZQERR_OUT_OF_MEMORY;
  }
  nums.values[static_cast<size_t>(nums.count)] = value;
  if (index) *index = nums.count;
  ++nums.count, ++nums.added;
  return 0;
}

int AddVariable(VariableTable &v, char type, int *index, double lower, double upper) {
  try {
    if (v.count + 2 >= static_cast<int>(v.lb.size()) || v.count + 2 >= v.cap) {
      const size_t n = std::max<size_t>(8, 2 * std::max<size_t>(v.lb.size(), v.cap));
      v.tags.resize(n, 0), v.lb.resize(n, 0.0), v.ub.resize(n, 0.0), v.start.resize(n, 0.0);
      v.types.resize(n, 'C');
      v.cap = static_cast<int>(n);
    }
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  const int j = v.count;
  const size_t k = static_cast<size_t>(j);
  ++v.count, ++v.nadded;
  if (int_type_ok(type)) ++v.nint;
  // Added variables are tagged -1, -2 and so on, in order of addition.
  v.tags[k] = -v.nadded;
  v.lb[k] = lower, v.ub[k] = upper;
  // Integer and binary variables start at their lower bound, since a midpoint may be fractional:
  // bounds 0 and 1 would give 0.5.
  v.start[k] = int_type_ok(type) ? lower : (lower + upper) * 0.5;
  v.types[k] = type;
  if (index) *index = j;
  return 0;
}

// Only blanks the words: code_len and the positions of other rows stay valid, and erased counts
// the holes. Erasing a range twice counts it twice.
void EraseExpression(Equation &list, int start, int end) {
  if (end <= start) return;
  std::fill(list.code.begin() + start, list.code.begin() + end, 0);
  list.erased += end - start;
}

// Returns the length of the whole instruction, opcode included, so adding it to at reaches the
// next one. The count words after the opcode are read without a bounds check and must be present.
int argument_count(const int *code, int at) {
  const int op = code[at];
  switch (op) {
    case EP_USER:
    case EP_VPUSH_NUM:
    case EP_VPUSH_VAR:
    case EP_VPUSH_STR:
      return 2 + code[at + 1];
    case EP_SUMPROD:
    case EP_VLOOKUP:
      return 3;
    case EP_LSQ:
      // With count words 2 and 3 this gives 2 + 3 * 3 + 3 = 14 words.
      return code[at + 1] + (code[at + 1] + 1) * code[at + 2] + 3;
    case EP_POSD:
      return 3 * code[at + 2] + 3;
    case EP_SETS:
    case EP_CARD:
      return code[at + 2] + 3;
    case EP_ALLDIFF:
      return code[at + 1] + 4;
    default:
      return comp1_arg_ok(op) ? 2 : 1;
  }
}

// Operands from 0 up index the table unchecked; -1 to -5 read reserved[0] to reserved[4], so -3
// reads reserved[2]. Anything below -8 yields 0.
double nums_numval(const NumberTable &nums, const double *reserved, int operand) {
  if (operand >= 0) return nums.values[static_cast<size_t>(operand)];
  switch (operand) {
    case -6: return 1.0;
    case -7: return -1.0;
    case -8: return 0.0;
    default: return operand >= -5 ? reserved[-operand - 1] : 0.0;
  }
}

double inst_numval(const ZQmodel *model, int operand) {
  const Instruction &st = *model->instr;
  return nums_numval(st.nums, st.reserved, operand);
}

bool int_type_ok(char type) { return type == 'I' || type == 'B'; }

void ZQconfineINF(double *value) {
  if (value) *value = std::clamp(*value, -1e30, 1e30);
}

// Truncates toward zero, except that a value within tol of the next integer away from zero moves
// on to it. With tol 0.01, 2.995 gives 3, -2.995 gives -3 and 2.5 gives 2.
double int_part(double x, double tol) {
  double t = std::trunc(x);
  if (std::fabs(x - t) >= 1 - tol) t += x > 0 ? 1 : -1;
  return t;
}

int int_trans(double x) {
  const double t = int_part(x, 1e-10);
  // The negated comparison also catches NaN, which would otherwise reach an undefined cast. Large
  // negative values return the same positive limit.
  if (!(std::fabs(t) < 2147483647.0)) return 2147483647;
  return static_cast<int>(t);
}

// Builds the row-wise index of a column-wise matrix by a counting sort. Without collen, colbeg
// needs n + 1 entries; rowbeg needs m + 1. Columns come out ascending within a row, and position
// tells where each entry's value lies in the column-wise arrays.
int ZQCCS2CRS_2(int m, int n, const int *colbeg, const int *collen, const int *rowidx,
                int *rowbeg, int *colidx, int *position) {
  if (!colbeg || !rowidx || !rowbeg || !colidx || !position) return ZQERR_ILLEGAL_NULL_POINTER;
  std::fill(rowbeg, rowbeg + m + 1, 0);
  for (int j = 0; j < n; ++j) {
    const int end = collen ? colbeg[j] + collen[j] : colbeg[j + 1];
    for (int p = colbeg[j]; p < end; ++p) {
      if (rowidx[p] < 0 || rowidx[p] >= m) return ZQERR_INDEX_OUT_OF_RANGE;
      // Counts go one slot higher, so that the running sum below turns them into row starts.
      ++rowbeg[rowidx[p] + 1];
    }
  }
  for (int i = 0; i < m; ++i) rowbeg[i + 1] += rowbeg[i];
  for (int j = 0; j < n; ++j) {
    const int end = collen ? colbeg[j] + collen[j] : colbeg[j + 1];
    for (int p = colbeg[j]; p < end; ++p) {
      // Each row's start serves as its write cursor and ends at the start of the next row.
      const int k = rowbeg[rowidx[p]]++;
      colidx[k] = j, position[k] = p;
    }
  }
  // Shifting up by one restores the starts. For rows of 2 and 1 entries, rowbeg is 0, 2, 3 before
  // filling, 2, 3, 3 after it, and 0, 2, 3 again here. The loop runs downward so that no start is
  // overwritten before it is moved.
  for (int i = m; i > 0; --i) rowbeg[i] = rowbeg[i - 1];
  rowbeg[0] = 0;
  return 0;
}
