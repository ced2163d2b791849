// The single-row classification agrees with the full classification pass
// on sample models (apart from the codes only the full pass gives).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../common/env_model_fixture.h"
#include "../common/netlib_data.h"
#include "mip/data/lpdata_activity.h"
#include "mip/presolve/mip_red_util.h"
#include "mip/presolve/mip_reductions.h"

namespace {

class RowClassModels : public tarvo_test::EnvModelTest {
 protected:
  void TearDown() override {
    deallocate_poststack(&pd_.prestate.stack);
    lpdata_delete(&lp_);
    ipdata_delete(&ip_);
    EnvModelTest::TearDown();
  }
  bool load(const std::string &name) {
    const std::string path = tarvo_test::data_dir() + "/sample/" + name;
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    std::fclose(f);
    if (ZQreadMPSFile(model_, path.c_str(), 0) != 0) return false;
    if (lpdata_allocate(model_, 1, 1, &lp_, 0, 0, 1e-9, 0, 0, 0) != 0) return false;
    if (ipdata_allocate(model_, &lp_, 0, 0, 0, &ip_, 1e-9, 1e-6, 1, nullptr) != 0) return false;
    const int n = lp_.n, m = lp_.m;
    colcnt_.assign(n, 0);
    for (int j = 0; j < n; ++j) colcnt_[j] = lp_.acol->starts[j + 1] - lp_.acol->starts[j];
    lb_.assign(lp_.lb, lp_.lb + n), ub_.assign(lp_.ub, lp_.ub + n), rhs_.assign(lp_.rhs, lp_.rhs + m);
    cost_.assign(n, 0.0);
    for (int j = 0; j < n; ++j) ZQgetObjectivej(model_, j, &cost_[j]);
    isbin_.assign(n, 0), impint_.assign(n + m, 0), colwork_.assign(2 * n + 2, 0);
    pd_.lb = lb_.data(), pd_.ub = ub_.data(), pd_.rhs = rhs_.data(), pd_.cost = cost_.data();
    pd_.colcnt = colcnt_.data(), pd_.isbin = isbin_.data(), pd_.impint = impint_.data();
    pd_.lp = &lp_, pd_.ip = &ip_;
    pd_.par = par_;
    for (int i = 0; i < m; ++i)
      lpdata_setup_rowbounds_irow(&lp_, pd_.rhs, pd_.lb, pd_.ub, ip_.intmap, ip_.ilb, ip_.iub, i,
                                  pd_.colcnt);
    return true;
  }
  lpdata lp_{};
  ipdata ip_{};
  predata pd_{};
  int classify() {
    int status = 0;
    EXPECT_EQ(mip_rowclass(&pd_, nullptr, &par_, nullptr, colwork_.data(), nullptr, &status), 0);
    return status;
  }
  std::vector<char> row_classes() const { return {lp_.rowclass, lp_.rowclass + lp_.m}; }
  prepar par_{1e-6, 1e-10, 1e-7};
  std::vector<int> colcnt_, colwork_;
  std::vector<double> lb_, ub_, rhs_, cost_;
  std::vector<char> isbin_, impint_;
};

TEST_F(RowClassModels, SingleRowAgreesWithFullPass) {
  for (const char *name : {"p0033.mps", "exmip1.mps"}) {
    SCOPED_TRACE(name);
    if (!load(name)) GTEST_FAIL() << name << " not available";
    int status = 0;
    ASSERT_EQ(mip_rowclass(&pd_, nullptr, &par_, nullptr, colwork_.data(), nullptr, &status), 0);
    EXPECT_EQ(status, 0);
    int compared = 0;
    for (int i = 0; i < lp_.m; ++i) {
      const int full = static_cast<unsigned char>(lp_.rowclass[i]);
      if (full == 14 || full == 36) continue;
      int inf = 0, fl = 0;
      EXPECT_EQ(mip_rowclass_irow(&pd_, &par_, &inf, &fl, i), full) << "row " << i;
      ++compared;
    }
    EXPECT_GT(compared, 0);
    TearDown();
    SetUp();
    lp_ = lpdata{}, ip_ = ipdata{}, pd_ = predata{};
  }
}

// A second pass over an unchanged model answers as the first did, and a
// pass after a bound moved classifies the rows anew: the classes then agree
// with those of a fresh copy of the model that had the same bound moved
// before its first pass.
TEST_F(RowClassModels, PassAfterChangeReclassifies) {
  if (!load("p0033.mps")) GTEST_FAIL() << "p0033.mps not available";
  ASSERT_EQ(classify(), 0);
  const std::vector<char> first = row_classes();
  // The column pass writes two entries per column.
  const auto out_end = colwork_.begin() + 2 * lp_.n;
  const std::vector<int> out(colwork_.begin(), out_end);
  std::fill(colwork_.begin(), colwork_.end(), -7);
  ASSERT_EQ(classify(), 0);
  EXPECT_EQ(row_classes(), first);
  EXPECT_EQ(std::vector<int>(colwork_.begin(), out_end), out);
  // The first column whose fixing at its lower bound moves a row class.
  int fixed = -1;
  std::vector<char> after;
  for (int j = 0; j < lp_.n && fixed < 0; ++j) {
    if (pd_.lb[j] == pd_.ub[j]) continue;
    const double u = pd_.ub[j];
    mipred::set_ub(&pd_, j, pd_.lb[j]);
    ASSERT_EQ(classify(), 0);
    if (row_classes() != first) {
      fixed = j, after = row_classes();
      break;
    }
    mipred::set_ub(&pd_, j, u);
    ASSERT_EQ(classify(), 0);
    ASSERT_EQ(row_classes(), first) << "column " << j;
  }
  ASSERT_GE(fixed, 0) << "no single fixing moves a class";
  TearDown();
  SetUp();
  lp_ = lpdata{}, ip_ = ipdata{}, pd_ = predata{};
  ASSERT_TRUE(load("p0033.mps"));
  mipred::set_ub(&pd_, fixed, pd_.lb[fixed]);
  ASSERT_EQ(classify(), 0);
  EXPECT_EQ(row_classes(), after) << "column " << fixed;
}

// Column marks the pass reads are part of what it compares: a column newly
// marked nonlinear after a pass is classed as such by the next one, while a
// set-packing mark of the dual stages alone leaves the classes as they were.
TEST_F(RowClassModels, PassAfterColumnMarkChange) {
  if (!load("p0033.mps")) GTEST_FAIL() << "p0033.mps not available";
  ASSERT_EQ(classify(), 0);
  ASSERT_NE(lp_.colclass[0], 2);
  const std::vector<int16_t> classes(lp_.colclass, lp_.colclass + lp_.n);
  lp_.colflags[0] |= COLF_GUBPART;
  ASSERT_EQ(classify(), 0);
  EXPECT_EQ(std::vector<int16_t>(lp_.colclass, lp_.colclass + lp_.n), classes);
  EXPECT_TRUE(lp_.colflags[0] & COLF_GUBPART);
  lp_.colflags[0] |= COLF_NONLINEAR;
  ASSERT_EQ(classify(), 0);
  EXPECT_EQ(lp_.colclass[0], 2);
}

}  // namespace
