// Shared services of the reduction, aggregation, restore and stage
// deduction (reduce_common.h).
#include "global/reduce/reduce_common.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "model/model.h"

// Grows a malloc-family array (or a null one) to at least need ints by doubling, so repeated
// appends stay cheap. Existing entries survive; the added ones are uninitialized. A capacity of 4
// with need 9 becomes 16.
int check_size_int(int **array, int *cap, int need) {
  if (*cap >= need) return 0;
  // Starts at 1 when empty, since doubling 0 would never end.
  int c = *cap > 0 ? *cap : 1;
  while (c < need) c *= 2;
  // The result is held apart from *array: on failure the old block and *cap stay valid and still
  // belong to the caller.
  void *grown = std::realloc(*array, sizeof(int) * static_cast<size_t>(c));
  if (!grown) return ZQERR_OUT_OF_MEMORY;
  *array = static_cast<int *>(grown);
  *cap = c;
  return 0;
}

// Operands from 0 up index the number table, and negative ones select built-in constants or
// reserved values. An index past the table reads as 0.
double store_number(const Instruction &st, int operand) {
  if (operand >= 0) return operand < st.nums.count ? st.nums.values[static_cast<size_t>(operand)] : 0.0;
  switch (operand) {
    case ZQ_NUMOP_ONE: return 1.0;
    case ZQ_NUMOP_MINUS_ONE: return -1.0;
    case ZQ_NUMOP_ZERO: return 0.0;
    // The named codes are taken first; otherwise -1 to -5 map to reserved[0] to reserved[4], so -4
    // reads reserved[3]. Anything lower reads as 0.
    default: return operand >= -5 ? st.reserved[-operand - 1] : 0.0;
  }
}

namespace {

// The counting sort of both conversions: rowStart from the row counts,
// then every entry scattered to its row's next place.
template <class Scatter>
void counting_sort(int nrows, int ncols, const int *colStart, const int *colLen,
                   const int *rowIndex, int *rowStart, Scatter put) {
  // rowStart needs nrows + 1 places. Counts go one place to the right, so that the running sum
  // turns them into starts: row counts 2, 0, 1 give 0, 2, 2, 3.
  for (int r = 0; r <= nrows; ++r) rowStart[r] = 0;
  auto length = [&](int j) { return colLen ? colLen[j] : colStart[j + 1] - colStart[j]; };
  for (int j = 0; j < ncols; ++j)
    for (int k = colStart[j]; k < colStart[j] + length(j); ++k) ++rowStart[rowIndex[k] + 1];
  for (int r = 0; r < nrows; ++r) rowStart[r + 1] += rowStart[r];
  // Columns are visited in ascending order, so each row's entries come out sorted by column.
  for (int j = 0; j < ncols; ++j)
    for (int k = colStart[j]; k < colStart[j] + length(j); ++k) put(rowStart[rowIndex[k]]++, j, k);
  // Scattering moved each start to its row's end, which is the next row's start. Shifting right
  // restores them, from the top down so that no value is overwritten before it is read.
  for (int r = nrows - 1; r >= 1; --r) rowStart[r] = rowStart[r - 1];
  if (nrows >= 0) rowStart[0] = 0;
}

}  // namespace

// Takes explicit column lengths, so columns may have gaps between them and colStart needs no
// closing entry.
int ZQCCS2CRS_0(int nrows, int ncols, const int *colStart, const int *colLen, const int *rowIndex,
                const double *value, int *rowStart, int *colIndex, double *rowValue) {
  if (!colStart || !colLen || !rowStart) return ZQERR_ILLEGAL_NULL_POINTER;
  long entries = 0;
  for (int j = 0; j < ncols; ++j) entries += colLen[j] > 0 ? colLen[j] : 0;
  // With no entries the index and value arrays may be null, but rowStart is still filled so that
  // every row reads as empty.
  if (entries == 0) {
    for (int r = 0; r <= nrows; ++r) rowStart[r] = 0;
    return 0;
  }
  if (!rowIndex || !colIndex || !value || !rowValue) return ZQERR_ILLEGAL_NULL_POINTER;
  counting_sort(nrows, ncols, colStart, colLen, rowIndex, rowStart, [&](int p, int j, int k) {
    colIndex[p] = j;
    rowValue[p] = value[k];
  });
  return 0;
}

