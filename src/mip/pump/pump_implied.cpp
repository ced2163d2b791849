// Implied-integer marking for the pump: integer columns that need not be
// rounded because the rows they sit in make them integral once the other
// columns are. The pump leaves marked columns out of rounding, distances and
// flips. This marking takes the columns the root set-up already flagged as
// implied integers (column flag 8) when they are more than a quarter of the
// integer columns; otherwise it marks nothing.
#include "mip/data/lpdata.h"
#include "mip/pump/pump_internal.h"

int mark_int_which_is_imp_int(bnbdata *bnb, int *marks, const double *x, int *iscratch, double *dscratch,
                              int mode) {
  (void)x, (void)iscratch, (void)dscratch, (void)mode;
  const ipdata &ip = bnb->ip;
  const int *flags = bnb->lp.colflags;
  for (int j = 0; j < bnb->lp.n; ++j) marks[j] = 0;
  if (!flags) return 0;
  int count = 0;
  for (int p = 0; p < ip.nint; ++p) count += (flags[ip.intlist[p]] & COLF_IMPLINT) != 0;
  if (count == 0 || !(ip.nint < 4 * count)) return 0;
  for (int p = 0; p < ip.nint; ++p)
    if (flags[ip.intlist[p]] & COLF_IMPLINT) marks[ip.intlist[p]] = -1;
  return count;
}
