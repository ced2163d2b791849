// String operands of instruction lists. A model's strings live in the
// string table of its instruction store; each string's value is its rank
// among the distinct texts in byte order (from 1), so comparisons of
// strings become comparisons of numbers. Strings can be loaded all at once
// or appended one by one and ordered later (at the latest by the model
// load).
#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

#include "instruct/instruct.h"

namespace {

constexpr int kBadStringLength = 2061;  // a text of length 0 or beyond the limit

// The length is counted in bytes, and a limit that is not positive falls back to 20: with
// string_lenlmt 0 a text of 20 bytes passes and one of 21 gives kBadStringLength.
int text_check(const ZQmodel *m, const char *text) {
  const size_t n = std::strlen(text);
  const int limit = m->string_lenlmt > 0 ? m->string_lenlmt : 20;
  return n >= 1 && n <= static_cast<size_t>(limit) ? 0 : kBadStringLength;
}

// The model's store, created empty when absent.
int ensure_store(ZQmodel *m) { return m->instr ? 0 : ZQallocateInstruction(m); }

// Replacing the whole table resets the count and capacity together with the vectors, so no rank
// outlives the text it came from.
void clear_table(StringTable &t) { t = StringTable(); }

}  // namespace

// Ranks the first count texts and stores the results by load position. Texts b, a, b sort as
// entries 1, 0, 2, which gives values 2, 1, 2 and sort positions 1, 0, 2: equal texts share a
// value but keep separate positions, in load order because the sort is stable. With no store or no
// strings it returns 0 and leaves string_state alone.
int instruct_build_strings(ZQmodel *m) {
  if (!m->instr || m->instr->strs.count == 0) return 0;
  StringTable &t = m->instr->strs;
  const int n = t.count;
  // Appending can leave capacity beyond the count; the spare entries have no index in order and
  // take no part in the ranking.
  t.cap = n;
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  // Byte order of unsigned chars is what std::string's compare gives.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return t.text[static_cast<size_t>(a)].compare(t.text[static_cast<size_t>(b)]) < 0;
  });
  t.values.assign(static_cast<size_t>(n), 0.0);
  t.sort_pos.assign(static_cast<size_t>(n), 0);
  double v = 0;
  for (int k = 0; k < n; ++k) {
    const int e = order[static_cast<size_t>(k)];
    if (k == 0) {
      v = 1;
    } else {
      const int c = t.text[static_cast<size_t>(e)].compare(
          t.text[static_cast<size_t>(order[static_cast<size_t>(k) - 1])]);
      // After the sort a text cannot be less than its predecessor. The rank grows only on a strict
      // increase, and by 1, so the values have no gaps.
      if (c < 0) return ZQERR_INTERNAL_ERROR;
      if (c > 0) v += 1;
    }
    const int pos = t.load_pos[static_cast<size_t>(e)];
    t.values[static_cast<size_t>(pos)] = v;
    t.sort_pos[static_cast<size_t>(pos)] = k;
  }
  m->string_state = 1;
  return 0;
}

