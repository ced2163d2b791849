// Local search in a box with the plain settings of one box: the search of
// local_solve.cpp started from the box's point, on the MIP path when the
// operational model has integer columns, with its work counters handed to
// the caller's record instead of the solution block.
#include <algorithm>
#include <new>
#include <vector>

#include "global/process/box_process.h"
#include "tarvo.h"

int gop_box_local_search(ZQmodel *om, Box *box, ZQgopsol *g, lt_time start, int niter,
                         SolveCounts *cnt, int *improved) {
  if (!om || !box || !g || !cnt || !om->GOPPam_) return ZQERR_ILLEGAL_NULL_POINTER;
  if (improved) *improved = 0;
  std::vector<double> x;
  try {
    x.assign(om->nvars, 0.0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  for (int j = 0; j < om->nvars && j < box->nvars; ++j) x[j] = box->box_pt[j];
  LocalSolveCall a;
  a.om = om, a.box = box, a.g = g, a.start = start, a.niter = std::max(1, niter);
  a.start_flag = 1, a.x_start = x.data();
  if (om->vartype)
    for (int j = 0; j < om->nvars && !a.mip; ++j) a.mip = om->vartype[j] == 'I' || om->vartype[j] == 'B';
  const int before = g->new_sol;
  g->new_sol = 0;
  ReoptCounts rc_cnt;
  const int rc = gop_local_solve_counted(a, &rc_cnt);
  cnt->mip += rc_cnt.mip, cnt->nlp += rc_cnt.nlp, cnt->lp += rc_cnt.lp;
  cnt->sim += rc_cnt.sim, cnt->ipm += rc_cnt.ipm, cnt->nlpit += rc_cnt.nlpit;
  cnt->branches += rc_cnt.branches;
  cnt->lu_ok += rc_cnt.lu_ok, cnt->lu_stb += rc_cnt.lu_stb, cnt->lu_tot += rc_cnt.lu_tot;
  const bool got = g->new_sol != 0;
  if (!got) g->new_sol = before;
  if (improved) *improved = got ? 1 : 0;
  return rc;
}
