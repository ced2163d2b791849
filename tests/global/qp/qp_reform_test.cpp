// The reformulation's class on small models, one row per rule: linear,
// convex, conic (rows that are cones, cones already in the model), the
// endings for want of convexity or cone form, infeasibility proved by
// bounds, and what the sub-model and the substitution list carry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "global/qp/qp.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

struct FormCase {
  const char *what;
  int n;
  std::vector<double> lb, ub, c;
  std::string rtypes;
  std::vector<double> rhs;
  std::vector<std::vector<double>> a;   // rows
  std::vector<std::vector<double>> q;   // quadratic terms {row, i, j, v}
  int sense;
  int cls;
};

class QpReform : public ::testing::Test {
 protected:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    model_ = ZQcreateModel(env_, &rc);
  }
  void TearDown() override {
    if (sub_) ZQdeleteModel(&sub_);
    ZQdeleteModel(&model_);
    ZQdeleteEnv(&env_);
  }
  void load(const FormCase &s) {
    const int m = static_cast<int>(s.rtypes.size());
    std::vector<int> beg, len, rows;
    std::vector<double> vals;
    for (int j = 0; j < s.n; ++j) {
      beg.push_back(static_cast<int>(rows.size()));
      for (int i = 0; i < m; ++i)
        if (s.a[i][j] != 0) rows.push_back(i), vals.push_back(s.a[i][j]);
      len.push_back(static_cast<int>(rows.size()) - beg.back());
    }
    beg.push_back(static_cast<int>(rows.size()));
    ASSERT_EQ(0, ZQloadLPData(model_, m, s.n, s.sense, 0, s.c.data(), s.rhs.data(),
                              s.rtypes.c_str(), static_cast<int>(rows.size()), beg.data(),
                              len.data(), vals.data(), rows.data(), s.lb.data(), s.ub.data()));
    std::vector<int> r, i1, i2;
    std::vector<double> v;
    for (const auto &t : s.q)
      r.push_back(static_cast<int>(t[0])), i1.push_back(static_cast<int>(t[1])),
          i2.push_back(static_cast<int>(t[2])), v.push_back(t[3]);
    if (!v.empty()) {
      ASSERT_EQ(0, ZQloadQCData(model_, static_cast<int>(v.size()), r.data(), i1.data(),
                                i2.data(), v.data()));
    }
  }
  int reform() {
    int cls = -7;
    EXPECT_EQ(0, gopquadsub(&sub_, model_, &cls));
    return cls;
  }
  ZQenv *env_ = nullptr;
  ZQmodel *model_ = nullptr;
  ZQmodel *sub_ = nullptr;
};

constexpr double INF = 1e30;

TEST_F(QpReform, ClassOfEachForm) {
  const std::vector<FormCase> cases = {
      {"linear", 2, {0, 0}, {1, 1}, {1, 1}, "G", {1}, {{1, 1}}, {}, 1, 1},
      {"convex objective", 2, {-INF, -INF}, {INF, INF}, {0, 0}, "G", {1}, {{1, 1}},
       {{-1, 0, 0, 2}, {-1, 1, 1, 2}, {-1, 0, 1, 1}}, 1, 2},
      {"maximised concave objective", 1, {0}, {1}, {0}, "L", {1}, {{1}}, {{-1, 0, 0, -2}}, -1, 2},
      {"minimised concave objective", 1, {0}, {1}, {0}, "L", {1}, {{1}}, {{-1, 0, 0, -2}}, 1, 0},
      {"objective without diagonal", 2, {0, 0}, {1, 1}, {0, 0}, "L", {1}, {{1, 1}},
       {{-1, 0, 1, 1}}, 1, 0},
      // w + x^2 = 1 moves into the objective min x^2 + w, whose x^2 then cancels
      {"objective whose terms cancel", 2, {-9, -INF}, {9, INF}, {0, 1}, "E", {1}, {{0, 1}},
       {{-1, 0, 0, 2}, {0, 0, 0, 2}}, 1, 2},
      {"cone row", 3, {-100, -100, 0}, {100, 100, 100}, {0, 0, 1}, "LE", {0, 2},
       {{0, 0, 0}, {1, 1, 0}}, {{0, 0, 0, 2}, {0, 1, 1, 2}, {0, 2, 2, -2}}, 1, 3},
      {"hyperbolic row", 2, {0, 0}, {100, 100}, {1, 1}, "G", {1}, {{0, 0}}, {{0, 0, 1, 1}}, 1, 3},
      {"hyperbolic row, x below 0", 2, {-1, 0}, {100, 100}, {1, 1}, "G", {1}, {{0, 0}},
       {{0, 0, 1, 1}}, 1, 0},
      {"two indefinite blocks", 4, {0, 0, 0, 0}, {9, 9, 9, 9}, {0, 0, 0, 0}, "L", {0},
       {{0, 0, 0, 0}}, {{0, 0, 0, 2}, {0, 1, 1, -2}, {0, 2, 2, 2}, {0, 3, 3, -2}}, 1, 0},
      {"quadratic equality row", 1, {0}, {5}, {1}, "E", {1}, {{0}}, {{0, 0, 0, 2}}, 1, 0},
      {"singleton equality crossing the bounds", 1, {0}, {1}, {0}, "EL", {2, 5}, {{1}, {1}},
       {{1, 0, 0, 2}}, 1, -1},
      {"convex row after a cone row with a positive side", 4, {-9, -9, 0, -9}, {9, 9, 9, 9},
       {0, 0, 1, 0}, "LL", {0, 5}, {{0, 0, 0, 0}, {0, 0, 0, 0}},
       {{0, 0, 0, 2}, {0, 1, 1, 2}, {0, 2, 2, -2}, {1, 3, 3, 2}}, 1, 0},
      {"convex row with a positive side alone", 1, {-9}, {9}, {1}, "L", {5}, {{0}},
       {{0, 0, 0, 2}}, 1, 2},
  };
  for (const FormCase &s : cases) {
    SCOPED_TRACE(s.what);
    TearDown();
    SetUp();
    load(s);
    EXPECT_EQ(s.cls, reform());
    if (s.cls == 2 || s.cls == 3) {
      EXPECT_NE(nullptr, sub_);
    }
  }
}

