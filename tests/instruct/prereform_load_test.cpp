// Rows loaded through ZQloadInstruct with the default settings: vector,
// lookup, least-squares, distribution, arctangent and rounding operators
// come back from ZQgetInstruct as elementary code, every other row word for
// word, and the rewritten rows keep the values of the interpreter's own
// kernels. The list operators fill the model's set and all-different data,
// and malformed lists are refused with the model left unloaded.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "instruct/lists_fixture.h"
#include "instruct/prereform_fixture.h"

namespace {

using tarvo_test::Lists;
using tarvo_test::ListsTest;
using tarvo_test::render;

// Loads objective x0 and one constraint row with `row` words over `nvars`
// variables (x3 integer when present) and returns the row as rendered code.
std::string loaded_row(ZQmodel *m, const std::vector<int> &row, const std::vector<double> &nums,
                       int *rc_out) {
  // The bounds keep the operators in their domain: x2, the divisor in the normal rows, stays
  // within [1, 5] and cannot be zero. x3 has type I, which the round_integer case depends on.
  Lists l;
  l.nvars = 5;
  l.vartypes = "CCCIC";
  l.lb = {-10, -10, 1, -5, 0}, l.ub = {10, 10, 5, 5, 10};
  l.nums = nums;
  l.objective().x(0);
  // Appends an empty typed row whose words are then replaced as a whole, so the caller's row goes
  // in exactly as given.
  l.constraint('E').words({});
  l.cons.back() = row;
  *rc_out = l.load(m);
  if (*rc_out) return "";
  // ZQgetInstruct is not told these sizes. A case with more than 4096 code words, 256 numbers or 4
  // rows needs larger buffers.
  std::vector<int> code(4096), rowbeg(4), rowlen(4);
  std::vector<double> values(256);
  if (ZQgetInstruct(m, nullptr, nullptr, nullptr, code.data(), values.data(), nullptr, nullptr,
                    nullptr, rowbeg.data(), rowlen.data(), nullptr, nullptr))
    return "get failed";
  // Index 0 is the one constraint row, so the objective's x0 is not in the text. Number operands
  // are indices into values, which is why render gets both arrays.
  return render(code.data(), rowbeg[0], rowbeg[0] + rowlen[0], values);
}

// An operand after N in row is an index into nums: {N, 2} with nums {3, 4, 10, 20} pushes 10. The
// expected text is postfix, operands before their operator.
struct RewriteCase {
  const char *name;
  std::vector<int> row;
  std::vector<double> nums;
  const char *expected;
};

class LoadedRows : public ListsTest, public ::testing::WithParamInterface<RewriteCase> {};

TEST_P(LoadedRows, ComeBackAsElementaryCode) {
  const RewriteCase &c = GetParam();
  int rc = 0;
  EXPECT_EQ(loaded_row(model_, c.row, c.nums, &rc), c.expected);
  EXPECT_EQ(rc, 0);
}

constexpr int V = EP_PUSH_VAR, N = EP_PUSH_NUM;
// The operands 2, 2 of sumprod split four pushes into (x0, x1) and (x2, x4), giving x0 x2 + x1 x4.
// IF takes condition, value and alternative, so the range lookup nests: below 3 gives 1e30, below
// 4 gives 10, otherwise 20. NORMCDF takes its point first and NRM last, yet both give the same
// text. Rounding x3 falls away because x3 is an integer. The last two rows hold nothing to
// rewrite, and even the added zero must stay.
INSTANTIATE_TEST_SUITE_P(
    Defaults, LoadedRows,
    ::testing::Values(
        RewriteCase{"sumprod", {V, 0, V, 1, V, 2, V, 4, EP_SUMPROD, 2, 2}, {}, "x0 x2 * x1 x4 * +"},
        RewriteCase{"normcdf", {V, 0, V, 1, V, 2, EP_NORMCDF}, {}, "x0 x1 - x2 / PSN"},
        RewriteCase{"nrm", {V, 1, V, 2, V, 0, EP_NRM}, {}, "x0 x1 - x2 / PSN"},
        RewriteCase{"norminv", {V, 0, V, 1, V, 2, EP_NORMINV}, {}, "x0 NORMSINV x2 * x1 +"},
        RewriteCase{"vlookup_exact",
                    {V, 0, N, 0, N, 1, N, 2, N, 3, EP_VLOOKUP, 2, 0},
                    {3, 4, 10, 20},
                    "x0 3 = 10 x0 4 = 20 1e+30 IF IF"},
        RewriteCase{"vlookup_range",
                    {V, 0, N, 0, N, 1, N, 2, N, 3, EP_VLOOKUP, 2, 1},
                    {3, 4, 10, 20},
                    "x0 3 < 1e+30 x0 4 < 10 20 IF IF"},
        // a t + b over the points (t, y) = (1, 3), (2, 5); t is x2
        RewriteCase{"lsq",
                    {V, 0, V, 2, EP_MULTIPLY, V, 1, EP_PLUS, EP_LSQ, 1, 2, 2, 0, 1, 2, 3},
                    {1, 3, 2, 5},
                    "x0 1 * x1 + 3 - SQR x0 2 * x1 + 5 - SQR +"},
        RewriteCase{"atan2r", {V, 0, V, 1, EP_ATAN2R}, {}, "x1 x0 ATAN2"},
        RewriteCase{"round_integer", {V, 3, N, 0, EP_ROUND}, {2}, "x3"},
        RewriteCase{"plain_product", {V, 0, V, 1, EP_MULTIPLY, EP_SIN}, {}, "x0 x1 * SIN"},
        RewriteCase{"zero_sum_kept", {V, 0, N, -8, EP_PLUS, V, 1, EP_MULTIPLY}, {},
                    "x0 0 + x1 *"}),
    [](const auto &info) { return std::string(info.param.name); });

struct ValueCase {
  int op;
  double a, b, value;
};

// Rounding rows are rewritten on every load; their values stay those of
// the interpreter's kernels, negative arguments included.
TEST_F(ListsTest, RewrittenRoundingKeepsKernelValues) {
  // ROUNDUP moves -2.5 away from zero to -3, TRUNC and ROUNDDOWN move toward zero, and ROUND takes
  // the half 2.5 to 3. The places in b are cut to a whole number: 2.7 counts as 2, so 1.2345
  // becomes 1.23. ROUNDUP ignores a tiny excess and leaves 2.0000001 at 2.
  const ValueCase cases[] = {{EP_ROUND, -2.7, 0, -3},     {EP_ROUNDUP, -2.5, 0, -3},
                             {EP_TRUNC, -2.5, 0, -2},     {EP_ROUND, 1.2345, 2.7, 1.23},
                             {EP_ROUNDUP, 2.0000001, 0, 2}, {EP_ROUNDDOWN, -1.99, 1, -1.9},
                             {EP_ROUND, 2.5, 0, 3}};
  for (const ValueCase &c : cases) {
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    ASSERT_NE(m, nullptr);
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_LINEARZ, 1);
    // Both the number and the places are variables, so the rewrite cannot fold them to a constant;
    // their values arrive with the point x below.
    const std::string code = loaded_row(m, {V, 0, V, 1, c.op}, {}, &rc);
    ASSERT_EQ(rc, 0) << c.op;
    EXPECT_EQ(code.find("op"), std::string::npos) << code;  // written with elementary code
    const double x[5] = {c.a, c.b, 1, 0, 0};
    double v = 0;
    ASSERT_EQ(ZQexecuteInstruct(m, 1, 1, 0, 0, 0, 0, x, nullptr, nullptr, &v, nullptr, nullptr,
                                nullptr),
              0);
    EXPECT_NEAR(v, c.value, 1e-12) << c.op << " " << c.a << " " << c.b;
    ZQdeleteModel(&m);
  }
}

