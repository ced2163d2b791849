/* An instruction-list host: the objective and the row are postfix code
   (ZQloadInstruct), solved by the local nonlinear solver.
     min (x - 3)^2 + (y - 2)^2
     s.t. x + y - 4 <= 0            (a row's code computes g(x); type 'L'
                                     means g(x) <= 0, 'G' >= 0, 'E' = 0)
   Optimum x = 2.5, y = 1.5, objective 0.5.
   Push codes take their operands from the words after them: EP_PUSH_VAR a
   column index, EP_PUSH_NUM an index into the number table (or a reserved
   negative operand such as ZQ_NUMOP_ONE), EP_VPUSH_VAR and EP_VPUSH_NUM a
   count and that many indices, then operators such as EP_SUM a count.
   Used by docs/api-guide.md ("Instruction lists"); the tests build and run
   it. */
#include <math.h>
#include <stdio.h>

#include "tarvo.h"

int main(void) {
  int rc = 0, status = 0;
  double obj = 0, x[2];
  const double numbers[] = {3, 2, 4};
  const int code[] = {
      /* objective, words 0-12 */
      EP_PUSH_VAR, 0, EP_PUSH_NUM, 0, EP_MINUS, EP_SQR, /* (x - numbers[0])^2 */
      EP_PUSH_VAR, 1, EP_PUSH_NUM, 1, EP_MINUS, EP_SQR, /* (y - numbers[1])^2 */
      EP_PLUS,
      /* row 0, words 13-24 */
      EP_VPUSH_VAR, 2, 0, 1, EP_SUM, 2,      /* x + y */
      EP_PUSH_NUM, 2, EP_MINUS,              /* - numbers[2] */
      EP_PUSH_NUM, ZQ_NUMOP_ONE, EP_MULTIPLY /* times the reserved 1 */
  };
  const int ncode = (int)(sizeof code / sizeof code[0]);
  const int objsense[] = {ZQ_MIN}, objbeg[] = {0}, objlen[] = {13};
  const int conbeg[] = {13}, conlen[] = {ncode - 13};
  const double start[] = {0, 0}, lb[] = {-10, -10}, ub[] = {10, 10};
  ZQenv *env = ZQcreateEnv(&rc, NULL);
  ZQmodel *m = env ? ZQcreateModel(env, &rc) : NULL;
  if (!m) return 1;
  rc = ZQloadInstruct(m, 1, 1, 2, 3, objsense, "L", "CC", code, ncode, NULL, numbers, start, objbeg,
                      objlen, conbeg, conlen, lb, ub);
  if (!rc) rc = ZQoptimize(m, ZQ_METHOD_FREE, &status);
  if (!rc) rc = ZQgetInfo(m, ZQ_DINFO_POBJ, &obj);
  if (!rc) rc = ZQgetPrimalSolution(m, x);
  if (rc) {
    printf("error %d\n", rc);
    ZQdeleteEnv(&env);
    return 1;
  }
  printf("status %d objective %.8f at (%.6f, %.6f)\n", status, obj, x[0], x[1]);
  rc = (status == ZQ_STATUS_LOCAL_OPTIMAL || status == ZQ_STATUS_OPTIMAL) &&
               fabs(obj - 0.5) < 1e-5 && fabs(x[0] - 2.5) < 1e-4
           ? 0
           : 1;
  if (rc) printf("unexpected result\n");
  ZQdeleteEnv(&env);
  return rc;
}
