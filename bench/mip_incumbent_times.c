/* Times of the incumbents of one MIP solve: the model file is solved with a
 * time limit and the MIP callback stamps every new incumbent, so the time to
 * the first and to the last (best) incumbent can be compared between builds
 * (bench/miplib_incumbents.sh). Prints one line: status, objective, branches,
 * seconds to the first and to the best incumbent, heuristic seconds and the
 * total. Not part of the test run.
 *   mip_incumbent_times MODEL [TIME_LIMIT_SECONDS] */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "tarvo.h"

struct stamps {
  struct timespec start; /* the solve's start */
  double first, best;    /* seconds to the first and to the latest incumbent, -1 none */
  int count;             /* incumbents seen */
};

static double since(const struct timespec *t0) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)(now.tv_sec - t0->tv_sec) + 1e-9 * (double)(now.tv_nsec - t0->tv_nsec);
}

static int on_incumbent(ZQmodel *model, void *data, double obj, double *x) {
  struct stamps *s = data;
  (void)model, (void)obj, (void)x;
  s->best = since(&s->start);
  if (s->count++ == 0) s->first = s->best;
  return 0;
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s MODEL [TIME_LIMIT_SECONDS]\n", argv[0]);
    return 2;
  }
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, NULL);
  ZQmodel *model = env ? ZQcreateModel(env, &rc) : NULL;
  if (!model || ZQreadMPSFile(model, argv[1], 0) != 0) {
    fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
    return 1;
  }
  if (argc > 2) ZQsetModelDouParameter(model, ZQ_DPARAM_MIP_TIMLIM, atof(argv[2]));
  struct stamps s = {{0, 0}, -1, -1, 0};
  ZQsetMIPCallback(model, on_incumbent, &s);
  clock_gettime(CLOCK_MONOTONIC, &s.start);
  int status = 0, branches = 0;
  rc = ZQsolveMIP(model, &status);
  const double total = since(&s.start);
  double obj = 0, heu = 0;
  ZQgetInfo(model, ZQ_DINFO_MIP_OBJ, &obj);
  ZQgetInfo(model, ZQ_DINFO_MIP_HEU_TIME, &heu);
  ZQgetInfo(model, ZQ_IINFO_MIP_BRANCHCOUNT, &branches);
  printf("status %d rc %d obj %.10g branches %d first %.2f best %.2f heu %.2f total %.2f\n", status,
         rc, obj, branches, s.first, s.best, heu, total);
  ZQdeleteModel(&model);
  ZQdeleteEnv(&env);
  return 0;
}
