// The list operators of row loading. EP_SETS, EP_CARD, EP_ALLDIFF and
// EP_POSD carry their operands as words and describe structure, not a
// value: their row becomes the number of the new record (the set, the
// all-different group, the semidefinite block) and the record goes into the
// model's structured data. EP_LSQ becomes elementary code: the sum over the
// data points of the squared residual of the expression on the stack.
// Every index is checked before anything is stored or written.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "instruct/prereform/prereform.h"

namespace {

// Turns one list instruction into a model record or into elementary code, with prereform_list_op
// choosing the handler. The set, all-different and semidefinite handlers check the whole
// instruction, append a push of the next record number to the row, store the record and raise its
// counter last or right after storing. They need the instruction to be alone in its row, while the
// least-squares handler works on the operand on top of the stack. Each handler leaves the position
// on the last word it used, so the caller's walk can step on from there.
constexpr int kFirstRecords = 8;   // first room of the record arrays
constexpr int kFirstMembers = 64;  // least first room of the set member array

// Resizes with realloc, which moves raw bytes, so T must be a type that can be copied that way.
template <typename T>
bool grow(T **array, size_t count) {
  T *p = static_cast<T *>(std::realloc(*array, std::max<size_t>(count, 1) * sizeof(T)));
  // On failure the old block is still valid and still held by *array, so the model loses nothing.
  if (!p) return false;
  *array = p;
  return true;
}

// The instruction at p must be the whole row: an empty stack and its
// `words` words ending at the row's end.
bool stands_alone(int top, int p, long long words, int end) { return top == -1 && p + words == end; }

// The limit is the instruction table's variable count, which can exceed model->nvars;
// DoALLDIFFMagic tests for that separately.
bool var_ok(const ZQmodel *model, int v) { return v >= 0 && v < model->instr->vars.count; }

// The row's code becomes EP_PUSH_NUM of the record's index.
int push_index(ZQmodel *model, int list, int index) {
  Instruction &st = *model->instr;
  Equation &eq = list ? st.con : st.obj;
  int k = 0;
  // The operand of EP_PUSH_NUM is a place in the number table, so the record index is first stored
  // there and k receives its place.
  if (int rc = AddNumber(st.nums, &k, index)) return rc;
  return PushInstruction(eq, EP_PUSH_NUM, k);
}

// Room for one more set with m members in the model's set arrays.
int set_room(ZQmodel *m, int members) {
  if (m->nsets + 1 > m->nsets_alloc || !m->set_type) {
    const int cap = m->nsets_alloc > 0 ? 2 * m->nsets_alloc : kFirstRecords;
    const size_t n = static_cast<size_t>(cap);
    // The set_beg array needs one entry more than the others, since set s occupies set_col from
    // set_beg[s] up to set_beg[s + 1].
    if (!grow(&m->set_type, n) || !grow(&m->set_card, n) || !grow(&m->set_cnt, n) ||
        !grow(&m->set_dropped, n) || !grow(&m->set_beg, n + 1))
      return ZQERR_OUT_OF_MEMORY;
    if (m->nsets == 0) m->set_beg[0] = 0, m->nset_nnz = 0;
    // Raised only after all five arrays have grown, so it never promises more room than the
    // shortest has.
    m->nsets_alloc = cap;
  }
  const long long need = static_cast<long long>(m->nset_nnz) + members;
  if (need > m->nset_nnz_alloc || !m->set_col) {
    // Doubling starts from at least 1, as a start of 0 would loop forever. With 64 places, 60 used
    // and 10 members to add, need is 70 and cap becomes 128.
    long long cap = m->set_col ? std::max(m->nset_nnz_alloc, 1) : std::max<long long>(2 * members, kFirstMembers);
    while (cap < need) cap *= 2;
    if (!grow(&m->set_col, static_cast<size_t>(cap))) return ZQERR_OUT_OF_MEMORY;
    m->nset_nnz_alloc = static_cast<int>(cap);
  }
  return 0;
}

}  // namespace