// Pattern only, without values. Column lengths come from neighbouring starts, so colStart needs
// ncols + 1 entries beginning at 0. colIndex2, if given, receives a second copy of the column
// indices.
int ZQCCS2CRS_1(int nrows, int ncols, const int *colStart, const int *rowIndex, int *rowStart,
                int *colIndex, int *colIndex2) {
  if (!colStart || !rowStart) return ZQERR_ILLEGAL_NULL_POINTER;
  if (ncols <= 0 || colStart[ncols] == 0) {
    for (int r = 0; r <= nrows; ++r) rowStart[r] = 0;
    return 0;
  }
  if (!rowIndex || !colIndex) return ZQERR_ILLEGAL_NULL_POINTER;
  counting_sort(nrows, ncols, colStart, nullptr, rowIndex, rowStart, [&](int p, int j, int) {
    colIndex[p] = j;
    if (colIndex2) colIndex2[p] = j;
  });
  return 0;
}

// Returns null with *error set on failure; otherwise the child passes to the caller.
ZQmodel *create_child_model(ZQmodel *model, int *error) {
  ZQmodel *child = ZQcreateModel(model->env, error);
  if (!child) {
    if (*error == 0) *error = ZQERR_OUT_OF_MEMORY;
    return nullptr;
  }
  // The load type is set after the copy, so the child's value holds whatever the parent's was.
  if ((*error = ZQcopyParam(model, child, 0)) != 0 ||
      (*error = ZQsetModelIntParameter(child, ZQ_IPARAM_INSTRUCT_LOADTYPE, 1)) != 0) {
    ZQdeleteModel(&child);
    return nullptr;
  }
  child->parent = model;
  // parent is the immediate model, while origin stays the root through nested children.
  child->origin = model->origin ? model->origin : model;
  child->relax_depth = model->relax_depth + 1;
  return child;
}

std::string model_var_types(const ZQmodel *model) {
  std::string t(static_cast<size_t>(model->nvars), 'C');
  if (model->vartype)
    for (int j = 0; j < model->nvars; ++j) t[static_cast<size_t>(j)] = model->vartype[j];
  return t;
}

// Lists each column's entries by row, flagging those where the variable enters nonlinearly.
// in_objective marks variables with a nonlinear or quadratic objective part, not those with a
// linear cost alone.
void model_column_entries(const ZQmodel *m, std::vector<std::vector<ColumnEntry>> &columns,
                          std::vector<char> &in_objective) {
  const int n = m->nvars;
  columns.assign(static_cast<size_t>(n), {});
  in_objective.assign(static_cast<size_t>(n), 0);
  for (int j = 0; j < n; ++j) {
    std::vector<ColumnEntry> &col = columns[static_cast<size_t>(j)];
    for (int k = m->acol_beg[j]; k < m->acol_beg[j] + m->acol_len[j]; ++k)
      col.push_back({m->arow[k], m->acoef[k], false});
    // nlp_pos holds offsets within the column, not rows, so this must run before quadratic terms
    // insert entries and shift the positions.
    if (m->nlp_beg && m->nlp_len && m->nlp_pos)
      for (int t = 0; t < m->nlp_len[j]; ++t) col[static_cast<size_t>(m->nlp_pos[m->nlp_beg[j] + t])].nonlinear = true;
    if (m->nlp_obj_mark && m->nlp_obj_mark[j]) in_objective[static_cast<size_t>(j)] = 1;
  }
  // Quadratic terms: the row's entry of each of the two variables.
  auto mark = [&](int row, int j) {
    if (j < 0 || j >= n) return;
    // A negative row stands for the objective.
    if (row < 0) return void(in_objective[static_cast<size_t>(j)] = 1);
    std::vector<ColumnEntry> &col = columns[static_cast<size_t>(j)];
    for (ColumnEntry &e : col)
      if (e.row == row) return void(e.nonlinear = true);
    // A variable found in the row only through a quadratic term gets an entry with coefficient 0,
    // placed to keep rows ascending.
    auto at = std::lower_bound(col.begin(), col.end(), row,
                               [](const ColumnEntry &e, int r) { return e.row < r; });
    col.insert(at, {row, 0.0, true});
  };
  for (int b = 0; b < m->nqcrows && m->qc_cnt; ++b)
    for (int t = m->qc_beg[b]; t < m->qc_beg[b] + m->qc_cnt[b]; ++t)
      mark(m->qc_row[b], m->qc_col1[t]), mark(m->qc_row[b], m->qc_col2[t]);
}

