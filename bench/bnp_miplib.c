/* One MIPLIB model by branch and price or by the MIP solver, for
   bench/bnp_miplib.sh: reads the MPS file, solves it and prints one line
   "rc status objective bound seconds".
     bnp_miplib FILE bnp|mip LEVEL BLOCKS LIMIT_SECONDS */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "tarvo.h"

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + 1e-9 * t.tv_nsec;
}

int main(int argc, char **argv) {
  if (argc < 6) {
    fprintf(stderr, "usage: %s FILE bnp|mip LEVEL BLOCKS LIMIT\n", argv[0]);
    return 2;
  }
  int rc = 0, status = 12;
  ZQenv *env = ZQcreateEnv(&rc, NULL);
  ZQmodel *m = env ? ZQcreateModel(env, &rc) : NULL;
  if (!m || (rc = ZQreadMPSFile(m, argv[1], 0)) != 0) {
    printf("%d 12 nan nan 0\n", rc);
    return 0;
  }
  const double limit = atof(argv[5]);
  const double t0 = now();
  if (strcmp(argv[2], "bnp") == 0) {
    ZQsetModelIntParameter(m, ZQ_IPARAM_BNP_FIND_BLK, 1);
    ZQsetModelIntParameter(m, ZQ_IPARAM_BNP_LEVEL, atoi(argv[3]));
    ZQsetModelIntParameter(m, ZQ_IPARAM_BNP_PRINT_LEVEL, 0);
    ZQsetModelDouParameter(m, ZQ_DPARAM_BNP_TIMLIM, limit);
    /* Models that fall into fewer than two blocks are solved as plain MIPs. */
    ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_TIMLIM, limit);
    rc = ZQsolveMipBnp(m, atoi(argv[4]), NULL, &status);
  } else {
    ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_TIMLIM, limit);
    rc = ZQsolveMIP(m, &status);
  }
  double obj = 0, bound = 0;
  ZQgetInfo(m, ZQ_IINFO_MIP_STATUS, &status);
  ZQgetInfo(m, ZQ_DINFO_MIP_OBJ, &obj);
  ZQgetInfo(m, ZQ_DINFO_MIP_BESTBOUND, &bound);
  printf("%d %d %.10g %.10g %.2f\n", rc, status, obj, bound, now() - t0);
  ZQdeleteModel(&m);
  ZQdeleteEnv(&env);
  return 0;
}
