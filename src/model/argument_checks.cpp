// Checks of the arguments a host hands to the loading and editing functions.
// Index lists must name existing entries: a deletion of an index that does
// not exist is an error of the caller, not a silent success. A NaN anywhere, or an infinite cost,
// coefficient, right-hand side or objective constant, would reach the solvers and come back as an
// "optimal" objective of nan; such data is refused with 2047 before the model changes. Infinite
// bounds stay legal (they mean "no bound").
#include <cmath>

#include "model/model.h"

int model_check_values(ZQmodel *model, const char *what, int n, const double *v, bool infinite_ok) {
  if (!v) return 0;
  for (int k = 0; k < n; ++k) {
    const double x = v[k];
    if (std::isnan(x) || (!infinite_ok && std::isinf(x))) {
      ZQlogmod(model, 1, "\nRefused %s: entry %d is %g", what, k, x);
      return model_fail(model, ZQERR_VALUE_OUT_OF_RANGE);
    }
  }
  return 0;
}

int model_check_column_values(ZQmodel *model, const char *what, int ncols, const int *beg,
                              const int *len, const double *v) {
  if (!beg || !v) return 0;
  for (int j = 0; j < ncols; ++j) {
    const int cnt = len ? len[j] : beg[j + 1] - beg[j];
    if (int rc = model_check_values(model, what, cnt, v + beg[j], false)) return rc;
  }
  return 0;
}

int model_check_count(ZQmodel *model, const char *what, int n) {
  if (n >= 0) return 0;
  ZQlogmod(model, 1, "\nRefused %s: negative count %d", what, n);
  return model_fail(model, ZQERR_VALUE_OUT_OF_RANGE);
}

int model_check_indices(ZQmodel *model, const char *what, int n, const int *idx, int lo, int hi) {
  if (!idx) return 0;
  for (int k = 0; k < n; ++k) {
    if (idx[k] < lo || idx[k] > hi) {
      ZQlogmod(model, 1, "\nRefused %s: index %d at position %d is outside %d..%d", what, idx[k], k,
               lo, hi);
      return model_fail(model, ZQERR_INDEX_OUT_OF_RANGE);
    }
  }
  return 0;
}
