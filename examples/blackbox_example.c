/* A black-box host: ZQloadNLPDense declares a model whose objective and
   every row are one call of the host's user function (ZQsetUsercalc) over
   all columns, and the local nonlinear solver works with the values only.
   The user function gets nargs = ncols + 1 arguments: args[0] is the row
   asked for (-1 the objective, 0 .. nrows-1 a row) and args[1 + j] the
   value of column j; it writes the value to *result and answers 0 (a
   non-zero answer marks the point as one it cannot evaluate).
     min (x - 1)^2 + (y - 2)^2
     s.t. x + y - 2 <= 0
   Optimum x = 0.5, y = 1.5, objective 0.5.
   Used by docs/api-guide.md ("Black-box functions"); the tests build and
   run it. */
#include <math.h>
#include <stdio.h>

#include "tarvo.h"

struct counts {
  int objective, rows; /* evaluations asked for */
};

static int evaluate(ZQmodel *model, int nargs, double *args, void *data, double *result) {
  struct counts *c = (struct counts *)data;
  const int row = (int)args[0];
  const double x = args[1], y = args[2];
  (void)model;
  if (nargs != 3) return 1;
  if (row == -1) {
    c->objective++;
    *result = (x - 1) * (x - 1) + (y - 2) * (y - 2);
  } else {
    c->rows++;
    *result = x + y - 2;
  }
  return 0;
}

int main(void) {
  int rc = 0, status = 0;
  double obj = 0, x[2];
  struct counts calls = {0, 0};
  const double start[] = {0, 0}, lb[] = {-10, -10}, ub[] = {10, 10};
  ZQenv *env = ZQcreateEnv(&rc, NULL);
  ZQmodel *m = env ? ZQcreateModel(env, &rc) : NULL;
  if (!m) return 1;
  rc = ZQloadNLPDense(m, 1, 2, ZQ_MIN, "L", "CC", start, lb, ub);
  if (!rc) rc = ZQsetUsercalc(m, evaluate, &calls);
  if (!rc) rc = ZQoptimize(m, ZQ_METHOD_FREE, &status);
  if (!rc) rc = ZQgetInfo(m, ZQ_DINFO_POBJ, &obj);
  if (!rc) rc = ZQgetPrimalSolution(m, x);
  if (rc) {
    printf("error %d\n", rc);
    ZQdeleteEnv(&env);
    return 1;
  }
  printf("status %d objective %.8f at (%.6f, %.6f) after %d objective and %d row calls\n", status,
         obj, x[0], x[1], calls.objective, calls.rows);
  rc = (status == ZQ_STATUS_LOCAL_OPTIMAL || status == ZQ_STATUS_OPTIMAL) &&
               fabs(obj - 0.5) < 1e-5 && fabs(x[0] - 0.5) < 1e-4 && calls.objective > 0 &&
               calls.rows > 0
           ? 0
           : 1;
  if (rc) printf("unexpected result\n");
  ZQdeleteEnv(&env);
  return rc;
}
