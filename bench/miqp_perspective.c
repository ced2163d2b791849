/* Generated indicator MIQPs solved by the quadratic front end under the
   three perspective settings. n switched columns x_i in [0, u_i] with
   x_i <= u_i z_i (z_i binary), a demand sum x_i >= D, and
   min sum a_i x_i^2 - b_i x_i + c_i z_i. Prints one line per setting:
   n seed setting rc status objective seconds branches.
     miqp_perspective N SEED */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "tarvo.h"

static unsigned g_state;
static double rnd(void) {
  g_state = g_state * 1103515245u + 12345u;
  return ((g_state >> 8) & 0xffff) / 65536.0;
}

static int load(ZQmodel *m, int n, unsigned seed) {
  const int rows = n + 1, cols = 2 * n, nnz = 3 * n;
  double *c = calloc(cols, sizeof(double)), *lb = calloc(cols, sizeof(double));
  double *ub = calloc(cols, sizeof(double)), *b = calloc(rows, sizeof(double));
  double *val = calloc(nnz, sizeof(double)), *qv = calloc(n, sizeof(double));
  int *beg = calloc(cols + 1, sizeof(int)), *len = calloc(cols, sizeof(int));
  int *row = calloc(nnz, sizeof(int)), *qr = calloc(n, sizeof(int)), *qc = calloc(n, sizeof(int));
  char *types = calloc(rows + 1, 1), *vt = calloc(cols + 1, 1);
  double total = 0;
  int k = 0, rc;
  g_state = seed;
  for (int i = 0; i < n; ++i) {
    ub[i] = 2 + 8 * rnd();
    total += ub[i];
    c[i] = -(1 + 4 * rnd());
    c[n + i] = 1 + 5 * rnd();
    ub[n + i] = 1;
    qr[i] = -1, qc[i] = i, qv[i] = 2 * (0.5 + rnd());
    types[i] = 'L';
    vt[i] = 'C', vt[n + i] = 'B';
  }
  types[n] = 'G';
  b[n] = 0.3 * total;
  for (int j = 0; j < n; ++j) { /* x_j: its switching row and the demand */
    beg[j] = k, len[j] = 2;
    row[k] = j, val[k++] = 1;
    row[k] = n, val[k++] = 1;
  }
  for (int j = 0; j < n; ++j) { /* z_j */
    beg[n + j] = k, len[n + j] = 1;
    row[k] = j, val[k++] = -ub[j];
  }
  beg[cols] = k;
  rc = ZQloadLPData(m, rows, cols, 1, 0, c, b, types, nnz, beg, len, val, row, lb, ub);
  if (!rc) rc = ZQloadVarType(m, vt);
  if (!rc) rc = ZQloadQCData(m, n, qr, qc, qc, qv);
  free(c), free(lb), free(ub), free(b), free(val), free(qv), free(beg), free(len), free(row);
  free(qr), free(qc), free(types), free(vt);
  return rc;
}

int main(int argc, char **argv) {
  const int n = argc > 1 ? atoi(argv[1]) : 20;
  const unsigned seed = argc > 2 ? (unsigned)atoi(argv[2]) : 1u;
  int err = 0;
  ZQenv *env = ZQcreateEnv(&err, NULL);
  if (!env) return 1;
  for (int setting = 0; setting <= 2; ++setting) {
    ZQmodel *m = ZQcreateModel(env, &err);
    int rc = load(m, n, seed), status = 0, branches = 0;
    double obj = 0;
    ZQsetModelIntParameter(m, ZQ_IPARAM_MIP_PERSPECTIVE_REFORM, setting);
    ZQsetModelDouParameter(m, ZQ_DPARAM_MIP_TIMLIM, 300);
    const double t0 = ZQgetTic();
    if (!rc) rc = ZQoptimizeQP(m, &status);
    const double secs = ZQgetTic() - t0;
    ZQgetInfo(m, ZQ_DINFO_MIP_OBJ, &obj);
    ZQgetInfo(m, ZQ_IINFO_MIP_BRANCHCOUNT, &branches);
    printf("%d %u %d %d %d %.10g %.3f %d\n", n, seed, setting, rc, status, obj, secs, branches);
    ZQdeleteModel(&m);
  }
  ZQdeleteEnv(&env);
  return 0;
}
