// Reduction of a model to the rows that a reference model's columns reach,
// and the restore of the variables such a reduction left without a value.
#include <algorithm>
#include <new>
#include <vector>

#include "global/bnb/gop.h"
#include "instruct/instruct.h"
#include "instruct/store.h"
#include "model/model.h"
#include "tarvo.h"

// Cmodel_reduction walks the graph of columns and rows, joined wherever the matrix has an entry.
// The walk starts from the leading columns shared with the reference and from the columns with a
// cost; rows it does not meet are deleted, and the columns it met are listed. Cmodel_restore deals
// with values instead: it copies a solution into the start values of the store, computes the free
// variables from the rows that define them, and writes the result back into the solution. Free
// variables may depend on one another, so it sweeps the rows repeatedly until nothing more can be
// computed.
int Cmodel_reduction(ZQmodel *model, int /*ignored*/, const ZQmodel *reference, int *nkept,
                     int *kept) {
  // Zeroed before the checks, so that an early return or a failure reports no kept columns.
  if (nkept) *nkept = 0;
  if (!model || !reference) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->instr || model->ncons != model->instr->con.nrows) return 0;
  try {
    const int n = model->nvars, m = model->ncons;
    // Row-wise view of the matrix for the graph search.
    std::vector<int> rcnt(static_cast<size_t>(m) + 1, 0);
    // Counts are stored one place to the right, so the running sum below makes rcnt[i] the first
    // position of row i and rcnt[i + 1] its end: row lengths 2, 0, 3 give 0, 2, 2, 5.
    for (int j = 0; j < n; ++j)
      for (int p = model->acol_beg[j]; p < model->acol_beg[j] + model->acol_len[j]; ++p)
        ++rcnt[static_cast<size_t>(model->arow[p]) + 1];
    for (int i = 0; i < m; ++i) rcnt[static_cast<size_t>(i) + 1] += rcnt[static_cast<size_t>(i)];
    std::vector<int> rcol(static_cast<size_t>(rcnt[static_cast<size_t>(m)]));
    {
      // A moving copy of the row starts; rcnt itself must stay as it is, because the search reads
      // the row ranges from it.
      std::vector<int> fill(rcnt.begin(), rcnt.end() - 1);
      for (int j = 0; j < n; ++j)
        for (int p = model->acol_beg[j]; p < model->acol_beg[j] + model->acol_len[j]; ++p)
          rcol[static_cast<size_t>(fill[static_cast<size_t>(model->arow[p])]++)] = j;
    }
    std::vector<char> col_seen(static_cast<size_t>(n), 0), row_seen(static_cast<size_t>(m), 0);
    std::vector<int> stack;
    auto reach = [&](int j) {
      // The mark is set when a column is pushed, not when it is popped, so a column enters the
      // stack at most once and the search ends.
      if (!col_seen[static_cast<size_t>(j)]) col_seen[static_cast<size_t>(j)] = 1, stack.push_back(j);
    };
    for (int j = 0; j < std::min(n, reference->nvars); ++j) reach(j);
    for (int j = 0; j < n; ++j)
      if (model->cost && model->cost[j] != 0) reach(j);
    while (!stack.empty()) {
      const int j = stack.back();
      stack.pop_back();
      for (int p = model->acol_beg[j]; p < model->acol_beg[j] + model->acol_len[j]; ++p) {
        const int i = model->arow[p];
        if (row_seen[static_cast<size_t>(i)]) continue;
        row_seen[static_cast<size_t>(i)] = 1;
        for (int q = rcnt[static_cast<size_t>(i)]; q < rcnt[static_cast<size_t>(i) + 1]; ++q)
          reach(rcol[static_cast<size_t>(q)]);
      }
    }
    std::vector<int> drop;
    for (int i = 0; i < m; ++i)
      if (!row_seen[static_cast<size_t>(i)]) drop.push_back(i);
    if (!drop.empty()) {
      if (int rc = ZQdeleteConstraints(model, static_cast<int>(drop.size()), drop.data())) return rc;
      std::vector<int> &cls = model->instr->con.cls;
      for (int i : drop)
        if (static_cast<size_t>(i) < cls.size()) cls[static_cast<size_t>(i)] += 128;
    }
    int k = 0;
    for (int j = 0; j < n; ++j)
      if (col_seen[static_cast<size_t>(j)]) {
        // Indices come out in ascending order, and kept needs room for as many as nvars entries.
        if (kept) kept[k] = j;
        ++k;
      }
    if (nkept) *nkept = k;
    return 0;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}

