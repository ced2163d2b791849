// The working-record services on public MIP models with known optima:
// classification without false infeasibility and with consistent counts,
// semi-continuous entries that pass their own re-check, and rounds of
// integer, equality-row and continuous tightening under a cutoff at the
// optimum that never claim infeasibility and leave an LP relaxation whose
// value does not exceed the optimum.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "classify_fixture.h"
#include "mip/data/lpdata_tighten.h"
#include "mip/data/sclist.h"

namespace tarvo_test {
namespace {

// Takes the first two whitespace-separated fields of each line as name and value. Lines with fewer
// than two fields and the header line, whose first field is "name", are skipped, and a repeated
// name keeps its last value. A file that cannot be opened gives an empty map, which the test
// reports as a failure.
std::map<std::string, double> read_optima(const std::string &path) {
  std::map<std::string, double> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string name, value;
    if (ls >> name >> value && name != "name") out[name] = std::stod(value);
  }
  return out;
}

class RealModels : public ClassifyTest, public ::testing::WithParamInterface<const char *> {
 protected:
  void TearDown() override {
    lpdata_delete_SClist(&list_);
    ClassifyTest::TearDown();
  }
  // Records, activity from the integer bounds, sized work arrays.
  void load_records() {
    ASSERT_EQ(lpdata_allocate(model_, 1, 1, &lp_, 0, 0, 1e-9, 0, 0, 0), 0);
    ASSERT_EQ(ipdata_allocate(model_, &lp_, 0, 0, 0, &ip_, 1e-9, 1e-6, 1, nullptr), 0);
    const int n = lp_.n;
    work_.assign(2 * n + lp_.m + 1, 0.0);
    // Needs ipdata_allocate to have run, since the activity is computed from the integer bounds
    // reached through intmap.
    ASSERT_EQ(lpdata_setup_rowbounds(&lp_, model_, work_.data(), 0, ip_.intmap, ip_.ilb, ip_.iub), 1);
    link_.assign(n, 0), prio_.assign(n, 0), colclass_.assign(n + 1, 0), colout_.assign(2 * n, 0);
  }
  // Rounds of tightening under the cutoff; the last result.
  int tighten(double cutoff) {
    // Starting rc at 1 lets the first round run. The loop ends after a round that changes nothing
    // (0) or after five rounds, where 1 means the last one still moved a bound; -1 reports
    // infeasibility at once.
    int rc = 1, fixed = 0, count = 0;
    std::vector<double> w(2 * lp_.n + lp_.m + 1);
    for (int round = 0; round < 5 && rc == 1; ++round) {
      // The three steps share the same bounds, so each one works on what the step before it
      // tightened. The cutoff goes to this sweep and the continuous one; the equality-row step
      // takes none.
      const int a = lpdata_ip_tighing(&lp_, nullptr, ip_.nint, 1, ip_.intlist, 1e-6, -1e30, cutoff,
                                      ip_.intmap, ip_.ilb, ip_.iub, lp_.rhs, lp_.lb, lp_.ub,
                                      w.data(), nullptr, nullptr, &fixed, 1, 0);
      if (a < 0) return -1;
      const int b = lpdata_ip_row_tighing(&lp_, nullptr, ip_.intmap, ip_.ilb, ip_.iub, 1e-6,
                                          lp_.rhs, lp_.lb, lp_.ub, w.data(), nullptr, nullptr,
                                          &fixed, 1, 0);
      if (b < 0) return -1;
      const int c = lpdata_lp_tighing(&lp_, lp_.lb, lp_.ub, lp_.rhs, 1, ip_.intmap, -1e30, cutoff,
                                      1e-9, 1e-9, ip_.ilb, ip_.iub, 0, nullptr, nullptr, 0, &count);
      if (c < 0) return -1;
      rc = (a == 1 || b == 1 || c == 1) ? 1 : 0;
    }
    return rc;
  }
  // The LP relaxation over the tightened bounds.
  double relaxation_value() {
    const int n = lp_.n;
    std::vector<int> cols(n);
    std::vector<double> lo(lp_.lb, lp_.lb + n), up(lp_.ub, lp_.ub + n);
    for (int j = 0; j < n; ++j) cols[j] = j;
    // The calls here use EXPECT because ASSERT returns without a value and does not compile in a
    // function returning double.
    EXPECT_EQ(ZQmodifyLowerBounds(model_, n, cols.data(), lo.data()), 0);
    EXPECT_EQ(ZQmodifyUpperBounds(model_, n, cols.data(), up.data()), 0);
    // Making every column continuous drops integrality, so the solve below is the plain LP. The
    // model stays changed, so this belongs after all other uses of it.
    EXPECT_EQ(ZQloadVarType(model_, std::string(n, 'C').c_str()), 0);
    int status = 0;
    EXPECT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &status), 0);
    double obj = 0;
    EXPECT_EQ(ZQgetInfo(model_, ZQ_DINFO_POBJ, &obj), 0);
    return obj;
  }
  SClist list_{};
};

