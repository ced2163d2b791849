// Host callbacks of a model and the combined evaluator that serves the
// nonlinear solvers from a host's function-value and gradient callbacks.
// Setters store a function and the host's user data; a null function clears
// the slot. The solvers call the functions later and pass the user data back.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "model/results.h"
#include "nlp/nlp.h"

namespace {

// Turns a function pointer into the untyped form the model's slots hold; a null function becomes a
// null slot. FDE_general casts the slot back to the exact callback type before calling it, so
// setter and caller must agree on that type.
template <typename F>
void *fn_ptr(F f) {
  return reinterpret_cast<void *>(f);
}

// Evaluation scratch, one set per thread, kept between calls.
struct FdeScratch {
  std::vector<int> cols;
  // Compact partials, entry i belonging to cols[i]. It is sized together with cols, so FDE_general
  // tests the size of cols alone.
  std::vector<double> vals;
};
thread_local FdeScratch t_scratch;

// True when the host's gradient callback covers the zero-based row. Without a mask every row is
// covered; with one, row -1 (the objective) reads entry 0 and row 4 reads entry 5. A row past the
// mask's length counts as not covered and falls to finite differences.
bool row_served(const ZQmodel *m, int row0) {
  if (!m->grad_avail) return true;
  const int at = row0 + 1;
  return at >= 0 && at < m->rs_grad_mask_len && m->grad_avail[at] == 1;
}

void drop_mask(ZQmodel *m) {
  std::free(m->grad_avail);
  m->grad_avail = nullptr;
  m->rs_grad_mask_len = 0;
}

// A zeroed mask of rows + 1 entries with the listed rows (-1 the objective)
// marked; entries outside -1 .. rows-1 are ignored.
int build_mask(ZQmodel *m, int nrows, const int *rows) {
  const int len = m->ncons + 1;
  char *mask = static_cast<char *>(std::calloc(static_cast<size_t>(len), 1));
  if (!mask) return ZQERR_OUT_OF_MEMORY;
  for (int k = 0; k < nrows; ++k)
    if (rows[k] >= -1 && rows[k] < m->ncons) mask[rows[k] + 1] = 1;
  // The old pointer is overwritten without being freed, so the setters call drop_mask first.
  m->grad_avail = mask;
  m->rs_grad_mask_len = len;
  return 0;
}

}  // namespace

// Evaluates one row: mode 1 gives the value, mode 2 the partials, mode 3 both. It returns 0 in
// every case; failures of the host's functions are added to *nfail, which the caller must read.
// Its own user-data argument is unused, since each callback's data comes from the model.
int FDE_general(ZQmodel *m, void *, int base, int row, int mode, double *x, int new_point,
                int *cols, int ncols, double *value, double *partials, int *nfail) {
  const int n = m->nvars;
  const int row0 = row - base;
  // Tells the function callback what changed since its last call: -1 stands for a new point, and
  // n, which is no column's index, for an unchanged one.
  int jdiff = new_point ? -1 : n;
  if (mode == 1 || mode == 3) {
    auto f = reinterpret_cast<ZQ_FUNCALC_FUNC>(m->cb_funcalc);
    if (!f || f(m, m->cb_funcalc_data, row0, x, jdiff, 0.0, value, nullptr)) ++*nfail;
    // The point has now been presented to the host, so in mode 3 the gradient call below gets
    // fresh = 0.
    jdiff = n;
  }
  if (mode < 2) return 0;

  auto full = reinterpret_cast<ZQ_GRADCALC_FUNC>(m->cb_gradcalc_fp);
  auto compact = reinterpret_cast<ZQ_GRADCALC_FUNC>(m->cb_gradcalc);
  const bool served = row_served(m, row0);
  // The full-vector callback wins over the compact one. Null, for an uncovered row or when neither
  // is set, selects finite differences.
  ZQ_GRADCALC_FUNC grad = served && full ? full : served && compact ? compact : nullptr;
  FdeScratch &sc = t_scratch;
  if (grad && static_cast<int>(sc.cols.size()) < ncols) {
    try {
      // Grows ahead of need but not far past the column count. With n = 5000 and ncols = 100 this
      // is min(1200, 5001) = 1200; with n = 50 and ncols = 20 it is min(1040, 51) = 51. The result
      // is at least ncols.
      const int cap = std::min(2 * ncols + 1000, std::max(n + 1, ncols));
      sc.cols.assign(static_cast<size_t>(cap), 0);
      sc.vals.assign(static_cast<size_t>(cap), 0.0);
    } catch (const std::bad_alloc &) {
      // Swapping with an empty vector really returns the memory. Both go together, so cols can't
      // be left longer than vals, and this row is done by finite differences instead.
      std::vector<int>().swap(sc.cols);
      std::vector<double>().swap(sc.vals);
      grad = nullptr;
    }
  }
  if (!grad) {
    compute_partials_finite_diff(m, new_point, base, x, m->lb, m->ub, partials, ncols, cols,
                                 row + 1, nfail);
    return 0;
  }
  int *shifted = sc.cols.data();
  // The host sees zero-based columns: with base 1, columns 3 and 7 become 2 and 6.
  for (int i = 0; i < ncols; ++i) shifted[i] = cols[i] - base;
  const int fresh = jdiff == -1 ? 1 : 0;
  if (grad == full) {
    *nfail += full(m, m->cb_gradcalc_data, row0, x, m->lb, m->ub, fresh, ncols, shifted, partials);
    return 0;
  }
  double *vals = sc.vals.data();
  // The compact callback writes by list position, so partials are gathered and afterwards
  // scattered back by column. Filling vals first means an entry the host leaves alone keeps its
  // earlier value.
  for (int i = 0; i < ncols; ++i) vals[i] = partials[shifted[i]];
  *nfail += compact(m, m->cb_gradcalc_data, row0, x, m->lb, m->ub, fresh, ncols, shifted, vals);
  for (int i = 0; i < ncols; ++i) partials[shifted[i]] = vals[i];
  return 0;
}

