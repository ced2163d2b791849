/* A MIP host: a small capital-budgeting model (choose projects within a
   budget, integer staff levels), solved by branch and bound with a time
   limit and a branch limit, a callback at every new incumbent and a
   progress callback that reads the search's figures, then the MIP status,
   objective, best bound and gap. Used by docs/api-guide.md ("Mixed-integer
   programs"); the tests build and run it. */
#include <math.h>
#include <stdio.h>

#include "tarvo.h"

/* The gap items have no named constant: absolute and relative gap. */
#define MIP_ABS_GAP_ITEM 11369
#define MIP_REL_GAP_ITEM 11370

struct progress {
  int incumbents;  /* calls of the incumbent callback */
  double last_obj; /* objective of the last incumbent */
  int mip_calls;   /* progress calls from inside the search */
};

/* Called with every new incumbent: its objective and its point. */
static int on_incumbent(ZQmodel *model, void *data, double objective, double *x) {
  struct progress *p = (struct progress *)data;
  (void)model;
  (void)x;
  p->incumbents++;
  p->last_obj = objective;
  return 0; /* non-zero would stop the search */
}

/* Called regularly by every solver; location ZQLOC_MIP is the search. */
static int on_progress(ZQmodel *model, int location, void *data) {
  struct progress *p = (struct progress *)data;
  if (location == ZQLOC_MIP) {
    double bound = 0;
    int branches = 0;
    /* Items as seen from the running search: its bound and branch count. */
    if (ZQgetCallbackInfo(model, location, ZQ_DINFO_MIP_BESTBOUND, &bound) == 0 &&
        ZQgetCallbackInfo(model, location, ZQ_IINFO_MIP_BRANCHCOUNT, &branches) == 0)
      p->mip_calls++;
  }
  return 0;
}

/* max 9a + 7b + 6c + 5d + 3s
   s.t. 5a + 4b + 3c + 3d + 2s <= 11.5   (budget)
        a + b <= 1                       (a and b exclude each other)
        s <= 3.5 c                       (staff only with project c)
   a, b, c, d binary; s integer in [0, 4]. */
static int load(ZQmodel *m) {
  const double cost[] = {9, 7, 6, 5, 3}, rhs[] = {11.5, 1, 0};
  const int beg[] = {0, 2, 4, 6, 7, 9};
  const int rows[] = {0, 1, 0, 1, 0, 2, 0, 0, 2};
  const double vals[] = {5, 1, 4, 1, 3, -3.5, 3, 2, 1};
  const double lb[] = {0, 0, 0, 0, 0}, ub[] = {1, 1, 1, 1, 4};
  int rc = ZQloadLPData(m, 3, 5, ZQ_MAX, 0, cost, rhs, "LLL", 9, beg, NULL, vals, rows, lb, ub);
  return rc ? rc : ZQloadVarType(m, "BBBBI");
}

int main(void) {
  int rc = 0, status = 0, branches = 0;
  double obj = 0, bound = 0, rel_gap = 0, abs_gap = 0;
  struct progress p = {0, 0, 0};
  ZQenv *env = ZQcreateEnv(&rc, NULL);
  ZQmodel *m = env ? ZQcreateModel(env, &rc) : NULL;
  if (!m) return 1;
  if ((rc = load(m))) goto fail;
  /* Limits of the search: seconds of wall clock and branches. */
  if ((rc = ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_TIMLIM, 10.0))) goto fail;
  if ((rc = ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_BRANCH_LIMIT, 1000))) goto fail;
  if ((rc = ZQsetMIPCallback(m, on_incumbent, &p))) goto fail;
  if ((rc = ZQsetCallback(m, on_progress, &p))) goto fail;
  if ((rc = ZQsolveMIP(m, &status))) goto fail;

  ZQgetInfo(m, ZQ_IINFO_MIP_STATUS, &status);
  ZQgetInfo(m, ZQ_DINFO_MIP_OBJ, &obj);
  ZQgetInfo(m, ZQ_DINFO_MIP_BESTBOUND, &bound);
  ZQgetInfo(m, ZQ_IINFO_MIP_BRANCHCOUNT, &branches);
  ZQgetInfo(m, MIP_ABS_GAP_ITEM, &abs_gap);
  ZQgetInfo(m, MIP_REL_GAP_ITEM, &rel_gap);
  printf("status %d objective %g bound %g gap %g (abs %g) branches %d incumbents %d\n", status, obj,
         bound, rel_gap, abs_gap, branches, p.incumbents);
  /* Optimum: a, c and d with s = 0 (9 + 6 + 5 = 20 at cost 11); the best
     point with staff, b, c and s = 2, gives 19. */
  if (status != ZQ_STATUS_OPTIMAL || fabs(obj - 20) > 1e-6 || p.incumbents < 1 ||
      fabs(p.last_obj - obj) > 1e-6 || rel_gap > 1e-6) {
    printf("unexpected result\n");
    rc = 1;
  }
  ZQdeleteEnv(&env);
  return rc;
fail:
  printf("error %d\n", rc);
  ZQdeleteEnv(&env);
  return 1;
}