TEST_P(RealModels, ClassifyLinkAndTightenUnderTheOptimum) {
  const std::string dir = data_dir() + "/miplib3";
  const auto optima = read_optima(dir + "/optima.tsv");
  if (optima.empty()) GTEST_FAIL() << "no MIPLIB 3 models in " << dir;
  const std::string name = GetParam();
  ASSERT_EQ(ZQreadMPSFile(model_, (dir + "/" + name + ".mps.gz").c_str(), 0), 0) << name;
  load_records();
  ASSERT_EQ(rowcla(), 0);
  // Row i is encoded as -1 - i, which keeps row 0 apart from the 0 for "none": -5 decodes to row
  // 4.
  ASSERT_EQ(infeasible_, 0) << "row " << -1 - infeasible_;
  int packs = 0;
  for (int i = 0; i < lp_.m; ++i) packs += row_class(i) == 3 || row_class(i) == 15;
  EXPECT_EQ(gub_count_, packs);
  ASSERT_EQ(lpdata_colcla(model_, &lp_, colclass_.data(), lp_.rowclass, ip_.intmap, nullptr,
                          lp_.lb, lp_.ub, nullptr, lp_.rhs, colout_.data(), 0, 0),
            0);
  // The array starts at 0, so a column that was given no class shows up here.
  for (int j = 0; j < lp_.n; ++j) EXPECT_GE(colclass_[j], 1) << j;
  std::vector<int> marks(lp_.n);
  const int nsc = lpdata_setup_SClist(model_, &lp_, &ip_, lp_.lb, lp_.ub, lp_.rhs, &list_,
                                      marks.data(), nullptr);
  for (int e = 0; e < nsc; ++e) {
    // Entries of the single-row form have lrow -1 and never pass the re-check, so they are left
    // out.
    if (list_.entries[e].lrow >= 0) {
      EXPECT_EQ(lpdata_check_SClist_i(e, &lp_, &ip_, lp_.lb, lp_.ub, lp_.rhs, &list_, nullptr), 1);
    }
  }
  const double opt = optima.at(name);
  // The margin is relative with a floor of 1: an optimum of 5000 gives 5000.005, one of 0.5 gives
  // 0.500001. It keeps rounding from cutting off the optimal points themselves.
  const double cutoff = opt + 1e-6 * std::fmax(1.0, std::fabs(opt));
  ASSERT_GE(tighten(cutoff), 0) << "a model with its optimum within the cutoff called infeasible";
  for (int k = 0; k < ip_.nint; ++k) EXPECT_LE(ip_.ilb[k], ip_.iub[k]) << k;
  // If an optimal point survives the tightening, it is feasible for the relaxation, whose minimum
  // then cannot lie above the optimum. The second margin allows for solver tolerance.
  EXPECT_LE(relaxation_value(), cutoff + 1e-6 * std::fmax(1.0, std::fabs(opt)));
}

// Each name is used three ways: as the file name, as the key into the optima table and as the
// test's suffix, which googletest limits to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Miplib, RealModels,
                         ::testing::Values("p0033", "flugpl", "stein27", "lseu", "mod008",
                                           "misc03", "p0201", "egout", "bell5", "enigma", "pk1",
                                           "vpm2", "khb05250", "gt2"),
                         [](const auto &info) { return std::string(info.param); });

}  // namespace
}  // namespace tarvo_test
