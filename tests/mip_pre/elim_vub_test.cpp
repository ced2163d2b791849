// The eliminator on a facility model: a supply balance over the flows out
// of four depots, each depot's flow balanced against its deliveries and
// bounded by its opening binary through a variable upper bound row, and
// five customers' demands. A depot's flow lies in its bound row, so it is
// substituted only through a row of two entries: through the supply row
// the other depots' flows would move into the first depot's balance and
// bound rows, and through the depots' balances the deliveries would pile
// up there after them, one row growing by a whole balance per depot.
#include "mip_pre_fixture.h"

namespace mippre_test {
namespace {

// Columns: s, f0..f2, y0..y2, then g[k][l] for depot k and customer l.
Spec depots() {
  constexpr int K = 4, L = 5;
  const int n = 1 + 2 * K + K * L;
  const double cap[K] = {9, 7, 8, 6}, open[K] = {20, 14, 17, 11}, demand[L] = {3, 5, 2, 4, 3};
  const double ship[K][L] = {{2, 5, 4, 3, 6}, {4, 1, 6, 2, 3}, {3, 4, 1, 5, 2}, {5, 3, 2, 4, 1}};
  auto g = [&](int k, int l) { return 1 + 2 * K + k * L + l; };
  Spec s;
  std::vector<double> row(n, 0.0);
  auto push = [&](char sense, double rhs) {
    s.rows.push_back(row), s.sense += sense, s.rhs.push_back(rhs);
    std::fill(row.begin(), row.end(), 0.0);
  };
  row[0] = -1;
  for (int k = 0; k < K; ++k) row[1 + k] = 1;
  push('E', 0);
  for (int k = 0; k < K; ++k) {
    row[1 + k] = -1;
    for (int l = 0; l < L; ++l) row[g(k, l)] = 1;
    push('E', 0);
  }
  for (int k = 0; k < K; ++k) {
    row[1 + k] = 1, row[1 + K + k] = -cap[k];
    push('L', 0);
  }
  for (int l = 0; l < L; ++l) {
    for (int k = 0; k < K; ++k) row[g(k, l)] = 1;
    push('E', demand[l]);
  }
  s.lb.assign(n, 0.0), s.ub.assign(n, 1e30), s.cost.assign(n, 0.0), s.types.assign(n, 'C');
  s.ub[0] = 25, s.cost[0] = 1;
  for (int k = 0; k < K; ++k) {
    s.ub[1 + K + k] = 1, s.types[1 + K + k] = 'B', s.cost[1 + K + k] = open[k];
    for (int l = 0; l < L; ++l) s.cost[g(k, l)] = ship[k][l];
  }
  return s;
}

// The entries of the last size row of the presolve's table.
int last_nnz(const std::string &log) {
  const size_t p = log.rfind("\n ");
  if (p == std::string::npos) return -1;
  std::istringstream in(log.substr(p + 2));
  std::string tag;
  int ncons = 0, nvars = 0, nnz = -1;
  in >> tag >> ncons >> nvars >> nnz;
  return nnz;
}

TEST_F(PresolvedSolve, FlowInABoundRowIsNotSubstitutedThroughALongRow) {
  const Spec s = depots();
  int nnz = 0;
  for (const auto &r : s.rows)
    for (double v : r) nnz += v != 0.0;
  ASSERT_EQ(load(s), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PREPRINTLEVEL, 1), 0);
  int status = 0;
  ASSERT_EQ(solve(3070, &status), 0);
  ASSERT_EQ(status, ZQ_STATUS_OPTIMAL);
  EXPECT_LE(last_nnz(log_), nnz) << log_;
  const Violation v = violation(read_loaded(model_), mip_x());
  EXPECT_LE(v.rows_bounds, 1e-6);
  EXPECT_LE(v.integrality, 1e-6);
  expect_optimum_at(s, 0, mip_obj());
}

}  // namespace
}  // namespace mippre_test
