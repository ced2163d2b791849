// The LU interface: engine choice, parameter copy from the owning model,
// forwarding rules of each engine, result thinning and counters, the
// services of the owning model, and dump names.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "lu/clu.h"
#include "lu_fixture.h"

namespace {

using namespace lutest;

// A 3 x 5 work record: two structural columns and three slacks; the basis
// (0, 1, slack of row 2) is nonsingular.
struct Small {
  std::vector<int> ind = {0, 1, 1, 2, 0, 1, 2};
  std::vector<double> val = {2, 1, 3, 1, 1, 1, 1};
  std::vector<lu_spcol> col;
  // The basis columns are (2, 1, 0), (0, 3, 1) and (0, 0, 1): lower triangular with determinant 2
  // * 3 * 1 = 6.
  std::vector<int> rbas = {0, 1, 4};
  glp_lu g;
  // The record g points into this object's own vectors, so a Small must outlive every use of g,
  // and a copy would still point at the original's arrays.
  explicit Small(int mode) {
    int beg[] = {0, 2, 4, 5, 6, 7};
    for (int j = 0; j < 5; ++j) {
      lu_spcol c;
      c.len = beg[j + 1] - beg[j];
      c.ind = ind.data() + beg[j];
      c.val = val.data() + beg[j];
      col.push_back(c);
    }
    g.m = 3;
    g.n = 2;
    g.nnz = 7;
    // Taken only after the loop, because push_back may move the array.
    g.col = col.data();
    g.rbas = rbas.data();
    g.lucore = mode;
  }
};

// Row-major, the layout dense_solve expects: row r, position p sits at r * 3 + p. Plain assignment
// is enough because no column lists a row twice.
std::vector<double> dense_basis_of(const Small &s) {
  std::vector<double> B(9, 0.0);
  for (int p = 0; p < 3; ++p) {
    const lu_spcol &c = s.col[s.rbas[p]];
    for (int e = 0; e < c.len; ++e) B[c.ind[e] * 3 + p] = c.val[e];
  }
  return B;
}

// Stands in for a model: the interface only hands the pointer to the services.
struct FakeModel {
  std::string log;
  std::vector<std::string> regions;
  int iter = 0;
};
// The pointer is good only for handing back to from_model; nothing may read it as a ZQmodel.
ZQmodel *as_model(FakeModel *f) { return reinterpret_cast<ZQmodel *>(f); }
FakeModel *from_model(ZQmodel *m) { return reinterpret_cast<FakeModel *>(m); }

void fake_log(ZQmodel *m, const char *text) { from_model(m)->log += text; }
// Answers success for every id, but only 11703 carries iter; the rest read 0.
int fake_quickback(ZQmodel *m, int id, int *v) {
  *v = id == 11703 ? from_model(m)->iter : 0;
  return 0;
}
// Records the start of a region and ignores the other calls, so the list shows each timed region
// once, in order.
void fake_prof(ZQmodel *m, const char *region, int start) {
  if (start) from_model(m)->regions.push_back(region);
}

TEST(LuInterface, EngineChoiceByMode) {
  struct {
    int mode, rc;
  } cases[] = {{3, 0}, {4, 0}, {5, 2029}, {6, 2029}, {7, 2029}, {0, 2029}};
  for (auto c : cases) {
    Small s(c.mode);
    EXPECT_EQ(ZQI_lu_create(&s.g), c.rc) << "mode " << c.mode;
    EXPECT_EQ(s.g.clu != nullptr, c.mode == 3);
    EXPECT_EQ(s.g.slu != nullptr, c.mode == 4);
    EXPECT_EQ(s.g.glu, nullptr);
    EXPECT_EQ(ZQI_lu_stat(&s.g), 5);
    // Deleting runs after failed creations too: it has to accept a record holding no engine, and
    // it must leave the engine pointers null.
    ZQI_lu_delete(&s.g);
    EXPECT_EQ(s.g.clu, nullptr);
    EXPECT_EQ(s.g.slu, nullptr);
  }
}

TEST(LuInterface, ParametersComeFromTheOwningModelOnly) {
  Small a(4), b(4);
  // Both records carry the same settings; only b gets a model, so the differing answers for id
  // 1000 come from that alone.
  for (Small *s : {&a, &b}) {
    s->g.lupar.num_candits = 7;
    s->g.lupar.print_level = 1;
    s->g.lupar.lp_prtfg = 0x8000;
    s->g.lupar.spvtol_ftran = 0.3;
    s->g.mkweps = 0.25;
  }
  FakeModel fm;
  // The model has to be in place before creation, which is when the settings reach the engine.
  b.g.model = as_model(&fm);
  ASSERT_EQ(ZQI_lu_create(&a.g), 0);
  ASSERT_EQ(ZQI_lu_create(&b.g), 0);
  int v = 0;
  ZQI_lu_get_ipar(&a.g, 1000, &v);
  EXPECT_EQ(v, 4);  // no model: engine defaults
  ZQI_lu_get_ipar(&b.g, 1000, &v);
  EXPECT_EQ(v, 7);
  ZQI_lu_get_ipar(&b.g, 1002, &v);
  EXPECT_EQ(v, 0x8000);  // larger of the print level and the trace bit
  double x = 0;
  ZQI_lu_get_dpar(&b.g, 1106, &x);
  EXPECT_EQ(x, 0.3);
  ZQI_lu_get_dpar(&b.g, 1103, &x);
  EXPECT_EQ(x, 0.25);
  ZQI_lu_delete(&a.g);
  ZQI_lu_delete(&b.g);
}

TEST(LuInterface, NativeEngineAnswers) {
  Small s(3);
  ASSERT_EQ(ZQI_lu_create(&s.g), 0);
  // Mode 3 leaves this value alone through all three factorisations, where mode 4 overwrites it
  // with the engine's own tolerance.
  s.g.mkweps = 0.123;
  for (int k = 0; k < 3; ++k) ASSERT_EQ(ZQI_lu_fact(&s.g), 0);
  int v = 0;
  EXPECT_EQ(ZQI_lu_get_iinfo(&s.g, 21500, &v), 0);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(ZQI_lu_get_iinfo(&s.g, 21503, &v), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(ZQI_lu_get_iinfo(&s.g, 3004, &v), 2009);
  EXPECT_EQ(ZQI_lu_get_condest(&s.g, 2), 1.0);
  EXPECT_EQ(ZQI_lu_get_rcond(&s.g), 1.0);
  EXPECT_EQ(s.g.mkweps, 0.123);
  EXPECT_EQ(ZQI_lu_get_rank(&s.g), 3);
  // A marker: a query refused with 2009 must leave the caller's variable untouched.
  double x = -1;
  EXPECT_EQ(ZQI_lu_get_dpar(&s.g, 1103, &x), 2009);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(ZQI_lu_get_dinfo(&s.g, 3101, &x), -1);
  EXPECT_EQ(ZQI_lu_get_dinfo(&s.g, 3100, &x), 2009);
  // Zero is accepted here, although the slu engine and the glu adapter refuse it for the same id
  // with 2024.
  EXPECT_EQ(ZQI_lu_set_ipar(&s.g, 1000, 0), 0);
  EXPECT_EQ(ZQI_lu_redim(&s.g, 2), 2029);
  EXPECT_EQ(ZQI_lu_profiles(&s.g), nullptr);
  EXPECT_EQ(ZQI_lu_num_profiled(&s.g), 19);
  ZQI_lu_delete(&s.g);
}

TEST(LuInterface, RelativePivotToleranceIsKeptWhateverTheEngineAnswers) {
  Small s(5);  // the glu adapter cannot be created: its setters answer 2010
  EXPECT_EQ(ZQI_lu_create(&s.g), 2029);
  EXPECT_EQ(ZQI_lu_set_dpar(&s.g, 1103, 0.77), 2010);
  EXPECT_EQ(s.g.mkweps, 0.77);
  Small t(4);
  ASSERT_EQ(ZQI_lu_create(&t.g), 0);
  EXPECT_EQ(ZQI_lu_set_dpar(&t.g, 1103, 0.6), 0);
  EXPECT_EQ(t.g.mkweps, 0.6);
  ASSERT_EQ(ZQI_lu_fact(&t.g), 0);
  double x = 0;
  ZQI_lu_get_dpar(&t.g, 1103, &x);
  EXPECT_EQ(t.g.mkweps, x);  // read back after every factorisation
  EXPECT_GT(t.g.rcond, 0);
  ZQI_lu_delete(&t.g);
}

TEST(LuInterface, SparsifyThinsOnlySparseEnoughVectors) {
  Vec a(4);
  // One entry of four remains, 0.25 against the limit 0.5, so the vector becomes a list; 1e-20
  // counts as zero and is dropped.
  a.set_dense({0, 3, 0, 1e-20});
  ZQI_lu_sparsify(4, &a.v, 0.5);
  ASSERT_EQ(a.v.nnz, 1);
  EXPECT_EQ(a.v.ind[0], 1);
  EXPECT_EQ(a.v.val[0], 3);
  Vec b(4);
  // Three of four is 0.75, above the limit: the vector stays dense, marked by nnz = -1.
  b.set_dense({1, 2, 3, 0});
  ZQI_lu_sparsify(4, &b.v, 0.5);
  EXPECT_EQ(b.v.nnz, -1);
}

TEST(LuInterface, SolveCountersFollowResultForm) {
  for (int mode : {3, 4}) {
    Small s(mode);
    ASSERT_EQ(ZQI_lu_create(&s.g), 0);
    ASSERT_EQ(ZQI_lu_fact(&s.g), 0);
    Vec rhs(3), res(3);
    rhs.set_dense({1, 2, 3});
    ZQI_lu_ftran(&s.g, &rhs.v, &res.v, 0);
    EXPECT_EQ(res.v.ndense, 1) << mode;
    // The result is (1/6, -1/3, 1). It has no zero entry, yet it is counted as sparse, so the
    // count does not hinge on a zero being present.
    rhs.set_sparse({0, 0, 1});
    ZQI_lu_btran(&s.g, &rhs.v, &res.v);
    EXPECT_EQ(res.v.nsparse, 1) << mode;
    std::vector<double> ref;
    ASSERT_TRUE(dense_solve(dense_basis_of(s), 3, {0, 0, 1}, true, &ref));
    EXPECT_LT(max_rel_diff(res.dense(3), ref), 1e-14);
    ZQI_lu_delete(&s.g);
  }
}

TEST(LuInterface, ModelServicesLogProgressAndTiming) {
  Small s(4);
  FakeModel fm;
  fm.iter = 1234;
  s.g.model = as_model(&fm);
  s.g.lupar.print_level = 1;
  s.g.proflevel = 1;
  s.g.lusrv.log = fake_log;
  s.g.lusrv.quickback = fake_quickback;
  s.g.lusrv.prof = fake_prof;
  ASSERT_EQ(ZQI_lu_create(&s.g), 0);
  ASSERT_EQ(ZQI_lu_fact(&s.g), 0);
  // rfind with position 0 tests for a prefix; iter appears padded to six digits.
  EXPECT_EQ(fm.log.rfind("\nLI: i:001234", 0), 0u) << fm.log;
  EXPECT_NE(fm.log.find("(OK)"), std::string::npos);
  Vec rhs(3), res(3);
  rhs.set_dense({1, 0, 0});
  ZQI_lu_ftran(&s.g, &rhs.v, &res.v, 0);
  std::vector<std::string> want = {"f_ZQI_lufactor", "f_ftran"};
  EXPECT_EQ(fm.regions, want);
  ZQI_lu_delete(&s.g);
}

TEST(LuInterface, DumpNamesAreBoundedAndFollowTheModelFile) {
  // No engine is created: the name comes from the record's fields alone, so n can be set to 5
  // without matching the columns held.
  Small s(4);
  s.g.m = 3;
  s.g.n = 5;
  s.g.nfact = 2;
  char buf[255];
  ASSERT_EQ(ZQI_lu_dump_name(&s.g, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "./lu/temp.lu.3x5.2");
  s.g.parent_file_name = "parent.mps";
  s.g.parent_file_dir = "/data";
  ZQI_lu_dump_name(&s.g, buf, sizeof buf);
  EXPECT_STREQ(buf, "/data/lu/parent.slu.3x5.2");
  // The model's own file wins over the parent's. Only the last extension goes, so afiro.mps.gz
  // keeps its .mps.
  s.g.file_name = "afiro.mps.gz";
  s.g.file_dir = "/models";
  s.g.lucore = 3;
  ZQI_lu_dump_name(&s.g, buf, sizeof buf);
  EXPECT_STREQ(buf, "/models/lu/afiro.mps.clu.3x5.2");
  std::string longdir(400, 'd');
  s.g.file_dir = longdir.c_str();
  // A directory of 400 characters cannot fit in 255: the call fails, but buf must still end in a
  // terminator within its bounds.
  EXPECT_EQ(ZQI_lu_dump_name(&s.g, buf, sizeof buf), -1);
  EXPECT_LT(std::strlen(buf), sizeof buf);
  // Too long a name: nothing is written and the dump still answers 0.
  EXPECT_EQ(ZQI_lu_dump(&s.g, nullptr), 0);
}

TEST(LuInterface, DumpWritesTheEngineFactors) {
  // A directory of this process's own, so that runs side by side do not meet.
  std::string dir = testing::TempDir() + "lu_dump_test" + std::to_string(getpid());
  std::filesystem::create_directories(dir + "/lu");
  for (int mode : {3, 4}) {
    Small s(mode);
    ASSERT_EQ(ZQI_lu_create(&s.g), 0);
    ASSERT_EQ(ZQI_lu_fact(&s.g), 0);
    std::string path = dir + "/lu/f" + std::to_string(mode);
    EXPECT_EQ(ZQI_lu_dump(&s.g, path.c_str()), 0);
    EXPECT_GT(std::filesystem::file_size(path), 0u);
    // Names from the model's file, under its directory.
    s.g.file_name = "model.mps";
    s.g.file_dir = dir.c_str();
    // With this set the factorisation writes the dump itself. The name takes m, n and nfact as
    // they stand, hence 3x2.4.
    s.g.prtfg_b25 = 1;
    s.g.nfact = 4;
    ASSERT_EQ(ZQI_lu_fact(&s.g), 0);
    std::string expect = dir + "/lu/model" + (mode == 3 ? ".clu" : ".slu") + ".3x2.4";
    EXPECT_TRUE(std::filesystem::exists(expect)) << expect;
    ZQI_lu_delete(&s.g);
  }
  std::filesystem::remove_all(dir);
  Small g(5);
  // A record without an engine and a null record are told apart by their answers.
  EXPECT_EQ(ZQI_lu_dump(&g.g, "x"), 2009);
  EXPECT_EQ(ZQI_lu_dump(nullptr, "x"), -1);
}

TEST(LuInterface, MumpsEntriesAreNotOffered) {
  EXPECT_EQ(ZQloadMUMPS(nullptr), 2029);
  EXPECT_EQ(ZQunloadMUMPS(nullptr), 2029);
  EXPECT_EQ(ZQgetMUMPSDllName(nullptr), nullptr);
}

}  // namespace
