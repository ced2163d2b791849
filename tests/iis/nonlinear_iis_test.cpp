// The analysis of nonlinear models: linear rows that are infeasible on their
// own are analysed as an LP with the nonlinear rows left out (and the model's
// nonlinear data come back); a nonlinear row is never judged by its linear
// coefficients alone; the nonlinear sub-solves start from a point the
// elastic columns make feasible, and the host's start point comes back. Also
// the rows of the quadratic blocks and the profiler times of the passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "iis/iis.h"
#include "iis/iis_fixture.h"
#include "model/model.h"

namespace {

constexpr int kRelaxedItem = 11863;  // the set found is that of a relaxation

// Row values of the nonlinear rows; every call's point is kept.
struct Rows {
  std::vector<std::vector<double>> points;
  double (*row)(int r, const double *x) = nullptr;
};

int funcalc(ZQmodel *model, void *data, int row, double *x, int, double, double *value, void *) {
  auto *rows = static_cast<Rows *>(data);
  rows->points.emplace_back(x, x + model->nvars);
  *value = rows->row(row, x);
  return 0;
}

struct NonlinearData {
  int nnlp_nnz, nnonlin_rows, nnonlin_vars, nqc_nnz;
  std::vector<int> rowcnt;
  std::string types;
  static NonlinearData take(const ZQmodel *m) {
    NonlinearData d{m->nnlp_nnz, m->nnonlin_rows, m->nnonlin_vars, m->nqc_nnz, {}, {}};
    d.rowcnt.assign(m->nlp_rowcnt, m->nlp_rowcnt + m->ncons);
    d.types.assign(m->contype, m->contype + m->ncons);
    return d;
  }
  bool operator==(const NonlinearData &o) const {
    return nnlp_nnz == o.nnlp_nnz && nnonlin_rows == o.nnonlin_rows &&
           nnonlin_vars == o.nnonlin_vars && nqc_nnz == o.nqc_nnz && rowcnt == o.rowcnt &&
           types == o.types;
  }
};

class NonlinearIIS : public tarvo_test::EnvModelTest {
 protected:
  Rows rows_;
  std::string log_;

  // Linear rows `a` (over n columns in [0, 10]); the rows `nl_rows` also hold
  // every column nonlinearly, their values given by `row`.
  void load(int n, const std::vector<std::vector<double>> &a, const char *types,
            const std::vector<double> &b, const std::vector<int> &nl_rows,
            double (*row)(int, const double *)) {
    iis_test::Dense d;
    d.c.assign(n, 0.0);
    d.a = a;
    d.types = types;
    d.b = b;
    d.lb.assign(n, 0.0);
    d.ub.assign(n, 10.0);
    ASSERT_EQ(iis_test::load(model_, d), 0);
    const int k = static_cast<int>(nl_rows.size());
    std::vector<int> beg(n + 1), cnt(n, k), nrows;
    std::vector<double> coef(static_cast<size_t>(n) * k, 0.0);
    for (int j = 0; j <= n; ++j) beg[j] = j * k;
    for (int j = 0; j < n; ++j) nrows.insert(nrows.end(), nl_rows.begin(), nl_rows.end());
    ASSERT_EQ(ZQloadNLPData(model_, beg.data(), cnt.data(), coef.data(), nrows.data(), 0, nullptr,
                            nullptr),
              0);
    rows_.row = row;
    ASSERT_EQ(ZQsetFuncalc(model_, funcalc, &rows_), 0);
    ZQsetModelLogfunc(model_, collect, &log_);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_NLP_PRINTLEVEL, 0);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_PRINT_LEVEL, 0);
  }
  static int collect(ZQmodel *, const char *line, void *data) {
    static_cast<std::string *>(data)->append(line);
    return 0;
  }
  int solve() {
    int status = -1;
    EXPECT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &status), 0);
    return status;
  }
  std::vector<int> iis_rows() {
    iis_test::Member s = iis_test::read_set(model_);
    std::sort(s.rows.begin(), s.rows.end());
    return s.rows;
  }
  int info(int item) {
    int v = -1;
    ZQgetInfo(model_, item, &v);
    return v;
  }
};

double product(int r, const double *x) { return r == 2 ? x[0] * x[1] : 0.0; }
// r1: x^2; r2: the constant 3 (its linear coefficients are all 0).
double square(int r, const double *x) { return r == 1 ? x[0] * x[0] : r == 2 ? 3.0 : 0.0; }

TEST_F(NonlinearIIS, InfeasibleLinearRowsAreAnalysedAsAnLp) {
  // r0: x <= 1, r1: x >= 2, r2: x * y <= 100.
  load(2, {{1, 0}, {1, 0}, {0, 0}}, "LGL", {1, 2, 100}, {2}, product);
  const int status = solve();
  ASSERT_TRUE(status == 3 || status == 9) << status;
  const NonlinearData before = NonlinearData::take(model_);
  ASSERT_EQ(ZQfindIIS(model_, 1), 0);
  EXPECT_EQ(iis_rows(), (std::vector<int>{0, 1}));
  EXPECT_EQ(info(kRelaxedItem), 1);
  EXPECT_NE(log_.find("Detected 1 nonlinear rows and disabled them temporarily"), std::string::npos);
  EXPECT_NE(log_.find("Linear model is infeasible"), std::string::npos);
  EXPECT_TRUE(NonlinearData::take(model_) == before);
  int as_lp = -1;
  ZQgetModelIntParameter(model_, ZQ_IPARAM_NLP_SOLVE_AS_LP, &as_lp);
  EXPECT_EQ(as_lp, 0);
}