extern "C" ZQ_API int ZQsetCallback(ZQmodel *m, ZQ_CALLBACK_FUNC callback, void *user_data) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  m->cb_progress = fn_ptr(callback);
  m->cb_progress_data = user_data;
  return 0;
}

extern "C" ZQ_API int ZQsetFDECallback(ZQmodel *m, ZQ_FDE_FUNC evaluator, void *user_data) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  // Same slot as the one ZQsetFuncalc fills, so whichever setter is called last decides the
  // evaluator.
  m->cb_fde = fn_ptr(evaluator);
  m->cb_fde_data = user_data;
  return 0;
}

extern "C" ZQ_API int ZQsetFuncalc(ZQmodel *m, ZQ_FUNCALC_FUNC callback, void *user_data) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  m->cb_funcalc = fn_ptr(callback);
  m->cb_funcalc_data = user_data;
  if (callback) {
    // A function-value callback brings the combined evaluator with it; clearing it empties the
    // evaluator slot too, even one filled through ZQsetFDECallback.
    m->cb_fde = fn_ptr(&FDE_general);
    m->cb_fde_data = user_data;
  } else {
    m->cb_fde = nullptr;
    m->cb_fde_data = nullptr;
  }
  return 0;
}

extern "C" ZQ_API int ZQsetGradcalc(ZQmodel *m, ZQ_GRADCALC_FUNC callback, void *user_data,
                                    int nrows, int *rows) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  // Both gradient setters share one row mask and one user-data slot, so the latest call decides
  // them for both.
  drop_mask(m);
  m->cb_gradcalc = fn_ptr(callback);
  if (!callback) {
    m->cb_gradcalc_data = nullptr;
    return 0;
  }
  m->cb_gradcalc_data = user_data;
  if (nrows < 0 || !rows) return 0;  // the callback serves every row
  // A count of 0 with a non-null list gives an all-zero mask: no row is covered and all partials
  // come from finite differences.
  if (int rc = build_mask(m, nrows, rows)) return model_fail(m, rc);
  return 0;
}

extern "C" ZQ_API int ZQsetGradcalcFullPartial(ZQmodel *m, ZQ_GRADCALC_FUNC callback,
                                               void *user_data, int nrows, int *rows) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  drop_mask(m);
  m->cb_gradcalc_fp = fn_ptr(callback);
  if (!callback) {
    m->cb_gradcalc_data = nullptr;
    return 0;
  }
  m->cb_gradcalc_data = user_data;
  if (nrows == 0 || !rows) return 0;  // the callback serves every row
  // A negative count with a list is taken as an empty list, which leaves every row to finite
  // differences.
  if (int rc = build_mask(m, std::max(nrows, 0), rows)) return model_fail(m, rc);
  return 0;
}

extern "C" ZQ_API int ZQsetHessdccalc(ZQmodel *m, ZQ_HESSDC_FUNC callback, void *user_data) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  m->cb_hessdccalc = fn_ptr(callback);
  m->cb_hessdccalc_data = callback ? user_data : nullptr;
  return 0;
}

int ZQsetUserInstructCallback(ZQmodel *m, ZQ_USER_FUNC callback, void *user_data) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  m->cb_userinstruct = fn_ptr(callback);
  m->cb_userinstruct_data = user_data;
  return 0;
}

extern "C" ZQ_API int ZQsetUsercalc(ZQmodel *m, ZQ_USER_FUNC callback, void *user_data) {
  return ZQsetUserInstructCallback(m, callback, user_data);
}

extern "C" ZQ_API int ZQsetMIPCallback(ZQmodel *m, ZQ_MIP_CALLBACK_FUNC callback, void *user_data) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  m->cb_mip = fn_ptr(callback);
  m->cb_mip_data = user_data;
  return 0;
}

extern "C" ZQ_API int ZQsetMIPCallbackInsMIPSol(ZQmodel *m, ZQ_MIP_INSSOL_FUNC callback,
                                                void *user_data) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  m->cb_ins_mipsol = fn_ptr(callback);
  m->cb_ins_mipsol_data = user_data;
  return 0;
}

extern "C" ZQ_API int ZQsetMIPCallbackInsMIPObj(ZQmodel *m, ZQ_MIP_INSOBJ_FUNC callback,
                                                void *user_data) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  m->cb_ins_mipobj = fn_ptr(callback);
  m->cb_ins_mipobj_data = user_data;
  return 0;
}

extern "C" ZQ_API int ZQsetGOPCallback(ZQmodel *m, ZQ_MIP_CALLBACK_FUNC callback, void *user_data) {
  if (!m) return ZQERR_ILLEGAL_NULL_POINTER;
  m->cb_gop = fn_ptr(callback);
  m->cb_gop_data = user_data;
  return 0;
}
