// Basis pool: the layout choice by model shape, round trips of random bases
// in every layout, rows added after packing read basic, bases squared to one
// basic entry per row before packing (cut rows dropped or added since the
// solve), faults answered by 2015 instead of a bad slot, use counts that do
// not wrap, and a search with cuts that packs every node basis.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "common/env_model_fixture.h"
#include "mip/tree/basis_pool.h"
#include "tarvo.h"

namespace {

struct Basis {
  std::vector<int> c, r;
};

// A random valid basis: exactly m basic entries among n + m, the nonbasic
// columns at lower, upper or (with `free_cols`) free/superbasic.
Basis random_basis(int n, int m, std::mt19937 &rng, bool free_cols) {
  std::vector<int> pos(n + m);
  for (int i = 0; i < n + m; ++i) pos[i] = i;
  std::shuffle(pos.begin(), pos.end(), rng);
  Basis b{std::vector<int>(n, -1), std::vector<int>(m, -1)};
  for (int k = 0; k < n + m; ++k) {
    const int p = pos[k];
    if (k < m) {
      (p < n ? b.c[p] : b.r[p - n]) = 0;
    } else if (p < n) {
      const int pick = static_cast<int>(rng() % (free_cols ? 3 : 2));
      b.c[p] = pick == 0 ? -1 : pick == 1 ? -2 : -3;
    }
  }
  return b;
}

void expect_same(const Basis &a, const Basis &b) {
  for (size_t j = 0; j < a.c.size(); ++j) EXPECT_EQ(a.c[j] >= 0 ? 0 : a.c[j], b.c[j] >= 0 ? 0 : b.c[j]) << j;
  for (size_t i = 0; i < a.r.size(); ++i) EXPECT_EQ(a.r[i] >= 0, b.r[i] >= 0) << i;
}

TEST(BasisPool, LayoutChoiceByShape) {
  struct Case {
    int n, m, packed, list_kind;
  };
  for (const Case &c : {Case{1000, 10, 0, 0}, Case{10, 1000, 0, 2}, Case{3, 100, 1, 0}}) {
    BasicPool p;
    ASSERT_EQ(node_create_BasicPool(&p, 4, c.n, c.m, 0), 0);
    EXPECT_EQ(p.packed, c.packed) << c.n << "x" << c.m;
    EXPECT_EQ(p.list_kind, c.list_kind) << c.n << "x" << c.m;
    node_destroy_BasicPool(&p);
  }
}

TEST(BasisPool, RandomBasesRoundTripInEveryLayout) {
  std::mt19937 rng(11);
  for (auto [n, m] : {std::pair{1000, 10}, {10, 1000}, {3, 100}, {40, 30}}) {
    BasicPool p;
    ASSERT_EQ(node_create_BasicPool(&p, 2, n, m, 0), 0);
    std::vector<int> slots;
    std::vector<Basis> kept;
    for (int t = 0; t < 30; ++t) {
      // Release some slots as we go so free lists and compaction are used.
      if (t % 3 == 2) {
        node_make_basic_free(&p, slots.front());
        slots.erase(slots.begin());
        kept.erase(kept.begin());
      }
      Basis b = random_basis(n, m, rng, !p.packed || t % 2);
      int kind = 0;
      const int ints = node_basic_size(&p, b.c.data(), n, m, &kind);
      const int s = node_get_free_basic(&p, ints, 1);
      ASSERT_GE(s, 0);
      ASSERT_EQ(node_pack_basic(&p, s, b.c.data(), b.r.data(), m, n, ints, kind, nullptr), 0);
      slots.push_back(s);
      kept.push_back(b);
    }
    for (size_t k = 0; k < slots.size(); ++k) {
      Basis out{std::vector<int>(n), std::vector<int>(m)};
      int rows = -1;
      ASSERT_EQ(node_unpack_basic(&p, slots[k], out.c.data(), out.r.data(), m, n, &rows, nullptr), 1);
      EXPECT_EQ(rows, m);
      expect_same(kept[k], out);
    }
    node_destroy_BasicPool(&p);
  }
}

TEST(BasisPool, CutRowsAddedAfterPackingReadBasic) {
  std::mt19937 rng(3);
  // {columns, rows, reserve}: the last reserve runs through whole bytes of
  // the slot's row bits and ends inside one.
  for (auto [n, m, reserve] : {std::tuple{3, 100, 5}, {1000, 10, 5}, {3, 13, 40}}) {
    BasicPool p;
    ASSERT_EQ(node_create_BasicPool(&p, 2, n, m, reserve), 0);
    Basis b = random_basis(n, m, rng, false);
    int kind;
    const int ints = node_basic_size(&p, b.c.data(), n, m, &kind);
    const int s = node_get_free_basic(&p, ints, 1);
    ASSERT_GE(s, 0);
    ASSERT_EQ(node_pack_basic(&p, s, b.c.data(), b.r.data(), m, n, ints, kind, nullptr), 0);
    std::vector<int> c(n), r(m + 3, -9);
    ASSERT_EQ(node_unpack_basic(&p, s, c.data(), r.data(), m + 3, n, nullptr, nullptr), 1);
    for (int i = m; i < m + 3; ++i) EXPECT_EQ(r[i], 0);
    if (p.packed) {  // every reserved row reads basic
      std::vector<int> all(m + reserve, -9);
      ASSERT_EQ(node_unpack_basic(&p, s, c.data(), all.data(), m + reserve, n, nullptr, nullptr), 1);
      for (int i = m; i < m + reserve; ++i) EXPECT_EQ(all[i], 0) << i;
    }
    // More rows than a bit-packed slot holds are refused, not read past the slot.
    if (p.packed) {
      std::vector<int> big(m + reserve + 1);
      EXPECT_EQ(node_unpack_basic(&p, s, c.data(), big.data(), m + reserve + 1, n, nullptr, nullptr),
                0);
    }
    node_destroy_BasicPool(&p);
  }
}

int basic_count(const Basis &b) {
  int k = 0;
  for (int s : b.c) k += s >= 0;
  for (int s : b.r) k += s >= 0;
  return k;
}

// A node basis whose row count moved since its solve: a nonbasic cut row
// dropped leaves one basic entry too many, a cut filed since the solve (its
// status unknown, read nonbasic) one too few. Unsquared, the index-list pack
// refuses it (the list outgrows the size reserved for m rows); squared, it
// packs and comes back with one basic entry per row.
TEST(BasisPool, RowCountMovedSinceTheSolveIsSquaredBeforePacking) {
  struct Case {
    const char *what;
    int surplus;  // basic entries beyond m before squaring
  };
  std::mt19937 rng(5);
  const int n = 1000, m = 10;
  for (const Case &cs : {Case{"nonbasic cut rows deleted", 3}, Case{"cut rows filed after", -2},
                         Case{"square already", 0}}) {
    Basis b = random_basis(n, m, rng, true);
    // Shift the count: surplus basic columns, or basic columns made nonbasic.
    for (int j = 0, k = cs.surplus; j < n && k > 0; ++j)
      if (b.c[j] < 0) b.c[j] = 0, --k;
    for (int j = 0, k = -cs.surplus; j < n && k > 0; ++j)
      if (b.c[j] >= 0) b.c[j] = -1, --k;
    ASSERT_EQ(basic_count(b), m + cs.surplus) << cs.what;
    BasicPool p;
    ASSERT_EQ(node_create_BasicPool(&p, 4, n, m, 0), 0);
    ASSERT_EQ(p.packed, 0);
    if (cs.surplus > 0) {
      int kind;
      const int ints = node_basic_size(&p, b.c.data(), n, m, &kind);
      const int s = node_get_free_basic(&p, ints, 1);
      EXPECT_EQ(node_pack_basic(&p, s, b.c.data(), b.r.data(), m, n, ints, kind, nullptr), 2015)
          << cs.what;
      node_make_basic_free(&p, s);
    }
    const Basis before = b;
    EXPECT_EQ(node_square_basic(b.c.data(), b.r.data(), m, n, nullptr, nullptr),
              std::abs(cs.surplus)) << cs.what;
    EXPECT_EQ(basic_count(b), m) << cs.what;
    int kind;
    const int ints = node_basic_size(&p, b.c.data(), n, m, &kind);
    const int s = node_get_free_basic(&p, ints, 1);
    ASSERT_EQ(node_pack_basic(&p, s, b.c.data(), b.r.data(), m, n, ints, kind, nullptr), 0)
        << cs.what;
    Basis out{std::vector<int>(n), std::vector<int>(m)};
    ASSERT_EQ(node_unpack_basic(&p, s, out.c.data(), out.r.data(), m, n, nullptr, nullptr), 1);
    expect_same(b, out);
    if (cs.surplus == 0) expect_same(before, b);
    node_destroy_BasicPool(&p);
  }
}

// With no basic row left to give up, squaring demotes basic columns to a
// status their bounds allow: lower, else upper, else free.
TEST(BasisPool, SquaringDemotesColumnsToABoundTheyHave) {
  const double inf = 1e30;
  std::vector<double> lb{0, -inf, -inf}, ub{1, 4, inf};
  std::vector<int> c{0, 1, 2}, r{-1};  // three basic columns, one row
  EXPECT_EQ(node_square_basic(c.data(), r.data(), 1, 3, lb.data(), ub.data()), 2);
  EXPECT_EQ(c, (std::vector<int>{-1, -2, 2}));
  EXPECT_EQ(r[0], -1);
}

TEST(BasisPool, AllBasicColumnsCannotPackAsNonbasicList) {
  BasicPool p;
  ASSERT_EQ(node_create_BasicPool(&p, 2, 10, 1000, 0), 0);
  ASSERT_EQ(p.list_kind, 2);
  std::vector<int> c(10, 0), r(1000, -1);
  const int s = node_get_free_basic(&p, 12, 0);
  EXPECT_EQ(node_pack_basic(&p, s, c.data(), r.data(), 1000, 10, 12, 2, nullptr), 2015);
  node_destroy_BasicPool(&p);
}

TEST(BasisPool, SlotsUseCountsAndGrowth) {
  BasicPool p;
  ASSERT_EQ(node_create_BasicPool(&p, 1, 3, 100, 0), 0);
  ASSERT_EQ(p.packed, 1);
  const int s = node_get_free_basic(&p, 0, 0);
  EXPECT_EQ(node_get_free_basic(&p, 0, 0), -1);  // full, no growth
  EXPECT_EQ(node_usebasic(&p, -1), -1);
  for (int i = 0; i < 300; ++i) node_inc_usebasic(&p, s);
  EXPECT_EQ(node_usebasic(&p, s), 300);  // no wrap at 256
  node_inc_usebasic(&p, -1);
  const int t = node_get_free_basic(&p, 0, 1);
  EXPECT_EQ(t, 1);
  EXPECT_EQ(p.slot_capacity, 2);
  EXPECT_EQ(node_usebasic(&p, s), 300);
  node_make_basic_free(&p, s);
  EXPECT_EQ(node_get_free_basic(&p, 0, 0), s);
  EXPECT_EQ(node_usebasic(&p, s), 0);
  node_destroy_BasicPool(&p);
}

class BasisPoolLog : public tarvo_test::EnvModelTest {
 protected:
  static int capture(ZQmodel *, const char *line, void *data) {
    static_cast<std::string *>(data)->append(line);
    return 0;
  }
};

TEST_F(BasisPoolLog, PackFaultsGoToTheModelLog) {
  std::string log;
  ZQsetModelLogfunc(model_, capture, &log);
  BasicPool p;
  ASSERT_EQ(node_create_BasicPool(&p, 2, 1000, 10, 0), 0);
  ASSERT_EQ(p.packed, 0);
  std::vector<int> c(1000, -1), r(10, 0);
  const int s = node_get_free_basic(&p, 12, 1);
  // Asking for less room than the basis needs: refused, nothing written.
  EXPECT_EQ(node_pack_basic(&p, s, c.data(), r.data(), 10, 1000, 12, 0, model_), 2015);
  EXPECT_NE(log.find("fatal fault 2 in basic pack2"), std::string::npos);
  node_destroy_BasicPool(&p);
}

// A search whose relaxations carry cuts: every node basis is packed with its
// cut rows, so the model log shows no pack fault. mod008 puts many cuts in
// its pool and deletes some of them while their rows are nonbasic.
TEST_F(BasisPoolLog, SearchWithCutsPacksEveryNodeBasis) {
  const std::string path = std::string(TARVO_TEST_DATA_DIR) + "/miplib3/mod008.mps.gz";
  if (!std::ifstream(path)) GTEST_FAIL() << "no " << path;
  std::string log;
  ZQsetModelLogfunc(model_, capture, &log);
  ASSERT_EQ(ZQreadMPSFile(model_, path.c_str(), 0), 0);
  int status = 0;
  ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  double obj = 0;
  ASSERT_EQ(ZQgetInfo(model_, ZQ_DINFO_MIP_OBJ, &obj), 0);
  EXPECT_NEAR(obj, 307.0, 1e-6);
  EXPECT_EQ(log.find("basic pack2"), std::string::npos);
}

}  // namespace
