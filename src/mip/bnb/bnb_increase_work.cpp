// Growth of the search's general work arrays: the int and double arrays
// that root steps share are kept at least as long as the working model's
// rows plus the cuts in its pool, since steps that run after cuts were
// filed index them by row.
#include <cstdlib>

#include "mip/bnb/bnbdata.h"
#include "mip/pool/cutpool.h"
#include "model/model.h"

int bnb_increase_work(bnbdata *bnb) {
  const int need = bnb->lp.m + cp_num_cuts(bnb->model);
  if (need > bnb->iwork_len) {
    void *p = std::realloc(bnb->iwork, static_cast<size_t>(need) * sizeof(int));
    if (!p) return ZQERR_OUT_OF_MEMORY;
    bnb->iwork = static_cast<int *>(p);
    bnb->iwork_len = need;
  }
  if (need > bnb->dwork_len) {
    void *p = std::realloc(bnb->dwork, static_cast<size_t>(need) * sizeof(double));
    if (!p) return ZQERR_OUT_OF_MEMORY;
    bnb->dwork = static_cast<double *>(p);
    bnb->dwork_len = need;
  }
  return 0;
}
