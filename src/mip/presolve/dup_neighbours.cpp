// The duplicate-column record push (record 8: a column merged into
// another, split back by the replay).
#include "mip/presolve/mip_records.h"
#include "mip/presolve/mip_reductions.h"

int mip_store_post_dup_col(int h, int k, int c, int compl_flag, double lbh, double ubh,
                           double lbk, double ubk, double t, predata *pd) {
  poststack *st = &pd->prestate.stack;
  if (!mrec::merged::push(st, {h, k, compl_flag ? ~c : c, lbh, ubh, lbk, ubk, t})) return 0;
  if (st->colflag) {
    if (h >= 0 && h < st->norig) st->colflag[h] |= COLF_TOUCHED;
    if (k >= 0 && k < st->norig) st->colflag[k] |= COLF_TOUCHED;
  }
  return 1;
}