// The instruction is the opcode, a word called first, the count m and m variable indexes. For
// EP_SETS first is the set type 1 to 3; otherwise it is the cardinality, 0 to m.
int DoSETSMagic(ZQmodel *model, int list, int /*row*/, int top, const int *code, int *position,
                int end) {
  const int p = *position, op = code[p];
  if (p + 2 >= end) return ZQERR_INSTRUCTION_SYNTAX;
  const int first = code[p + 1], m = code[p + 2];
  if (m < 0 || !stands_alone(top, p, 3LL + m, end)) return ZQERR_INSTRUCTION_SYNTAX;
  if (op == EP_SETS) {
    if (first < 1 || first > 3) return ZQERR_INSTRUCTION_SYNTAX;
    // Type 2 needs at least two members, the other types one.
    if (m < (first == 2 ? 2 : 1)) return ZQERR_BAD_COLUMN_LENGTHS;
  } else if (first < 0 || first > m) {
    return ZQERR_INSTRUCTION_SYNTAX;
  }
  for (int k = 0; k < m; ++k)
    if (!var_ok(model, code[p + 3 + k])) return ZQERR_INDEX_OUT_OF_RANGE;
  // Uses nsets before it is raised, so the pushed number is the index s filled in below.
  if (int rc = push_index(model, list, model->nsets)) return rc;
  if (int rc = set_room(model, m)) return rc;
  const int s = model->nsets;
  // Type 4 marks a cardinality set, the only kind whose set_card is taken from the code.
  model->set_type[s] = static_cast<char>(op == EP_SETS ? first : 4);
  model->set_card[s] = op == EP_SETS ? 0 : first;
  model->set_cnt[s] = m;
  model->set_dropped[s] = 0;
  std::memcpy(model->set_col + model->nset_nnz, code + p + 3, sizeof(int) * static_cast<size_t>(m));
  model->nset_nnz += m;
  // With 5 members stored before and m = 3, the set runs from 5 up to 8.
  model->set_beg[s + 1] = model->nset_nnz;
  model->set_beg[s] = model->nset_nnz - m;
  ++model->nsets;
  *position = end - 1;
  return 0;
}

int DoALLDIFFMagic(ZQmodel *model, int list, int /*row*/, int top, const int *code,
                   int *position, int end) {
  if (!model || !model->instr) return ZQERR_ILLEGAL_NULL_POINTER;
  const int p = *position;
  if (p + 3 >= end) return ZQERR_INSTRUCTION_SYNTAX;
  const int m = code[p + 1], lo = code[p + 2], hi = code[p + 3];
  // The range lo..hi must hold at least m integers: m = 4 with 1..3 is refused (2 < 3), with 1..4
  // accepted. The subtraction is done in long long because hi - lo can overflow an int.
  if (m < 0 || !stands_alone(top, p, 4LL + m, end) ||
      static_cast<long long>(hi) - lo < static_cast<long long>(m) - 1)
    return ZQERR_INSTRUCTION_SYNTAX;
  for (int k = 0; k < m; ++k)
    if (!var_ok(model, code[p + 4 + k])) return ZQERR_INDEX_OUT_OF_RANGE;
  if (int rc = push_index(model, list, model->nalldiff)) return rc;
  // At least one element is requested, because malloc(0) may return null and would look like a
  // failed allocation.
  int *cols = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(std::max(m, 1))));
  if (!cols || !grow(&model->alldiff_data, static_cast<size_t>(model->nalldiff) + 1)) {
    // The model does not hold cols yet, so it must be released here; after the record is stored,
    // the record holds it.
    std::free(cols);
    return ZQERR_OUT_OF_MEMORY;
  }
  std::memcpy(cols, code + p + 4, sizeof(int) * static_cast<size_t>(m));
  model->alldiff_data[model->nalldiff] = ZQalldiff{m, lo, hi, cols};
  ++model->nalldiff;
  VariableTable &v = model->instr->vars;
  for (int k = 0; k < m; ++k) {
    const size_t j = static_cast<size_t>(cols[k]);
    // A variable listed twice raises nint once, since its type is already 'I' the second time.
    if (v.types[j] == 'C') v.types[j] = 'I', ++v.nint;
    // Bounds are intersected and never widened: 0..10 with lo = 1 and hi = 4 becomes 1..4, while a
    // lower bound of 2 stays.
    v.lb[j] = std::max(v.lb[j], static_cast<double>(lo));
    v.ub[j] = std::min(v.ub[j], static_cast<double>(hi));
    // The model's own arrays get the same changes, but only for indexes below nvars and only where
    // the array exists.
    if (cols[k] < model->nvars) {
      if (model->vartype && model->vartype[j] == 'C') model->vartype[j] = 'I';
      if (model->lb) model->lb[j] = std::max(model->lb[j], static_cast<double>(lo));
      if (model->ub) model->ub[j] = std::min(model->ub[j], static_cast<double>(hi));
    }
  }
  *position = end - 1;
  return 0;
}