namespace {

// The expression of an equality row written "expr v -": the variable v and
// the end of expr, or -1 when the row has another form.
int defined_variable(const Equation &con, int r, int *expr_end) {
  if (r < 0 || r >= con.nrows || con.type[static_cast<size_t>(r)] != 'E') return -1;
  const int s = con.start[static_cast<size_t>(r)], e = con.end[static_cast<size_t>(r)];
  // The closing push, v and minus take three words, and expr needs at least one. For a row in [10,
  // 17), v is word 15 and expr is [10, 14).
  if (e - s < 4 || con.code[static_cast<size_t>(e) - 1] != EP_MINUS ||
      con.code[static_cast<size_t>(e) - 3] != EP_PUSH_VAR)
    return -1;
  *expr_end = e - 3;
  return con.code[static_cast<size_t>(e) - 2];
}

// True when every variable that [s, e) pushes has a value.
bool uses_known_only(const Equation &con, int s, int e, const std::vector<char> &known) {
  for (int pc = s; pc < e;) {
    const int w = instruction_words(con.code.data(), pc, e);
    // A word count of zero or less would stall the walk, so such a row counts as not computable.
    if (w <= 0) return false;
    if (con.code[static_cast<size_t>(pc)] == EP_PUSH_VAR) {
      const int v = con.code[static_cast<size_t>(pc) + 1];
      if (v < 0 || static_cast<size_t>(v) >= known.size() || !known[static_cast<size_t>(v)])
        return false;
    }
    pc += w;
  }
  return true;
}

}  // namespace

int Cmodel_restore(ZQmodel *model, ZQmodel *source, int nfree, const int *free) {
  if (!model || !source) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->instr || !source->sol || !source->sol->x) return 0;
  if (nfree > 0 && !free) return ZQERR_ILLEGAL_NULL_POINTER;
  Instruction &st = *model->instr;
  const int nv = st.vars.count;
  try {
    if (st.vars.start.size() < static_cast<size_t>(nv)) st.vars.start.resize(static_cast<size_t>(nv), 0.0);
    const int ncopy = std::min(nv, source->nvars);
    for (int j = 0; j < ncopy; ++j) st.vars.start[static_cast<size_t>(j)] = source->sol->x[j];
    std::vector<char> known(static_cast<size_t>(nv), 1), open(static_cast<size_t>(nv), 0);
    int left = 0;
    for (int k = 0; k < nfree; ++k) {
      const int v = free[k];
      if (v < 0 || v >= nv) return ZQERR_INDEX_OUT_OF_RANGE;
      // A variable listed twice is counted once; otherwise left could not reach zero.
      if (!open[static_cast<size_t>(v)]) open[static_cast<size_t>(v)] = 1, known[static_cast<size_t>(v)] = 0, ++left;
    }
    const Equation &con = st.con;
    // Passes over the defining rows; one that values nothing more ends the restore.
    while (left > 0) {
      int valued = 0;
      for (int r = std::max(con.gop_a, 0); r < con.nrows; ++r) {
        int e = 0;
        const int v = defined_variable(con, r, &e);
        if (v < 0 || v >= nv || known[static_cast<size_t>(v)]) continue;
        const int s = con.start[static_cast<size_t>(r)];
        if (!uses_known_only(con, s, e, known)) continue;
        double value = 0;
        // Runs only the words of expr, without the closing push and minus. A row that fails here
        // is tried again in the next pass.
        if (exec_instruct(model, 1, 1, -1, 0, s, e, st.vars.start.data(), nullptr, nullptr, &value,
                          nullptr, nullptr, nullptr, false))
          continue;
        st.vars.start[static_cast<size_t>(v)] = value;
        known[static_cast<size_t>(v)] = 1;
        --left, ++valued;
      }
      // Each further pass has valued at least one variable, so the loop ends even when definitions
      // are circular; variables still open keep the value copied from the solution.
      if (valued == 0) break;
    }
    for (int j = 0; j < ncopy; ++j) source->sol->x[j] = st.vars.start[static_cast<size_t>(j)];
    return 0;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
}
