// Packing a model's instruction lists: rewrites have left erased words (0)
// behind, and reformulations may have emptied rows or left EP_USRCOD marks;
// packing copies every row's live instructions to the front of its list,
// drops what the flags ask for, and keeps the relaxation's row counters in
// step with the rows removed.
#include <algorithm>
#include <new>
#include <vector>

#include "global/reform/global_rows.h"
#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "instruct/opcode_classes.h"

namespace {

constexpr int kDropEmptyRows = 1;
constexpr int kDropUserCode = 2;

// Words of the instruction at code[at] inside [at, end): one or two operand
// words, a vector push's count and words, a list opcode's whole layout; an
// instruction that would run past the row end keeps only the words inside.
int live_words(const int *code, int at, int end) {
  const int op = code[at];
  int words = 1;
  if (mult_arg_ok(op) || many_arg_ok(op)) {
    if (at + 1 < end && (!many_arg_ok(op) || at + 2 < end || op == EP_VPUSH_NUM ||
                         op == EP_VPUSH_VAR || op == EP_VPUSH_STR || op == EP_ALLDIFF))
      words = std::max(1, argument_count(code, at));
    else
      words = end - at;
  }
  return std::min(words, end - at);
}

// Moves row `from` of a list to row `to` (all per-row words).
void move_row(Equation &eq, int from, int to) {
  const size_t f = static_cast<size_t>(from), t = static_cast<size_t>(to);
  eq.start[t] = eq.start[f], eq.end[t] = eq.end[f], eq.len[t] = eq.len[f];
  eq.type[t] = eq.type[f], eq.cls[t] = eq.cls[f], eq.constant[t] = eq.constant[f];
  eq.flags[t] = eq.flags[f], eq.marks[t] = eq.marks[f], eq.props[t] = eq.props[f];
}

// Rewrites one list from a scratch copy of its code; returns the removed
// row indexes (in the old numbering) through `removed`.
int pack_list(Equation &eq, int flags, std::vector<int> &removed) {
  std::vector<int> old(eq.code.begin(), eq.code.begin() + eq.code_len);
  eq.code_len = 0;
  int kept = 0;
  for (int r = 0; r < eq.nrows; ++r) {
    const int b = eq.start[static_cast<size_t>(r)], e = eq.end[static_cast<size_t>(r)];
    const int first = eq.code_len;
    for (int p = b; p < e;) {
      const int op = old[static_cast<size_t>(p)];
      if (op == 0) {
        ++p;
        continue;
      }
      const int w = live_words(old.data(), p, e);
      if (!(op == EP_USRCOD && (flags & kDropUserCode)))
        std::copy(old.begin() + p, old.begin() + p + w, eq.code.begin() + eq.code_len),
            eq.code_len += w;
      p += w;
    }
    if ((flags & kDropEmptyRows) && eq.code_len == first) {
      removed.push_back(r);
      continue;
    }
    if (kept != r) move_row(eq, r, kept);
    eq.start[static_cast<size_t>(kept)] = first, eq.end[static_cast<size_t>(kept)] = eq.code_len;
    eq.len[static_cast<size_t>(kept)] = eq.code_len - first;
    ++kept;
  }
  eq.nrows = kept;
  eq.erased = 0;
  return 0;
}

// An emptied list keeps one row: the constant 0.
int refill_empty(Equation &eq, char type) {
  if (eq.nrows > 0) return 0;
  if (eq.start.empty())
    try {
      eq.start.assign(1, 0);
    } catch (const std::bad_alloc &) {
      return ZQERR_OUT_OF_MEMORY;
    }
  eq.start[0] = eq.code_len;
  if (int rc = PushInstruction(eq, EP_PUSH_NUM, -8)) return rc;
  return AddConstraint(eq, type);
}

void shrink(Equation &eq) {
  eq.start[static_cast<size_t>(eq.nrows)] = eq.code_len;
  eq.code.resize(static_cast<size_t>(eq.code_len));
  eq.code.shrink_to_fit();
  eq.code_cap = eq.code_len;
}

}  // namespace

int ZQpackInstruct(ZQmodel *model, int flags) {
  if (!model || !model->instr || !model->has_instructions) return ZQERR_INSTRUCT_NOT_LOADED;
  Instruction &st = *model->instr;
  global_rows *gr = model->global_rows;
  const int search0 = gr ? gr->first_search_row : 0, atomic0 = gr ? gr->atomic_rows : 0;
  try {
    for (int list = 0; list < 2; ++list) {
      Equation &eq = list ? st.con : st.obj;
      std::vector<int> removed;
      if (int rc = pack_list(eq, flags, removed)) return rc;
      if (list == 1 && gr)
        for (int r : removed) {
          if (r < search0 && gr->first_search_row > 0) --gr->first_search_row;
          if (r < atomic0 && gr->atomic_rows > 0) --gr->atomic_rows;
        }
      const bool was_empty = eq.nrows == 0;
      if (int rc = refill_empty(eq, list ? 'E' : 'L')) return rc;
      if (list == 1 && was_empty && gr && gr->atomic_switch) {
        if (gr->first_search_row == 0) gr->first_search_row = 1;
        if (gr->atomic_rows == 0) gr->atomic_rows = 1;
      }
      shrink(eq);
    }
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}
