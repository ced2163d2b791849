// ZQdeduceStages: completes the stages of a multistage model's rows and
// columns from its structure. Rows reading a stochastic parameter are at
// least at its stage; an equality that leaves one variable without a stage
// gives it the latest stage of the others (repeated while it settles
// variables); then every row and the variables without a stage around it
// take the latest stage they meet, and whatever stays unconnected goes to
// the last stage. Stages given on input are never changed. The incidence
// pattern (which variables occur in which rows) comes from
// ZQgetIncidenceMatrix.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "global/reduce/reduce_common.h"
#include "model/model.h"

namespace {

// Works on the caller's stage arrays in place, where a negative stage means not known yet.
// ZQdeduceStages fills the record and deduce runs the steps: check the input, raise rows to their
// parameters' stages, build the incidence pattern, settle equalities, spread the remaining stages,
// fill the gaps. The given flags start as the input's stages and also take in what the equalities
// settle, which freezes those values for the spreading step. The index arrays come from malloc
// because they may be resized on the way, and the record frees them on every exit.
struct StageWork {
  ZQmodel *m = nullptr;
  int nstages = 0, nrows = 0, ncols = 0;
  int *rows = nullptr, *cols = nullptr;  // the caller's stage arrays
  const int *par = nullptr;              // stages of the stochastic parameters, may be null
  std::vector<char> row_given, col_given;
  std::vector<int> colStart, rowStart;
  int *rowIndex = nullptr, *colIndex = nullptr;
  ~StageWork() { std::free(rowIndex), std::free(colIndex); }
};

// Row code of length zero counts as no code, so deduce then calls ZQloadData2Inst before the steps
// that read instr->con.
bool has_code(const ZQmodel *m) {
  if (!m->instr || !m->has_instructions) return false;
  const Equation &con = m->instr->con;
  return con.code_len > 0 && con.code.size() >= static_cast<size_t>(con.code_len);
}

int check_given(StageWork &w) {
  for (int j = 0; j < w.ncols; ++j)
    if (w.cols[j] >= w.nstages) return ZQERR_SP_STAGE_INDEX_INVALID;
  for (int i = 0; i < w.nrows; ++i)
    if (w.rows[i] >= w.nstages) return ZQERR_SP_STAGE_INDEX_INVALID;
  w.col_given.assign(static_cast<size_t>(w.ncols), 0);
  w.row_given.assign(static_cast<size_t>(w.nrows), 0);
  // The flags are taken before any stage is written; later the sign alone could not tell an input
  // stage from a deduced one.
  for (int j = 0; j < w.ncols; ++j) w.col_given[static_cast<size_t>(j)] = w.cols[j] >= 0;
  for (int i = 0; i < w.nrows; ++i) w.row_given[static_cast<size_t>(i)] = w.rows[i] >= 0;
  return 0;
}

// Rows not given rise to the stages of the stochastic parameters they read.
int parameter_stages(StageWork &w) {
  const Equation &con = w.m->instr->con;
  const int *code = con.code.data();
  for (int i = 0; i < w.nrows && i < con.nrows; ++i) {
    if (w.row_given[static_cast<size_t>(i)]) continue;
    const int end = con.end[static_cast<size_t>(i)];
    for (int pc = con.start[static_cast<size_t>(i)]; pc < end;) {
      const int words = instruction_words(code, pc, end);
      if (words < 0) break;
      if (code[pc] == EP_PUSH_SPAR) {
        // A null parameter array is an error only once a row without a given stage reads a
        // stochastic parameter.
        if (!w.par) return ZQERR_ILLEGAL_NULL_POINTER;
        const int k = code[pc + 1];
        if (k < 0) return ZQERR_SP_STAGE_INDEX_INVALID;
        const int s = w.par[k];
        if (s < 0 || s >= w.nstages) return ZQERR_SP_STAGE_INDEX_INVALID;
        // This is a lower bound, not a final stage: a row reading parameters of stages 1 and 2
        // gets 2, stays unflagged, and can still rise through its variables.
        w.rows[i] = std::max(w.rows[i], s);
      }
      pc += words;
    }
  }
  return 0;
}

// One pass of the equalities; true when it gave a column a stage.
bool equality_pass(StageWork &w) {
  const Equation &con = w.m->instr->con;
  bool settled = false;
  for (int i = 0; i < w.nrows; ++i) {
    if (i >= con.nrows || con.type[static_cast<size_t>(i)] != 'E') continue;
    // Starting from 0 lets an equality with nothing else to go by settle: x = 5 puts both x and
    // its row at stage 0. A row already raised by a parameter starts from that stage instead.
    int v = std::max(w.rows[i], 0), open = -1, opens = 0;
    for (int k = w.rowStart[static_cast<size_t>(i)]; k < w.rowStart[static_cast<size_t>(i) + 1] && opens < 2; ++k) {
      const int j = w.colIndex[k];
      if (w.col_given[static_cast<size_t>(j)]) {
        v = std::max(v, w.cols[j]);
      } else if (open != j) {
        // Repeated entries of the same open column count once: columns 4, 4 leave one open,
        // columns 4, 6 leave two and end the scan.
        if (opens == 0) open = j;
        ++opens;
      }
    }
    if (opens >= 2) continue;
    if (!w.row_given[static_cast<size_t>(i)]) w.rows[i] = v;
    // Flagged even when no column was open, so propagate leaves the row's stage alone. A row given
    // at 1 whose known variables reach 2 keeps 1, while its open variable gets 2.
    w.row_given[static_cast<size_t>(i)] = 1;
    if (opens == 1) {
      w.cols[open] = v;
      w.col_given[static_cast<size_t>(open)] = 1;
      settled = true;
    }
  }
  return settled;
}

// Worklist over the rows, all queued at the start; a row comes back when one of its columns rises.
// Stages only go up and stay below nstages, so the loop ends.
void propagate(StageWork &w) {
  std::vector<int> queue;
  std::vector<char> queued(static_cast<size_t>(w.nrows), 1);
  for (int i = 0; i < w.nrows; ++i) queue.push_back(i);
  while (!queue.empty()) {
    const int i = queue.back();
    queue.pop_back();
    queued[static_cast<size_t>(i)] = 0;
    int d = w.rows[i];
    for (int k = w.rowStart[static_cast<size_t>(i)]; k < w.rowStart[static_cast<size_t>(i) + 1]; ++k)
      d = std::max(d, w.cols[w.colIndex[k]]);
    // A given row keeps its own stage but still passes d on: with a row at 0, one column given at
    // 2 and one open, the open column becomes 2.
    if (!w.row_given[static_cast<size_t>(i)]) w.rows[i] = d;
    for (int k = w.rowStart[static_cast<size_t>(i)]; k < w.rowStart[static_cast<size_t>(i) + 1]; ++k) {
      const int j = w.colIndex[k];
      // The second test also stops rows that have met no stage: d = -1 does not raise a column at
      // -1.
      if (w.col_given[static_cast<size_t>(j)] || w.cols[j] >= d) continue;
      w.cols[j] = d;
      for (int q = w.colStart[static_cast<size_t>(j)]; q < w.colStart[static_cast<size_t>(j) + 1]; ++q) {
        const int r = w.rowIndex[q];
        // Row i itself is queued again here, since its flag was cleared above.
        if (!queued[static_cast<size_t>(r)]) queued[static_cast<size_t>(r)] = 1, queue.push_back(r);
      }
    }
  }
}

int deduce(StageWork &w) {
  if (int rc = check_given(w)) return rc;
  if (!has_code(w.m))
    if (int rc = ZQloadData2Inst(w.m)) return rc;
  if (int rc = parameter_stages(w)) return rc;
  // Only a first guess, at least 64: 10 rows and 30 columns start with 150 entries, and
  // ZQgetIncidenceMatrix enlarges the arrays if the pattern needs more.
  int cap = std::max(64, 5 * std::max(w.nrows, w.ncols));
  w.rowIndex = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(cap)));
  w.colIndex = static_cast<int *>(std::malloc(sizeof(int) * static_cast<size_t>(cap)));
  if (!w.rowIndex || !w.colIndex) return ZQERR_OUT_OF_MEMORY;
  w.colStart.assign(static_cast<size_t>(w.ncols) + 1, 0);
  w.rowStart.assign(static_cast<size_t>(w.nrows) + 1, 0);
  if (int rc = ZQgetIncidenceMatrix(w.m, cap, w.colStart.data(), &w.rowIndex, w.rowStart.data(),
                                    &w.colIndex))
    return rc;
  // Repeated because a later row can unlock an earlier one. With x at stage 1, row 0 over y and z
  // waits, row 1 over x and y gives y stage 1, and the second pass gives z stage 1. Each
  // successful pass flags at least one more column, so there are at most ncols + 1 passes.
  while (equality_pass(w)) {
  }
  propagate(w);
  // Must follow propagate; filled in earlier, the last stage would spread to connected rows and
  // columns.
  for (int i = 0; i < w.nrows; ++i)
    if (w.rows[i] < 0) w.rows[i] = w.nstages - 1;
  for (int j = 0; j < w.ncols; ++j)
    if (w.cols[j] < 0) w.cols[j] = w.nstages - 1;
  return 0;
}

}  // namespace

