// The local nonlinear solver kit as its callers see it, in both calling
// forms: the order and number of the callbacks, which rows are evaluated,
// the statuses, basis codes and duals it reports, the error and iteration
// limits, stop requests, and calls on unprepared control vectors and
// instances.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/coi/coi4_kit.h"
#include "platform/coi/coi_kit.h"

extern "C" {
// Solves one small problem through the solver kit in both calling forms and checks what the kit
// tells its caller. A Probe is registered as user memory; the callbacks cast it back, record what
// they receive and, in some tests, fail or ask for a stop. In the first form Kit3 prepares a
// control vector and registers everything, and the test then changes limits or Probe flags before
// solving. The second form uses a handle and by-value arguments, but shares the matrix, row and
// solution code.
int coiCreate(coi4_handle *, char *, int);
int coiFree(coi4_handle *);
int C__COIDEF_NumVar(coi4_handle, int);
int C__COIDEF_NumCon(coi4_handle, int);
int C__COIDEF_NumNz(coi4_handle, int);
int C__COIDEF_NumNlNz(coi4_handle, int);
int C__COIDEF_UsrMem(coi4_handle, void *);
int C__COIDEF_ReadMatrix(coi4_handle, coi_readmatrix_fn);
int C__COIDEF_FDEval(coi4_handle, coi4_fdeval_fn);
int C__COIDEF_FDEvalIni(coi4_handle, coi4_fdevalini_fn);
int C__COIDEF_FDEvalEnd(coi4_handle, coi4_fdevalend_fn);
int C__COIDEF_Status(coi4_handle, coi4_status_fn);
int C__COIDEF_Solution(coi4_handle, coi_solution_fn);
int C__COIDEF_Option(coi4_handle, coi4_option_fn);
int C__COI_Solve(coi4_handle);
}

