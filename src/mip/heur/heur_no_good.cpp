// No-good rounding of the collected columns (placeholder until its passes land):
// rounds nothing and reports the list unchanged.
#include "mip/heur/heur.h"

int do_no_good_round(heur_ctx *h, double *, double *, double *, int *, int *nlist, int *,
                     int iwork_len, const int *, int *changed) {
  *changed = 0;
  if (iwork_len < *nlist + h->nrows) return 0;
  return *nlist == 0 ? 1 : 0;
}
