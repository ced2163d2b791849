// Orbital fixing on hand-made paths of a loaded search record: which path
// changes count as column decisions, what gets fixed, and the mark that
// stops the work below a node without symmetry.
#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnbdata.h"
#include "mip/sym/sym.h"
#include "mip/sym/sym_bnb.h"
#include "mip/tree/tree.h"
#include "mip_sym/sym_fixture.h"
#include "model/model.h"

namespace sym_test {
namespace {

class OrbitalFixingTest : public SymModelTest {
 protected:
  // Six interchangeable binaries (x0 + ... + x5 <= 3), loaded into a search
  // record with its root node and the model's symmetry.
  void SetUp() override {
    SymModelTest::SetUp();
    load(binaries(6, {{1, 1, 1, 1, 1, 1}}, {'L'}, {3}, -1.0));
    char msg[1024];
    lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                       nullptr, msg), 0);
    ASSERT_EQ(bnb_init_loop(&b_, 0), 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_FIND_SYMMETRY_LEVEL, 2);
    int err = -1;
    b_.syminfo = ZQIsearchSymInfo(model_, &err);
    ASSERT_EQ(err, 0);
    loaded_ = true;
  }
  void TearDown() override {
    if (loaded_) bnb_unload(&b_);
    SymModelTest::TearDown();
  }
  // A child of `parent` whose own change has the given kind and index.
  int child(int parent, int8_t kind, int index, int value, int flags2) {
    int c = -1;
    EXPECT_EQ(node_get_freeNode(&b_.pool, &c), 0);
    node_initialize(&b_.pool, c, parent, b_.pool.nodes[parent].depth + 1);
    Node &nd = b_.pool.nodes[c];
    nd.mod = modification{};
    nd.mod.kind = kind;
    nd.mod.index = index;
    nd.mod.new_value = value;
    nd.flags2 = flags2;
    return c;
  }
  int fix_at(int node) {
    b_.cur_node = node;
    int count = -1;
    EXPECT_EQ(bnb_orbital_fixing(&b_, &count), 0);
    return count;
  }
  int iub(int j) const { return b_.ip.iub[b_.ip.intmap[j]]; }
  int ilb(int j) const { return b_.ip.ilb[b_.ip.intmap[j]]; }
  bnbdata b_{};
  bool loaded_ = false;
};

TEST_F(OrbitalFixingTest, BranchToZeroFixesTheRestOfItsOrbitToZero) {
  const int root = b_.root_node;
  EXPECT_EQ(fix_at(root), 0);  // nothing at the root
  const int c = child(root, MOD_INT_UB, 2, 0, NODE2_SPLIT);
  EXPECT_EQ(fix_at(c), 5);
  for (int j : {0, 1, 3, 4, 5}) EXPECT_EQ(iub(j), 0) << j;
  EXPECT_EQ(iub(2), 1);  // its own change is the node's, not applied here
}

TEST_F(OrbitalFixingTest, OnlyColumnChangesAreReadAsColumnDecisions) {
  // A right-hand-side change of row 0 and a right-hand-side change whose
  // index happens to be a column number: neither is a decision on x2.
  const int root = b_.root_node;
  const int r = child(root, MOD_RHS, 0, 0, NODE2_SPLIT);
  const int c = child(r, MOD_RHS, 2, 0, NODE2_SPLIT);
  EXPECT_EQ(fix_at(c), 0);
  for (int j = 0; j < 6; ++j) EXPECT_EQ(iub(j), 1) << j;
}

TEST_F(OrbitalFixingTest, BranchedToOneColumnsSplitTheOrbits) {
  // x0 branched to 1, then x1 branched to 0: under the generators keeping
  // {x0} the orbit of x1 is {x1..x5}, all fixed to 0; x0 stays as it is.
  const int root = b_.root_node;
  const int up = child(root, MOD_INT_LB, 0, 1, NODE2_SPLIT);
  const int down = child(up, MOD_INT_UB, 1, 0, NODE2_SPLIT);
  const int count = fix_at(down);
  EXPECT_GE(count, 1);
  EXPECT_EQ(ilb(0), 0);
  EXPECT_EQ(iub(0), 1);
  // Which of x2..x5 share x1's orbit depends on the generators the search
  // kept (those that map x0 to itself); every fixed one is fixed to 0.
  for (int j = 2; j < 6; ++j) EXPECT_EQ(ilb(j), 0) << j;
}

TEST_F(OrbitalFixingTest, BranchedToOneColumnStaysKeptWhenChangedAgainHigherUp) {
  // x0 branched to 1 below another change of x0: the higher change gives x0
  // its state, but x0 still counts among the columns branched to 1, so only
  // generators keeping x0 are used and nothing joins x0 to the others. Read
  // as a plain changed column, x0 would fix all five others to 0.
  const int root = b_.root_node;
  const int other = child(root, MOD_INT_UB, 0, 1, 0);
  const int up = child(other, MOD_INT_LB, 0, 1, NODE2_SPLIT);
  EXPECT_EQ(fix_at(up), 0);
  for (int j = 0; j < 6; ++j) EXPECT_EQ(iub(j), 1) << j;
}

TEST_F(OrbitalFixingTest, NoSymmetryMarkIsInheritedAndStopsTheWork) {
  const int root = b_.root_node;
  const int p = child(root, MOD_INT_UB, 3, 0, NODE2_SPLIT | NODE2_NO_SYMMETRY);
  const int c = child(p, MOD_INT_UB, 4, 0, NODE2_SPLIT);
  EXPECT_EQ(fix_at(c), 0);
  EXPECT_NE(b_.pool.nodes[c].flags2 & NODE2_NO_SYMMETRY, 0);
  for (int j = 0; j < 6; ++j) EXPECT_EQ(iub(j), 1) << j;
}