// A cone axis whose box is non-positive is turned around: the class never
// depends on the sign the eigen-solver picks; a two-sided axis range goes
// to the union list.
TEST_F(QpReform, ConeAxisOrientation) {
  const struct {
    double zlo, zhi;
    int unions;
  } cases[] = {{0, 100, 0}, {-100, 0, 0}, {-100, 100, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.zlo);
    TearDown();
    SetUp();
    load({"cone", 3, {-100, -100, c.zlo}, {100, 100, c.zhi}, {0, 0, 1}, "LE", {0, 2},
          {{0, 0, 0}, {1, 1, 0}}, {{0, 0, 0, 2}, {0, 1, 1, 2}, {0, 2, 2, -2}}, 1, 3});
    ASSERT_EQ(3, reform());
    ASSERT_NE(nullptr, sub_);
    qp_state *st = qp_state_of(sub_, false);
    EXPECT_EQ(c.unions, st ? st->nunion : 0);
  }
}

TEST_F(QpReform, SlackColumnsRetypeEqualityRows) {
  // x^2 objective, rows x + s = 1 (s in [lo, hi]); the slack's bounds decide
  const struct {
    double slo, shi, a;
    char type;  // row type in the sub-model, 'E' unchanged
  } cases[] = {{0, INF, 1, 'L'}, {0, INF, -1, 'G'}, {-INF, 0, 1, 'G'}, {-INF, 0, -1, 'L'},
               {0, 5, 1, 'E'}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type);
    TearDown();
    SetUp();
    load({"slack", 2, {-9, c.slo}, {9, c.shi}, {0, 0}, "E", {1}, {{1, c.a}}, {{-1, 0, 0, 2}}, 1, 2});
    ASSERT_EQ(2, reform());
    ASSERT_NE(nullptr, sub_);
    EXPECT_EQ(c.type, sub_->contype[0]);
    qp_state *st = qp_state_of(model_, false);
    EXPECT_EQ(c.type == 'E' ? 0 : 1, st ? st->qpsub : 0);
    // the slack is recomputed from its row
    if (c.type != 'E') {
      double x[2] = {0.25, 99};
      ASSERT_EQ(0, calculate_gop_qp_row_variable(model_, x, nullptr));
      EXPECT_DOUBLE_EQ((1 - 0.25) / c.a, x[1]);
    }
  }
}

}  // namespace

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "global/qp/qp_work.h"

namespace {

// The debug logs are written only as regular files, never through a link.
TEST(QpDebugLog, OpensOnlyRegularFilesNeverThroughALink) {
  char dir[] = "/tmp/qp_log_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  const std::string d(dir), target = d + "/target", link = d + "/link", fifo = d + "/fifo",
                            plain = d + "/plain.log";
  { std::ofstream(target) << "keep"; }
  ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  EXPECT_EQ(nullptr, qp_open_log(link.c_str()));
  EXPECT_EQ(nullptr, qp_open_log(fifo.c_str()));
  std::string kept;
  std::ifstream(target) >> kept;
  EXPECT_EQ("keep", kept);
  { std::ofstream(plain) << "old content"; }
  std::FILE *f = qp_open_log(plain.c_str());
  ASSERT_NE(nullptr, f);
  std::fputs("new", f);
  std::fclose(f);
  std::string now;
  std::ifstream(plain) >> now;
  EXPECT_EQ("new", now);
  for (const std::string &p : {target, link, fifo, plain}) unlink(p.c_str());
  rmdir(dir);
}

}  // namespace

namespace {

TEST_F(QpReform, EqualityRowFoldsIntoAnInequalityRow) {
  // columns x, y, w: x + w <= 3 (row 0), w - y = 0 (row 1), min x^2 + y^2;
  // w (free, no cost, two rows) is eliminated: row 0 becomes x + y <= 3
  load({"fold", 3, {-9, -9, -INF}, {9, 9, INF}, {0, 0, 0}, "LE", {3, 0},
        {{1, 0, 1}, {0, -1, 1}}, {{-1, 0, 0, 2}, {-1, 1, 1, 2}}, 1, 2});
  ASSERT_EQ(2, reform());
  ASSERT_NE(nullptr, sub_);
  std::vector<double> row0(sub_->nvars, 0.0);
  for (int j = 0; j < sub_->nvars; ++j)
    for (int p = sub_->acol_beg[j]; p < sub_->acol_beg[j] + sub_->acol_len[j]; ++p)
      if (sub_->arow[p] == 0) row0[j] += sub_->acoef[p];
  EXPECT_DOUBLE_EQ(1, row0[0]);
  EXPECT_DOUBLE_EQ(1, row0[1]);
  EXPECT_DOUBLE_EQ(0, row0[2]);
  EXPECT_DOUBLE_EQ(3, sub_->rhs[0]);
  qp_state *st = qp_state_of(model_, false);
  ASSERT_NE(nullptr, st);
  ASSERT_EQ(1, st->qpsub);
  EXPECT_EQ(1, st->qpsub_row[0]);
  EXPECT_EQ(2, st->qpsub_col[0]);
  double x[3] = {1, 1.5, 99};
  ASSERT_EQ(0, calculate_gop_qp_row_variable(model_, x, nullptr));
  EXPECT_DOUBLE_EQ(1.5, x[2]);
}

}  // namespace