struct PointCase {
  const char *name;
  std::vector<int> row;  // over x0..x4 and the numbers below
  std::vector<double> nums, x;
  double value;
};

// Rewritten rows evaluate to the functions they stand for.
TEST_F(ListsTest, RewrittenOperatorsKeepTheirValues) {
  // e1 is the probability that an exponential variable stays below its mean, so the inverses
  // return the mean itself: 3 for expoinv with mean 3, and 1 / 2 for expninv with rate 2.
  const double pi = std::acos(-1.0), e1 = 1 - std::exp(-1.0);
  const double phi0 = 1 / std::sqrt(2 * pi);
  const std::vector<int> three = {V, 0, V, 1, V, 2};
  // Builds x0 x1 x2 op, so the order of a case's x decides which argument is which. NORMPDF takes
  // the deviation last and NRMDENS in the middle, hence (1, 1, 2) and (1, 2, 1) for the same
  // density.
  auto op3 = [&](int op) {
    std::vector<int> r = three;
    r.push_back(op);
    return r;
  };
  // The points have values known by hand: pcc one scale above its centre is 1/2 + atan(1) / pi =
  // 0.75, and pccinv undoes it. In atan2r_swapped x0 = 1 is the ordinate and x1 = -1 the abscissa,
  // which gives 3 pi / 4; exchanged they would give -pi / 4.
  const std::vector<PointCase> cases = {
      {"normpdf", op3(EP_NORMPDF), {}, {1, 1, 2, 0, 0}, phi0 / 2},
      {"nrmdens", op3(EP_NRMDENS), {}, {1, 2, 1, 0, 0}, phi0 / 2},
      {"normcdf", op3(EP_NORMCDF), {}, {1, 1, 2, 0, 0}, 0.5},
      {"norminv", op3(EP_NORMINV), {}, {0.5, 3, 2, 0, 0}, 3},
      {"lgt", op3(EP_LGT), {}, {0, 1, 0, 0, 0}, 0.5},
      {"lgtinv", op3(EP_LGTINV), {}, {0, 1, 0.5, 0, 0}, 0},
      {"lgtdens", op3(EP_LGTDENS), {}, {0, 1, 0, 0, 0}, 0.25},
      {"pcc", op3(EP_PCC), {}, {0, 1, 1, 0, 0}, 0.75},
      {"pccinv", op3(EP_PCCINV), {}, {0, 1, 0.75, 0, 0}, 1},
      {"ccdens", op3(EP_CCDENS), {}, {0, 1, 0, 0, 0}, 1 / pi},
      {"expn", {V, 0, V, 1, EP_EXPN}, {}, {2, 0, 0, 0, 0}, 0},
      {"expoinv", {V, 0, V, 1, EP_EXPOINV}, {}, {e1, 3, 0, 0, 0}, 3},
      {"expninv", {V, 0, V, 1, EP_EXPNINV}, {}, {2, e1, 0, 0, 0}, 0.5},
      {"expdens", {V, 0, V, 1, EP_EXPDENS}, {}, {2, 0, 0, 0, 0}, 2},
      {"vlookup_no_match", {V, 0, N, 0, N, 1, N, 2, N, 3, EP_VLOOKUP, 2, 0}, {3, 4, 10, 20},
       {5, 0, 0, 0, 0}, 1e30},
      {"vlookup_match", {V, 0, N, 0, N, 1, N, 2, N, 3, EP_VLOOKUP, 2, 0}, {3, 4, 10, 20},
       {4, 0, 0, 0, 0}, 20},
      {"vlookup_below_keys", {V, 0, N, 0, N, 1, N, 2, N, 3, EP_VLOOKUP, 2, 1}, {3, 4, 10, 20},
       {2, 0, 0, 0, 0}, 1e30},
      {"vlookup_between_keys", {V, 0, N, 0, N, 1, N, 2, N, 3, EP_VLOOKUP, 2, 1}, {3, 4, 10, 20},
       {3.5, 0, 0, 0, 0}, 10},
      // SUMIF(x; keys 1, 2; values x1, x2) at x = 2 is x2
      {"sumif", {V, 0, N, 0, N, 1, V, 1, V, 2, EP_SUMIF, 2}, {1, 2}, {2, 5, 7, 0, 0}, 7},
      // [x0 x1] [[1 2] [3 4]] [x0 x1]' at (1, 2): 1 + 5 * 2 + 4 * 4 = 27
      {"quadprod", {N, 0, N, 1, N, 2, N, 3, V, 0, V, 1, EP_QUADPROD, 2}, {1, 2, 3, 4},
       {1, 2, 0, 0, 0}, 27},
      {"vmult", {V, 0, V, 1, V, 2, EP_VMULT, 3}, {}, {2, 3, 4, 0, 0}, 24},
      {"vpush", {EP_VPUSH_VAR, 2, 0, 1, EP_MULTIPLY}, {}, {2, 3, 0, 0, 0}, 6},
      {"atan2r_swapped", {V, 0, V, 1, EP_ATAN2R}, {}, {1, -1, 0, 0, 0}, 3 * pi / 4},
  };
  for (const PointCase &c : cases) {
    int rc = 0;
    ZQmodel *m = ZQcreateModel(env_, &rc);
    ASSERT_NE(m, nullptr);
    ZQsetModelIntParameter(m, ZQ_IPARAM_NLP_LINEARZ, 1);
    const std::string code = loaded_row(m, c.row, c.nums, &rc);
    ASSERT_EQ(rc, 0) << c.name;
    double v = 0;
    // The interpreter answers 1e30 ("no match") as an instability, value written.
    const int want = c.value >= 1e30 ? ZQERR_NUMERIC_INSTABILITY : 0;
    ASSERT_EQ(ZQexecuteInstruct(m, 1, 1, 0, 0, 0, 0, c.x.data(), nullptr, nullptr, &v, nullptr,
                                nullptr, nullptr),
              want)
        << c.name << ": " << code;
    // The standard normal kernels are accurate to about 1e-8.
    EXPECT_NEAR(v, c.value, 1e-7 * (1 + std::fabs(c.value))) << c.name << ": " << code;
    ZQdeleteModel(&m);
  }
}

