/* A quadratic host: terms loaded by ZQloadQCData, solved by the default
   method (the local nonlinear solver, which reports a local optimum) and by
   the barrier (which proves the optimum of a convex model).
   The objective is 1/2 x'Qx + c'x: each entry (row, i, j, q) stands for
   q x_i x_j when i != j (one entry for the pair; both triangles may be
   given with the same value) and for q/2 x_i^2 on the diagonal. Rows use
   the same convention.
     min x^2 + y^2 + x y - 4x - 5y     (Q = [2 1; 1 2])
     s.t. x + y <= 2
          x^2 + y^2 <= 4               (row entries (1, 0, 0, 2), (1, 1, 1, 2))
   Optimum x = 0.5, y = 1.5, objective -6.25.
   Used by docs/api-guide.md ("Quadratic terms"); the tests build and run it. */
#include <math.h>
#include <stdio.h>

#include "tarvo.h"

static int solve(ZQmodel *m, int method, double *obj, double *x, int *status) {
  int rc = ZQoptimize(m, method, status);
  if (!rc) rc = ZQgetInfo(m, ZQ_DINFO_POBJ, obj);
  if (!rc) rc = ZQgetPrimalSolution(m, x);
  return rc;
}

int main(void) {
  int rc = 0, st_free = 0, st_bar = 0;
  double obj_free = 0, obj_bar = 0, x[2], xb[2];
  const double cost[] = {-4, -5}, rhs[] = {2, 4};
  const int beg[] = {0, 1, 2}, rows[] = {0, 0};
  const double vals[] = {1, 1}, lb[] = {0, 0}, ub[] = {10, 10};
  /* Objective row -1: the lower triangle of Q (the diagonal as given, the
     off-diagonal pair once); row 1: x^2 + y^2 as 1/2 (2 x^2 + 2 y^2). */
  const int qrow[] = {-1, -1, -1, 1, 1}, qi[] = {0, 1, 1, 0, 1}, qj[] = {0, 0, 1, 0, 1};
  const double q[] = {2, 1, 2, 2, 2};
  ZQenv *env = ZQcreateEnv(&rc, NULL);
  ZQmodel *m = env ? ZQcreateModel(env, &rc) : NULL;
  if (!m) return 1;
  rc = ZQloadLPData(m, 2, 2, ZQ_MIN, 0, cost, rhs, "LL", 2, beg, NULL, vals, rows, lb, ub);
  if (!rc) rc = ZQloadQCData(m, 5, qrow, qi, qj, q);
  if (!rc) rc = solve(m, ZQ_METHOD_FREE, &obj_free, x, &st_free);
  if (!rc) rc = solve(m, ZQ_METHOD_BARRIER, &obj_bar, xb, &st_bar);
  if (rc) {
    printf("error %d\n", rc);
    ZQdeleteEnv(&env);
    return 1;
  }
  printf("default method: status %d objective %.8f at (%.6f, %.6f)\n", st_free, obj_free, x[0],
         x[1]);
  printf("barrier:        status %d objective %.8f at (%.6f, %.6f)\n", st_bar, obj_bar, xb[0],
         xb[1]);
  /* The local solver cannot tell a convex model from another: status 8
     (LOCAL OPTIMAL); the barrier checks convexity and answers 1. */
  rc = st_free == ZQ_STATUS_LOCAL_OPTIMAL && st_bar == ZQ_STATUS_OPTIMAL &&
               fabs(obj_free + 6.25) < 1e-5 && fabs(obj_bar + 6.25) < 1e-5 &&
               fabs(xb[0] - 0.5) < 1e-4
           ? 0
           : 1;
  if (rc) printf("unexpected result\n");
  ZQdeleteEnv(&env);
  return rc;
}