// The instruction is the opcode, the dimension d, the count h and h triples of variable, row and
// column. The block is stored as a packed lower triangle, row by row.
int DoPOSDMagic(ZQmodel *model, int list, int /*row*/, int top, const int *code, int *position,
                int end) {
  const int p = *position;
  if (p + 2 >= end) return ZQERR_INSTRUCTION_SYNTAX;
  const int d = code[p + 1], h = code[p + 2];
  // A block with d = 3 has 6 places. The limit tested below lets the number fit the int stored in
  // the record.
  const long long places = static_cast<long long>(d) * (static_cast<long long>(d) + 1) / 2;
  if (d < 1 || h < 0 || !stands_alone(top, p, 3LL + 3LL * h, end) || h > places ||
      places > 0x7fffffffLL)
    return ZQERR_INSTRUCTION_SYNTAX;
  for (int k = 0; k < h; ++k) {
    const int v = code[p + 3 + 3 * k], i = code[p + 4 + 3 * k], j = code[p + 5 + 3 * k];
    // Requiring j <= i keeps each entry in the lower triangle, which the packed index below
    // depends on.
    if (!var_ok(model, v) || i < 0 || i >= d || j < 0 || j > i) return ZQERR_INDEX_OUT_OF_RANGE;
  }
  if (int rc = push_index(model, list, model->nPOSD)) return rc;
  int *var = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(places)));
  if (!var || !grow(&model->posd_blocks, static_cast<size_t>(model->nPOSD) + 1)) {
    std::free(var);
    return ZQERR_OUT_OF_MEMORY;
  }
  // A value of -1 marks a place with no variable.
  std::fill(var, var + places, -1);
  for (int k = 0; k < h; ++k) {
    const long long i = code[p + 4 + 3 * k], j = code[p + 5 + 3 * k];
    // Row 2, column 1 lands at 2 * 3 / 2 + 1 = 4. If a place is given twice, the later triple
    // stays.
    var[i * (i + 1) / 2 + j] = code[p + 3 + 3 * k];
  }
  model->posd_blocks[model->nPOSD] = ZQposd_block{d, static_cast<int>(places), var};
  ++model->nPOSD;
  *position = end - 1;
  return 0;
}

