// Bounds of a defined variable by optimization over its defining row: the
// variable's range is tightened by minimising (finite lower end) and
// maximising (finite upper end) it subject to the row that defines it. An
// end given as exactly 0 means "no bound"; a pair with no finite end needs
// no solve and comes back as it went in.
//
// The child model (objective the variable, only row its defining equality)
// is made by the relaxation's child builder and solved by the global
// search; neither is part of the library yet, so a finite end answers
// ZQERR_NOT_SUPPORTED through `opt_bound_child_solve` until they land.
#include "global/linearize/linearize.h"

namespace {

constexpr double kNoBound = 1e30;  // an end read as unbounded
constexpr double kFinite = 1e20;   // an end below this magnitude is solved for

// Stand-in for the child solve: the relaxed child and the global search it
// needs are not built yet.
int opt_bound_child_solve(ZQmodel *, int, int, double *) { return ZQERR_NOT_SUPPORTED; }

// Appends "x_j - (defining expression of j) ... " to check that j has a
// defining row; the parent's list is cut back afterwards.
int check_defining_row(ZQmodel *model, int j) {
  Instruction &st = *model->instr;
  Equation &con = st.con;
  const int keep = con.nrows > 0 ? con.end[static_cast<size_t>(con.nrows) - 1] : 0;
  con.code_len = keep;
  int rc = PushInstruction(con, EP_PUSH_VAR, j);
  if (!rc) rc = PushSubVarExp(con, con, st.nums, j, 0);
  if (!rc) rc = PushInstruction(con, EP_PUSH_VAR, j);
  if (!rc) rc = PushInstKode(con, EP_MINUS);
  con.code_len = keep;
  return rc;
}

}  // namespace

int CalcOptVarBnd(ZQmodel *model, int j, double *lo, double *hi) {
  if (!model || !model->instr || j < 0 || j >= model->nvars || j >= model->instr->vars.count) {
    if (lo) *lo = 0;
    if (hi) *hi = 0;
    return ZQERR_INTERNAL_ERROR;
  }
  double L = lo && *lo != 0 ? *lo : -kNoBound;
  double U = hi && *hi != 0 ? *hi : kNoBound;
  int rc = 0;
  if (L > -kFinite || U < kFinite) {
    rc = check_defining_row(model, j);
    if (!rc && L > -kFinite) rc = opt_bound_child_solve(model, j, ZQ_MIN, &L);
    if (!rc && U < kFinite) rc = opt_bound_child_solve(model, j, ZQ_MAX, &U);
    if (!rc && L > U) rc = ZQERR_INTERNAL_ERROR;
  }
  if (lo) *lo = L;
  if (hi) *hi = U;
  return rc;
}