namespace {

// Indices are copied unchanged, which requires the child to have the parent's row and column
// numbering.
int load_extras(ZQmodel *model, ZQmodel *child) {
  if (model->nsc > 0) {
    std::vector<double> up(static_cast<size_t>(model->nsc));
    for (int k = 0; k < model->nsc; ++k) up[static_cast<size_t>(k)] = model->ub[model->sc_col[k]];
    if (int rc = ZQloadSemiContData(child, model->nsc, model->sc_col, model->sc_lb, up.data()))
      return rc;
  }
  if (model->nsets > 0) {
    std::vector<int> beg{0}, cols;
    for (int s = 0; s < model->nsets; ++s) {
      const int b = model->set_beg[s];
      // Without counts, a set ends where the next begins. Sets are packed as they are copied:
      // starts 0, 5 with counts 3, 2 become 0, 3, 5.
      const int c = model->set_cnt ? model->set_cnt[s] : model->set_beg[s + 1] - b;
      cols.insert(cols.end(), model->set_col + b, model->set_col + b + c);
      beg.push_back(static_cast<int>(cols.size()));
    }
    if (int rc = ZQloadSETSData(child, model->nsets, model->set_type, model->set_card, beg.data(),
                                cols.data()))
      return rc;
  }
  const Instruction &st = *model->instr;
  // Row -1 addresses the objective; zero properties are not passed on.
  if (!st.obj.props.empty() && st.obj.props[0] != 0)
    if (int rc = ZQsetConstraintProperty(child, -1, st.obj.props[0])) return rc;
  for (int r = 0; r < st.con.nrows && r < static_cast<int>(st.con.props.size()); ++r)
    if (st.con.props[static_cast<size_t>(r)] != 0)
      if (int rc = ZQsetConstraintProperty(child, r, st.con.props[static_cast<size_t>(r)])) return rc;
  return 0;
}

}  // namespace

// nums must be the table that the code's operands index, including numbers added while it was
// written. On failure the child is not deleted here.
int load_child_model(ZQmodel *model, ZQmodel *child, const ChildCode &code, const ChildData &data,
                     const NumberTable &nums) {
  const Instruction &st = *model->instr;
  const int nobj = static_cast<int>(code.objbeg.size());
  std::vector<int> senses(static_cast<size_t>(nobj));
  for (int k = 0; k < nobj; ++k)
    senses[static_cast<size_t>(k)] = st.obj.type[static_cast<size_t>(k)] == 'G' ? ZQ_MAX : ZQ_MIN;
  std::vector<int> words = code.code;
  // Keeps the code array non-empty, so its data pointer is usable even when there are no words.
  if (words.empty()) words.push_back(0);
  const int n = static_cast<int>(data.lb.size());
  const int rc = ZQloadNLPCode(
      child, static_cast<int>(code.conbeg.size()), nobj, n, nums.count, senses.data(),
      data.contypes.c_str(), data.vartypes.c_str(), words.data(), static_cast<int>(words.size()),
      nullptr, nums.values.data(), data.start.data(),
      code.objbeg.data(), code.objlen.data(), code.conbeg.data(), code.conlen.data(),
      data.lb.data(), data.ub.data());
  if (rc) return rc;
  // Comes last because sets, semi-continuous data and properties refer to columns and rows that
  // the code load creates.
  return load_extras(model, child);
}
