// Objective-step helpers, sort orders, the inline maxima and minima of the
// rounding loops and the cut statistics report.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "mip/cuts/cut_gomory.h"
#include "mip_cuts/cut_fixture.h"
#include "model/results.h"

namespace tarvo_test {
namespace {

TEST(ObjectiveStep, LargestAndSmallestReachableValues) {
  const struct {
    double a, b, target, below, above;
  } cases[] = {
      {3, 5, 12, 12, 12},    // four steps of 3
      {3, 5, 7, 6, 8},
      {3, 5, 6, 6, 6},
      {0, 5, 12, 10, 15},    // only multiples of 5
      {3, 5, 10.2, 10, 11},
      {3, 5, 12.01, 12, 13},
  };
  for (const auto &c : cases) {
    EXPECT_DOUBLE_EQ(zqttngp(c.a, c.b, c.target), c.below) << c.target;
    EXPECT_DOUBLE_EQ(zqttngp_ge(c.a, c.b, c.target), c.above) << c.target;
  }
  // Too many multiples, negative arguments: the target comes back.
  EXPECT_EQ(zqttngp(2, 4, 1e6), 1e6);
  EXPECT_EQ(zqttngp(-3, 5, 7), 7);
  EXPECT_EQ(zqttngp_ge(3, 5, -7), -7);
  // Just above a reachable value by less than the relative tolerance.
  EXPECT_EQ(zqttngp_ge(3, 5, 9 + 1e-12), 9);
}

// The rounding loops take maxima and minima inline instead of calling the C
// library: every pair must give the library's value bit for bit, a NaN
// operand the other one. The library is called through a pointer, so that
// the compiler neither folds nor reorders the call (it takes fmax as
// commutative): a tie of zeros then shows the library's own sign, which the
// inline forms follow (the second operand on x86-64).
TEST(CutMinMax, InlineMaximaAndMinimaGiveTheLibrarysValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double values[] = {0.0, -0.0, 1.0, -1.0, 1e-300, -2.5, 3.0, 1e30, inf, -inf, nan, -nan};
  auto bits = [](double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    return u;
  };
  auto same = [&bits](double got, double want) {
    if (std::isnan(want)) return std::isnan(got);
    return bits(got) == bits(want);
  };
  double (*volatile lib_fmax)(double, double) = std::fmax;
  double (*volatile lib_fmin)(double, double) = std::fmin;
  for (double va : values)
    for (double vb : values) {
      // Read through volatile so that the compiler folds neither call.
      volatile double ra = va, rb = vb;
      const double a = ra, b = rb;
      EXPECT_TRUE(same(cut_fmax(a, b), lib_fmax(a, b))) << a << " " << b;
      EXPECT_TRUE(same(cut_fmin(a, b), lib_fmin(a, b))) << a << " " << b;
    }
}

TEST(CutSortOrders, ComparatorsSortAsTheFamiliesRelyOn) {
  double fr[] = {7.0, 0.5, 2.9};
  std::qsort(fr, 3, sizeof(double), compare_row_frac);
  EXPECT_EQ(fr[0], 2.9);
  EXPECT_EQ(fr[1], 0.5);
  EXPECT_EQ(fr[2], 7.0);

  int lits[] = {~5, 2, ~0, 4};
  std::qsort(lits, 4, sizeof(int), compare_int_lit);
  EXPECT_EQ(lits[0], ~0);
  EXPECT_EQ(lits[1], 2);
  EXPECT_EQ(lits[3], ~5);

  sortar s[] = {{3, 0.5}, {-1, 9.0}, {2, 0.1}, {-2, 1.0}};
  std::qsort(s, 4, sizeof(sortar), compare_sortar_index);
  EXPECT_EQ(s[0].index, -2);
  EXPECT_EQ(s[1].index, -1);
  EXPECT_EQ(s[2].index, 2);

  basrow_score r[] = {{0, 0.1f, 9.f, 1.f}, {1, 0.3f, 1.f, 1.f}, {2, 0.4f, 1.f, 1.f}, {3, 0.4f, 1.f, -5.f}};
  std::qsort(r, 4, sizeof(basrow_score), compare_sortar_basrow_score);
  EXPECT_EQ(r[0].col, 3);  // frac above 0.2 first, equal score: frac desc, then |weight| desc
  EXPECT_EQ(r[1].col, 2);
  EXPECT_EQ(r[2].col, 1);
  EXPECT_EQ(r[3].col, 0);

  sortar2 t[] = {{0, 1.f, 1.0}, {1, 1.f, 3.0}, {2, 0.f, 0.0}};
  std::qsort(t, 3, sizeof(sortar2), compare_sortar2);
  EXPECT_EQ(t[0].index, 2);
  EXPECT_EQ(t[1].index, 1);
}

class StatsTest : public CutTest {
 protected:
  std::string report(cut_stats &st) {
    std::string log;
    ZQsetModelLogfunc(model_, collect, &log);
    print_cuts_added(&st, model_);
    ZQsetModelLogfunc(model_, nullptr, nullptr);
    return log;
  }
  static int collect(ZQmodel *, const char *line, void *data) {
    static_cast<std::string *>(data)->append(line);
    return 0;
  }
};

TEST_F(StatsTest, ReportPrintsNonZeroCountersWithFramingNewlines) {
  cut_stats st{};
  st.clique_cuts = 3;
  EXPECT_EQ(report(st), "\n Clique cuts added          :3");
  st = cut_stats{};
  st.gub_cuts = 2, st.flow_cuts = 1, st.flos_cuts = 4, st.coef_cuts = -2;
  EXPECT_EQ(report(st), "\n\n Gub cuts added             :2\n Flow cuts added            :5\n");
  EXPECT_EQ(st.coef_cuts, 0);
  st = cut_stats{};
  EXPECT_EQ(report(st), "");
}

// Candidates counted by their tag raise the counter of the tag's family row;
// tags whose families count their cuts themselves raise nothing.
TEST(CutFamilyTable, TagsRaiseTheirOwnCounterOnly) {
  const struct {
    const char *tag;
    uint32_t cut_stats::*field;  // nullptr: no counter moves
    int32_t cut_stats::*signed_field;
  } cases[] = {
      {"FLOS", &cut_stats::flos_cuts, nullptr},   {"FLOW", &cut_stats::flow_cuts, nullptr},
      {"FLOP", &cut_stats::pflow_cuts, nullptr},  {"LIFT", &cut_stats::lift_cuts, nullptr},
      {"MIGC", &cut_stats::disjun_cuts, nullptr}, {"GCDC", &cut_stats::gcd_cuts, nullptr},
      {"LATC", &cut_stats::lattice_cuts, nullptr}, {"COV", &cut_stats::cover_cuts, nullptr},
      {"GMRY", nullptr, &cut_stats::mir_cuts},    {"COFR", nullptr, &cut_stats::coef_cuts},
      {"GMRY RU", nullptr, nullptr},              {"FLOWC", nullptr, nullptr},
      {"DISAGG", nullptr, nullptr},               {"KCOVER", nullptr, nullptr},
      {"flow", nullptr, nullptr},
  };
  for (const auto &c : cases) {
    cut_stats st{};
    agg_count_tag(&st, c.tag);
    EXPECT_EQ(cut_stats_total(&st), c.field || c.signed_field ? 1 : 0) << c.tag;
    if (c.field) {
      EXPECT_EQ(st.*c.field, 1u) << c.tag;
    }
    if (c.signed_field) {
      EXPECT_EQ(st.*c.signed_field, 1) << c.tag;
    }
  }
  // Every tag appears once in the table.
  for (const cut_family &a : kCutFamilies) {
    int rows = 0;
    for (const cut_family &b : kCutFamilies) rows += std::string(a.tag) == b.tag;
    EXPECT_EQ(rows, 1) << a.tag;
  }
}

TEST_F(StatsTest, GroupSumsGoIntoTheMipBlock) {
  load(make_dense_mip(2, 0, 1, {{{1, 1}, 'L', 1}}));
  if (!model_->mipsol) GTEST_SKIP() << "the load made no MIP block";
  int before[RS_CUT_FAMILIES];
  for (int k = 0; k < RS_CUT_FAMILIES; ++k) before[k] = model_->mipsol->cut_counts[k];
  cut_stats st{};
  st.lift_cuts = 1, st.lift_basis_cuts = 2, st.gomory_cuts = 3, st.mir_cuts = 4, st.planloc_cuts = 5;
  add_cuts_mipsol(&st, model_);
  const int *c = model_->mipsol->cut_counts;
  EXPECT_EQ(c[RS_CUT_LIFT] - before[RS_CUT_LIFT], 3);
  EXPECT_EQ(c[RS_CUT_GOMORY] - before[RS_CUT_GOMORY], 7);
  EXPECT_EQ(c[RS_CUT_PLANT_LOC] - before[RS_CUT_PLANT_LOC], 5);
  EXPECT_EQ(cut_stats_total(&st), 15);
}

}  // namespace
}  // namespace tarvo_test
