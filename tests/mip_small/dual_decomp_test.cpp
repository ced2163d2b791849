// Blocks joined by linking columns: one block cut out with its linking
// copies first (mode 1) or without them (mode 0), its map back into the
// model, the refusals; and the dual decomposition through the MIP entry,
// whose joint model with the tying rows reaches the model's optimum while
// the model itself is left to the ordinary solve.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "common/mip_oracle.h"
#include "mip/small/block_models.h"
#include "model/model.h"
#include "tarvo.h"

namespace tarvo_test {
namespace {

constexpr int kBlocks = 3, kLink = 2, kOwn = 3, kRowsPerBlock = 2;
constexpr int kN = kLink + kBlocks * kOwn, kM = kBlocks * kRowsPerBlock;

int block_of_col(int j) { return j < kLink ? 0 : 1 + (j - kLink) / kOwn; }
int block_of_row(int i) { return 1 + i / kRowsPerBlock; }

// Three blocks of three binaries, each row also holding both linking binaries.
DenseMip linked_blocks(std::mt19937 &rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  DenseMip d = make_dense_mip(kN, 0, 1, {});
  for (int j = 0; j < kN; ++j) d.cost[static_cast<size_t>(j)] = pick(-6, 6);
  for (int i = 0; i < kM; ++i) {
    for (int j = 0; j < kN; ++j) {
      const bool in = j < kLink || block_of_col(j) == block_of_row(i);
      d.a.push_back(in ? pick(1, 5) * (j < kLink && i % 2 ? -1 : 1) : 0);
    }
    d.sense.push_back(i % 2 ? 'G' : 'L'), d.rhs.push_back(i % 2 ? -3 : 7), ++d.m;
  }
  return d;
}

int keep_text(ZQmodel *, const char *line, void *data) {
  *static_cast<std::string *>(data) += line;
  return 0;
}

class DualDecompTest : public EnvModelTest {
 protected:
  void load(const DenseMip &d, bool names) {
    ASSERT_EQ(load_dense_mip(model_, d), 0);
    if (!names) return;
    std::vector<std::array<char, 16>> rn(static_cast<size_t>(d.m)), cn(static_cast<size_t>(d.n));
    std::vector<char *> rp, cp;
    for (int i = 0; i < d.m; ++i) {
      std::snprintf(rn[static_cast<size_t>(i)].data(), 16, "r%d", i);
      rp.push_back(rn[static_cast<size_t>(i)].data());
    }
    for (int j = 0; j < d.n; ++j) {
      std::snprintf(cn[static_cast<size_t>(j)].data(), 16, "x%d", j);
      cp.push_back(cn[static_cast<size_t>(j)].data());
    }
    ASSERT_EQ(ZQloadNameData(model_, "t", "obj", "rhs", "rng", "bnd", rp.data(), cp.data(), nullptr),
              0);
  }
  void load_structure() {
    std::vector<int> rb(kM), cb(kN);
    for (int i = 0; i < kM; ++i) rb[static_cast<size_t>(i)] = block_of_row(i);
    for (int j = 0; j < kN; ++j) cb[static_cast<size_t>(j)] = block_of_col(j);
    ASSERT_EQ(ZQloadBlockStructure(model_, kBlocks + 1, rb.data(), cb.data(), 3), 0);
  }
  ZQmodel *empty() {
    int rc = 0;
    ZQmodel *k = ZQcreateModel(env_, &rc);
    owned_.push_back(k);
    return k;
  }
  void TearDown() override {
    for (ZQmodel *&k : owned_) ZQdeleteModel(&k);
    EnvModelTest::TearDown();
  }
  static std::string col_name(const ZQmodel *m, int j) { return m->colname_buf + m->colname_off[j]; }
  std::vector<ZQmodel *> owned_;
};

TEST_F(DualDecompTest, OrderedBlockWithAndWithoutItsLinkingCopies) {
  std::mt19937 rng(3109);
  const DenseMip d = linked_blocks(rng);
  load(d, true);
  load_structure();
  for (int mode : {1, 0}) {
    SCOPED_TRACE(mode);
    ZQmodel *sub = empty();
    ASSERT_EQ(ZQIgetOrderedSubmodel(model_, sub, 2, mode), 0);
    const int first = mode ? 0 : kLink;  // model columns the sub-model starts at
    std::vector<int> cols;
    if (mode) cols = {0, 1};
    for (int j = kLink + kOwn; j < kLink + 2 * kOwn; ++j) cols.push_back(j);
    ASSERT_EQ(sub->nvars, static_cast<int>(cols.size()));
    ASSERT_EQ(sub->ncons, kRowsPerBlock);
    EXPECT_EQ(sub->parent_block, 2);
    for (int q = 0; q < sub->nvars; ++q) {
      const int j = cols[static_cast<size_t>(q)];
      EXPECT_EQ(sub->blockinfo->col_block[q], j < kLink ? ~j : j) << q;
      char want[16];
      std::snprintf(want, sizeof want, "x%d", j);
      EXPECT_EQ(col_name(sub, q), std::string(want));
      EXPECT_EQ(sub->cost[q], d.cost[static_cast<size_t>(j)]);
    }
    for (int r = 0; r < sub->ncons; ++r) {
      const int i = sub->blockinfo->row_block[r];
      EXPECT_EQ(block_of_row(i), 2);
      char type = 0;
      double rhs = 0;
      int nnz = 0;
      std::vector<int> idx(static_cast<size_t>(sub->nvars) + 1);
      std::vector<double> val(static_cast<size_t>(sub->nvars) + 1);
      ASSERT_EQ(ZQgetLPConstraintDatai(sub, r, &type, &rhs, &nnz, idx.data(), val.data()), 0);
      EXPECT_EQ(type, d.sense[static_cast<size_t>(i)]);
      EXPECT_EQ(rhs, d.rhs[static_cast<size_t>(i)]);
      EXPECT_EQ(nnz, sub->nvars);  // every column of the block and each link is in each row
      for (int t = 0; t < nnz; ++t)
        EXPECT_EQ(val[static_cast<size_t>(t)],
                  d.at(i, cols[static_cast<size_t>(idx[static_cast<size_t>(t)])]));
    }
    (void)first;
  }
  // block 0 alone: the linking columns
  ZQmodel *links = empty();
  ASSERT_EQ(ZQIgetOrderedSubmodel(model_, links, 0, 1), 0);
  EXPECT_EQ(links->nvars, kLink);
}

TEST_F(DualDecompTest, OrderedBlockRefusals) {
  std::mt19937 rng(7);
  const DenseMip d = linked_blocks(rng);
  ZQmodel *sub = empty();
  load(d, true);
  EXPECT_EQ(ZQIgetOrderedSubmodel(model_, sub, 1, 1), ZQERR_INFO_NOT_AVAILABLE);  // no structure
  load_structure();
  EXPECT_EQ(ZQIgetOrderedSubmodel(nullptr, sub, 1, 1), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQIgetOrderedSubmodel(model_, sub, kBlocks + 1, 1), ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(ZQIgetOrderedSubmodel(model_, sub, -1, 1), ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(ZQIgetOrderedSubmodel(model_, sub, 1, 2), ZQERR_ERROR_IN_INPUT);
  EXPECT_EQ(sub->nvars, 0);
  // a linking row
  std::vector<int> rb(kM), cb(kN);
  for (int i = 0; i < kM; ++i) rb[static_cast<size_t>(i)] = i == 0 ? 0 : block_of_row(i);
  for (int j = 0; j < kN; ++j) cb[static_cast<size_t>(j)] = block_of_col(j);
  ASSERT_EQ(ZQloadBlockStructure(model_, kBlocks + 1, rb.data(), cb.data(), 3), 0);
  EXPECT_EQ(ZQIgetOrderedSubmodel(model_, sub, 2, 1), ZQERR_INFO_NOT_AVAILABLE);
  // no names
  ZQdeleteModel(&model_);
  int rc = 0;
  model_ = ZQcreateModel(env_, &rc);
  load(d, false);
  load_structure();
  EXPECT_EQ(ZQIgetOrderedSubmodel(model_, sub, 1, 1), ZQERR_INFO_NOT_AVAILABLE);
}

// Decomposition type 3: the joint model with the tying rows is the model; the model still gets its own
// (ordinary) solve, with the new costs when they change.
TEST_F(DualDecompTest, JointModelWithTheTyingRowsReachesTheOptimum) {
  std::mt19937 rng(3108);
  for (int t = 0; t < 3; ++t) {
    SCOPED_TRACE(t);
    DenseMip d = linked_blocks(rng);
    const std::optional<double> best = oracle_optimum(d);
    ASSERT_TRUE(best.has_value());
    ZQdeleteModel(&model_);
    int rc = 0;
    model_ = ZQcreateModel(env_, &rc);
    load(d, true);
    std::string log;
    ZQsetModelLogfunc(model_, keep_text, &log);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_DECOMPOSITION_TYPE, 3);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_PRINTLEVEL, 1);
    int st = 0;
    ASSERT_EQ(ZQsolveMIP(model_, &st), 0) << log;
    double obj = 0;
    ASSERT_EQ(ZQgetMIPSolution(model_, &obj, nullptr), 0);
    EXPECT_NEAR(obj, *best, 1e-9);
    const size_t a = log.find("\nSolving without linking rows\n");
    const size_t b = log.find("\nappending linking rows\n");
    const size_t c = log.find("\nsolving with linking rows\n");
    ASSERT_NE(a, std::string::npos) << log;
    ASSERT_NE(b, std::string::npos);
    ASSERT_NE(c, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    double free_obj = 0, tied_obj = 0;
    int s1 = 0, s2 = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + log.find("k=0, obj=", a), "k=0, obj=%lf, stat=%d",
                          &free_obj, &s1), 2);
    ASSERT_EQ(std::sscanf(log.c_str() + log.find("k=0, obj=", c), "k=0, obj=%lf, stat=%d",
                          &tied_obj, &s2), 2);
    EXPECT_EQ(s2, ZQ_STATUS_OPTIMAL);
    EXPECT_NEAR(tied_obj, *best, 1e-5);
    (void)free_obj, (void)s1;  // every copy still carries the linking costs: no bound
  }
}

// A decomposition type asked of the environment reaches every model created
// in it, the joint and block models too: they must solve themselves whole,
// not decompose again.
TEST_F(DualDecompTest, TypeFromTheEnvironmentDoesNotRecurse) {
  std::mt19937 rng(41);
  const DenseMip d = linked_blocks(rng);
  ASSERT_EQ(ZQsetEnvIntParameter(env_, ZQ_IPARAM_DECOMPOSITION_TYPE, 3), 0);
  ZQdeleteModel(&model_);
  int rc = 0;
  model_ = ZQcreateModel(env_, &rc);
  load(d, true);
  int st = 0;
  ASSERT_EQ(ZQsolveMIP(model_, &st), 0);
  double obj = 0;
  ASSERT_EQ(ZQgetMIPSolution(model_, &obj, nullptr), 0);
  EXPECT_NEAR(obj, *oracle_optimum(d), 1e-9);
  ASSERT_EQ(ZQsetEnvIntParameter(env_, ZQ_IPARAM_DECOMPOSITION_TYPE, 0), 0);
}

}  // namespace
}  // namespace tarvo_test
