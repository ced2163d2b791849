// Integer bounds of the search at load and at the start of bnb_solve: every
// integer column whose finite integer bound differs from its real bound by
// more than zero_tol gets the integer value, in the record's bounds and in
// the working model. Crossing integer bounds (real bounds 2.5 and 2.7 give 3
// and 2) prove the model infeasible before any relaxation is solved.
#include <cmath>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "tarvo.h"

int bnb_round_int_bounds(bnbdata *bnb, int *err) {
  const ipdata &ip = bnb->ip;
  *err = 0;
  for (int k = 0; k < ip.nint; ++k)
    if (ip.iub[k] < ip.ilb[k]) return 1;
  std::vector<int> lo_cols, up_cols;
  std::vector<double> lo_vals, up_vals;
  for (int k = 0; k < ip.nint; ++k) {
    const int j = ip.intlist[k];
    if (ip.ilb[k] > BNB_IINF_LO && std::fabs(ip.ilb[k] - bnb->lb[j]) > bnb->zero_tol) {
      bnb->lb[j] = ip.ilb[k];
      lo_cols.push_back(j), lo_vals.push_back(bnb->lb[j]);
    }
    if (ip.iub[k] < BNB_IINF_UP && std::fabs(ip.iub[k] - bnb->ub[j]) > bnb->zero_tol) {
      bnb->ub[j] = ip.iub[k];
      up_cols.push_back(j), up_vals.push_back(bnb->ub[j]);
    }
  }
  if (!lo_cols.empty() && bnb_ZQmodifyLowerBounds(bnb, static_cast<int>(lo_cols.size()),
                                                  lo_cols.data(), lo_vals.data()))
    *err = ZQERR_INTERNAL_ERROR;
  if (!up_cols.empty() && bnb_ZQmodifyUpperBounds(bnb, static_cast<int>(up_cols.size()),
                                                  up_cols.data(), up_vals.data()))
    *err = ZQERR_INTERNAL_ERROR;
  return 0;
}
