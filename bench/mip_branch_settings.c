/* One MIP solve under chosen branching settings, printing the lines that
 * bench/miplib.sh reads from tarvo_solve (status, objective, nodes, best
 * bound), so that the script can run the miplib3 set under each setting:
 *   TARVO_SOLVE=build/bench/mip_branch_settings SBL=10 RULE=2 TREECUTS=0 \
 *     bench/miplib.sh DIR LIMIT
 * The environment variables SBL (ZQ_IPARAM_MIP_STRONGBRANCHLEVEL), RULE
 * (ZQ_IPARAM_MIP_BRANCHRULE) and TREECUTS (ZQ_IPARAM_MIP_CUTLEVEL_TREE) set
 * the parameters; unset ones keep their defaults. IPARAMS and DPARAMS set
 * any further integer and double parameters by number, as comma-separated
 * NUMBER=VALUE pairs (IPARAMS=5304=1,5349=0). Arguments as tarvo_solve's
 * that miplib.sh passes: -t SECONDS [-v LEVEL] MODEL; with -v LEVEL above 0
 * the search's log at that print level goes to standard error (so that two
 * builds' logs can be compared line by line). Not part of the test run. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tarvo.h"

static void set_from_env(ZQmodel *model, const char *var, int param) {
  const char *v = getenv(var);
  if (v && *v) ZQsetModelIntParameter(model, param, atoi(v));
}

static void set_list_from_env(ZQmodel *model, const char *var, int dbl) {
  const char *v = getenv(var);
  while (v && *v) {
    char *end = NULL;
    const long param = strtol(v, &end, 10);
    if (!end || *end != '=') {
      fprintf(stderr, "%s: bad entry in %s at \"%s\"\n", "mip_branch_settings", var, v);
      return;
    }
    const char *val = end + 1;
    if (dbl) ZQsetModelDouParameter(model, (int)param, strtod(val, &end));
    else ZQsetModelIntParameter(model, (int)param, (int)strtol(val, &end, 10));
    v = *end == ',' ? end + 1 : NULL;
  }
}

static int log_to_stderr(ZQmodel *model, const char *text, void *user) {
  (void)model;
  (void)user;
  fputs(text, stderr);
  return 0;
}

int main(int argc, char **argv) {
  double limit = -1;
  int print_level = 0;
  const char *file = NULL;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "-t") && i + 1 < argc) limit = atof(argv[++i]);
    else if (!strcmp(argv[i], "-v") && i + 1 < argc) print_level = atoi(argv[++i]);
    else file = argv[i];
  }
  if (!file) {
    fprintf(stderr, "usage: %s -t SECONDS [-v LEVEL] MODEL\n", argv[0]);
    return 2;
  }
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, NULL);
  ZQmodel *model = env ? ZQcreateModel(env, &rc) : NULL;
  if (model && print_level > 0) ZQsetModelLogfunc(model, log_to_stderr, NULL);
  if (!model || ZQreadMPSFile(model, file, 0) != 0) {
    fprintf(stderr, "%s: cannot read %s\n", argv[0], file);
    return 1;
  }
  if (limit > 0) ZQsetModelDouParameter(model, ZQ_DPARAM_MIP_TIMLIM, limit);
  ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_PRINTLEVEL, print_level);
  set_from_env(model, "SBL", ZQ_IPARAM_MIP_STRONGBRANCHLEVEL);
  set_from_env(model, "RULE", ZQ_IPARAM_MIP_BRANCHRULE);
  set_from_env(model, "TREECUTS", ZQ_IPARAM_MIP_CUTLEVEL_TREE);
  set_list_from_env(model, "IPARAMS", 0);
  set_list_from_env(model, "DPARAMS", 1);
  int status = 0, branches = 0, lps = 0, iters = 0;
  rc = ZQsolveMIP(model, &status);
  double obj = 0, bound = 0;
  ZQgetInfo(model, ZQ_DINFO_MIP_OBJ, &obj);
  ZQgetInfo(model, ZQ_DINFO_MIP_BESTBOUND, &bound);
  ZQgetInfo(model, ZQ_IINFO_MIP_BRANCHCOUNT, &branches);
  ZQgetInfo(model, ZQ_IINFO_MIP_LPCOUNT, &lps);
  ZQgetInfo(model, ZQ_IINFO_MIP_SIM_ITER, &iters);
  printf("status      %s\n", rc == 0 && status == ZQ_STATUS_OPTIMAL ? "OPTIMAL" : "STOPPED");
  printf("objective   %.12g\n", obj);
  printf("nodes       %d\n", branches);
  printf("best bound  %.12g\n", bound);
  printf("relaxations %d\n", lps);
  printf("iterations  %d\n", iters);
  ZQdeleteModel(&model);
  ZQdeleteEnv(&env);
  return 0;
}
