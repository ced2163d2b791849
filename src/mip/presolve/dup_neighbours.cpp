// The duplicate-column record push (record 8: a column merged into
// another, split back by the replay).
#include "mip/presolve/mip_records.h"
#include "mip/presolve/mip_reductions.h"

int mip_store_post_dup_col(int h, int k, int c, int compl_flag, double lbh, double ubh,
                           double lbk, double ubk, double t, predata *pd) {
  poststack *st = &pd->prestate.stack;
  int *ip = get_post_stack_ispace(st, 4);
  if (!ip) return 0;
  double *rp = get_post_stack_rspace(st, 5);
  if (!rp) {
    st->inuse -= 4;
    return 0;
  }
  ip[0] = h;
  ip[1] = k;
  ip[2] = compl_flag ? ~c : c;
  ip[3] = MREC_MERGED;
  rp[0] = lbh, rp[1] = ubh, rp[2] = lbk, rp[3] = ubk, rp[4] = t;
  if (st->colflag) {
    if (h >= 0 && h < st->norig) st->colflag[h] |= COLF_TOUCHED;
    if (k >= 0 && k < st->norig) st->colflag[k] |= COLF_TOUCHED;
  }
  return 1;
}
