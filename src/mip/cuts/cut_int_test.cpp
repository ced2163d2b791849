// The unit-coefficient test of the implied-integer detection: a continuous
// column whose every term is +-1 in rows with integral data (and at most one
// such open column per row besides the slack) takes integral values at the
// basic solutions once the integer columns are integral.
#include <cmath>

#include "mip/cuts/cuts.h"
#include "mip/data/lpdata.h"

namespace {

// Bounds at or beyond these limits count as infinite, so integral_or_infinite does not ask them to
// be whole.
constexpr double kIntLo = -2147483646;
constexpr double kIntUp = 2147483645;

bool integral_or_infinite(double lb, double ub) {
  return (lb <= kIntLo || lb == std::trunc(lb)) && (ub >= kIntUp || ub == std::trunc(ub));
}

bool near_int(double v, double tol) { return std::fabs(v - std::floor(v + 0.5)) <= tol; }

// Work areas of the test.
struct unit_test {
  const lpdata *lp;
  // marks is non-zero for columns already taken as integral. row_ok is 1 for an accepted row, 0
  // for one not accepted and -1 for one given up. col_state is -1 for a failed column, 0 while
  // undecided, 1 for a single-term column that passed, and above 1 after the row-sharing steps.
  int *marks, *row_count, *row_ok, *col_state, *row_cands;
  double tol;
  const double *lb, *ub;
  template <class F>
  void each_term(int j, F f) const {
    const lmat *ac = lp->acol;
    for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p)
      if (std::fabs(ac->values[p]) > tol) f(ac->indices[p], ac->values[p]);
  }
  void exclude_rows_of(int j) { each_term(j, [&](int r, double) { row_ok[r] = -1; }); }
};

void mark_rows_ok(unit_test &U, const double *rhs) {
  const lpdata &lp = *U.lp;
  for (int i = 0; i < lp.m; ++i) {
    // A row skipped or refused here keeps row_ok 0, which fails its unmarked columns in
    // filter_pass just as -1 does.
    if (lp.rowtype[i] == LPD_ROW_FREE || (lp.rowflags[i] & ROWF_NONLINEAR)) continue;
    if (U.row_count[i] <= std::abs(lp.rowtype[i]) || !near_int(rhs[i], U.tol)) continue;
    bool ok = true;
    for (int p = lp.arow->starts[i]; p < lp.arow->starts[i + 1] && ok; ++p)
      if (std::fabs(lp.arow->values[p]) > U.tol && U.marks[lp.arow->indices[p]] != 0)
        ok = near_int(std::fabs(lp.arow->values[p]), U.tol);
    if (ok) U.row_ok[i] = 1;
  }
}

// One filter pass; true when something was newly excluded.
bool filter_pass(unit_test &U) {
  bool changed = false;
  for (int j = 0; j < U.lp->n; ++j) {
    if (U.marks[j] != 0 || U.col_state[j] < 0) continue;
    // Fixed columns are tested too, though row_count leaves them out: one fixed at 2.5 fails and
    // takes its rows along, as it can shift their right-hand side by a fraction.
    bool fail = !integral_or_infinite(U.lb[j], U.ub[j]);
    U.each_term(j,
                [&](int r, double a) { fail = fail || std::fabs(a) != 1.0 || U.row_ok[r] != 1; });
    if (fail) {
      U.col_state[j] = -1;
      U.exclude_rows_of(j);
      changed = true;
    } else if (U.col_state[j] == 0) {
      int nterms = 0;
      U.each_term(j, [&](int, double) { ++nterms; });
      if (nterms == 1) U.col_state[j] = 1;
    }
  }
  return changed;
}

}  // namespace

int zq_int_test(const lpdata *lp, ZQmodel *, void *, int *marks, int *row_count, int *test_work,
                double tol, const double *rhs, const double *lb, const double *ub) {
  if (lp->is_nonlinear || !lp->acol || !lp->arow) return 0;
  const int m = lp->m, n = lp->n;
  // test_work is split into m row states, n column states and m row counters, so it needs 2m + n
  // entries.
  unit_test U{lp, marks, row_count, test_work, test_work + m, test_work + m + n, tol, lb, ub};
  for (int i = 0; i < m; ++i) {
    row_count[i] = lp->rowtype[i] == LPD_ROW_EQ ? 0 : 1;
    U.row_ok[i] = U.row_cands[i] = 0;
  }
  for (int j = 0; j < n; ++j) {
    U.col_state[j] = 0;
    if (marks[j] == 0 && lb[j] != ub[j]) U.each_term(j, [&](int r, double) { ++row_count[r]; });
  }
  mark_rows_ok(U, rhs);
  // A failure gives up rows that columns tested earlier relied on, so passes repeat until none
  // fails. Each repeat fixes at least one more column at -1, which ends the loop.
  while (filter_pass(U)) {
  }
  // Single-term columns stay out of this count: those sharing a row are parallel, so a basis holds
  // at most one of them.
  for (int j = 0; j < n; ++j)
    if (marks[j] == 0 && U.col_state[j] == 0)
      U.each_term(j, [&](int r, double) { ++U.row_cands[r]; });
  for (int j = 0; j < n; ++j) {
    if (U.col_state[j] != 0 || marks[j] != 0) continue;
    int nterms = 0, row = -1;
    U.each_term(j, [&](int r, double) { ++nterms, row = r; });
    if (nterms == 1 && U.row_cands[row] > 1) U.col_state[j] = 3, --U.row_cands[row];
  }
  bool excluded = false;
  for (int j = 0; j < n; ++j) {
    if (U.col_state[j] != 0 || marks[j] != 0) continue;
    bool crowded = false;
    U.each_term(j, [&](int r, double) { crowded = crowded || U.row_cands[r] >= 2; });
    // Two such columns in a row can be fractional despite unit coefficients: x + y = 1 with x - y
    // = 0 gives x = 0.5. A crowded column stays at 0 and is never marked.
    if (crowded) U.exclude_rows_of(j), excluded = true;
    else U.col_state[j] = 2;
  }
  // After any such exclusion the single-term columns give up their rows as well, so none of them
  // is marked below.
  if (excluded)
    for (int j = 0; j < n; ++j)
      if (U.col_state[j] == 1) U.exclude_rows_of(j);
  int found = 0;
  for (int j = 0; j < n; ++j) {
    if (marks[j] != 0 || U.col_state[j] < 1) continue;
    bool clean = true;
    // A column without terms passes here, having only its integral bounds to meet.
    U.each_term(j, [&](int r, double) { clean = clean && U.row_ok[r] != -1; });
    if (clean) marks[j] = 1, ++found;
  }
  return found;
}
