// Clique partition of a quadratic matrix: isolated variables first, then
// greedy maximum cliques of the compatibility graph (positive diagonals and
// a non-negative 2 x 2 minor).
#include <gtest/gtest.h>

#include <vector>

#include "global/qpbox/qpbox.h"

namespace {

struct Partition {
  int count = -1;
  std::vector<int> starts, order;
};

Partition run(int n, const std::vector<double> &Q) {
  Partition p;
  p.starts.assign(n + 1, -1), p.order.assign(n, -1);
  EXPECT_EQ(Q_partition_cliques(n, Q.data(), &p.count, p.starts.data(), p.order.data()), 0);
  return p;
}

TEST(CliquePartition, GroupsOfCompatibleVariables) {
  struct Case {
    const char *name;
    int n;
    std::vector<double> Q;  // column-major
    std::vector<int> starts, order;
  };
  const Case cases[] = {
      {"no positive diagonal", 3, {-1, 0, 0, 0, 0, 0, 0, 0, -2}, {0, 1, 2, 3}, {0, 1, 2}},
      {"all compatible, one isolated", 3, {2, 1, 0, 1, 2, 0, 0, 0, -1}, {0, 1, 3}, {2, 0, 1}},
      // 0-1 and 1-2 compatible, 0-2 not (minor 1 - 4 < 0, sign ignored): a path;
      // the pivot 1 starts the clique, so it comes first.
      {"path takes the first clique", 3, {1, 0.5, -2, 0.5, 1, 0.5, -2, 0.5, 1}, {0, 2, 3}, {1, 0, 2}},
      // Triangle 1-2-3 plus 0 joined to 1 only: the triangle first, then 0.
      {"largest clique first", 4,
       {1, 0.1, 5, 5, 0.1, 1, 0.1, 0.1, 5, 0.1, 1, 0.1, 5, 0.1, 0.1, 1}, {0, 3, 4}, {1, 2, 3, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Partition p = run(c.n, c.Q);
    EXPECT_EQ(p.count, static_cast<int>(c.starts.size()) - 1);
    EXPECT_EQ(std::vector<int>(p.starts.begin(), p.starts.begin() + p.count + 1), c.starts);
    EXPECT_EQ(p.order, c.order);
  }
  const Partition empty = run(0, {0});
  EXPECT_EQ(empty.count, 0);
  EXPECT_EQ(empty.starts[0], 0);
}

}  // namespace