// The automatic mode decides by integer columns per integer orbit: `n`
// binaries as `pairs` interchangeable pairs (distinct costs per pair) and
// single columns for the rest, in n / 2 rows.
class AutomaticModeTest : public SymModelTest {
 protected:
  void run(int pairs, int nonz_limit, int sub_level = 0, int n = 40) {
    DenseMip d;
    d.n = n;
    d.m = n / 2;
    d.a.assign(static_cast<size_t>(d.n) * d.m, 0.0);
    d.cost.assign(static_cast<size_t>(n), 0.0);
    for (int j = 0; j < n; ++j) {
      d.at(j / 2, j) = 1.0;
      d.cost[static_cast<size_t>(j)] = j < 2 * pairs ? -(j / 2 + 1) : -(1000 + j);
    }
    d.sense.assign(static_cast<size_t>(d.m), 'L');
    d.rhs.assign(static_cast<size_t>(d.m), 1.0);
    d.lb.assign(static_cast<size_t>(n), 0.0);
    d.ub.assign(static_cast<size_t>(n), 1.0);
    load(d);
    char msg[1024];
    lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                       nullptr, msg), 0);
    b_.symmetry_mode = -1;
    b_.symmetry_nonz = nonz_limit;
    b_.strongbranchlevel = b_.strongbranchdonum = 7;
    b_.cutlevel_tree = 9;
    b_.sub_level = sub_level;
    ASSERT_EQ(bnb_initialize_symmetry(&b_), 0);
    orbits_ = b_.syminfo ? ZQIgetNumberOfIntOrbits(static_cast<SymInfo *>(b_.syminfo)) : -1;
    bnb_unload(&b_);
  }
  bnbdata b_{};
  int orbits_ = 0;
};

TEST_F(AutomaticModeTest, ThresholdsFollowIntegersPerOrbitAndModelSize) {
  // Without orbital fixing strong branching stays as set; with it, it goes
  // on a model of fewer than 150 columns and stays on a larger one. Tree
  // cuts go with orbital fixing, and without it in a nested search or on a
  // model of 100 columns or rows.
  struct Case {
    int n, pairs, sub_level, orbits, fixing, mode, strong, cutlevel;
  } cases[] = {
      {40, 10, 0, 30, 0, 0, 7, 9},     // 40 / 30 = 1: symmetry not used, a small model keeps its cuts
      {40, 10, 1, 30, 0, 0, 7, 0},     // the same in a nested search: no tree cuts
      {40, 20, 0, 20, 1, -1, 0, 0},    // 40 / 20 = 2: orbital fixing on a small model, no trials
      {160, 40, 0, 120, 0, 0, 7, 0},   // 160 / 120 = 1: symmetry not used, a large model drops its cuts
      {160, 80, 0, 80, 1, -1, 7, 0},   // 160 / 80 = 2: orbital fixing on a large model keeps its trials
      {148, 74, 0, 74, 1, -1, 0, 0},   // just under 150 columns: no trials
      {150, 75, 0, 75, 1, -1, 7, 0},   // 150 columns: trials kept
  };
  for (const Case &c : cases) {
    b_ = bnbdata{};
    run(c.pairs, 50000, c.sub_level, c.n);
    SCOPED_TRACE(testing::Message() << "columns " << c.n << " pairs " << c.pairs << " sub level "
                                    << c.sub_level);
    EXPECT_EQ(orbits_, c.orbits);
    EXPECT_EQ(b_.orbital_fixing, c.fixing);
    EXPECT_EQ(b_.symmetry_mode, c.mode);
    EXPECT_EQ(b_.strongbranchlevel, c.strong);
    EXPECT_EQ(b_.strongbranchdonum, c.strong);
    EXPECT_EQ(b_.cutlevel_tree, c.cutlevel);
  }
  b_ = bnbdata{};
  run(20, 39);  // more nonzeros than the limit: no search at all
  EXPECT_EQ(orbits_, -1);
  EXPECT_EQ(b_.orbital_fixing, 0);
  EXPECT_EQ(b_.strongbranchlevel, 7);
  EXPECT_EQ(b_.cutlevel_tree, 9);
}

TEST_F(SymModelTest, QuadraticTermsKeepSymmetryOutOfTheTree) {
  // The linear part is symmetric, the quadratic objective term on x0 is
  // not: the graph holds no quadratic terms, so the tree must not use it.
  load(binaries(6, {{1, 1, 1, 1, 1, 1}}, {'L'}, {3}, -1.0));
  const int rows[] = {-1}, c1[] = {0}, c2[] = {0};
  const double q[] = {2.0};
  ASSERT_EQ(ZQloadQCData(model_, 1, rows, c1, c2, q), 0);
  bnbdata b{};
  char msg[1024];
  lt_time now = lt_get_realtime();
  ASSERT_EQ(bnb_load(&b, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                     nullptr, msg), 0);
  b.symmetry_mode = 2;
  EXPECT_EQ(bnb_initialize_symmetry(&b), 0);
  EXPECT_EQ(b.orbital_fixing, 0);
  EXPECT_EQ(b.syminfo, nullptr);
  bnb_unload(&b);
}

}  // namespace
}  // namespace sym_test
