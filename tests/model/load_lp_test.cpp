// Loading linear data, column types, semicontinuous columns and names.
#include <cstring>
#include <functional>

#include "model_fixture.h"

namespace model_test {
namespace {

using LoadLp = ModelTest;

// Compares what the getter returns with a second, untouched copy of the same small problem. The
// begins are the one array that differs from the input, because the output is packed.
TEST_F(LoadLp, ReadsBackEveryArrayPacked) {
  load_small();
  EXPECT_EQ(model_->status, ZQ_STATUS_LOADED);
  int sense = 0;
  double objconst = 0;
  std::vector<double> c(4), b(3), l(4), u(4), a(6);
  // The begins need one element more than there are columns. The last one holds the total number
  // of entries, here 6.
  std::vector<int> beg(5), len(4), r(6);
  char types[4] = {};
  ASSERT_EQ(ZQgetLPData(model_, &sense, &objconst, c.data(), b.data(), types, beg.data(),
                        len.data(), a.data(), r.data(), l.data(), u.data()),
            0);
  SmallLp lp;
  EXPECT_EQ(sense, ZQ_MIN);
  EXPECT_EQ(objconst, 0.5);
  EXPECT_EQ(c, lp.c);
  EXPECT_EQ(b, lp.b);
  // Built by count, so the check does not depend on the getter writing a terminator.
  EXPECT_EQ(std::string(types, 3), "LGE");
  EXPECT_EQ(l, lp.lb);
  EXPECT_EQ(u, lp.ub);
  // The gap after column 1 is skipped: begins count stored entries only.
  EXPECT_EQ(beg, (std::vector<int>{0, 2, 4, 5, 6}));
  EXPECT_EQ(len, (std::vector<int>{2, 2, 1, 1}));
  EXPECT_EQ(r, (std::vector<int>{0, 2, 0, 1, 1, 2}));
  EXPECT_EQ(a, (std::vector<double>{1, 5, 2, 3, 4, 6}));
}

TEST_F(LoadLp, MergesDuplicateRowsAndClipsInfiniteBounds) {
  // One column with two entries in row 1; bounds beyond infinity.
  const double c[] = {1}, b[] = {0, 0}, l[] = {-1e40}, u[] = {1e40};
  // With null lengths, the begins alone set the extent of the column: entries 0 to 2.
  const int beg[] = {0, 3}, rows[] = {1, 0, 1};
  const double vals[] = {2, 7, 3};
  ASSERT_EQ(ZQloadLPData(model_, 2, 1, ZQ_MAX, 0, c, b, "LL", 3, beg, nullptr, vals, rows, l, u),
            0);
  // The two values for row 1 are added, 2 + 3 = 5, and the sum stays at the first position, so row
  // 1 still comes before row 0.
  EXPECT_EQ(col(0), (Entries{{1, 5.0}, {0, 7.0}}));
  EXPECT_EQ(model_->nnz, 3);  // the given count is kept
  double lo = 0, hi = 0;
  ZQgetLowerBoundj(model_, 0, &lo);
  ZQgetUpperBoundj(model_, 0, &hi);
  EXPECT_EQ(lo, -1e30);
  EXPECT_EQ(hi, 1e30);
}

TEST_F(LoadLp, MissingBoundsDefaultAndEmptyModelsLoad) {
  const double c[] = {3, 4};
  const int beg[] = {0, 0, 0};
  // With no rows and no entries, the right-hand sides, row letters and matrix arrays may all be
  // null. The costs and begins are still given for the two columns.
  ASSERT_EQ(ZQloadLPData(model_, 0, 2, ZQ_MIN, 0, c, nullptr, nullptr, 0, beg, nullptr, nullptr,
                         nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(model_->lb[1], 0.0);
  EXPECT_EQ(model_->ub[1], 1e30);

  // Zero columns with no costs: room for one column is still kept.
  int rc = 0;
  // A second model is needed because the first is loaded by now, and a loaded model refuses
  // another load.
  ZQmodel *m2 = ZQcreateModel(env_, &rc);
  const int beg0[] = {0};
  EXPECT_EQ(ZQloadLPData(m2, 0, 0, ZQ_MIN, 0, nullptr, nullptr, nullptr, 0, beg0, nullptr, nullptr,
                         nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(m2->nvars_alloc, 1);
  // The fixture does not know this model, so the test has to free it itself.
  ZQdeleteModel(&m2);
}

// One way to spoil a valid problem and the error it must cause. The text is free-form, and the
// generator below turns it into a legal test name.
struct BadLoad {
  const char *what;
  int expected;
  std::function<void(SmallLp &)> spoil;
};

class LoadLpRefusals : public ModelTest, public ::testing::WithParamInterface<BadLoad> {};

// A refusal has to leave the model as if nothing had been tried, which the second, correct load on
// the same model confirms.
TEST_P(LoadLpRefusals, RefusedLoadLeavesAnEmptyReloadableModel) {
  SmallLp bad;
  GetParam().spoil(bad);
  EXPECT_EQ(load(bad), GetParam().expected);
  EXPECT_EQ(model_->status, ZQ_STATUS_UNLOADED);
  EXPECT_EQ(model_->ncons, 0);
  EXPECT_EQ(model_->nvars, 0);
  // The refusal is logged with its message text, and a correct load follows.
  EXPECT_NE(log_.find("Error " + std::to_string(GetParam().expected)), std::string::npos);
  // Would return ZQERR_MODEL_ALREADY_LOADED if the refused load had left the model marked as
  // loaded.
  EXPECT_EQ(load(SmallLp{}), 0);
  EXPECT_EQ(col(1), (Entries{{0, 2.0}, {1, 3.0}}));
}

// Each case breaks one rule. The valid problem declares 6 entries in 7 slots: 8 exceeds the slots,
// 5 disagrees with the sum of the lengths, and row 3 is one past the last row. Column 2 has a
// single slot, so a length of 2 would run into column 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadLpRefusals,
    ::testing::Values(
        BadLoad{"more nonzeros than the last begin", ZQERR_TOTAL_NONZERO_COUNT,
                [](SmallLp &l) { l.nnz = 8; }},
        BadLoad{"lengths not summing to the count", ZQERR_TOTAL_NONZERO_COUNT,
                [](SmallLp &l) { l.nnz = 5; }},
        BadLoad{"negative first begin", ZQERR_BAD_COLUMN_BEGINS, [](SmallLp &l) { l.beg[0] = -1; }},
        BadLoad{"decreasing begins with lengths", ZQERR_BAD_COLUMN_BEGINS,
                [](SmallLp &l) { l.beg[2] = 1; }},
        BadLoad{"length above its span", ZQERR_BAD_COLUMN_LENGTHS,
                [](SmallLp &l) { l.len[2] = 2; }},
        BadLoad{"row letter", ZQERR_BAD_CONSTRAINT_TYPE, [](SmallLp &l) { l.types[1] = 'X'; }},
        BadLoad{"row index", ZQERR_INDEX_OUT_OF_RANGE, [](SmallLp &l) { l.rows[3] = 3; }}),
    [](const auto &info) {
      // GoogleTest allows only letters, digits and underscores, so "row letter" becomes
      // "row_letter". The cast in the loop matters because isalnum is undefined for negative char
      // values.
      std::string s = info.param.what;
      for (auto &ch : s)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return s;
    });

TEST_F(LoadLp, ObjectiveSenseZeroIsRefused) {
  SmallLp lp;
  EXPECT_EQ(
      ZQloadLPData(model_, lp.m, lp.n, 0, 0, lp.c.data(), lp.b.data(), lp.types.data(), lp.nnz,
                   lp.beg.data(), lp.len.data(), lp.vals.data(), lp.rows.data(), nullptr, nullptr),
      ZQERR_BAD_OBJECTIVE_SENSE);
  EXPECT_EQ(model_->nvars, 0);
}

TEST_F(LoadLp, EntryArraysRequiredWheneverTheLastBeginIsPositive) {
  // No nonzeros are declared, but the begins promise two entry slots.
  const double c[] = {1}, b[] = {1};
  // The single column has length 0 but spans slots 0 and 1. What counts is the last begin, 2, not
  // the declared count of 0.
  const int beg[] = {0, 2}, len[] = {0};
  EXPECT_EQ(ZQloadLPData(model_, 1, 1, ZQ_MIN, 0, c, b, "L", 0, beg, len, nullptr, nullptr, nullptr,
                         nullptr),
            ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(model_->status, ZQ_STATUS_UNLOADED);
}

TEST_F(LoadLp, SecondLoadIsRefusedAndKeepsTheData) {
  load_small();
  EXPECT_EQ(load(SmallLp{}), ZQERR_MODEL_ALREADY_LOADED);
  // The refusal must come before any cleanup, otherwise the first model would be lost along with
  // the failed load.
  EXPECT_EQ(model_->ncons, 3);
}

TEST_F(LoadLp, FailedLoadKeepsParametersAndLogFunction) {
  // Set before the load, to show that clearing a failed load removes the problem data but not the
  // settings.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 0), 0);
  SmallLp bad;
  // Row 9 does not exist, since the small problem has three rows.
  bad.rows[0] = 9;
  ASSERT_EQ(load(bad), ZQERR_INDEX_OUT_OF_RANGE);
  int v = -1;
  EXPECT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_NE(model_->stats, nullptr);
}

TEST_F(LoadLp, VarTypesValidateEveryLetterBeforeAnyBoundChanges) {
  load_small();
  // Column 0 would be clipped to [0, 1], but column 3 has a bad letter.
  EXPECT_EQ(ZQloadVarType(model_, "BCCX"), 2041);
  EXPECT_EQ(model_->ub[0], 10.0);
  // No letter was stored at all, not even those that came before the bad one.
  EXPECT_EQ(model_->vartype, nullptr);
  // A binary column whose bounds exclude [0, 1] is refused the same way.
  EXPECT_EQ(
      ZQmodifyLowerBounds(model_, 1, std::vector<int>{2}.data(), std::vector<double>{2}.data()), 0);
  // Column 2 now has lower bound 2 and cannot be binary. Column 0 could be, but must keep its
  // upper bound of 10 because the call is refused as a whole.
  EXPECT_EQ(ZQloadVarType(model_, "BCBC"), ZQERR_VALUE_OUT_OF_RANGE);
  EXPECT_EQ(model_->ub[0], 10.0);
}

TEST_F(LoadLp, BinaryLettersClipBoundsWithoutTouchingTheCallersLetters) {
  SmallLp lp;
  // Fixed at 0.5, which lies inside [0, 1] but is not an integer, so a binary column could take no
  // value.
  lp.lb[1] = 0.5;
  lp.ub[1] = 0.5;
  lp.lb[0] = -3;
  lp.ub[0] = 7;
  ASSERT_EQ(load(lp), 0);
  const char letters[] = "BBIC";
  // Four letters and the terminator, in a writable buffer, so a function that altered its input
  // would be noticed.
  char caller[5];
  std::memcpy(caller, letters, 5);
  ASSERT_EQ(ZQloadVarType(model_, caller), 0);
  // The stored letter of column 1 becomes C, but that change must not be written back into the
  // caller's string.
  EXPECT_STREQ(caller, "BBIC");
  char stored[4];
  ASSERT_EQ(ZQgetVarType(model_, stored), 0);
  EXPECT_EQ(std::string(stored, 4), "BCIC");  // fixed at 0.5: kept continuous
  EXPECT_EQ(model_->lb[0], 0.0);
  EXPECT_EQ(model_->ub[0], 1.0);
  int nc = 0, nb = 0, ni = 0;
  ASSERT_EQ(ZQgetVarTypeCount(model_, &nc, &nb, &ni), 0);
  EXPECT_EQ(nc, 2);
  EXPECT_EQ(nb, 1);
  EXPECT_EQ(ni, 1);
}

TEST_F(LoadLp, SemicontinuousLettersBecomeTheSemicontinuousList) {
  SmallLp lp;
  // Columns 1 and 3 get nonzero lower bounds, so the move from the model's bounds to the
  // semicontinuous list can be followed.
  lp.lb = {0, 2, 0, 3};
  lp.ub = {1, 8, 4, 9};
  ASSERT_EQ(load(lp), 0);
  ASSERT_EQ(ZQloadVarType(model_, "CSIS"), 0);
  int nsc = 0, cols[2];
  double lo[2], up[2];
  ASSERT_EQ(ZQgetSemiContData(model_, &nsc, cols, lo, up), 0);
  ASSERT_EQ(nsc, 2);
  EXPECT_EQ(cols[0], 1);
  EXPECT_EQ(cols[1], 3);
  // The list keeps the original lower bound of 2, which the model's own bound no longer shows.
  EXPECT_EQ(lo[0], 2.0);
  EXPECT_EQ(up[1], 9.0);
  EXPECT_EQ(model_->lb[1], 0.0);  // the model lower bound of a semicontinuous column is 0
  EXPECT_EQ(model_->lb[3], 0.0);
  EXPECT_EQ(model_->vartype[1], 'C');
  // Bound edits refuse semicontinuous columns; a second list load is refused.
  const int j = 1;
  const double v = 1;
  EXPECT_EQ(ZQmodifyUpperBounds(model_, 1, &j, &v), ZQERR_VALUE_OUT_OF_RANGE);
  // The first list is still in place, so another S is refused, and the letters loaded before must
  // survive.
  EXPECT_EQ(ZQloadVarType(model_, "SCCC"), ZQERR_MODEL_ALREADY_LOADED);
  EXPECT_NE(model_->vartype, nullptr);
}

TEST_F(LoadLp, SemicontinuousListChecksIndices) {
  load_small();
  const double l[] = {1, 1}, u[] = {2, 2};
  EXPECT_EQ(ZQloadSemiContData(model_, 2, std::vector<int>{0, 0}.data(), l, u),
            ZQERR_INDEX_DUPLICATE);
  // Index 4 is one past the last column. Index 0 before it is valid, and must not leave an entry
  // in the list.
  EXPECT_EQ(ZQloadSemiContData(model_, 2, std::vector<int>{0, 4}.data(), l, u),
            ZQERR_COLUMN_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(model_->nsc, 0);
  // A count of zero returns success before the model is looked at, so even a null model is
  // accepted.
  EXPECT_EQ(ZQloadSemiContData(nullptr, 0, nullptr, nullptr, nullptr), 0);
}

TEST_F(LoadLp, NamesRoundTripAndLookUp) {
  load_small();
  char *rows[] = {(char *)"cap", (char *)"demand", (char *)"bal"};
  char *cols[] = {(char *)"x", (char *)"y", (char *)"zz", (char *)"w"};
  ASSERT_EQ(ZQloadNameData(model_, "small", "cost", "RHS", "RNG", "BND", rows, cols, nullptr), 0);
  char title[64], obj[64], rhs[64], rng[64], bnd[64], text[64], ctext[64];
  // These receive pointers to the single names, while text and ctext provide the storage for them,
  // so the buffers must outlive the pointers.
  char *rp[3], *cp[4];
  ASSERT_EQ(ZQgetNameData(model_, title, obj, rhs, rng, bnd, rp, text, cp, ctext), 0);
  EXPECT_STREQ(title, "small");
  EXPECT_STREQ(rng, "RNG");
  EXPECT_STREQ(bnd, "BND");
  EXPECT_STREQ(rp[1], "demand");
  EXPECT_STREQ(cp[2], "zz");
  int idx = -5;
  EXPECT_EQ(ZQgetVariableIndex(model_, "zz", &idx), 0);
  EXPECT_EQ(idx, 2);
  EXPECT_EQ(ZQgetConstraintIndex(model_, "bal", &idx), 0);
  EXPECT_EQ(idx, 2);
  EXPECT_EQ(ZQgetConstraintIndex(model_, "nope", &idx), ZQERR_ROW_TOKEN_NOT_FOUND);
  // A failed lookup overwrites the 2 left by the previous call, so a caller cannot mistake an old
  // index for a result.
  EXPECT_EQ(idx, -1);
  EXPECT_EQ(ZQgetVariableIndex(model_, "nope", &idx), ZQERR_COLUMN_TOKEN_NOT_FOUND);
  char name[64];
  EXPECT_EQ(ZQgetVariableNamej(model_, 3, name), 0);
  EXPECT_STREQ(name, "w");
  // Row 3 is out of range. The buffer is emptied as well, so the name of the earlier call does not
  // linger.
  EXPECT_EQ(ZQgetConstraintNamei(model_, 3, name), ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_STREQ(name, "");
  // Reloading names replaces the index built for the old ones.
  char *cols2[] = {(char *)"a", (char *)"b", (char *)"c", (char *)"d"};
  ASSERT_EQ(
      ZQloadNameData(model_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, cols2, nullptr),
      0);
  EXPECT_EQ(ZQgetVariableIndex(model_, "c", &idx), 0);
  EXPECT_EQ(idx, 2);
  // The old name must be gone: an index kept from the first load would still answer 2.
  EXPECT_EQ(ZQgetVariableIndex(model_, "zz", &idx), ZQERR_COLUMN_TOKEN_NOT_FOUND);
}

TEST_F(LoadLp, DuplicateNamesAreReportedAndTheIndexIsNotTrusted) {
  load_small();
  // The load accepts the repeated x. The duplicate is only found when the first lookup builds the
  // index.
  char *cols[] = {(char *)"x", (char *)"y", (char *)"x", (char *)"w"};
  ASSERT_EQ(
      ZQloadNameData(model_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, cols, nullptr),
      0);
  int idx = 0;
  // The name w is unique, yet it is refused too, because the index as a whole could not be built.
  EXPECT_EQ(ZQgetVariableIndex(model_, "w", &idx), ZQERR_INDEX_DUPLICATE);
  EXPECT_EQ(idx, -1);
  EXPECT_EQ(model_->colname_hash_built, 0);
  // Still refused on the next lookup rather than answered from a partial index.
  EXPECT_EQ(ZQgetVariableIndex(model_, "w", &idx), ZQERR_INDEX_DUPLICATE);
}

TEST_F(LoadLp, TransposeSortsColumnsAndKeepsGaps) {
  const double c[] = {1, 1}, b[] = {0, 0, 0};
  // Column 0 has four slots but uses three. The unused slot holds row -1, which must be neither
  // checked nor sorted into the column.
  const int beg[] = {0, 4, 5}, len[] = {3, 1};
  const int rows[] = {2, 0, 1, -1, 1};
  const double vals[] = {20, 0.5, 10, 0, 7};
  ASSERT_EQ(
      ZQloadLPData(model_, 3, 2, ZQ_MIN, 0, c, b, "LLL", 4, beg, len, vals, rows, nullptr, nullptr),
      0);
  ASSERT_EQ(ZQtransposeA(model_), 0);
  EXPECT_EQ(model_->acol_sorted, 1);
  EXPECT_EQ(col(0), (Entries{{0, 0.5}, {1, 10.0}, {2, 20.0}}));
  // Column 1 still begins at 4, so sorting reorders entries within a column and does not close the
  // gap.
  EXPECT_EQ(model_->acol_beg[1], 4);
  ASSERT_EQ(ZQtransposeA(model_), 0);  // already sorted: unchanged
  EXPECT_EQ(col(0), (Entries{{0, 0.5}, {1, 10.0}, {2, 20.0}}));
}

// A range whose smallest value is 0 has an infinite (or undefined) condition
// figure: it is printed as such, never through an exponent taken of it.
TEST_F(LoadLp, DataRangeLinesPrintInfiniteAndUndefinedRatios) {
  load_small();
  ASSERT_EQ(ZQI_LoadBaseStats(model_), 0);
  ASSERT_NE(model_->stats, nullptr);
  // The ratio divides the largest value by the smallest, so a zero smallest value gives infinity.
  // With both at zero, as for the costs below, it is 0/0.
  model_->stats->amin0 = 0.0;                         // ratio inf
  model_->stats->cmin0 = model_->stats->cmax0 = 0.0;  // ratio nan
  log_.clear();
  ASSERT_EQ(ZQI_DisplayDataRange(model_, 1), 0);
  const size_t a = log_.find("Matrix Coef. (A)"), c = log_.find("Obj. Vector  (c)");
  ASSERT_NE(a, std::string::npos) << log_;
  ASSERT_NE(c, std::string::npos) << log_;
  // Searches only the text from the matrix label up to the objective label, so an "inf" on another
  // line cannot satisfy the check.
  EXPECT_NE(log_.substr(a, c - a).find("inf"), std::string::npos) << log_;
  EXPECT_NE(log_.substr(c, 80).find("nan"), std::string::npos) << log_;
}

}  // namespace
}  // namespace model_test