TEST_F(NonlinearIIS, NonlinearRowIsNotJudgedByItsLinearCoefficients) {
  // r0: x <= 1, r1: x^2 >= 4, r2: 3 = 3, which holds everywhere but read
  // by its linear coefficients alone says 0 = 3.
  load(1, {{1}, {0}, {0}}, "LGE", {1, 4, 3}, {1, 2}, square);
  const double start[] = {3.0};
  ASSERT_EQ(ZQloadVarStartPoint(model_, start), 0);
  const int status = solve();
  ASSERT_TRUE(status == 3 || status == 9) << status;
  ASSERT_EQ(ZQloadVarStartPoint(model_, start), 0);
  const NonlinearData before = NonlinearData::take(model_);
  rows_.points.clear();
  ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_METHOD, 1);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_INFEAS_NORM, 1);
  ZQfindIIS(model_, 1);
  EXPECT_NE(log_.find("Linear model is not infeasible"), std::string::npos);
  EXPECT_EQ(info(kRelaxedItem), 0) << "the linear rows alone are feasible";
  // The first nonlinear sub-solve starts at x = 3 with the elastic column of
  // r0 at its violation 2 and those of r1 and r2 at 0 (they hold there).
  const std::vector<double> expected = {3.0, 2.0, 0.0, 0.0, 0.0};
  EXPECT_NE(std::find(rows_.points.begin(), rows_.points.end(), expected), rows_.points.end());
  EXPECT_TRUE(NonlinearData::take(model_) == before);
  ASSERT_NE(model_->var_start, nullptr) << "the host's start point comes back";
  EXPECT_EQ(model_->var_start[0], 3.0);
}

}  // namespace

namespace {

class IISWorkLists : public tarvo_test::EnvModelTest {};

TEST_F(IISWorkLists, QuadraticBlocksGiveTheirRowsAndTheObjectiveIsLeftOut) {
  // x, y in [0, 10]; r0: x + y <= 4, r1: x - y >= -1 (quadratic), r2: x <= 3 (quadratic).
  iis_test::Dense d;
  d.c = {1, 1};
  d.a = {{1, 1}, {1, -1}, {1, 0}};
  d.types = "LGL";
  d.b = {4, -1, 3};
  d.lb = {0, 0};
  d.ub = {10, 10};
  ASSERT_EQ(iis_test::load(model_, d), 0);
  const int rows[] = {-1, 2, 1}, c1[] = {0, 0, 1}, c2[] = {0, 0, 1};
  const double coef[] = {1, 1, 1};
  ASSERT_EQ(ZQloadQCData(model_, 3, rows, c1, c2, coef), 0);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_IIS_PRINT_LEVEL, 0);
  IISWork w;
  ASSERT_EQ(iis_com_init_uinfo(model_, &w), 0);
  ASSERT_EQ(w.nqc_rows, 3);
  ASSERT_EQ(iis_com_alloc_vec(&w), 0);
  EXPECT_EQ(w.nqc_rows, 2);
  std::vector<int> got = w.qc_rows;
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<int>{1, 2}));
  // A count the model does not back is refused.
  w.nqc_rows = 5;
  EXPECT_EQ(iis_list_qc_rows(model_, &w), ZQERR_INTERNAL_ERROR);
}

TEST_F(IISWorkLists, PassesAreTimedInTheProfilerWhenItIsOn) {
  // x, y >= 0; r0: x <= 1, r1: x >= 2, r2: x + y <= 10.
  iis_test::Dense d;
  d.c = {1, 2};
  d.a = {{1, 0}, {1, 0}, {1, 1}};
  d.types = "LGL";
  d.b = {1, 2, 10};
  d.lb = {0, 0};
  d.ub = {1e30, 1e30};
  constexpr int kNecRows = 50, kNecCols = 51, kSufRows = 52;
  for (int level : {0, 1}) {
    int err = 0;
    ZQmodel *model = ZQcreateModel(env_, &err);
    ASSERT_EQ(iis_test::load(model, d), 0);
    ZQsetModelIntParameter(model, ZQ_IPARAM_IIS_PRINT_LEVEL, 0);
    ZQsetModelIntParameter(model, ZQ_IPARAM_PROFILER_LEVEL, level);
    ASSERT_EQ(iis_test::solve_status(model, false), 3);
    ASSERT_EQ(ZQfindIIS(model, ZQ_NECESSARY_ROWS | ZQ_SUFFICIENT_ROWS), 0);
    ASSERT_NE(model->prof_regions, nullptr);
    EXPECT_EQ(model->prof_regions[kNecRows].ncalls, level) << level;
    EXPECT_EQ(model->prof_regions[kSufRows].ncalls, level) << level;
    EXPECT_EQ(model->prof_regions[kNecCols].ncalls, 0) << "no bound pass ran";
    EXPECT_GE(model->prof_regions[kNecRows].t_total, 0.0);
    ZQdeleteModel(&model);
  }
}

}  // namespace
