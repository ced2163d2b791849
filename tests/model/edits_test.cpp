// Changing values and appending rows and columns: every refused edit leaves
// the model as it was, accepted edits mark results stale.
#include <cmath>
#include <functional>
#include <limits>

#include "model_fixture.h"

namespace model_test {
namespace {

using Edits = ModelTest;

// A copy of the model's data and solve status at one moment, so that two moments can be compared
// with one ==. The vectors own their values, so a later edit that moves or rewrites the model's
// arrays cannot change an earlier snapshot.
struct Snapshot {
  int ncons, nvars, nnz;
  double objconst;
  std::vector<double> rhs, cost, lb, ub, coef;
  std::string contypes;
  int status = 0;
  // Each array is read over the length the model itself states: ncons for rows, nvars for columns,
  // and acol_beg[nvars] for coefficients, which takes in the free slots between columns as well.
  // The row letters are read by count, so they need no terminator. A model with no solution block
  // gets status -1.
  explicit Snapshot(const ZQmodel *m)
      : ncons(m->ncons),
        nvars(m->nvars),
        nnz(m->nnz),
        objconst(m->objconst),
        rhs(m->rhs, m->rhs + m->ncons),
        cost(m->cost, m->cost + m->nvars),
        lb(m->lb, m->lb + m->nvars),
        ub(m->ub, m->ub + m->nvars),
        coef(m->acoef, m->acoef + m->acol_beg[m->nvars]),
        contypes(m->contype, m->ncons),
        status(m->sol ? m->sol->model_status : -1) {}
  // Compares member by member. Doubles compare exactly, and a NaN equals nothing, not even itself,
  // so a NaN that reached one of the arrays also makes the comparison fail.
  bool operator==(const Snapshot &) const = default;
};

// One edit that has to be refused, with the code it must return. The call is stored as a function
// of the model, so functions with very different argument lists can share a single test body.
struct RefusedEdit {
  // Used unchanged as the test name by the generators below, so it must be unique within its suite
  // and hold only letters, digits and underscores, as GoogleTest requires.
  const char *what;
  int expected;
  std::function<int(ZQmodel *)> call;
};

// Adds a parameter to the common fixture. Three suites feed the same test body, and GoogleTest
// builds a new fixture for each case, so no case sees the model left by another.
class EditRefusals : public ModelTest, public ::testing::WithParamInterface<RefusedEdit> {};

// An index out of range in the middle of a list must not leave the earlier
// entries changed (nor skip the bookkeeping that a change would need).
TEST_P(EditRefusals, RefusedEditChangesNothing) {
  // Three rows and four columns, so the valid indices are 0 to 2 for rows and 0 to 3 for columns.
  // The index cases below depend on these sizes.
  load_small();
  // Without a solution block there would be no status to watch, and the write on the next line
  // would go through a null pointer.
  ASSERT_EQ(ZQallocateSolution(model_), 0);
  // Written by hand so that no solve is needed. An edit that wrongly marked the results stale
  // would replace this value.
  model_->sol->model_status = ZQ_STATUS_OPTIMAL;
  // Must come after the status is set, because the snapshot records it and would otherwise differ
  // from the second one even when the edit changed nothing.
  const Snapshot before(model_);
  EXPECT_EQ(GetParam().call(model_), GetParam().expected);
  EXPECT_TRUE(Snapshot(model_) == before);
  // The snapshot covers this status too, but a failed EXPECT_TRUE does not say which member
  // differs, while this check prints both values.
  EXPECT_EQ(model_->sol->model_status, ZQ_STATUS_OPTIMAL);
}

// The first entry is valid and the second is beyond the three rows, so an edit that writes as it
// goes would already have changed row 0 when it meets the 7.
const int kRows[] = {0, 7, 1};
// The same pattern for columns: 0 is valid, 9 is beyond the four columns, and the valid 1 after it
// must not be written either.
const int kCols[] = {0, 9, 1};
// Finite values, so that in the index and count cases the value itself gives no reason for a
// refusal.
const double kVals[] = {-1, -2, -3};
// Non-finite data: the bad value is the last one, so an edit that checks
// entry by entry would already have changed the first two.
const int kOk[] = {0, 1, 2};
const double kNan[] = {1, 2, std::numeric_limits<double>::quiet_NaN()};
const double kInf[] = {1, 2, std::numeric_limits<double>::infinity()};

// Bad indices, bad letters, duplicates and bounds that do not fit. The lambdas capture nothing and
// take everything from the constants above or from locals, so they can be stored at static
// initialization and run later.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditRefusals,
    ::testing::Values(
        RefusedEdit{"rhs", ZQERR_INDEX_OUT_OF_RANGE,
                    [](ZQmodel *m) { return ZQmodifyRHS(m, 3, kRows, kVals); }},
        RefusedEdit{"row_types_index", ZQERR_INDEX_OUT_OF_RANGE,
                    [](ZQmodel *m) { return ZQmodifyConstraintType(m, 3, kRows, "EEE"); }},
        RefusedEdit{"row_types_letter", ZQERR_PARAMETER_OUT_OF_RANGE,
                    [](ZQmodel *m) {
                      // All three indices are valid here, which leaves the middle letter Q as the
                      // only reason to refuse. The E for row 0 must not be stored.
                      const int r[] = {0, 1, 2};
                      return ZQmodifyConstraintType(m, 3, r, "EQE");
                    }},
        RefusedEdit{"objective", ZQERR_INDEX_OUT_OF_RANGE,
                    [](ZQmodel *m) { return ZQmodifyObjective(m, 3, kCols, kVals); }},
        RefusedEdit{"lower_bounds", ZQERR_INDEX_OUT_OF_RANGE,
                    [](ZQmodel *m) { return ZQmodifyLowerBounds(m, 3, kCols, kVals); }},
        RefusedEdit{"upper_bounds", ZQERR_INDEX_OUT_OF_RANGE,
                    [](ZQmodel *m) { return ZQmodifyUpperBounds(m, 3, kCols, kVals); }},
        RefusedEdit{"var_type_index", ZQERR_INDEX_OUT_OF_RANGE,
                    [](ZQmodel *m) { return ZQmodifyVariableType(m, 3, kCols, "BBB"); }},
        RefusedEdit{"var_type_letter", ZQERR_PARAMETER_OUT_OF_RANGE,
                    [](ZQmodel *m) {
                      // Column 0 has the upper bound 10, which an applied B would clip to 1. The S
                      // that follows is refused by this function, so the snapshot shows whether
                      // the B was applied too early.
                      const int c[] = {0, 1};
                      return ZQmodifyVariableType(m, 2, c, "BS");
                    }},
        RefusedEdit{"binary_outside_0_1", ZQERR_VALUE_OUT_OF_RANGE,
                    [](ZQmodel *m) {
                      const int c[] = {0, 2};  // column 2 is [0, inf): fine; make it [2, inf)
                      const double two = 2;
                      // Written straight into the array, since a bound edit through the API would
                      // mark the results stale and spoil the status check.
                      m->lb[2] = two;
                      // Column 0 alone could become binary, with its upper bound cut from 10 to 1.
                      // Column 2 is now [2, inf), which shares no point with [0, 1], so the whole
                      // call must be refused and column 0 must keep its 10.
                      int rc = ZQmodifyVariableType(m, 2, c, "BB");
                      // Put back before returning, because the caller compares the bounds with a
                      // snapshot taken while this one was still 0.
                      m->lb[2] = 0;
                      return rc;
                    }},
        RefusedEdit{"coefficient_row", ZQERR_INDEX_OUT_OF_RANGE,
                    [](ZQmodel *m) { return ZQmodifyAj(m, 0, 3, kRows, kVals); }},
        RefusedEdit{"coefficient_dup", ZQERR_INDEX_DUPLICATE,
                    [](ZQmodel *m) {
                      // Row 1 is valid but named twice in one call. The two values -1 and -2 would
                      // compete for one coefficient, so the call is refused rather than letting
                      // the last one win.
                      const int r[] = {1, 1};
                      return ZQmodifyAj(m, 0, 2, r, kVals);
                    }},
        RefusedEdit{"add_rows_negative", ZQERR_VALUE_OUT_OF_RANGE,
                    [](ZQmodel *m) {
                      // The arrays are all null, yet the expected code is the one for the count,
                      // not the one for a null pointer.
                      return ZQaddConstraints(m, -1, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr);
                    }},
        RefusedEdit{"add_rows_dup_col", ZQERR_INDEX_DUPLICATE,
                    [](ZQmodel *m) {
                      // One new row whose two entries both name column 3. That is the last valid
                      // column, so only the repetition can be the cause.
                      const int beg[] = {0, 2}, cols[] = {3, 3};
                      const double v[] = {1, 1};
                      return ZQaddConstraints(m, 1, "L", nullptr, beg, v, cols, nullptr);
                    }},
        RefusedEdit{"add_rows_bad_col", ZQERR_INDEX_OUT_OF_RANGE,
                    [](ZQmodel *m) {
                      // Column 4 is the first index past the end, which checks the exact limit of
                      // the range rather than a value far outside it.
                      const int beg[] = {0, 1}, cols[] = {4};
                      const double v[] = {1};
                      return ZQaddConstraints(m, 1, "L", nullptr, beg, v, cols, nullptr);
                    }},
        RefusedEdit{"add_rows_letter", ZQERR_BAD_CONSTRAINT_TYPE,
                    [](ZQmodel *m) {
                      // The first letter is valid and the second is not, so neither row may be
                      // added. With no begins, the two rows would have had no coefficients.
                      return ZQaddConstraints(m, 2, "LZ", nullptr, nullptr, nullptr, nullptr,
                                              nullptr);
                    }},
        RefusedEdit{"add_cols_letter", ZQERR_PARAMETER_OUT_OF_RANGE,
                    [](ZQmodel *m) {
                      // S is accepted by ZQloadVarType but refused for an added column, as it is
                      // in var_type_letter above.
                      return ZQaddVariables(m, 1, "S", nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
                    }},
        RefusedEdit{"add_cols_bad_row", ZQERR_INDEX_OUT_OF_RANGE,
                    [](ZQmodel *m) {
                      // Row 3 is one past the last of the three rows. A new column can only refer
                      // to rows that already exist.
                      const int beg[] = {0, 1}, rows[] = {3};
                      const double v[] = {1};
                      return ZQaddVariables(m, 1, nullptr, nullptr, beg, nullptr, v, rows, nullptr,
                                            nullptr, nullptr);
                    }}),
    [](const auto &info) { return std::string(info.param.what); });

// NaN is refused everywhere; infinities are refused for costs, coefficients,
// right-hand sides, quadratic terms, cone parameters and the objective
// constant (infinite bounds stay legal).
INSTANTIATE_TEST_SUITE_P(
    NonFinite, EditRefusals,
    ::testing::Values(RefusedEdit{"rhs_nan", ZQERR_VALUE_OUT_OF_RANGE,
                                  [](ZQmodel *m) { return ZQmodifyRHS(m, 3, kOk, kNan); }},
                      RefusedEdit{"rhs_inf", ZQERR_VALUE_OUT_OF_RANGE,
                                  [](ZQmodel *m) { return ZQmodifyRHS(m, 3, kOk, kInf); }},
                      RefusedEdit{"objective_nan", ZQERR_VALUE_OUT_OF_RANGE,
                                  [](ZQmodel *m) { return ZQmodifyObjective(m, 3, kOk, kNan); }},
                      RefusedEdit{"objective_inf", ZQERR_VALUE_OUT_OF_RANGE,
                                  [](ZQmodel *m) { return ZQmodifyObjective(m, 3, kOk, kInf); }},
                      RefusedEdit{"lower_bounds_nan", ZQERR_VALUE_OUT_OF_RANGE,
                                  [](ZQmodel *m) { return ZQmodifyLowerBounds(m, 3, kOk, kNan); }},
                      RefusedEdit{"upper_bounds_nan", ZQERR_VALUE_OUT_OF_RANGE,
                                  [](ZQmodel *m) { return ZQmodifyUpperBounds(m, 3, kOk, kNan); }},
                      RefusedEdit{"coefficient_nan", ZQERR_VALUE_OUT_OF_RANGE,
                                  [](ZQmodel *m) { return ZQmodifyAj(m, 0, 3, kOk, kNan); }},
                      RefusedEdit{"coefficient_inf", ZQERR_VALUE_OUT_OF_RANGE,
                                  [](ZQmodel *m) { return ZQmodifyAj(m, 0, 3, kOk, kInf); }},
                      RefusedEdit{"objconst_nan", ZQERR_VALUE_OUT_OF_RANGE,
                                  [](ZQmodel *m) { return ZQmodifyObjConstant(m, kNan[2]); }},
                      RefusedEdit{"add_rows_coef_inf", ZQERR_VALUE_OUT_OF_RANGE,
                                  [](ZQmodel *m) {
                                    // One row with the coefficients 1, 2 and infinity in columns
                                    // 0, 1 and 2. The first two are legal, so a row scattered
                                    // entry by entry would already have reached two columns.
                                    const int beg[] = {0, 3};
                                    return ZQaddConstraints(m, 1, "L", nullptr, beg, kInf, kOk,
                                                            nullptr);
                                  }},
                      RefusedEdit{"add_rows_rhs_nan", ZQERR_VALUE_OUT_OF_RANGE,
                                  [](ZQmodel *m) {
                                    // Three rows without coefficients and with right-hand sides 1,
                                    // 2 and NaN. The two rows before the bad one must not stay in
                                    // the model.
                                    return ZQaddConstraints(m, 3, "LLL", nullptr, nullptr, nullptr,
                                                            nullptr, kNan);
                                  }},
                      RefusedEdit{"add_cols_cost_inf", ZQERR_VALUE_OUT_OF_RANGE,
                                  [](ZQmodel *m) {
                                    // The costs are 1, 2 and infinity. The null arrays stand for
                                    // defaults, so the third cost is the only thing to refuse.
                                    return ZQaddVariables(m, 3, nullptr, nullptr, nullptr, nullptr,
                                                          nullptr, nullptr, kInf, nullptr, nullptr);
                                  }},
                      RefusedEdit{"add_cols_bound_nan", ZQERR_VALUE_OUT_OF_RANGE,
                                  [](ZQmodel *m) {
                                    // The last argument holds the upper bounds, here 1, 2 and NaN.
                                    // An infinite value in this place would be legal, but NaN is
                                    // not a bound at all.
                                    return ZQaddVariables(m, 3, nullptr, nullptr, nullptr, nullptr,
                                                          nullptr, nullptr, nullptr, nullptr, kNan);
                                  }},
                      RefusedEdit{"add_cols_coef_nan", ZQERR_VALUE_OUT_OF_RANGE,
                                  [](ZQmodel *m) {
                                    // A single column with 1, 2 and NaN in rows 0, 1 and 2. The
                                    // row indices are valid and distinct, so only the value is
                                    // wrong.
                                    const int beg[] = {0, 3};
                                    return ZQaddVariables(m, 1, nullptr, nullptr, beg, nullptr,
                                                          kNan, kOk, nullptr, nullptr, nullptr);
                                  }},
                      RefusedEdit{"quadratic_inf", ZQERR_VALUE_OUT_OF_RANGE,
                                  [](ZQmodel *m) {
                                    const int r[] = {-1}, c[] = {0};
                                    // Adding 2 to the array steps over its two legal values, so
                                    // the one term passed is the infinity itself. The next two
                                    // cases point at the NaN in the same way.
                                    return ZQaddQCterms(m, 1, r, c, c, kInf + 2);
                                  }},
                      RefusedEdit{"semicontinuous_nan", ZQERR_VALUE_OUT_OF_RANGE,
                                  [](ZQmodel *m) {
                                    const int c[] = {0};
                                    // The lower bound is NaN while the upper bound is a plain 1,
                                    // so the refusal can only come from the lower one.
                                    const double one[] = {1};
                                    return ZQloadSemiContData(m, 1, c, kNan + 2, one);
                                  }},
                      RefusedEdit{"cone_parameter_nan", ZQERR_VALUE_OUT_OF_RANGE,
                                  [](ZQmodel *m) {
                                    // One cone over columns 0 and 1, both valid, with NaN as its
                                    // parameter.
                                    const int beg[] = {0, 2}, cols[] = {0, 1};
                                    return ZQloadConeData(m, 1, "P", kNan + 2, beg, cols);
                                  }}),
    [](const auto &info) { return std::string(info.param.what); });

// One rule for negative counts: 2047 from every edit; deletions of indices
// that do not exist are refused.
INSTANTIATE_TEST_SUITE_P(
    Counts, EditRefusals,
    ::testing::Values(
        RefusedEdit{"negative_rhs", ZQERR_VALUE_OUT_OF_RANGE,
                    [](ZQmodel *m) { return ZQmodifyRHS(m, -1, kOk, kVals); }},
        RefusedEdit{"negative_row_types", ZQERR_VALUE_OUT_OF_RANGE,
                    [](ZQmodel *m) { return ZQmodifyConstraintType(m, -1, kOk, "E"); }},
        RefusedEdit{"negative_var_types", ZQERR_VALUE_OUT_OF_RANGE,
                    [](ZQmodel *m) { return ZQmodifyVariableType(m, -1, kOk, "C"); }},
        RefusedEdit{"negative_objective", ZQERR_VALUE_OUT_OF_RANGE,
                    [](ZQmodel *m) { return ZQmodifyObjective(m, -1, kOk, kVals); }},
        RefusedEdit{"negative_lower", ZQERR_VALUE_OUT_OF_RANGE,
                    [](ZQmodel *m) { return ZQmodifyLowerBounds(m, -1, kOk, kVals); }},
        RefusedEdit{"negative_upper", ZQERR_VALUE_OUT_OF_RANGE,
                    [](ZQmodel *m) { return ZQmodifyUpperBounds(m, -1, kOk, kVals); }},
        RefusedEdit{"negative_coefficients", ZQERR_VALUE_OUT_OF_RANGE,
                    [](ZQmodel *m) { return ZQmodifyAj(m, 0, -1, kOk, kVals); }},
        RefusedEdit{"negative_add_cols", ZQERR_VALUE_OUT_OF_RANGE,
                    [](ZQmodel *m) {
                      // As with the added rows, the negative count is reported although every
                      // array is null.
                      return ZQaddVariables(m, -1, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
                    }},
        RefusedEdit{"negative_delete_rows", ZQERR_VALUE_OUT_OF_RANGE,
                    [](ZQmodel *m) { return ZQdeleteConstraints(m, -1, kOk); }},
        RefusedEdit{"negative_delete_cols", ZQERR_VALUE_OUT_OF_RANGE,
                    [](ZQmodel *m) { return ZQdeleteVariables(m, -1, kOk); }},
        RefusedEdit{"negative_delete_coefficients", ZQERR_VALUE_OUT_OF_RANGE,
                    [](ZQmodel *m) { return ZQdeleteAj(m, 0, -1, kOk); }},
        RefusedEdit{"negative_delete_indicators", ZQERR_VALUE_OUT_OF_RANGE,
                    [](ZQmodel *m) { return ZQdeleteIndConstraints(m, -1, kOk); }},
        RefusedEdit{"negative_nonlinear_objective", ZQERR_VALUE_OUT_OF_RANGE,
                    [](ZQmodel *m) { return ZQdeleteNLPobj(m, -1, kOk); }},
        RefusedEdit{"delete_cols_index", ZQERR_INDEX_OUT_OF_RANGE,
                    [](ZQmodel *m) { return ZQdeleteVariables(m, 3, kCols); }}),
    [](const auto &info) { return std::string(info.param.what); });

// The same data refused on load: nothing is loaded; infinite bounds stay legal.
TEST_F(Edits, LoadRefusesNonFiniteDataButKeepsInfiniteBounds) {
  // Builds one bad load after another on the same model. That only works because each refused load
  // leaves the model empty, and the valid load at the end would fail if one of them had left data
  // behind.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Each function spoils one value of an otherwise valid problem. Together they reach the costs,
  // right-hand sides, coefficients and both bounds. Infinity is tried in the first three kinds,
  // and only NaN in the bounds.
  const std::vector<std::function<void(SmallLp &)>> spoil = {
      [&](SmallLp &lp) { lp.c[3] = nan; },    [&](SmallLp &lp) { lp.c[0] = -inf; },
      [&](SmallLp &lp) { lp.b[2] = inf; },    [&](SmallLp &lp) { lp.vals[5] = nan; },
      [&](SmallLp &lp) { lp.vals[0] = inf; }, [&](SmallLp &lp) { lp.lb[1] = nan; },
      [&](SmallLp &lp) { lp.ub[0] = nan; },
  };
  for (size_t k = 0; k < spoil.size(); ++k) {
    // Adds the position in the list to each failure message, since the functions have no names of
    // their own.
    SCOPED_TRACE(k);
    // A new copy for each round, so the bad value of the previous round is gone and exactly one
    // remains.
    SmallLp lp;
    spoil[k](lp);
    // Without this, the word searched for below could come from an earlier round.
    log_.clear();
    EXPECT_EQ(load(lp), ZQERR_VALUE_OUT_OF_RANGE);
    EXPECT_EQ(model_->nvars, 0);
    EXPECT_NE(log_.find("Refused"), std::string::npos) << log_;
  }
  // The unused slot of column 1 may hold anything: only entries in use count.
  SmallLp lp;
  // Slot 4 lies behind the two entries of column 1 and before column 2 begins. A check that ran
  // over the whole array instead of each column's length would refuse this load.
  lp.vals[4] = nan;
  lp.lb[3] = -inf;
  lp.ub[2] = inf;
  ASSERT_EQ(load(lp), 0);
  // The IEEE infinity is not stored as such: the model holds its own constant for an unbounded
  // side.
  EXPECT_EQ(model_->lb[3], -ZQ_INFINITY);
  const int c[] = {0, 1};
  const double lo[] = {-inf, -inf}, hi[] = {inf, inf};
  // Bound edits accept infinities and convert them just as the load does, so both ways lead to the
  // same stored values.
  EXPECT_EQ(ZQmodifyLowerBounds(model_, 2, c, lo), 0);
  EXPECT_EQ(ZQmodifyUpperBounds(model_, 2, c, hi), 0);
  EXPECT_EQ(model_->lb[0], -ZQ_INFINITY);
  EXPECT_EQ(model_->ub[1], ZQ_INFINITY);
}

TEST_F(Edits, RefusedRowAdditionKeepsCountsAndMatrix) {
  load_small();
  // One row that names column 0 twice. Column 0 is valid and the values are finite, so the
  // duplicate is the only cause.
  const int beg[] = {0, 2}, cols[] = {0, 0};
  const double v[] = {1, 1};
  ASSERT_EQ(ZQaddConstraints(model_, 1, "L", nullptr, beg, v, cols, nullptr),
            ZQERR_INDEX_DUPLICATE);
  EXPECT_EQ(model_->ncons, 3);
  // Column 0 keeps its two entries. Had the row been scattered before the check, an entry for row
  // 3 would appear here.
  EXPECT_EQ(col(0), (Entries{{0, 1.0}, {2, 5.0}}));
  // The scratch the check used is clean for the next call.
  const int cols2[] = {0, 1};
  // Uses column 0 again on purpose. If the refused call had left that column marked as seen, this
  // valid row would be reported as a duplicate.
  ASSERT_EQ(ZQaddConstraints(model_, 1, "L", nullptr, beg, v, cols2, nullptr), 0);
  EXPECT_EQ(row(3), (Entries{{0, 1.0}, {1, 1.0}}));
}

TEST_F(Edits, ValueEditsReadBackAndMarkResultsStale) {
  load_small();
  ASSERT_EQ(ZQallocateSolution(model_), 0);
  // The four fields get values that differ from those expected after the edit, so every later
  // check shows a real change.
  model_->sol->model_status = ZQ_STATUS_OPTIMAL;
  model_->sol->basic_status = ZQ_STATUS_BASIC_OPTIMAL;
  model_->sol->primal_status = ZQ_STATUS_OPTIMAL;
  model_->sol->method = 2;
  // Deliberately out of order: values are matched to rows by position in the list, so row 2 gets 7
  // and row 0 gets 8.
  const int r[] = {2, 0};
  const double b[] = {7, 8};
  ASSERT_EQ(ZQmodifyRHS(model_, 2, r, b), 0);
  EXPECT_EQ(model_->rhs[0], 8);
  EXPECT_EQ(model_->rhs[2], 7);
  // The fields are not all reset to one value: after this edit the model and basic statuses read
  // LOADED, while the primal status reads UNKNOWN and the method is cleared.
  EXPECT_EQ(model_->sol->model_status, ZQ_STATUS_LOADED);
  EXPECT_EQ(model_->sol->basic_status, ZQ_STATUS_LOADED);
  EXPECT_EQ(model_->sol->primal_status, ZQ_STATUS_UNKNOWN);
  EXPECT_EQ(model_->sol->method, 0);

  // r + 1 points at the second index, which is 0, so this changes row 0.
  ASSERT_EQ(ZQmodifyConstraintType(model_, 1, r + 1, "N"), 0);
  char t;
  // The outputs that are not wanted are passed as null, which this getter accepts.
  ASSERT_EQ(ZQgetConstraintDatai(model_, 0, &t, nullptr, nullptr), 0);
  EXPECT_EQ(t, 'N');
  // The same field read UNKNOWN after the right-hand side edit, so the mark depends on the kind of
  // edit.
  EXPECT_EQ(model_->sol->primal_status, ZQ_STATUS_LOADED);

  const int c[] = {3};
  const double cost[] = {-4};
  ASSERT_EQ(ZQmodifyObjective(model_, 1, c, cost), 0);
  double v = 0;
  ASSERT_EQ(ZQgetObjectivej(model_, 3, &v), 0);
  EXPECT_EQ(v, -4);
  // An objective edit moves the model status on from LOADED to UNKNOWN.
  EXPECT_EQ(model_->sol->model_status, ZQ_STATUS_UNKNOWN);
}

TEST_F(Edits, BoundEditsClipAndKeepNonbasicStatusesConsistent) {
  load_small();
  ASSERT_EQ(ZQallocateSolution(model_), 0);
  model_->sol->basic_status = ZQ_STATUS_BASIC_OPTIMAL;
  // Column 0 at its lower bound; column 1 at its upper bound.
  model_->sol->cbas[0] = ZQ_BASTYPE_ATLO;
  // A nonbasic column must rest on a finite bound. The edits below take away the very bound each
  // of these two columns rests on.
  model_->sol->cbas[1] = ZQ_BASTYPE_ATUP;
  const int c0[] = {0}, c1[] = {1};
  // Both lie beyond the model's infinity of 1e30, so they must be clipped before they are stored.
  const double minus_big[] = {-1e40}, plus_big[] = {1e40};
  ASSERT_EQ(ZQmodifyLowerBounds(model_, 1, c0, minus_big), 0);
  EXPECT_EQ(model_->lb[0], -1e30);
  EXPECT_EQ(model_->sol->cbas[0], ZQ_BASTYPE_ATUP);  // the finite upper bound takes over
  ASSERT_EQ(ZQmodifyUpperBounds(model_, 1, c1, plus_big), 0);
  EXPECT_EQ(model_->ub[1], 1e30);
  // The mirror case: the upper bound of column 1 becomes infinite, so the column moves to its
  // lower bound.
  EXPECT_EQ(model_->sol->cbas[1], ZQ_BASTYPE_ATLO);
  EXPECT_EQ(model_->sol->basic_status, ZQ_STATUS_LOADED);
  // Setting a bound to its present value touches nothing.
  model_->sol->model_status = ZQ_STATUS_OPTIMAL;
  // The value passed is 1e40 and the stored one is 1e30. They count as equal, so the comparison
  // has to use the clipped value, not the raw argument.
  ASSERT_EQ(ZQmodifyUpperBounds(model_, 1, c1, plus_big), 0);
  EXPECT_EQ(model_->sol->model_status, ZQ_STATUS_OPTIMAL);
}

TEST_F(Edits, BinaryTypeClipsBoundsAndCountsChange) {
  SmallLp lp;
  // Above 1, so that the clipping to the binary range can be seen.
  lp.ub[0] = 5;
  ASSERT_EQ(load(lp), 0);
  const int c[] = {0, 1};
  // The count is 1, so only the first index in c is used, and column 1 stays as it is.
  ASSERT_EQ(ZQmodifyVariableType(model_, 1, c, "B"), 0);
  EXPECT_EQ(model_->ub[0], 1.0);
  EXPECT_EQ(model_->vartype[0], 'B');
  ASSERT_EQ(ZQmodifyVariableType(model_, 1, c + 1, "I"), 0);
  int nc, nb, ni;
  ASSERT_EQ(ZQgetVarTypeCount(model_, &nc, &nb, &ni), 0);
  // Column 0 is binary, column 1 is integer, and columns 2 and 3 were never given a letter, so
  // they count as continuous.
  EXPECT_EQ(nc, 2);
  EXPECT_EQ(nb, 1);
  EXPECT_EQ(ni, 1);
  int rc_, rb_, ri_;
  ASSERT_EQ(ZQgetVarTypeCountByCons(model_, &rc_, &rb_, &ri_), 0);
  EXPECT_EQ(rb_, 2);  // rows 0 and 2 hold column 0
  EXPECT_EQ(ri_, 2);  // rows 0 and 1 hold column 1
}

TEST_F(Edits, CoefficientEditsOverwriteInsertAndMoveLaterColumnsOnlyWhenNeeded) {
  load_small();
  // Where column 2 begins is the witness: it changes only if the columns behind column 1 are
  // moved.
  const int begin2 = model_->acol_beg[2];
  // Column 1 has one free slot: inserting row 2 moves nothing.
  ASSERT_EQ(ZQmodifyAij(model_, 2, 1, 9.0), 0);
  EXPECT_EQ(col(1), (Entries{{0, 2.0}, {1, 3.0}, {2, 9.0}}));
  EXPECT_EQ(model_->acol_beg[2], begin2);
  // Column 0: overwrite row 2, insert row 1 in order; later columns move.
  const int r[] = {2, 1};
  const double v[] = {-5, 0.25};
  ASSERT_EQ(ZQmodifyAj(model_, 0, 2, r, v), 0);
  EXPECT_EQ(col(0), (Entries{{0, 1.0}, {1, 0.25}, {2, -5.0}}));
  // The columns behind the insertion must arrive with their entries intact, including the 9 that
  // filled the free slot of column 1.
  EXPECT_EQ(col(1), (Entries{{0, 2.0}, {1, 3.0}, {2, 9.0}}));
  EXPECT_EQ(col(3), (Entries{{2, 6.0}}));
  // Read across the columns, row 1 now has the new 0.25 beside its old 3 and 4.
  EXPECT_EQ(row(1), (Entries{{0, 0.25}, {1, 3.0}, {2, 4.0}}));
}

TEST_F(Edits, AddedRowsScatterIntoColumnsAndCarryNames) {
  load_small();
  // The API takes char ** and string literals are const, hence the casts.
  char *names[] = {(char *)"r0", (char *)"r1", (char *)"r2"};
  ASSERT_EQ(
      ZQloadNameData(model_, nullptr, nullptr, nullptr, nullptr, nullptr, names, nullptr, nullptr),
      0);
  ASSERT_EQ(ZQallocateSolution(model_), 0);
  model_->sol->basic_status = ZQ_STATUS_BASIC_OPTIMAL;
  // The equal last two begins give the second row no entries: row 3 takes positions 0 to 2 and row
  // 4 takes none.
  const int beg[] = {0, 3, 3};
  const int cols[] = {3, 0, 2};
  const double v[] = {1, 2, 3};
  const double b[] = {10, 11};
  char *newnames[] = {(char *)"cut", (char *)"empty"};
  ASSERT_EQ(ZQaddConstraints(model_, 2, "GN", newnames, beg, v, cols, b), 0);
  EXPECT_EQ(model_->ncons, 5);
  // The entries were given for columns 3, 0 and 2. Since the matrix is stored by columns, reading
  // the row back yields them in column order: 2, 3, 1.
  EXPECT_EQ(row(3), (Entries{{0, 2.0}, {2, 3.0}, {3, 1.0}}));
  EXPECT_TRUE(row(4).empty());
  // The new entry goes behind the old one, which keeps column 3 in ascending row order.
  EXPECT_EQ(col(3), (Entries{{2, 6.0}, {3, 1.0}}));
  int idx = -1;
  ASSERT_EQ(ZQgetConstraintIndex(model_, "empty", &idx), 0);
  EXPECT_EQ(idx, 4);
  char name[32];
  // Adding names must not lose or shift the ones already loaded.
  ASSERT_EQ(ZQgetConstraintNamei(model_, 1, name), 0);
  EXPECT_STREQ(name, "r1");
  // The solution block grew with the rows; the new slacks are basic.
  EXPECT_EQ(model_->sol->basic_status, ZQ_STATUS_LOADED);
  // Rows 3 and 4 have their own slack in the basis, so the basis keeps one basic entry per row
  // after the growth.
  EXPECT_EQ(model_->sol->rbas[3], 3);
  EXPECT_EQ(model_->sol->rbas[4], 4);
  // Rows without coefficients or names, and zero rows, are fine too.
  ASSERT_EQ(ZQaddConstraints(model_, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(model_->contype[5], 'E');
  // The model has names, so a row added without one reads back as an empty string, not as an
  // error.
  ASSERT_EQ(ZQgetConstraintNamei(model_, 5, name), 0);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(ZQaddConstraints(model_, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(Edits, AddedColumnsTakeDefaultsAndNonbasicStatuses) {
  load_small();
  ASSERT_EQ(ZQallocateSolution(model_), 0);
  model_->sol->basic_status = ZQ_STATUS_BASIC_OPTIMAL;
  // Allocated only so that the test can see it being dropped below.
  ASSERT_EQ(ZQmipallocateSolution(model_), 0);
  const int beg[] = {0, 2, 3};
  const int rows[] = {2, 0, 1};
  const double v[] = {7, 8, 9};
  // Column 4 has only a finite upper bound, 4, and column 5 only a finite lower bound, 1. This
  // decides the statuses checked below.
  const double lb[] = {-1e30, 1}, ub[] = {4, 1e30};
  ASSERT_EQ(ZQaddVariables(model_, 2, "IC", nullptr, beg, nullptr, v, rows, nullptr, lb, ub), 0);
  EXPECT_EQ(model_->nvars, 6);
  // The rows stay in the order given, 2 before 0. Added columns are not sorted.
  EXPECT_EQ(col(4), (Entries{{2, 7.0}, {0, 8.0}}));
  EXPECT_EQ(col(5), (Entries{{1, 9.0}}));
  EXPECT_EQ(model_->vartype[4], 'I');
  // Once letters are given for the new columns, the old ones must have letters too, and they read
  // as continuous.
  EXPECT_EQ(model_->vartype[0], 'C');
  EXPECT_EQ(model_->cost[5], 0.0);
  // Each new column is nonbasic at the one finite bound it has: the upper for column 4, the lower
  // for column 5.
  EXPECT_EQ(model_->sol->cbas[4], ZQ_BASTYPE_ATUP);
  EXPECT_EQ(model_->sol->cbas[5], ZQ_BASTYPE_ATLO);
  EXPECT_EQ(model_->mipsol, nullptr);  // the MIP solution no longer fits the model
  EXPECT_EQ(row(0), (Entries{{0, 1.0}, {1, 2.0}, {4, 8.0}}));
  // Zero columns change nothing.
  EXPECT_EQ(ZQaddVariables(model_, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr),
            0);
  EXPECT_EQ(model_->nvars, 6);
}

TEST_F(Edits, ObjectiveConstantShiftsReportedObjectives) {
  load_small();
  ASSERT_EQ(ZQallocateSolution(model_), 0);
  model_->sol->primal_status = ZQ_STATUS_OPTIMAL;
  // Taken to include the present constant of 0.5. Raising that to 3.5 adds 3, which gives the 13
  // expected below.
  model_->sol->pobj = 10;
  model_->sol->model_status = ZQ_STATUS_OPTIMAL;
  ASSERT_EQ(ZQmodifyObjConstant(model_, 3.5), 0);
  EXPECT_EQ(model_->objconst, 3.5);
  EXPECT_EQ(model_->sol->pobj, 13.0);
  // A constant shifts the objective of every point equally, so the optimal point stays optimal.
  // Unlike the other edits, this one keeps the status.
  EXPECT_EQ(model_->sol->model_status, ZQ_STATUS_OPTIMAL);
}

TEST_F(Edits, NullModelIsRefusedEverywhere) {
  // Valid index and value, so that in the first two calls the model is the only null argument.
  const int i = 0;
  const double v = 0;
  EXPECT_EQ(ZQmodifyRHS(nullptr, 1, &i, &v), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQmodifyAj(nullptr, 0, 1, &i, &v), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQmodifyObjConstant(nullptr, 1), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQaddConstraints(nullptr, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQaddVariables(nullptr, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr),
            ZQERR_ILLEGAL_NULL_POINTER);
}

}  // namespace
}  // namespace model_test

namespace model_test {
namespace {

TEST_F(Edits, AModelCanBeBuiltByAdditionsAlone) {
  // The temporary vector is gone when this statement ends, so the right-hand side read back at the
  // end of the test must come from the model's own storage.
  ASSERT_EQ(ZQaddConstraints(model_, 2, "LG", nullptr, nullptr, nullptr, nullptr,
                             std::vector<double>{4, 1}.data()),
            0);
  // The first column has 1 in row 1 and 2 in row 0, the second has 3 in row 1. Rows have to be
  // added first, since a column may only name existing rows.
  const int beg[] = {0, 2, 3}, rows[] = {1, 0, 1};
  const double v[] = {1, 2, 3}, c[] = {5, 6};
  char *names[] = {(char *)"p", (char *)"q"};
  ASSERT_EQ(ZQaddVariables(model_, 2, nullptr, names, beg, nullptr, v, rows, c, nullptr, nullptr),
            0);
  // The additions alone take the model to the loaded state, with no call to ZQloadLPData.
  EXPECT_EQ(model_->status, ZQ_STATUS_LOADED);
  EXPECT_EQ(row(0), (Entries{{0, 2.0}}));
  EXPECT_EQ(row(1), (Entries{{0, 1.0}, {1, 3.0}}));
  int idx = -1;
  ASSERT_EQ(ZQgetVariableIndex(model_, "q", &idx), 0);
  EXPECT_EQ(idx, 1);
  double b = 0;
  char t = 0;
  ASSERT_EQ(ZQgetConstraintDatai(model_, 1, &t, nullptr, &b), 0);
  EXPECT_EQ(t, 'G');
  EXPECT_EQ(b, 1.0);
}

}  // namespace
}  // namespace model_test