extern "C" ZQ_API int ZQbuildStringData(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  // Strings have to come before the model: once it has variables or constraints, building and
  // loading are both refused.
  if (model->nvars > 0 || model->ncons > 0) return model_fail(model, ZQERR_MODEL_ALREADY_LOADED);
  if (model->string_state == 1) return model_fail(model, ZQERR_STRING_ALREADY_LOADED);
  try {
    if (int rc = instruct_build_strings(model)) return model_fail(model, rc);
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
  return 0;
}

extern "C" ZQ_API int ZQloadStringData(ZQmodel *model, int nstrings, char **texts) {
  if (!model || !texts) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->nvars > 0 || model->ncons > 0) return model_fail(model, ZQERR_MODEL_ALREADY_LOADED);
  // Bulk loading needs state 0, so it cannot replace strings that were appended (state -1) or
  // already ranked (state 1).
  if (model->string_state != 0) return model_fail(model, ZQERR_STRING_ALREADY_LOADED);
  if (nstrings < 0) return model_fail(model, ZQERR_ERROR_IN_INPUT);
  // Null entries are looked for before the old table is cleared, so a null text leaves the store
  // as it was.
  for (int i = 0; i < nstrings; ++i)
    if (!texts[i]) return model_fail(model, ZQERR_ILLEGAL_NULL_POINTER);
  try {
    if (int rc = ensure_store(model)) return model_fail(model, rc);
    StringTable &t = model->instr->strs;
    clear_table(t);
    t.count = t.cap = nstrings;
    t.load_pos.resize(static_cast<size_t>(nstrings));
    t.text.resize(static_cast<size_t>(nstrings));
    for (int i = 0; i < nstrings; ++i) {
      if (int rc = text_check(model, texts[i])) return model_fail(model, rc);
      t.load_pos[static_cast<size_t>(i)] = i;
      t.text[static_cast<size_t>(i)] = texts[i];
    }
    if (int rc = instruct_build_strings(model)) return model_fail(model, rc);
    // The builder returns early for zero strings without setting the state; setting it here makes
    // an empty load count as loaded too.
    model->string_state = 1;
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
  return 0;
}

// State -1 means appended but not yet ranked: further appends are accepted, while ZQgetStringValue
// refuses until the ranks are built.
extern "C" ZQ_API int ZQloadString(ZQmodel *model, const char *text) {
  if (!model || !text) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->nvars > 0 || model->ncons > 0) return model_fail(model, ZQERR_MODEL_ALREADY_LOADED);
  if (model->string_state == 1) return model_fail(model, ZQERR_STRING_ALREADY_LOADED);
  if (int rc = text_check(model, text)) return model_fail(model, rc);
  try {
    if (int rc = ensure_store(model)) return model_fail(model, rc);
    StringTable &t = model->instr->strs;
    // Capacity doubles before the vectors can run out: at capacity 8 the appends at counts 4 and 5
    // fit, and at count 6 it becomes 16. The slot at count therefore exists when it is written
    // below.
    if (t.cap < 1) {
      t.cap = 1, t.count = 0;
    } else if (t.count + 2 >= t.cap) {
      t.cap *= 2;
    }
    t.load_pos.resize(static_cast<size_t>(t.cap)), t.text.resize(static_cast<size_t>(t.cap));
    t.load_pos[static_cast<size_t>(t.count)] = t.count;
    t.text[static_cast<size_t>(t.count)] = text;
    ++t.count;
    model->string_state = -1;
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
  return 0;
}

extern "C" ZQ_API int ZQgetStringValue(ZQmodel *model, int index, double *value) {
  if (!model || !value) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->string_state != 1 || !model->instr) return ZQERR_STRING_NOT_LOADED;
  const StringTable &t = model->instr->strs;
  // The index is the load position, not the rank.
  if (index < 0 || index >= t.count) return ZQERR_INFO_NOT_AVAILABLE;
  *value = t.values[static_cast<size_t>(index)];
  return 0;
}

// The count is kept as well, so ZQgetStringValue goes on answering after the texts are gone.
extern "C" ZQ_API int ZQdeleteStringData(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->string_state != 1) return ZQERR_STRING_NOT_LOADED;
  if (!model->instr) return 0;
  // The texts go; values, sort positions and the state stay.
  StringTable &t = model->instr->strs;
  std::vector<std::string>().swap(t.text);
  std::vector<int>().swap(t.load_pos);
  return 0;
}

// Unlike ZQdeleteStringData this drops the values too and puts the state back to 0, which lets
// strings be loaded again.
extern "C" ZQ_API int ZQdeleteString(ZQmodel *model) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->string_state != 1) return ZQERR_STRING_NOT_LOADED;
  if (model->instr) clear_table(model->instr->strs);
  model->string_state = 0;
  return 0;
}