// The three set rows become the record numbers 0, 1 and 2 (the reserved
// operands -8 and -6, then a new number) and the model holds three sets.
TEST_F(ListsTest, SetRowsFillTheModelsSets) {
  Lists l;
  l.nvars = 4;
  l.objective().x(0);
  // A set row is the operator, the type, the member count and the members; EP_CARD has its limit
  // in place of the type. The counts 2, 3 and 3 add up to the 8 entries of cols.
  l.constraint('N').words({EP_SETS, 1, 2, 0, 1});
  l.constraint('N').words({EP_SETS, 2, 3, 1, 2, 3});
  l.constraint('N').words({EP_CARD, 2, 3, 0, 2, 3});
  ASSERT_EQ(l.load(model_), 0);
  int nsets = 0, nnz = 0;
  char types[3];
  int card[3], cnt[3], beg[3], cols[8];
  ASSERT_EQ(ZQgetSETSData(model_, &nsets, &nnz, types, card, cnt, beg, cols), 0);
  ASSERT_EQ(nsets, 3);
  EXPECT_EQ(nnz, 8);
  EXPECT_EQ(std::vector<int>(types, types + 3), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(card[2], 2);
  // The members of the three sets follow one another in row order: places 0 to 1, 2 to 4 and 5 to
  // 7.
  EXPECT_EQ(std::vector<int>(cols, cols + 8), (std::vector<int>{0, 1, 1, 2, 3, 0, 2, 3}));
  std::vector<int> code(64), rowbeg(3), rowlen(3);
  std::vector<double> nums(16);
  ASSERT_EQ(ZQgetInstruct(model_, nullptr, nullptr, nullptr, code.data(), nums.data(), nullptr,
                          nullptr, nullptr, rowbeg.data(), rowlen.data(), nullptr, nullptr),
            0);
  EXPECT_EQ(std::vector<int>(code.begin() + rowbeg[0], code.begin() + rowbeg[0] + 2),
            (std::vector<int>{EP_PUSH_NUM, -8}));
  EXPECT_EQ(std::vector<int>(code.begin() + rowbeg[1], code.begin() + rowbeg[1] + 2),
            (std::vector<int>{EP_PUSH_NUM, -6}));
  ASSERT_EQ(rowlen[2], 2);
  EXPECT_EQ(code[rowbeg[2]], EP_PUSH_NUM);
  // The number 2 has no reserved operand, so its operand must be a table index. This check guards
  // the lookup below, which a negative operand would take outside nums.
  ASSERT_GE(code[rowbeg[2] + 1], 0);
  EXPECT_EQ(nums[code[rowbeg[2] + 1]], 2.0);
}

TEST_F(ListsTest, AllDifferentMembersBecomeIntegersInsideTheRange) {
  Lists l;
  l.nvars = 5;
  l.lb = {-10, 0, 2, -1e30, 0}, l.ub = {10, 3, 9, 1e30, 1};
  l.objective().x(4);
  // The words are the member count 4, the range 1 to 4, then the members. x4 is not a member,
  // which shows that a variable outside the list keeps its type.
  l.constraint('N').words({EP_ALLDIFF, 4, 1, 4, 0, 1, 2, 3});
  ASSERT_EQ(l.load(model_), 0);
  char types[5];
  double lb[5], ub[5];
  ASSERT_EQ(ZQgetInstruct(model_, nullptr, nullptr, types, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, lb, ub),
            0);
  EXPECT_EQ(std::string(types, 5), "IIIIC");
  // The new bounds are the old ones cut to [1, 4]: x1 goes from [0, 3] to [1, 3], x2 from [2, 9]
  // to [2, 4], and the unbounded x3 gets the whole range.
  EXPECT_EQ(std::vector<double>(lb, lb + 4), (std::vector<double>{1, 1, 2, 1}));
  EXPECT_EQ(std::vector<double>(ub, ub + 4), (std::vector<double>{4, 3, 4, 4}));
  int n = 0, sizes[1], lower[1], upper[1];
  ASSERT_EQ(ZQgetALLDIFFData(model_, &n, sizes, lower, upper, nullptr, nullptr), 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(sizes[0], 4);
  EXPECT_EQ(lower[0], 1);
  EXPECT_EQ(upper[0], 4);
}

struct RefusalCase {
  const char *name;
  std::vector<int> row;
  int error;
};

class RefusedLists : public ListsTest, public ::testing::WithParamInterface<RefusalCase> {};

// A malformed list operator ends the load: nothing of it stays behind.
TEST_P(RefusedLists, LeaveTheModelUnloaded) {
  const RefusalCase &c = GetParam();
  Lists l;
  l.nvars = 4;
  // The least-squares row indexes these two numbers with its last operands 0 and 1, so it fails on
  // its variable 7 and not on a number.
  l.nums = {1, 3};
  l.objective().x(0);
  l.constraint('N').words({EP_SETS, 1, 2, 0, 1});  // a good set before the bad row
  l.constraint('N');
  l.cons.back() = c.row;
  EXPECT_EQ(l.load(model_), c.error);
  // Starting at -1 keeps a call that writes no count from passing for an empty model.
  int nsets = -1, nalldiff = -1;
  EXPECT_EQ(ZQgetSETSData(model_, &nsets, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(nsets, 0);
  ZQgetALLDIFFData(model_, &nalldiff, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(nalldiff, 0);
  int code[8];
  EXPECT_NE(ZQgetInstruct(model_, nullptr, nullptr, nullptr, code, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  // The model takes a good load afterwards.
  Lists ok;
  ok.nvars = 1;
  ok.objective().x(0);
  ok.constraint('G').x(0);
  EXPECT_EQ(ok.load(model_), 0);
}

// A type 2 set with one member is refused, a limit of 3 exceeds 2 members, and the range 1 to 3
// has three values for four members. EP_POSD of order 2 has 2 * 3 / 2 = 3 places, too few for 4
// entries, and its row indices end at 1. With four variables, index 4 is already out of range.
// Order 65536 would need 2147516416 places, above the int limit of 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Defaults, RefusedLists,
    ::testing::Values(
        RefusalCase{"sos2_one_member", {EP_SETS, 2, 1, 0}, ZQERR_BAD_COLUMN_LENGTHS},
        RefusalCase{"sets_type_4", {EP_SETS, 4, 2, 0, 1}, ZQERR_INSTRUCTION_SYNTAX},
        RefusalCase{"card_above_members", {EP_CARD, 3, 2, 0, 1}, ZQERR_INSTRUCTION_SYNTAX},
        RefusalCase{"push_before_sets", {EP_PUSH_VAR, 0, EP_SETS, 1, 1, 0},
                    ZQERR_INSTRUCTION_SYNTAX},
        RefusalCase{"alldiff_range_too_small", {EP_ALLDIFF, 4, 1, 3, 0, 1, 2, 3},
                    ZQERR_INSTRUCTION_SYNTAX},
        RefusalCase{"posd_too_many_entries",
                    {EP_POSD, 2, 4, 0, 0, 0, 1, 1, 0, 2, 1, 1, 3, 1, 1},
                    ZQERR_INSTRUCTION_SYNTAX},
        RefusalCase{"posd_entry_row_2", {EP_POSD, 2, 1, 0, 2, 0}, ZQERR_INDEX_OUT_OF_RANGE},
        // 65536 (65536 + 1) / 2 places do not fit an int: refused, not wrapped
        RefusalCase{"posd_places_beyond_int", {EP_POSD, 65536, 0}, ZQERR_INSTRUCTION_SYNTAX},
        RefusalCase{"set_member_out_of_range", {EP_SETS, 1, 2, 0, 4}, ZQERR_INDEX_OUT_OF_RANGE},
        RefusalCase{"card_member_negative", {EP_CARD, 1, 2, -1, 1}, ZQERR_INDEX_OUT_OF_RANGE},
        RefusalCase{"posd_variable_out_of_range", {EP_POSD, 2, 1, 9, 1, 0},
                    ZQERR_INDEX_OUT_OF_RANGE},
        RefusalCase{"lsq_data_variable_out_of_range",
                    {EP_PUSH_VAR, 0, EP_LSQ, 1, 1, 7, 0, 1},
                    ZQERR_INDEX_OUT_OF_RANGE}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
