// Coefficient reduction of mixed rows whose reduction depends on the terms
// the ratio rounds and the right-hand-side lowering settle: a row whose
// largest coefficient is within its right-hand side gives a cut only when
// settling terms near their bounds brings the right-hand side below it. An
// unbounded continuous term at 1 keeps the fuzzy reduction out, so the rows
// reach those steps as they are.
#include "mip_cuts/coef_red_fixture.h"
#include "mip_cuts/cut_fixture.h"
#include "mip_cuts/mixed_row_oracle.h"

namespace tarvo_test {
namespace {

constexpr double kUnbounded = 1e30;

class CoefRedSettleTest : public CoefRedRowTest {};

// Whether the >= cut keeps every point of the row with binary z and the
// continuous last term w at 0, 0.5, ..., 12.
bool keeps_row_points(const MixedRow &row, const dense_cut &cut) {
  const int n = static_cast<int>(row.coef.size()), nz = n - 1;
  for (int mask = 0; mask < (1 << nz); ++mask)
    for (int h = 0; h <= 24; ++h) {
      double act = 0, cact = 0;
      for (int j = 0; j < n; ++j) {
        const double v = j < nz ? (mask >> j & 1) : 0.5 * h;
        act += row.coef[j] * v, cact += cut.c[j] * v;
      }
      if (act < row.rhs - 1e-9) continue;
      if (cut.sense < 0 ? cact < cut.rhs - 1e-9 : cact > cut.rhs + 1e-9) return false;
    }
  return true;
}

TEST_F(CoefRedSettleTest, CutOnlyWhenSettledTermsBringTheRightHandSideBelowTheLargestCoefficient) {
  struct settle_case {
    const char *what;
    std::vector<double> coef;
    double rhs;
    std::vector<double> x;  // binaries, then the continuous term
    bool cut;
  };
  const settle_case cases[] = {
      // The 5 sits at 0.95: the first ratio round fixes it, b falls to 1 and
      // both 3s reduce.
      {"largest term near its bound", {5, 3, 3, 1}, 6, {0.95, 0.5, 0.5, 1}, true},
      // Fixed at 0.7 by a later round.
      {"largest term settled late", {5, 3, 3, 1}, 6, {0.7, 0.5, 0.5, 1}, true},
      // Two terms near their bounds settle together: b 7 - 2 - 3 = 2 < 4.
      {"two small terms near their bounds", {4, 2, 3, 1}, 7, {0.5, 0.9, 0.95, 1}, true},
      // A complemented term (negative coefficient) near 0 settles too.
      {"complemented term near its bound", {5, -4, 3, 1}, 2, {0.5, 0.05, 0.5, 1}, true},
      // Nothing is near its bound: the largest coefficient stays within b.
      {"no term near its bound", {5, 3, 3, 1}, 6, {0.5, 0.5, 0.5, 1}, false},
      // Settling the near term leaves b at 5, still above every coefficient left.
      {"settled mass too small", {1, 4, 4, 1}, 6, {0.95, 0.5, 0.5, 1}, false},
  };
  for (const settle_case &k : cases) {
    const int n = static_cast<int>(k.coef.size());
    MixedRow row{k.coef,
                 'G',
                 k.rhs,
                 std::vector<double>(n, 0.0),
                 std::vector<double>(n, 1.0),
                 std::string(n - 1, 'I') + "C"};
    row.ub[n - 1] = kUnbounded;
    const dense_cut got = reduce(row, k.x);
    EXPECT_EQ(got.sense != 0, k.cut) << k.what;
    if (got.sense == 0) continue;
    EXPECT_TRUE(keeps_row_points(row, got)) << k.what;
  }
}

}  // namespace
}  // namespace tarvo_test