namespace {

// min (x0 - 1)^2 + x1  s.t.  x0 + x1 >= 1 (linear),  x0^2 + x1^2 <= 4;
// -10 <= x <= 10. Optimum (1.5, -0.5), objective -0.25; the first row is
// active with dual 1, the second inactive.
struct Probe {
  std::vector<std::string> calls;   // callback names in call order
  std::vector<int> rows_evaluated;  // kit rows handed to the row callback
  // open_points is the number of points begun but not ended; it must be 1 during a row evaluation
  // and never reach 2.
  int options = 0, progress = 0, dlagr = 0, ini = 0, end = 0, open_points = 0;
  int modsta = 0, solsta = 0, iter = -1;
  double obj = 0;
  std::vector<double> x, ymar;
  std::vector<int> xbas, ybas;
  bool fail_everywhere = false;  // every row evaluation reports an error
  // Calls are counted from 1, so the default -1 never matches.
  int stop_at = -1;              // progress call that asks to stop
};

// Fills the matrix column by column: the entries of column j lie from cs[j] up to cs[j+1], here 0
// to 3 and 3 to 6. Rows are numbered from 0, with the objective as row 0.
int readmatrix(double *lo, double *cur, double *up, int *, int *type, double *rhs, int *, int *cs,
               int *rn, double *val, int *nl, int *, int *, int *, void *usr) {
  static_cast<Probe *>(usr)->calls.push_back("ReadMatrix");
  for (int j = 0; j < 2; ++j) lo[j] = -10, up[j] = 10, cur[j] = 0;
  const int t[3] = {3, 1, 2};
  const double b[3] = {0, 1, 4};
  for (int i = 0; i < 3; ++i) type[i] = t[i], rhs[i] = b[i];
  // A flag of 1 marks a nonlinear entry: x0 in rows 0 and 2, x1 in row 2. That makes three, which
  // must agree with the count given at registration. Their values stay 0; only the linear entries
  // carry coefficients.
  const int rows[6] = {0, 1, 2, 0, 1, 2}, flags[6] = {1, 0, 1, 0, 0, 1};
  const double v[6] = {0, 1, 0, 1, 1, 0};
  for (int k = 0; k < 6; ++k) rn[k] = rows[k], nl[k] = flags[k], val[k] = v[k];
  cs[0] = 0, cs[1] = 3, cs[2] = 6;
  return 0;
}

// Shared by both calling forms. Row 1 has no branch because it is linear and is described fully by
// the matrix.
void row_value(Probe *p, const double *x, double *g, double *jac, int row, const int *cols, int nj,
               int *errcnt) {
  p->rows_evaluated.push_back(row);
  if (p->fail_everywhere) {
    // The failure is reported through the counter; value and derivatives stay unwritten.
    ++*errcnt;
    return;
  }
  if (row == 0) *g = (x[0] - 1) * (x[0] - 1) + x[1];
  if (row == 2) *g = x[0] * x[0] + x[1] * x[1];
  for (int k = 0; k < nj; ++k) {
    const int j = cols[k];
    // Derivatives are stored by variable number, not by position in the list. At the optimum (1.5,
    // -0.5) row 0 gives (1, 1), equal to the gradient of row 1, hence that row's dual of 1.
    jac[j] = row == 0 ? (j == 0 ? 2 * (x[0] - 1) : 1.0) : 2 * x[j];
  }
}

int fdeval3(const double *x, double *g, double *jac, int *rowno, int *jcnm, int *, int *,
            int *errcnt, int *, int *, int *nj, void *usr) {
  row_value(static_cast<Probe *>(usr), x, g, jac, *rowno, jcnm, *nj, errcnt);
  return 0;
}

int status3(int *modsta, int *solsta, int *iter, double *obj, void *usr) {
  auto *p = static_cast<Probe *>(usr);
  p->calls.push_back("Status");
  p->modsta = *modsta, p->solsta = *solsta, p->iter = *iter, p->obj = *obj;
  return 0;
}

int solution(const double *xv, const double *, const int *xb, const int *, const double *,
             const double *ym, const int *yb, const int *, int *n, int *m, void *usr) {
  auto *p = static_cast<Probe *>(usr);
  p->calls.push_back("Solution");
  // Copied because the test looks at them after the solve has returned.
  p->x.assign(xv, xv + *n), p->xbas.assign(xb, xb + *n);
  p->ymar.assign(ym, ym + *m), p->ybas.assign(yb, yb + *m);
  return 0;
}

int progress(int *, const int *, int *, const double *, const double *, void *usr) {
  auto *p = static_cast<Probe *>(usr);
  return ++p->progress == p->stop_at ? 1 : 0;
}

int option3(int *, double *rval, int *, int *, void *usr, char *name, int) {
  auto *p = static_cast<Probe *>(usr);
  ++p->options;
  // The name is a fixed field of eight characters padded with blanks and has no terminator, so it
  // is copied by length. The 28th call gives a blank name, which ends the options.
  std::memcpy(name, p->options <= 27 ? "RTREDG  " : "        ", 8);
  *rval = 1e-9;
  return 0;
}

// Mode 2 asks for the positions, here the two diagonal entries, and mode 3 for the values. Each
// row's second derivatives are weighted by its u: row 0 adds 2 for x0, row 2 adds 2 for both, and
// the linear row 1 adds nothing.
int dlagr(const double *, const double *u, int *hr, int *hc, double *hv, int *, int *, int *,
          int *, int *mode, void *usr) {
  ++static_cast<Probe *>(usr)->dlagr;
  if (*mode == 2) {
    hr[0] = 0, hc[0] = 0, hr[1] = 1, hc[1] = 1;
  } else if (*mode == 3) {
    hv[0] += 2 * u[0] + 2 * u[2];
    hv[1] += 2 * u[2];
  }
  return 0;
}

// The control vector is given the address of the probe member, so an object must not be copied or
// moved between construction and solve.
struct Kit3 {
  std::vector<int> cv;
  Probe probe;
  explicit Kit3(bool hessian = false) : cv(coidef_size_()) {
    const int n = 2, m = 3, nz = 6, nlnz = 3, zero = 0;
    // Must come before the other coidef calls, which refuse a vector that has not been
    // initialised.
    EXPECT_EQ(0, coidef_ini_(cv.data()));
    int rc = coidef_numvar_(cv.data(), &n) + coidef_numcon_(cv.data(), &m);
    rc += coidef_numnz_(cv.data(), &nz) + coidef_numnlnz_(cv.data(), &nlnz);
    // Base 0 and objective row 0 match the numbering used in readmatrix.
    rc += coidef_base_(cv.data(), &zero) + coidef_objcon_(cv.data(), &zero);
    rc += coidef_usrmem_(cv.data(), &probe) + coidef_readmatrix_(cv.data(), readmatrix);
    rc += coidef_fdeval_(cv.data(), fdeval3) + coidef_status_(cv.data(), status3);
    rc += coidef_solution_(cv.data(), solution) + coidef_progress_(cv.data(), progress);
    rc += coidef_option_(cv.data(), option3);
    if (hessian) {
      const int nh = 2;
      rc += coidef_num2d_(cv.data(), &nh) + coidef_2dlagr_(cv.data(), dlagr);
    }
    EXPECT_EQ(0, rc);
  }
};

TEST(KitProtocol, CallbackOrderRowsAndOutcomeOfALocalOptimum) {
  for (bool hessian : {false, true}) {
    Kit3 k(hessian);
    ASSERT_EQ(0, coi_solve_(k.cv.data()));
    const Probe &p = k.probe;
    EXPECT_EQ(28, p.options);  // 27 options and the blank end mark
    ASSERT_GE(p.calls.size(), 3u);
    EXPECT_EQ("ReadMatrix", p.calls.front());
    EXPECT_EQ(std::vector<std::string>({"ReadMatrix", "Status", "Solution"}), p.calls);
    for (int r : p.rows_evaluated) EXPECT_NE(1, r);  // the linear row is never evaluated
    EXPECT_EQ(COI_M_LOCALOPT, p.modsta);
    EXPECT_EQ(COI_S_NORMAL, p.solsta);
    EXPECT_GT(p.iter, 0);
    EXPECT_EQ(p.iter + 1, p.progress);  // the start point and every iteration
    EXPECT_NEAR(-0.25, p.obj, 1e-7);
    EXPECT_NEAR(1.5, p.x[0], 1e-6);
    EXPECT_NEAR(-0.5, p.x[1], 1e-6);
    // Both variables lie strictly between their bounds and get code 3. Row 1 sits at its limit and
    // gets 0; the other two rows get 2.
    EXPECT_EQ(std::vector<int>({3, 3}), p.xbas);
    EXPECT_EQ(std::vector<int>({2, 0, 2}), p.ybas);
    EXPECT_NEAR(1.0, p.ymar[1], 1e-6);
    EXPECT_NEAR(0.0, p.ymar[2], 1e-6);
    EXPECT_EQ(hessian, p.dlagr > 0);
  }
}

TEST(KitProtocol, LimitsErrorsAndStops) {
  {
    Kit3 k;
    const int none = 0;
    coidef_itlim_(k.cv.data(), &none);
    // The solve returns 0 in all three blocks; the reason for stopping is found only in solsta.
    // With no iterations allowed, not even the start point is reported as progress.
    ASSERT_EQ(0, coi_solve_(k.cv.data()));
    EXPECT_EQ(COI_S_ITERLIM, k.probe.solsta);
    EXPECT_EQ(0, k.probe.progress);
  }
  {
    Kit3 k;
    k.probe.fail_everywhere = true;
    ASSERT_EQ(0, coi_solve_(k.cv.data()));
    EXPECT_EQ(COI_S_EVALERR, k.probe.solsta);
  }
  {
    Kit3 k;
    // The first progress call is for the start point, so the second comes after one iteration, and
    // no third may follow.
    k.probe.stop_at = 2;
    ASSERT_EQ(0, coi_solve_(k.cv.data()));
    EXPECT_EQ(COI_S_INTERRUPT, k.probe.solsta);
    EXPECT_EQ(2, k.probe.progress);
  }
}

TEST(KitProtocol, UnpreparedVectorsAndMissingCallbacksFail) {
  // Large enough but only zeroed; without coidef_ini_ it must be refused like a null pointer.
  std::vector<int> cv(coidef_size_(), 0);
  const int n = 2;
  EXPECT_NE(0, coidef_numvar_(cv.data(), &n));
  EXPECT_NE(0, coidef_numvar_(nullptr, &n));
  EXPECT_NE(0, coi_solve_(cv.data()));
  EXPECT_NE(0, coi_solve_(nullptr));
  ASSERT_EQ(0, coidef_ini_(cv.data()));
  EXPECT_EQ(100, coi_solve_(cv.data()));  // no callbacks
}

// The run-time-loaded form: every point's row evaluations lie between one
// FDEvalIni and one FDEvalEnd; options end with a blank name.
int fdevalini(const double *, const int *, int, int, int, int, int *, int, void *usr) {
  auto *p = static_cast<Probe *>(usr);
  ++p->ini, ++p->open_points;
  // A point opened before the previous one was closed would make this 2.
  EXPECT_EQ(1, p->open_points);
  return 0;
}
int fdevalend(int, int *, void *usr) {
  auto *p = static_cast<Probe *>(usr);
  ++p->end, --p->open_points;
  return 0;
}
int fdeval4(const double *x, double *g, double *jac, int rowno, const int *jcnm, int, int,
            int *errcnt, int, int nj, int, void *usr) {
  auto *p = static_cast<Probe *>(usr);
  EXPECT_EQ(1, p->open_points);
  row_value(p, x, g, jac, rowno, jcnm, nj, errcnt);
  return 0;
}
int status4(int modsta, int solsta, int iter, double obj, void *usr) {
  // The by-value parameters are locals here, so their addresses can be handed to the first form's
  // callback.
  return status3(&modsta, &solsta, &iter, &obj, usr);
}
int option4(int, double *rval, int *, int *, char *name, void *usr) {
  auto *p = static_cast<Probe *>(usr);
  ++p->options;
  // This form takes an ordinary terminated string, unlike the padded field of option3.
  std::strcpy(name, p->options <= 27 ? "RTREDG" : "  ");
  *rval = 1e-9;
  return 0;
}

TEST(KitProtocol, LoadedFormBracketsEveryPoint) {
  Probe p;
  coi4_handle h = nullptr;
  char msg[256];
  ASSERT_EQ(0, coiCreate(&h, msg, 256));
  // Neither a base nor an objective row is set here, yet the same zero-based readmatrix is used.
  int rc = C__COIDEF_NumVar(h, 2) + C__COIDEF_NumCon(h, 3) + C__COIDEF_NumNz(h, 6);
  rc += C__COIDEF_NumNlNz(h, 3) + C__COIDEF_UsrMem(h, &p);
  rc += C__COIDEF_ReadMatrix(h, readmatrix) + C__COIDEF_FDEval(h, fdeval4);
  rc += C__COIDEF_FDEvalIni(h, fdevalini) + C__COIDEF_FDEvalEnd(h, fdevalend);
  rc += C__COIDEF_Status(h, status4) + C__COIDEF_Solution(h, solution);
  rc += C__COIDEF_Option(h, option4);
  ASSERT_EQ(0, rc);
  ASSERT_EQ(0, C__COI_Solve(h));
  EXPECT_EQ(28, p.options);
  EXPECT_GT(p.ini, 0);
  EXPECT_EQ(p.ini, p.end);
  EXPECT_EQ(COI_S_NORMAL, p.solsta);
  EXPECT_NEAR(1.5, p.x[0], 1e-6);
  EXPECT_EQ(0, coiFree(&h));
  EXPECT_NE(0, C__COI_Solve(h));  // a released instance is refused
}

}  // namespace