// Expects capacity to be the allocated size of both index arrays. They are passed by address
// because growing may move them, and they stay the caller's to free.
int ZQgetIncidenceMatrix(ZQmodel *model, int capacity, int *colStart, int **rowIndex, int *rowStart,
                         int **colIndex) {
  if (!model || !colStart || !rowIndex || !rowStart || !colIndex) return ZQERR_ILLEGAL_NULL_POINTER;
  if (!model->instr && model->ncone_nnz > 0) return ZQERR_NOT_SUPPORTED;
  std::vector<std::vector<ColumnEntry>> columns;
  std::vector<char> in_objective;
  model_column_entries(model, columns, in_objective);
  int total = 0;
  for (const auto &c : columns) total += static_cast<int>(c.size());
  // Each array needs its own counter: check_size_int raises the one it is given, so a shared
  // counter would make the second array look large enough already.
  int cap_r = capacity, cap_c = capacity;
  if (check_size_int(rowIndex, &cap_r, total) || check_size_int(colIndex, &cap_c, total))
    return ZQERR_OUT_OF_MEMORY;
  colStart[0] = 0;
  for (int j = 0, p = 0; j < model->nvars; ++j) {
    for (const ColumnEntry &e : columns[static_cast<size_t>(j)]) (*rowIndex)[p++] = e.row;
    colStart[j + 1] = p;
  }
  return ZQCCS2CRS_1(model->ncons, model->nvars, colStart, *rowIndex, rowStart, *colIndex, nullptr);
}

// Expects ncons entries in row_stage and nvars in col_stage. The record lives outside the try
// block, and its destructor releases the index arrays on errors as well.
extern "C" ZQ_API int ZQdeduceStages(ZQmodel *model, int nstages, int *row_stage, int *col_stage,
                                     const int *par_stage) {
  if (!model || !row_stage || !col_stage) return ZQERR_ILLEGAL_NULL_POINTER;
  if (nstages <= 0) return model_fail(model, ZQERR_SP_NUMBER_STAGES_MODEL_NOT_SET);
  StageWork w;
  w.m = model, w.nstages = nstages, w.nrows = model->ncons, w.ncols = model->nvars;
  w.rows = row_stage, w.cols = col_stage, w.par = par_stage;
  try {
    const int rc = deduce(w);
    return rc ? model_fail(model, rc) : 0;
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}
