// The nested solves' symmetry search against the plain search: a sequence of
// models, each a sibling of the one before it (other bounds, other column
// types) or an edit of its graph (a coefficient, a right-hand side, a row
// type, a cost), where the edit makes columns interchangeable that were not.
// The kept refinement must give the plain search's result on every model,
// field for field; a stale refinement shows as missing generators.
#include <cstring>
#include <string>
#include <vector>

#include "env/param_records.h"
#include "mip/sym/sym.h"
#include "mip_sym/sym_fixture.h"
#include "model/model.h"

namespace sym_test {
namespace {

// Columns x0..x3 binary, y4, y5 continuous. Rows:
//   r0: x0 + 2 x1 + y4        <= 2
//   r1: x2 + x3 + y5          <= 2
//   r2: x0 + x2 + y4 + y5     >= 1
// x0 and x1 differ by r0's coefficient; x2 and x3 by their costs.
DenseMip base_model() {
  DenseMip d;
  d.n = 6;
  d.m = 3;
  d.a = {1, 2, 0, 0, 1, 0,  //
         0, 0, 1, 1, 0, 1,  //
         1, 0, 1, 0, 1, 1};
  d.sense = {'L', 'L', 'G'};
  d.rhs = {2, 2, 1};
  d.lb = {0, 0, 0, 0, 0, 0};
  d.ub = {1, 1, 1, 1, 5, 5};
  d.cost = {1, 1, 1, 3, 0, 0};
  return d;
}

struct Case {
  std::string name;
  DenseMip d;
  std::string types;  // column types, "BBBBCC" by default
};

// A column fixed as a nested solve's copy has it: equal bounds, continuous.
Case fixed(const std::string &name, DenseMip d, int j, double v, std::string types = "BBBBCC") {
  d.lb[static_cast<size_t>(j)] = d.ub[static_cast<size_t>(j)] = v;
  types[static_cast<size_t>(j)] = 'C';
  return {name, d, types};
}

std::vector<Case> cases() {
  std::vector<Case> out;
  const DenseMip b = base_model();
  out.push_back({"base", b, "BBBBCC"});
  out.push_back(fixed("x0 fixed at 1", b, 0, 1));
  out.push_back(fixed("x3 fixed at 0", b, 3, 0));
  {
    DenseMip d = b;
    d.ub[4] = 3;
    out.push_back({"y4 bound", d, "BBBBCC"});
  }
  out.push_back({"x1 general integer", b, "BIBBCC"});
  {
    DenseMip d = b;  // x2 and x3 alike: the row r2 still tells them apart
    d.cost[3] = 1;
    out.push_back({"cost of x3", d, "BBBBCC"});
  }
  {
    // x2 and x3 in the same rows with the same coefficients: their costs,
    // then nothing, tell them apart.
    DenseMip d = b;
    d.at(2, 3) = 1;
    out.push_back({"x3 in r2", d, "BBBBCC"});
    d.cost[3] = 1;
    out.push_back({"x3 in r2, same costs", d, "BBBBCC"});
    out.push_back(fixed("x3 in r2, same costs, x0 fixed", d, 0, 0));
    out.push_back(fixed("x3 in r2, same costs, x2 fixed", d, 2, 1));
  }
  {
    // x0 and x1 in the same rows: r0's coefficients, then nothing, tell
    // them apart.
    DenseMip d = b;
    d.at(2, 1) = 1;
    out.push_back({"x1 in r2", d, "BBBBCC"});
    d.at(0, 1) = 1;
    out.push_back({"x1 in r2, same coefficients", d, "BBBBCC"});
  }
  {
    // Two copies of one block: rows r0 and r1 tell them apart by their
    // right-hand sides, then by their row types.
    DenseMip d;
    d.n = 4;
    d.m = 2;
    d.a = {1, 1, 0, 0,  //
           0, 0, 1, 1};
    d.sense = {'L', 'L'};
    d.rhs = {1, 2};
    d.lb = {0, 0, 0, 0};
    d.ub = {1, 1, 1, 1};
    d.cost = {1, 2, 1, 2};
    out.push_back({"blocks, rhs apart", d, "BBBB"});
    out.push_back(fixed("blocks, rhs apart, x0 fixed", d, 0, 1, "BBBB"));
    d.rhs = {1, 1};
    out.push_back({"blocks, same rhs", d, "BBBB"});
    d.sense = {'L', 'E'};
    out.push_back({"blocks, row types apart", d, "BBBB"});
    d.sense = {'E', 'E'};
    out.push_back({"blocks, same row types", d, "BBBB"});
    // x1 and x2 trade rows: the same entries per column, other rows.
    d.sense = {'L', 'L'};
    d.rhs = {1, 2};
    out.push_back({"blocks, rhs apart again", d, "BBBB"});
    d.a = {1, 0, 1, 0,  //
           0, 1, 0, 1};
    out.push_back({"blocks, x1 and x2 traded", d, "BBBB"});
  }
  {
    // The blocks with a third row holding x3 alone, then holding nothing:
    // the last column loses its last entry.
    DenseMip d;
    d.n = 4;
    d.m = 3;
    d.a = {1, 1, 0, 0,  //
           0, 0, 1, 1,  //
           0, 0, 0, 1};
    d.sense = {'L', 'L', 'L'};
    d.rhs = {1, 1, 1};
    d.lb = {0, 0, 0, 0};
    d.ub = {1, 1, 1, 1};
    d.cost = {1, 2, 1, 2};
    out.push_back({"blocks, x3 in r2", d, "BBBB"});
    d.at(2, 3) = 0;
    out.push_back({"blocks, r2 empty", d, "BBBB"});
  }
  {
    // Twins x0 and x1 told apart by a fixing alone (a fixed column is
    // continuous), then free, then general integers.
    DenseMip d;
    d.n = 3;
    d.m = 1;
    d.a = {1, 1, 1};
    d.sense = {'L'};
    d.rhs = {1};
    d.lb = {0, 0, 0};
    d.ub = {1, 1, 1};
    d.cost = {1, 1, 2};
    out.push_back(fixed("twins, x0 fixed", d, 0, 0, "BBB"));
    out.push_back({"twins", d, "BBB"});
    out.push_back(fixed("twins, x0 fixed again", d, 0, 0, "BBB"));
    d.ub = {3, 3, 1};
    out.push_back({"twins, general integers", d, "IIB"});
  }
  return out;
}

class NestedSearchTest : public SymModelTest {
 protected:
  void load_case(const Case &c) {
    load(c.d);
    ASSERT_EQ(static_cast<int>(c.types.size()), c.d.n);
    std::memcpy(model_->vartype, c.types.data(), c.types.size());
    model_->SplexPam_->inMIP = 1;
    ZQsetModelIntParameter(model_, ZQ_IPARAM_FIND_SYMMETRY_LEVEL, 2);
  }
};

void expect_same(const SymInfo *a, const SymInfo *b, const std::string &name) {
  ASSERT_NE(a, nullptr) << name;
  ASSERT_NE(b, nullptr) << name;
  EXPECT_EQ(a->num_generators, b->num_generators) << name;
  EXPECT_EQ(a->gen_capacity, b->gen_capacity) << name;
  EXPECT_EQ(a->nverts, b->nverts) << name;
  EXPECT_EQ(a->ncols, b->ncols) << name;
  EXPECT_EQ(a->num_orbits, b->num_orbits) << name;
  EXPECT_EQ(a->num_col_orbits, b->num_col_orbits) << name;
  EXPECT_EQ(a->num_int_orbits, b->num_int_orbits) << name;
  EXPECT_EQ(a->largest_orbit_start, b->largest_orbit_start) << name;
  EXPECT_EQ(a->largest_orbit_size, b->largest_orbit_size) << name;
  EXPECT_EQ(a->presolved, b->presolved) << name;
  EXPECT_EQ(a->model, b->model) << name;
  if (a->nverts != b->nverts || a->gen_capacity != b->gen_capacity) return;
  const size_t N = static_cast<size_t>(a->nverts);
  const auto arr = [](const int *p, size_t k) { return std::vector<int>(p, p + k); };
  EXPECT_EQ(arr(a->orbit_members, N), arr(b->orbit_members, N)) << name;
  EXPECT_EQ(arr(a->orbit_start, N + 1), arr(b->orbit_start, N + 1)) << name;
  EXPECT_EQ(arr(a->theta, N), arr(b->theta, N)) << name;
  const size_t g = static_cast<size_t>(a->gen_capacity) * static_cast<size_t>(a->ncols);
  EXPECT_EQ(arr(a->generators, g), arr(b->generators, g)) << name;
}

TEST_F(NestedSearchTest, SiblingsAndGraphEditsGiveThePlainSearchResult) {
  lsym_forget_known_graph();
  int with_generators = 0;
  for (const Case &c : cases()) {
    load_case(c);
    int e1 = -1, e2 = -1;
    SymInfo *nested = lsym_search_nested(model_, &e1);
    SymInfo *plain = ZQIsearchSymInfo(model_, &e2);
    EXPECT_EQ(e1, 0) << c.name;
    EXPECT_EQ(e2, 0) << c.name;
    expect_same(nested, plain, c.name);
    if (plain && plain->num_generators > 0) ++with_generators;
    ZQIdeleteSymInfo(&nested);
    ZQIdeleteSymInfo(&plain);
  }
  // The edits that make columns interchangeable did: the table tests the keys.
  EXPECT_GE(with_generators, 7);
  lsym_forget_known_graph();
}

// Each model twice in a row (the second call takes the kept refinement) and
// after the kept graph was dropped.
TEST_F(NestedSearchTest, RepeatAndForgetKeepTheResult) {
  for (const Case &c : cases()) {
    load_case(c);
    int e = -1;
    SymInfo *plain = ZQIsearchSymInfo(model_, &e);
    ASSERT_EQ(e, 0) << c.name;
    for (int round = 0; round < 3; ++round) {
      if (round == 2) lsym_forget_known_graph();
      SymInfo *nested = lsym_search_nested(model_, &e);
      EXPECT_EQ(e, 0) << c.name;
      expect_same(nested, plain, c.name + " round " + std::to_string(round));
      ZQIdeleteSymInfo(&nested);
    }
    ZQIdeleteSymInfo(&plain);
  }
  lsym_forget_known_graph();
}

TEST_F(NestedSearchTest, NullModelIsRefused) {
  int e = 0;
  EXPECT_EQ(lsym_search_nested(nullptr, &e), nullptr);
  EXPECT_EQ(e, ZQERR_ILLEGAL_NULL_POINTER);
}

}  // namespace
}  // namespace sym_test
