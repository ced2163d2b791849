// Range rows as equality rows with bounded slack columns, and evaluating the
// objective, rows and gradients of a model at a point.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "model/structured_data.h"

// Turns ranged rows into equalities with extra columns, evaluates a model at a point x, and ranks
// integer columns by cost. Linear and quadratic parts are summed here from the column matrix and
// the quadratic blocks, where row -1 marks the objective; nonlinear values and gradients come from
// the host callbacks stored on the model, which get the same -1 for the objective. The evaluators
// return 0, an error code or the callback's own code, and x must hold a value for every column.
int struct_row_slacks(const ZQmodel *m, const double *x, double *slack) {
  for (int i = 0; i < m->ncons; ++i) slack[i] = m->rhs[i];
  for (int j = 0; j < m->nvars; ++j) {
    const double xj = x[j];
    if (xj == 0.0) continue;
    for (int p = m->acol_beg[j]; p < m->acol_beg[j] + m->acol_len[j]; ++p)
      slack[m->arow[p]] -= m->acoef[p] * xj;
  }
  // Quadratic row terms: half of x'Qx with each stored off-diagonal entry
  // standing for both triangles.
  for (int b = 0; b < m->nqcrows; ++b) {
    const int r = m->qc_row[b];
    // The objective's blocks carry row -1; they have no slack entry, and ZQcalcObjFunc adds them
    // instead.
    if (r < 0) continue;
    for (int p = m->qc_beg[b]; p < m->qc_beg[b] + m->qc_cnt[b]; ++p) {
      const int a = m->qc_col1[p], c = m->qc_col2[p];
      // With x = (3, 5), a diagonal entry 4 on column 0 takes off 0.5 * 4 * 9 = 18, and a single
      // off-diagonal entry 2 takes off 2 * 3 * 5 = 30.
      slack[r] -= (a == c ? 0.5 : 1.0) * m->qc_val[p] * x[a] * x[c];
    }
  }
  return 0;
}

// Each chosen row gets one new column s with 0 <= s <= u and coefficient c, so that activity + c *
// s = rhs spans the range. An L row with rhs 10 and range 4 becomes activity + s = 10, s <= 4,
// which allows 6 to 10. A G row with the same numbers takes c = -1 and allows 10 to 14.
extern "C" ZQ_API int ZQincorporateRanges(ZQmodel *model, const int *flags) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  const int m = model->ncons;
  try {
    std::vector<int> rows;
    for (int i = 0; i < m; ++i) {
      const double r = model->rng_val ? model->rng_val[i] : 0.0;
      if (r != 0.0 || (flags && flags[i] && model->contype[i] != 'E')) rows.push_back(i);
    }
    // The count is stored before the early return, so a model without such rows records 0.
    if (model->stats) model->stats->nrow_rng = static_cast<int>(rows.size());
    if (rows.empty()) return 0;
    const int k = static_cast<int>(rows.size());
    std::vector<std::vector<char>> names(static_cast<size_t>(k), std::vector<char>(16));
    std::vector<char *> nameptr;
    std::vector<int> beg(static_cast<size_t>(k) + 1), len(static_cast<size_t>(k), 1);
    std::vector<double> coef(static_cast<size_t>(k)), cost(static_cast<size_t>(k), 0.0);
    std::vector<double> lb(static_cast<size_t>(k), 0.0), ub(static_cast<size_t>(k));
    std::vector<int> to_e;
    std::string types(static_cast<size_t>(k), 'C');
    for (int t = 0; t < k; ++t) {
      const int i = rows[static_cast<size_t>(t)];
      const double r = model->rng_val ? model->rng_val[i] : 0.0;
      std::snprintf(names[static_cast<size_t>(t)].data(), 16, "slk%05d", t);
      nameptr.push_back(names[static_cast<size_t>(t)].data());
      // Every slack column has exactly one entry, so column t starts at t and the list of rows
      // doubles as the row index array.
      beg[static_cast<size_t>(t)] = t;
      const char type = model->contype[i];
      double c, u;
      if (type == 'E') {
        // On an E row the sign of the range picks the side: with rhs 10, a range of 3 allows 10 to
        // 13 and a range of -3 allows 7 to 10.
        c = r > 0 ? -1.0 : 1.0;
        u = r > 0 ? r : -r;
      } else {
        c = type == 'L' ? 1.0 : -1.0;
        u = std::fabs(r);
        // Only rows that are not yet equalities need their type changed.
        to_e.push_back(i);
      }
      coef[static_cast<size_t>(t)] = c;
      ub[static_cast<size_t>(t)] = u;
    }
    beg[static_cast<size_t>(k)] = k;
    // Names are passed only when the model already names its columns.
    const bool named = model->colname_buf != nullptr;
    int rc =
        ZQaddVariables(model, k, types.c_str(), named ? nameptr.data() : nullptr, beg.data(),
                       len.data(), coef.data(), rows.data(), cost.data(), lb.data(), ub.data());
    if (rc) return rc;
    // Types change only after the columns are in; if adding them fails, the rows keep their old
    // types.
    if (!to_e.empty()) {
      std::string e(to_e.size(), 'E');
      rc = ZQmodifyConstraintType(model, static_cast<int>(to_e.size()), to_e.data(), e.c_str());
    }
    return rc;
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}

