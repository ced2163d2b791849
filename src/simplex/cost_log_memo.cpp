// The model's memo of the costs' logs (see cost_log_memo.h).
#include "simplex/cost_log_memo.h"

#include <cmath>
#include <limits>
#include <new>

#include "foundation/bit_select.h"
#include "model/model.h"

namespace {

double plain_log_sum(const double *c, int n, double eps, int *nkept) {
  double sum = 0;
  int k = 0;
  for (int j = 0; j < n; ++j) {
    double a = std::fabs(c[j]);
    if (a >= eps) {
      sum += std::log(a);
      ++k;
    }
  }
  *nkept = k;
  return sum;
}

// The model's memo, made on first use. Records of one model may be built on
// several threads at once: the first memo stored wins, the others go.
spx_cost_memo *shared_memo(ZQmodel *model) {
  spx_cost_memo *memo = __atomic_load_n(&model->spx_costs, __ATOMIC_ACQUIRE);
  if (memo) return memo;
  spx_cost_memo *made = new (std::nothrow) spx_cost_memo();
  if (!made) return nullptr;
  spx_cost_memo *expected = nullptr;
  if (__atomic_compare_exchange_n(&model->spx_costs, &expected, made, false, __ATOMIC_ACQ_REL,
                                  __ATOMIC_ACQUIRE))
    return made;
  delete made;
  return expected;
}

}  // namespace

double spx_cost_log_sum(ZQmodel *model, const double *c, int n, double eps, int *nkept) {
  *nkept = 0;
  if (n <= 0) return 0;
  spx_cost_memo *memo = model ? shared_memo(model) : nullptr;
  if (!memo || memo->busy.test_and_set(std::memory_order_acquire))
    return plain_log_sum(c, n, eps, nkept);
  double sum = 0;
  try {
    const size_t len = memo->cost.size();
    memo->cost.resize(static_cast<size_t>(n));
    memo->logs.resize(static_cast<size_t>(n));
    // New entries hold a NaN: a cost with those bits is left out of the sum
    // like any NaN, so the stored 0 is right for it too.
    for (size_t j = len; j < static_cast<size_t>(n); ++j) {
      memo->cost[j] = std::numeric_limits<double>::quiet_NaN();
      memo->logs[j] = 0.0;
    }
    double *mc = memo->cost.data();
    double *ml = memo->logs.data();
    int cnt = 0;
    for (int j = 0; j < n; ++j) {
      double a = std::fabs(c[j]);
      const bool kept = a >= eps;
      if (!bit_select::same_bits(c[j], mc[j])) {
        mc[j] = c[j];
        ml[j] = kept ? std::log(a) : 0.0;
      }
      // A term left out adds +0, which leaves the sum as it is.
      sum += ml[j];
      cnt += kept;
    }
    *nkept = cnt;
  } catch (const std::bad_alloc &) {
    // No room for the memo: forget it and add every term.
    memo->cost.clear();
    memo->logs.clear();
    sum = plain_log_sum(c, n, eps, nkept);
  }
  memo->busy.clear(std::memory_order_release);
  return sum;
}

void spx_cost_memo_free(ZQmodel *model) {
  if (!model) return;
  delete model->spx_costs;
  model->spx_costs = nullptr;
}
