/* A conic host: two second-order cones loaded by ZQloadConeData and solved
   by the interior point (ZQ_METHOD_BARRIER, also chosen by ZQ_METHOD_FREE
   for a conic model).
     min t + u + v
     s.t. x + y = 2, w = 2
          (t, x, y) in a quadratic cone:  t >= sqrt(x^2 + y^2)
          (u, v, w) in a rotated cone:    2 u v >= w^2,  u, v >= 0
   Optimum: t = sqrt(2) at x = y = 1, and u = v = sqrt(2): sqrt(2) + 2 sqrt(2).
   Used by docs/api-guide.md ("Cones"); the tests build and run it. */
#include <math.h>
#include <stdio.h>

#include "tarvo.h"

int main(void) {
  int rc = 0, status = 0;
  double obj = 0, x[6];
  /* Columns t, x, y, u, v, w; rows x + y = 2 and w = 2. */
  const double cost[] = {1, 0, 0, 1, 1, 0}, rhs[] = {2, 2};
  const int beg[] = {0, 0, 1, 2, 2, 2, 3}, rows[] = {0, 0, 1};
  const double vals[] = {1, 1, 1};
  const double lb[] = {0, -ZQ_INFINITY, -ZQ_INFINITY, 0, 0, -ZQ_INFINITY};
  const double ub[] = {ZQ_INFINITY, ZQ_INFINITY, ZQ_INFINITY,
                       ZQ_INFINITY, ZQ_INFINITY, ZQ_INFINITY};
  /* Cone k holds the columns cone_cols[cone_beg[k]] .. cone_cols[cone_beg[k+1] - 1];
     the first member of 'Q' (the first two of 'R') bound the others. */
  const char types[] = {'Q', 'R'};
  const int cone_beg[] = {0, 3, 6}, cone_cols[] = {0, 1, 2, 3, 4, 5};
  const double expected = 3 * sqrt(2.0);
  ZQenv *env = ZQcreateEnv(&rc, NULL);
  ZQmodel *m = env ? ZQcreateModel(env, &rc) : NULL;
  if (!m) return 1;
  rc = ZQloadLPData(m, 2, 6, ZQ_MIN, 0, cost, rhs, "EE", 3, beg, NULL, vals, rows, lb, ub);
  if (!rc) rc = ZQloadConeData(m, 2, types, NULL, cone_beg, cone_cols);
  if (!rc) rc = ZQoptimize(m, ZQ_METHOD_BARRIER, &status);
  if (!rc) rc = ZQgetInfo(m, ZQ_DINFO_POBJ, &obj);
  if (!rc) rc = ZQgetPrimalSolution(m, x);
  if (rc) {
    printf("error %d\n", rc);
    ZQdeleteEnv(&env);
    return 1;
  }
  printf("status %d objective %.8f (t %.6f, x %.6f, y %.6f, u %.6f, v %.6f)\n", status, obj, x[0],
         x[1], x[2], x[3], x[4]);
  rc = (status == ZQ_STATUS_OPTIMAL || status == ZQ_STATUS_BASIC_OPTIMAL) &&
               fabs(obj - expected) < 1e-5 && fabs(x[1] - 1) < 1e-4
           ? 0
           : 1;
  if (rc) printf("unexpected result (objective should be %.8f)\n", expected);
  ZQdeleteEnv(&env);
  return rc;
}