extern "C" ZQ_API int ZQgetRangeData(ZQmodel *model, double *ranges) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (model->status == ZQ_STATUS_UNLOADED || model->cb_access < 0 || !model->rng_val)
    return ZQERR_INFO_NOT_AVAILABLE;
  // A null array is accepted and makes the call a plain test for range data; otherwise it needs
  // room for ncons doubles.
  if (ranges && model->ncons > 0)
    std::memcpy(ranges, model->rng_val, sizeof(double) * static_cast<size_t>(model->ncons));
  return 0;
}

extern "C" ZQ_API int ZQcalcObjFunc(ZQmodel *model, const double *x, double *result) {
  if (!model || !x || !result) return ZQERR_ILLEGAL_NULL_POINTER;
  *result = 0.0;
  // A nonlinear objective is the host's function of the whole point.
  if (model->nnlp_obj_nnz > 0) {
    auto f = reinterpret_cast<ZQ_FUNCALC_FUNC>(model->cb_funcalc);
    if (!f) return ZQERR_INFO_NOT_AVAILABLE;
    double v = 0.0;
    const int rc =
        f(model, model->cb_funcalc_data, -1, const_cast<double *>(x), -1, 0.0, &v, nullptr);
    // On a callback error the result stays at the 0.0 set above.
    if (rc == 0) *result = v;
    return rc;
  }
  double v = model->objconst;
  for (int j = 0; j < model->nvars; ++j) v += model->cost[j] * x[j];
  for (int b = 0; b < model->nqcrows; ++b) {
    if (model->qc_row[b] != -1) continue;
    for (int p = model->qc_beg[b]; p < model->qc_beg[b] + model->qc_cnt[b]; ++p) {
      const int a = model->qc_col1[p], c = model->qc_col2[p];
      v += (a == c ? 0.5 : 1.0) * model->qc_val[p] * x[a] * x[c];
    }
  }
  *result = v;
  return 0;
}

extern "C" ZQ_API int ZQcalcConFunc(ZQmodel *model, int row, const double *x, double *result) {
  if (!model || !x || !result) return ZQERR_ILLEGAL_NULL_POINTER;
  // Row -1 asks for every row's slack (the result then holds ncons values);
  // any other negative row names no row.
  if (row >= model->ncons || row < -1) return model_fail(model, ZQERR_ROW_INDEX_OUT_OF_RANGE);
  if (row == -1) return struct_row_slacks(model, x, result);
  *result = 0.0;
  // A single row is evaluated by the host callback alone, without the stored coefficients, so it
  // needs one even when the row is linear.
  auto f = reinterpret_cast<ZQ_FUNCALC_FUNC>(model->cb_funcalc);
  if (!f) return ZQERR_INFO_NOT_AVAILABLE;
  double v = 0.0;
  const int rc =
      f(model, model->cb_funcalc_data, row, const_cast<double *>(x), -1, 0.0, &v, nullptr);
  if (rc == 0) *result = v;
  return rc;
}

