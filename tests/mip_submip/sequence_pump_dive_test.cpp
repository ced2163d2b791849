// The dive from the pump's partial point runs once per search, before any
// incumbent, when the point covers more than half the integer columns --
// and never on a model whose columns are all integer and whose rows all
// have integral coefficients: there the relaxation moves in whole steps
// and the other dives take over. The record's mark of a considered pump
// dive tells whether the gate let it through.
#include <cstdlib>
#include <vector>

#include "mip/cuts/cuts.h"
#include "mip_submip/record_fixture.h"

namespace tarvo_test {
namespace {

constexpr int kN = 12;
constexpr int kSiteAfterRounds = 2;

class SequencePumpDiveTest : public SearchRecordTest {
 protected:
  // Twelve columns, at most 4.5 of them at 1, maximised with costs 1..12,
  // without an incumbent; types as given (all binary, or one continuous).
  void load_model(const char *types) {
    std::vector<double> cost(kN);
    for (int j = 0; j < kN; ++j) cost[static_cast<size_t>(j)] = 1 + j;
    const DenseMip d = make_dense_mip(kN, 0, 1, {{std::vector<double>(kN, 1.0), 'L', 4.5}}, cost, -1);
    load(d, {RCLS_BIN_UNIT}, types);
    b_.lp.rowflags[0] |= ROWF_INTCOEF;  // the row's coefficients are all 1
    static int searches = 0;
    b_.solve_start.seconds += ++searches;
    x_.assign(kN, 0.0);
    for (int j = kN - 4; j < kN; ++j) x_[static_cast<size_t>(j)] = 1;
    x_[kN - 5] = 0.5;
    for (int j = 0; j < kN; ++j) b_.relax.x[j] = x_[static_cast<size_t>(j)];
    b_.relax.obj = 46;
    b_.best_bound = -46;
  }
  // A pump point at 0 on the first eight integer columns.
  void set_pump() {
    const int nint = b_.ip.nint, k = 8;
    b_.fp_part_sol = static_cast<int *>(std::malloc(sizeof(int) * (2 * static_cast<size_t>(nint) + 1)));
    for (int t = 0; t < k; ++t) {
      b_.fp_part_sol[t] = t;
      b_.fp_part_sol[nint + t] = 0;
    }
    b_.fp_part_count = k;
  }
  void run() {
    cut_ctx ctx;
    cut_ctx_init(&ctx, &b_, 0);
    int ncuts = 0, err = 0, stop = 0;
    submip::name_guess_branching(&b_, &ctx, nullptr, &ncuts, 10, 1, 1, &err, &stop, 1, kSiteAfterRounds);
    EXPECT_EQ(err, 0);
  }
  std::vector<double> x_;
};

TEST_F(SequencePumpDiveTest, PumpDiveIsLeftOutOnAllIntegerRowsOfIntegralCoefficients) {
  struct Case {
    const char *what;
    const char *types;  // nullptr: all binary
    bool trivial;       // every column integer, every row of integral coefficients
  };
  const Case cases[] = {
      {"all binary, integral row", nullptr, true},
      {"one continuous column", "BBBBBBBBBBBC", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    load_model(c.types);
    ASSERT_EQ(submip::int_trivial_rows(&b_), c.trivial);
    ASSERT_LE(b_.has_incumbent, 0);
    set_pump();
    b_.pump_dive_done = 0;
    run();
    EXPECT_EQ(b_.pump_dive_done, c.trivial ? 0 : 1);
  }
}

// The pump dive comes before RINS: with a cutoff (no incumbent yet) within
// one objective step of the bound, RINS proves its neighbourhood empty and
// ends the run; the pump dive must have run by then.
TEST_F(SequencePumpDiveTest, PumpDiveRunsBeforeRins) {
  fresh();
  load_model("BBBBBBBBBBBC");
  // Columns at 0 costing, so that RINS fixes nearly every binary.
  for (int j = 0; j < kN - 5; ++j) b_.model->cost[j] = -1;
  ASSERT_LE(b_.has_incumbent, 0);
  set_pump();
  b_.pump_dive_done = 0;
  b_.obj_unit = 1;
  b_.cutoff = -45.5;  // above every point: the best one is 42
  const int rins0 = submip::runs().rins;
  run();
  EXPECT_EQ(b_.pump_dive_done, 1);
  // RINS still runs after the dive found nothing.
  EXPECT_GT(submip::runs().rins, rins0);
}

}  // namespace
}  // namespace tarvo_test
