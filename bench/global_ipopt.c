/* Local reference for the global benchmark: solves an instruction-list model
   with Ipopt (through the library's run-time binding, NLP solver 10) from the
   model's start point and from 20 random points of its bounds (infinite
   bounds clipped to +-10 for the draw), and prints the first objective and
   the best one reached. Integer columns are relaxed by Ipopt.
     global_ipopt MODEL.mpi */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "tarvo.h"

static int solve_from(ZQmodel *m, const double *x0, double *obj) {
  int status = 0;
  if (x0 && ZQloadVarStartPoint(m, x0)) return -1;
  if (ZQoptimize(m, ZQ_METHOD_NLP, &status)) return -1;
  if (status != ZQ_STATUS_OPTIMAL && status != ZQ_STATUS_LOCAL_OPTIMAL &&
      status != ZQ_STATUS_BASIC_OPTIMAL && status != ZQ_STATUS_FEASIBLE)
    return -1;
  return ZQgetObjective(m, obj) ? -1 : 0;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: global_ipopt MODEL.mpi\n");
    return 2;
  }
  int err = 0;
  ZQenv *env = ZQcreateEnv(&err, NULL);
  if (!env) return 1;
  ZQmodel *m = ZQcreateModel(env, &err);
  if (!m || ZQreadMPIFile(m, argv[1])) {
    fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_SOLVER, 10);
  int n = 0;
  ZQgetInfo(m, ZQ_IINFO_NUM_VARS, &n);
  double *lb = calloc((size_t)n + 1, sizeof *lb), *ub = calloc((size_t)n + 1, sizeof *ub);
  double *x = calloc((size_t)n + 1, sizeof *x);
  if (!lb || !ub || !x) return 1;
  for (int j = 0; j < n; ++j) {
    char t;
    double c;
    ZQgetLPVariableDataj(m, j, &t, &c, &lb[j], &ub[j], NULL, NULL, NULL);
  }
  int sense = 1;
  ZQgetInfo(m, ZQ_IINFO_OBJSENSE, &sense);
  double first = NAN, best = NAN, obj = 0;
  if (solve_from(m, NULL, &obj) == 0) first = best = obj;
  srand(12345);
  for (int k = 0; k < 20; ++k) {
    for (int j = 0; j < n; ++j) {
      const double l = lb[j] < -10 ? -10 : lb[j], u = ub[j] > 10 ? 10 : ub[j];
      x[j] = l + (u - l) * ((double)rand() / RAND_MAX);
    }
    if (solve_from(m, x, &obj) == 0 && (isnan(best) || sense * obj < sense * best)) best = obj;
  }
  printf("ipopt_start %.10g\nipopt_best %.10g\n", first, best);
  free(lb), free(ub), free(x);
  ZQdeleteModel(&m);
  ZQdeleteEnv(&env);
  return 0;
}