namespace {

int gradient(ZQmodel *model, int row, const double *x, int n, const int *cols, double *grad) {
  if (!model || !x || !cols || !grad) return ZQERR_ILLEGAL_NULL_POINTER;
  auto g = reinterpret_cast<ZQ_GRADCALC_FUNC>(model->cb_gradcalc);
  if (!g) return ZQERR_INFO_NOT_AVAILABLE;
  // All column indices are checked before the host sees them, so a bad one means the callback is
  // not called at all.
  for (int k = 0; k < n; ++k)
    if (cols[k] < 0 || cols[k] >= model->nvars)
      return model_fail(model, ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
  return g(model, model->cb_gradcalc_data, row, const_cast<double *>(x), model->lb, model->ub, 1, n,
           const_cast<int *>(cols), grad);
}

}  // namespace

extern "C" ZQ_API int ZQcalcObjGrad(ZQmodel *model, const double *x, int n, const int *cols,
                                    double *grad) {
  if (n <= 0)
    return model ? model_fail(model, ZQERR_ROW_INDEX_OUT_OF_RANGE) : ZQERR_ROW_INDEX_OUT_OF_RANGE;
  return gradient(model, -1, x, n, cols, grad);
}

extern "C" ZQ_API int ZQcalcConGrad(ZQmodel *model, int row, const double *x, int n,
                                    const int *cols, double *grad) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (n <= 0 || row < 0 || row >= model->ncons)
    return model_fail(model, ZQERR_ROW_INDEX_OUT_OF_RANGE);
  return gradient(model, row, x, n, cols, grad);
}

// Sorts the integer columns by a cost key and hands out levels from the largest key down, starting
// at levels - 1; equal keys share a level, and continuous columns stay at 0.
int ZQsetPriorityUseObjLevels(ZQmodel *model, int levels) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  if (levels < 2) return ZQloadVarPriorities(model, nullptr);
  const double s = model->objsense == -1 ? -1.0 : 1.0;
  try {
    std::vector<std::pair<double, int>> keys;
    for (int j = 0; j < model->nvars; ++j) {
      if (!model->vartype || model->vartype[j] == 'C') continue;
      const double c = model->cost[j];
      double key = c;
      // For columns with a range of exactly 1, a cost that worsens the objective is doubled and
      // any other is halved. Minimizing, 3 gives 6 and -3 gives -1.5; maximizing, -3 gives 6 and 3
      // gives -1.5.
      if (model->ub[j] - model->lb[j] == 1.0) key = s * c > 0 ? c * 2 * s : c * 0.5 * s;
      keys.emplace_back(key, j);
    }
    if (keys.empty()) return 0;
    std::sort(keys.begin(), keys.end());
    std::vector<int> prio(static_cast<size_t>(model->nvars), 0);
    int level = levels - 1;
    for (size_t t = keys.size(); t-- > 0;) {
      if (t + 1 < keys.size() && keys[t].first != keys[t + 1].first && level > 0) --level;
      prio[static_cast<size_t>(keys[t].second)] = level;
    }
    // Level 0 is reached once there are at least as many distinct keys as levels, and then nothing
    // is loaded. With 3 levels, keys 6, 4, 4 load as 2, 1, 1, while 6, 4, 1 end at 0 and leave the
    // priorities alone.
    if (level <= 0) return 0;
    return ZQloadVarPriorities(model, prio.data());
  } catch (const std::bad_alloc &) {
    return model_fail(model, ZQERR_OUT_OF_MEMORY);
  }
}

int zqi_dummy_create(int flag) { return flag ? 1 : 2; }