int DoLSQMagic(PrereformCopy &c, const int *code, int *position, int end) {
  const int p = *position;
  if (c.top < 0 || p + 2 >= end) return ZQERR_INSTRUCTION_SYNTAX;
  const int n = code[p + 1], m = code[p + 2];
  // Three header words, n variable indexes, then m points of n + 1 words: n = 2 and m = 3 make 14.
  // Unlike the other handlers, this one accepts further code after the instruction.
  const long long words = 3LL + n + (static_cast<long long>(n) + 1) * m;
  if (n < 0 || m < 1 || p + words > end) return ZQERR_INSTRUCTION_SYNTAX;
  const VariableTable &vars = c.st.vars;
  for (int k = 0; k < n; ++k)
    if (code[p + 3 + k] < 0 || code[p + 3 + k] >= vars.count) return ZQERR_INDEX_OUT_OF_RANGE;
  std::vector<int> expr, column;
  try {
    const int b = c.out_begin(c.top);
    expr.assign(c.eq.code.begin() + b, c.eq.code.begin() + c.eq.code_len);
    column.assign(static_cast<size_t>(vars.count), -1);
    // Cuts the operand off the row after copying it, so the expansion is written from the same
    // start b and the stack entry stays valid.
    c.eq.code_len = b;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  // Maps a variable to its data column; if a variable is listed twice, the later column is used.
  for (int k = 0; k < n; ++k) column[static_cast<size_t>(code[p + 3 + k])] = k;
  const int *data = code + p + 3 + n;  // point j: data[j (n + 1) .. j (n + 1) + n]
  const int len = static_cast<int>(expr.size());
  for (int j = 0; j < m; ++j) {
    const int *point = data + static_cast<size_t>(j) * (n + 1);
    for (int q = 0; q < len;) {
      // The width is kept between 1 and the words left, so the walk advances and stays inside
      // expr.
      const int w = std::max(1, std::min(argument_count(expr.data(), q), len - q));
      int rc = 0;
      // Testing w == 2 first guarantees that expr[q + 1] exists. Only variables with a data column
      // are replaced; others are copied and remain variables.
      if (expr[q] == EP_PUSH_VAR && w == 2 && expr[q + 1] >= 0 && expr[q + 1] < vars.count &&
          column[static_cast<size_t>(expr[q + 1])] >= 0) {
        rc = c.word(EP_PUSH_NUM);
        // Data words are places in the number table, so they can follow EP_PUSH_NUM as they are.
        if (!rc) rc = c.word(point[column[static_cast<size_t>(expr[q + 1])]]);
      } else {
        rc = PushInstExpr(expr.data(), c.eq, q, q + w);
      }
      if (rc) return rc;
      q += w;
    }
    // The point's last word is the observed value, subtracted from the expression before squaring.
    int rc = c.word(EP_PUSH_NUM);
    if (!rc) rc = c.word(point[n]);
    for (int op : {EP_MINUS, EP_SQR}) rc = rc ? rc : c.word(op);
    // Adding from the second point on keeps one running sum: two points give f1 y1 - sqr, f2 y2 -
    // sqr, +.
    if (!rc && j > 0) rc = c.word(EP_PLUS);
    if (rc) return rc;
  }
  *position = p + static_cast<int>(words) - 1;
  return 0;
}

int prereform_list_op(PrereformCopy &c, int op) {
  if (op == EP_LSQ) return DoLSQMagic(c, c.code, &c.pos, c.end);
  int rc = 0;
  const int top = c.top;
  // Taken before the handler appends its push, so it marks where the new operand's code begins.
  const int at = c.eq.code_len;
  if (op == EP_SETS || op == EP_CARD)
    rc = DoSETSMagic(c.model, c.list, c.row, top, c.code, &c.pos, c.end);
  else if (op == EP_ALLDIFF)
    rc = DoALLDIFFMagic(c.model, c.list, c.row, top, c.code, &c.pos, c.end);
  else
    rc = DoPOSDMagic(c.model, c.list, c.row, top, c.code, &c.pos, c.end);
  if (rc) return rc;
  // The record's number is the row's one operand.
  if (int r = prereform_stack_room(c.stk, c.top)) return r;
  // The least-squares case returned earlier because it reuses its operand's entry; here a new one
  // is added, of kind 0 since a record number depends on no variable.
  ++c.top;
  c.stk.src[static_cast<size_t>(c.top)] = c.pos, c.stk.kind[static_cast<size_t>(c.top)] = 0;
  c.stk.out[static_cast<size_t>(c.top)] = at;
  return 0;
}
