/*
 * A small host program on the public interface of libtarvo64.
 *
 * It builds the production plan of production.mps by API calls (three
 * products share machine hours and labour; profit is maximised), solves it,
 * reads the values, duals and basis back, and writes the model as an MPS
 * file and the solution as a report. Build it against an installed library:
 *
 *   cc host_example.c $(pkg-config --cflags --libs tarvo64) \
 *      -Wl,-rpath,$(pkg-config --variable=libdir tarvo64) -lm -o host_example
 *
 * Run it in a writable folder; it exits 0 when the optimum is the expected
 * one (profit 2050 at A = 40, B = 5, C = 5).
 */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "tarvo.h"

/* Prints the failing call with the library's message and gives 1. */
static int fail(ZQenv *env, const char *call, int code) {
  char text[ZQ_ERROR_TEXT_SIZE] = "";
  if (env) ZQgetErrorMessage(env, code, text);
  fprintf(stderr, "%s failed: error %d: %s\n", call, code, text);
  return 1;
}

/* The model, column by column: costs, right-hand sides, row types ("L" at
   most, "G" at least, "E" equal), the matrix as column begins with row
   indices and values, and bounds (1e30 is infinity). */
static int load_production(ZQmodel *model) {
  double cost[3] = {40, 30, 60};
  double rhs[4] = {100, 60, 5, 15};
  const char *types = "LLGL";
  int begin[4] = {0, 2, 5, 8}; /* column j holds entries begin[j]..begin[j+1]-1 */
  int rows[8] = {0, 1, 0, 1, 3, 0, 1, 2};
  double values[8] = {2, 1, 1, 2, 1, 3, 2, 1};
  double lower[3] = {0, 0, 0}, upper[3] = {40, 1e30, 1e30};
  char *rownames[4] = {"MACHINE", "LABOUR", "MIN_C", "CAP_B"};
  char *colnames[3] = {"MAKE_A", "MAKE_B", "MAKE_C"};
  int rc = ZQloadLPData(model, 4, 3, ZQ_MAX, 0.0, cost, rhs, types, 8, begin, NULL, values, rows,
                        lower, upper);
  if (rc) return rc;
  return ZQloadNameData(model, "PRODUCTION", "PROFIT", NULL, NULL, NULL, rownames, colnames, NULL);
}

/* Solves and prints the values, duals and basis; 0 when the optimum is the
   expected one. */
static int solve_and_print(ZQenv *env, ZQmodel *model) {
  int status = 0, rc = ZQoptimize(model, ZQ_METHOD_FREE, &status);
  if (rc) return fail(env, "ZQoptimize", rc);
  double obj = 0, x[3], dual[4], dj[3];
  int cbas[3], rbas[4];
  if ((rc = ZQgetInfo(model, ZQ_DINFO_POBJ, &obj)) || (rc = ZQgetPrimalSolution(model, x)) ||
      (rc = ZQgetDualSolution(model, dual)) || (rc = ZQgetReducedCosts(model, dj)) ||
      (rc = ZQgetBasis(model, cbas, rbas)))
    return fail(env, "reading the solution", rc);
  printf("status %d, profit %g\n", status, obj);
  for (int j = 0; j < 3; ++j)
    printf("  column %d: value %g, reduced cost %g, basis status %d\n", j, x[j], dj[j], cbas[j]);
  for (int i = 0; i < 4; ++i) printf("  row %d: dual %g, basis status %d\n", i, dual[i], rbas[i]);
  const int ok = status == ZQ_STATUS_BASIC_OPTIMAL && fabs(obj - 2050) < 1e-6 &&
                 fabs(x[0] - 40) < 1e-6 && fabs(x[1] - 5) < 1e-6 && fabs(x[2] - 5) < 1e-6;
  if (!ok) fprintf(stderr, "unexpected optimum\n");
  return ok ? 0 : 1;
}

int main(void) {
  int rc = 0;
  char version[ZQ_VERSION_TEXT_SIZE];
  ZQgetVersionInfo(version, NULL);
  printf("libtarvo64 %s\n", version);
  ZQenv *env = ZQcreateEnv(&rc, NULL);
  if (!env) return fail(NULL, "ZQcreateEnv", rc);
  ZQmodel *model = ZQcreateModel(env, &rc);
  int result = model ? 0 : fail(env, "ZQcreateModel", rc);
  if (!result && (rc = load_production(model))) result = fail(env, "loading the model", rc);
  if (!result) result = solve_and_print(env, model);
  /* The MPS writer keeps an existing file (it writes NAME.w~ beside it):
     remove the old one to replace it. */
  remove("production_out.mps");
  if (!result && (rc = ZQwriteMPSFile(model, "production_out.mps", 0)))
    result = fail(env, "ZQwriteMPSFile", rc);
  if (!result && (rc = ZQwriteSolution(model, "production_out.sol")))
    result = fail(env, "ZQwriteSolution", rc);
  if (model) ZQdeleteModel(&model);
  ZQdeleteEnv(&env);
  if (!result) printf("wrote production_out.mps and production_out.sol\n");
  return result;
}
