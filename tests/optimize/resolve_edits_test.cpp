// Re-solving a model after an edit: the model that was solved, edited and
// solved again (with whatever the first solve left resident: the simplex work
// record, the presolved child, the basis) must give the same status and
// objective as a fresh copy that was edited first and solved cold. Every edit
// kind runs on a few netlib models at presolve levels 0, 1 and the default
// and on the low-memory route, with the primal and the dual simplex.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/netlib_fixture.h"
#include "tarvo.h"

namespace {

// What the edits read from the model and its first solution; computed once
// on the resident model, so both copies get the same edit.
struct Facts {
  int m = 0, n = 0;
  std::vector<double> x, lb, ub, cost, rhs;
  std::string types;
};

using EditFn = std::function<int(ZQmodel *, const Facts &)>;

struct EditKind {
  const char *name;
  EditFn apply;
};

// Columns 0, 3, 6, ... up to `count` of them.
std::vector<int> spread_cols(const Facts &f, int count) {
  std::vector<int> cols;
  for (int j = 0; j < f.n && static_cast<int>(cols.size()) < count; j += 3) cols.push_back(j);
  return cols;
}

std::vector<int> spread_rows(const Facts &f, int count) {
  std::vector<int> rows;
  for (int i = 0; i < f.m && static_cast<int>(rows.size()) < count; i += 2) rows.push_back(i);
  return rows;
}

// Columns whose value at the first optimum is strictly positive.
std::vector<int> positive_cols(const Facts &f, int count) {
  std::vector<int> cols;
  for (int j = 0; j < f.n && static_cast<int>(cols.size()) < count; ++j)
    if (f.x[j] > 1e-6 && f.lb[j] < f.x[j] - 1e-6) cols.push_back(j);
  return cols;
}

int raise_costs(ZQmodel *md, const Facts &f) {
  std::vector<int> cols = spread_cols(f, 5);
  std::vector<double> c;
  for (int j : cols) c.push_back(f.cost[j] + 1.0 + 0.5 * std::fabs(f.cost[j]));
  return ZQmodifyObjective(md, static_cast<int>(cols.size()), cols.data(), c.data());
}

int shift_rhs(ZQmodel *md, const Facts &f) {
  std::vector<int> rows = spread_rows(f, 4);
  std::vector<double> b;
  for (int i : rows) b.push_back(f.rhs[i] * 1.1 + (f.rhs[i] == 0 ? 0.5 : 0.0));
  return ZQmodifyRHS(md, static_cast<int>(rows.size()), rows.data(), b.data());
}

// Lower bounds pushed above the values of the first optimum.
int raise_lower(ZQmodel *md, const Facts &f) {
  std::vector<int> cols;
  std::vector<double> v;
  for (int j = 0; j < f.n && cols.size() < 3; j += 2) {
    if (f.x[j] + 1 > f.ub[j]) continue;
    cols.push_back(j);
    v.push_back(f.x[j] + 1.0);
  }
  return ZQmodifyLowerBounds(md, static_cast<int>(cols.size()), cols.data(), v.data());
}

// Upper bounds cut below the values of the first optimum.
int cut_upper(ZQmodel *md, const Facts &f) {
  std::vector<int> cols = positive_cols(f, 3);
  std::vector<double> v;
  for (int j : cols) v.push_back(std::max(f.lb[j], 0.5 * f.x[j]));
  return ZQmodifyUpperBounds(md, static_cast<int>(cols.size()), cols.data(), v.data());
}

// Inequalities become equalities; one equality becomes an inequality.
int change_types(ZQmodel *md, const Facts &f) {
  std::vector<int> rows;
  std::string t;
  for (int i = 0; i < f.m && rows.size() < 3; ++i) {
    if (f.types[i] == 'L' || f.types[i] == 'G') {
      rows.push_back(i);
      t.push_back('E');
    }
  }
  for (int i = 0; i < f.m; ++i) {
    if (f.types[i] == 'E') {
      rows.push_back(i);
      t.push_back('L');
      break;
    }
  }
  return ZQmodifyConstraintType(md, static_cast<int>(rows.size()), rows.data(), t.c_str());
}

// Coefficients of the first column that enters a row scaled by 1.5.
int scale_coefficients(ZQmodel *md, const Facts &f) {
  for (int j : positive_cols(f, 2)) {
    char type;
    double cost, lb, ub;
    int len = 0;
    ZQgetLPVariableDataj(md, j, &type, &cost, &lb, &ub, &len, nullptr, nullptr);
    std::vector<int> rows(len);
    std::vector<double> vals(len);
    ZQgetLPVariableDataj(md, j, &type, &cost, &lb, &ub, &len, rows.data(), vals.data());
    for (double &v : vals) v *= 1.5;
    if (int rc = ZQmodifyAj(md, j, len, rows.data(), vals.data())) return rc;
  }
  return 0;
}

// A row that cuts off the first optimum: the positive columns summed at
// most 0.9 times their first values.
int add_cutting_row(ZQmodel *md, const Facts &f) {
  std::vector<int> cols = positive_cols(f, 4);
  if (cols.empty()) cols.push_back(0);
  std::vector<double> a(cols.size(), 1.0);
  double s = 0;
  for (int j : cols) s += f.x[j];
  const int beg[] = {0, static_cast<int>(cols.size())};
  const double rhs = 0.9 * s;
  return ZQaddConstraints(md, 1, "L", nullptr, beg, a.data(), cols.data(), &rhs);
}

// A row no point satisfies: nonnegative columns summed below -1.
int add_infeasible_row(ZQmodel *md, const Facts &f) {
  std::vector<int> cols;
  for (int j = 0; j < f.n && cols.size() < 3; ++j)
    if (f.lb[j] >= 0) cols.push_back(j);
  std::vector<double> a(cols.size(), 1.0);
  const int beg[] = {0, static_cast<int>(cols.size())};
  const double rhs = -1.0;
  return ZQaddConstraints(md, 1, "L", nullptr, beg, a.data(), cols.data(), &rhs);
}

// A new column with a negative cost and entries in a few rows, bounded.
int add_column(ZQmodel *md, const Facts &f) {
  std::vector<int> rows = spread_rows(f, 3);
  std::vector<double> a(rows.size(), 1.0);
  const int beg[] = {0, static_cast<int>(rows.size())};
  const int len[] = {static_cast<int>(rows.size())};
  const double c = -1.0, lb = 0, ub = 10;
  return ZQaddVariables(md, 1, "C", nullptr, beg, len, a.data(), rows.data(), &c, &lb, &ub);
}

int delete_rows(ZQmodel *md, const Facts &f) {
  std::vector<int> rows = {1, f.m / 2};
  return ZQdeleteConstraints(md, 2, rows.data());
}

int delete_cols(ZQmodel *md, const Facts &f) {
  std::vector<int> cols = positive_cols(f, 2);
  cols.push_back(f.n - 1);
  if (cols.size() == 3 && cols[1] == cols[2]) cols.pop_back();
  return ZQdeleteVariables(md, static_cast<int>(cols.size()), cols.data());
}

// Maximising the negated objective has the same optimum, negated; maximising
// the objective itself may be unbounded. Both are compared.
int flip_sense(ZQmodel *md, const Facts &f) {
  std::vector<int> cols(f.n);
  std::vector<double> c(f.n);
  for (int j = 0; j < f.n; ++j) {
    cols[j] = j;
    c[j] = -f.cost[j];
  }
  if (int rc = ZQmodifyObjective(md, f.n, cols.data(), c.data())) return rc;
  return ZQsetModelIntParameter(md, ZQ_IPARAM_OBJSENSE, ZQ_MAX);
}

int maximise(ZQmodel *md, const Facts &) {
  return ZQsetModelIntParameter(md, ZQ_IPARAM_OBJSENSE, ZQ_MAX);
}

const EditKind kEdits[] = {
    {"costs", raise_costs},
    {"rhs", shift_rhs},
    {"lower bounds", raise_lower},
    {"upper bounds", cut_upper},
    {"row types", change_types},
    {"coefficients", scale_coefficients},
    {"added cutting row", add_cutting_row},
    {"added infeasible row", add_infeasible_row},
    {"added column", add_column},
    {"deleted rows", delete_rows},
    {"deleted columns", delete_cols},
    {"sense with negated costs", flip_sense},
    {"sense", maximise},
};

// Equal statuses, or an undecided one (infeasible or unbounded) beside a
// decided one: a route may settle what another leaves open.
bool statuses_agree(int a, int b) {
  auto decided = [](int s) { return s == ZQ_STATUS_INFEASIBLE || s == ZQ_STATUS_UNBOUNDED; };
  return a == b || (a == ZQ_STATUS_INFORUNB && decided(b)) ||
         (b == ZQ_STATUS_INFORUNB && decided(a));
}

constexpr int kDefaultLevel = -1;
constexpr int kLowMemoryLevel = 8192 | 254;  // the simplex's own LP presolve

struct Outcome {
  int rc = -1, status = -1;
  double obj = 0;
};

class ResolveEdits
    : public ::testing::TestWithParam<std::tuple<const char *, int /*level*/, int /*method*/>> {
 protected:
  void SetUp() override {
    int rc = 0;
    env_ = ZQcreateEnv(&rc, nullptr);
    ASSERT_NE(env_, nullptr);
  }
  void TearDown() override { ZQdeleteEnv(&env_); }

  ZQmodel *read_model() {
    const auto [name, level, method] = GetParam();
    int rc = 0;
    ZQmodel *md = ZQcreateModel(env_, &rc);
    EXPECT_EQ(ZQreadMPSFile(md, tarvo_test::netlib_path(name).c_str(), 0), 0);
    if (level != kDefaultLevel) ZQsetModelIntParameter(md, ZQ_IPARAM_LP_PRELEVEL, level);
    return md;
  }

  Outcome solve(ZQmodel *md) {
    Outcome o;
    o.rc = ZQoptimize(md, std::get<2>(GetParam()), &o.status);
    ZQgetInfo(md, ZQ_DINFO_POBJ, &o.obj);
    return o;
  }

  Facts facts(ZQmodel *md) {
    Facts f;
    ZQgetInfo(md, ZQ_IINFO_NUM_CONS, &f.m);
    ZQgetInfo(md, ZQ_IINFO_NUM_VARS, &f.n);
    f.x.assign(f.n, 0);
    f.lb.assign(f.n, 0);
    f.ub.assign(f.n, 0);
    f.cost.assign(f.n, 0);
    f.rhs.assign(f.m, 0);
    f.types.assign(f.m, ' ');
    ZQgetPrimalSolution(md, f.x.data());
    int sense = 1;
    double c0 = 0;
    ZQgetLPData(md, &sense, &c0, f.cost.data(), f.rhs.data(), f.types.data(), nullptr, nullptr,
                nullptr, nullptr, f.lb.data(), f.ub.data());
    return f;
  }

  ZQenv *env_ = nullptr;
};

TEST_P(ResolveEdits, ResidentResolveMatchesColdSolveOfEditedModel) {
  TARVO_REQUIRE_NETLIB(std::get<0>(GetParam()));
  for (const EditKind &edit : kEdits) {
    SCOPED_TRACE(edit.name);
    ZQmodel *resident = read_model();
    const Outcome first = solve(resident);
    ASSERT_EQ(first.rc, 0);
    ASSERT_EQ(first.status, ZQ_STATUS_BASIC_OPTIMAL);
    const Facts f = facts(resident);
    ASSERT_EQ(edit.apply(resident, f), 0);
    const Outcome warm = solve(resident);

    ZQmodel *cold = read_model();
    ASSERT_EQ(edit.apply(cold, f), 0);
    const Outcome fresh = solve(cold);

    EXPECT_EQ(warm.rc, fresh.rc);
    EXPECT_TRUE(statuses_agree(warm.status, fresh.status))
        << "warm " << warm.status << ", cold " << fresh.status;
    if (fresh.status == ZQ_STATUS_BASIC_OPTIMAL || fresh.status == ZQ_STATUS_OPTIMAL) {
      EXPECT_NEAR(warm.obj, fresh.obj, 1e-6 * (1 + std::fabs(fresh.obj)));
    }
    // A second re-solve of the unchanged model keeps the answer.
    const Outcome again = solve(resident);
    EXPECT_TRUE(statuses_agree(again.status, warm.status))
        << "again " << again.status << ", warm " << warm.status;
    if (warm.status == ZQ_STATUS_BASIC_OPTIMAL) {
      EXPECT_NEAR(again.obj, warm.obj, 1e-6 * (1 + std::fabs(warm.obj)));
    }
    ZQdeleteModel(&cold);
    ZQdeleteModel(&resident);
  }
}

std::string case_name(const ::testing::TestParamInfo<ResolveEdits::ParamType> &info) {
  const auto [name, level, method] = info.param;
  std::string s = std::string(name) + "_pre";
  s += level == kDefaultLevel     ? std::string("Default")
       : level == kLowMemoryLevel ? std::string("LowMemory")
                                  : std::to_string(level);
  s += method == ZQ_METHOD_PSIMPLEX ? "_primal" : "_dual";
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Netlib, ResolveEdits,
    ::testing::Combine(::testing::Values("afiro", "sc50a", "adlittle", "blend", "share2b", "kb2"),
                       ::testing::Values(0, 1, kDefaultLevel, kLowMemoryLevel),
                       ::testing::Values(ZQ_METHOD_PSIMPLEX, ZQ_METHOD_DSIMPLEX)),
    case_name);

}  // namespace
