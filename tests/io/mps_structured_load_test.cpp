// MPS files with quadratic, cone, set and indicator sections loaded into a
// model, written back and read again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "io_test_util.h"
#include "model/model.h"
#include "model/results.h"
#include "tarvo.h"

namespace {

using iotest::ScratchDir;

// Loads small MPS texts with ZQreadMPSFile and checks the resulting model through its fields and
// through the getter calls. The tests write their inputs to dir_ and take models from fresh(),
// which records them so that TearDown() can delete them ahead of the environment they came from.
// round_trip() writes a model and reads the file into a second one, so the first stays available
// for comparison. qc() and pool_of() turn quadratic terms and pool objectives into plain values
// that == can compare.
class MpsStructured : public testing::Test {
 protected:
  void SetUp() override {
    int err = 0;
    env_ = ZQcreateEnv(&err, nullptr);
    ASSERT_NE(env_, nullptr) << err;
  }
  void TearDown() override {
    // Models are deleted before env_, which they were created from. The loop variable is a copy,
    // so models_ keeps its old pointers and must not be used afterwards.
    for (ZQmodel *m : models_) ZQdeleteModel(&m);
    ZQdeleteEnv(&env_);
  }
  ZQmodel *fresh() {
    int err = 0;
    ZQmodel *m = ZQcreateModel(env_, &err);
    // This has to be EXPECT: the ASSERT macros return without a value and so do not compile in a
    // function that returns a pointer.
    EXPECT_NE(m, nullptr) << err;
    models_.push_back(m);
    return m;
  }
  using Term = std::tuple<int, int, int, double>;
  static std::vector<Term> qc(ZQmodel *m) {
    const size_t n = static_cast<size_t>(m->nqc_nnz);
    // The spare element gives each vector real storage, so data() is a usable address even when
    // nqc_nnz is 0.
    std::vector<int> r(n + 1), a(n + 1), b(n + 1);
    std::vector<double> v(n + 1);
    EXPECT_EQ(ZQgetQCData(m, r.data(), a.data(), b.data(), v.data()), 0);
    std::vector<Term> out;
    for (size_t k = 0; k < n; ++k) out.emplace_back(r[k], a[k], b[k], v[k]);
    return out;
  }
  // Reads back what `m` writes.
  ZQmodel *round_trip(ZQmodel *m) {
    const std::string p = dir_.path("rt.mps");
    EXPECT_EQ(ZQwriteMPSFile(m, p.c_str(), 0), 0);
    ZQmodel *back = fresh();
    EXPECT_EQ(ZQreadMPSFile(back, p.c_str(), 0), 0);
    return back;
  }
  ScratchDir dir_;
  ZQenv *env_ = nullptr;
  std::vector<ZQmodel *> models_;
};

TEST_F(MpsStructured, QuadraticProgramLoadsItsObjectiveTerms) {
  IOTEST_REQUIRE_DATA();
  // share2qp.mps keeps its QUADOBJ section after a first ENDATA; joined into
  // one model it is the quadratic program.
  std::string text = iotest::read_file(iotest::data_path("sample/share2qp.mps"));
  // Everything from the first ENDATA up to QUADOBJ is dropped, including the second NAME line. The
  // ENDATA that closes the joined text comes from the tail.
  const size_t cut = text.find("ENDATA\nNAME"), quad = text.find("QUADOBJ");
  ASSERT_NE(cut, std::string::npos);
  // substr() throws when its start is npos, so a missing section has to stop the test here.
  ASSERT_NE(quad, std::string::npos);
  const std::string path = dir_.write("share2qp.mps", text.substr(0, cut) + text.substr(quad));
  ZQmodel *m = fresh();
  ASSERT_EQ(ZQreadMPSFile(m, path.c_str(), 0), 0);
  ASSERT_GT(m->nqc_nnz, 0);
  ASSERT_EQ(m->nqcrows, 1);
  // Row -1 stands for the objective. One quadratic row with that index means no term was attached
  // to a constraint.
  EXPECT_EQ(m->qc_row[0], -1);
  for (const auto &[row, c1, c2, v] : qc(m)) {
    EXPECT_EQ(row, -1);
    EXPECT_LE(c1, c2);
    EXPECT_NE(v, 0.0);
  }
  // The file gives both triangles with equal values: one entry per pair.
  int c1 = -1, c2 = -1;
  ASSERT_EQ(ZQgetVariableIndex(m, "010101", &c1), 0);
  ASSERT_EQ(ZQgetVariableIndex(m, "010105", &c2), 0);
  // Terms keep the smaller column index first, so the looked-up pair is put in order before
  // comparing. A count of 1 with 6.27 shows that the mirrored entry was neither stored separately
  // nor added, which would give 12.54.
  int pairs = 0;
  for (const auto &[row, a, b, v] : qc(m))
    if (a == std::min(c1, c2) && b == std::max(c1, c2)) {
      ++pairs;
      EXPECT_DOUBLE_EQ(v, 6.27);
    }
  EXPECT_EQ(pairs, 1);
  ZQmodel *back = round_trip(m);
  // Vector equality covers the order of the terms and the exact doubles, so the written digits
  // must restore each value completely.
  EXPECT_EQ(qc(back), qc(m));
}

TEST_F(MpsStructured, ConesAndSetsLoadWithTheirNames) {
  // Columns are numbered in order of appearance: a 0, b 1, c 2, d 3, e 4. The set holds b and c,
  // the two columns between its markers, and k2 skips d, so its third member is column 4.
  const std::string path =
      dir_.write("cones.mps",
                 "NAME\nROWS\n N obj\n L c1\nCOLUMNS\n a obj 1 c1 1\n S1 SOS 'MARKER' 'SOSORG'\n"
                 " b c1 1\n c c1 1\n S1 SOS 'MARKER' 'SOSEND'\n d c1 1\n e c1 1\nRHS\n rhs c1 5\n"
                 "CSECTION k1 0.0 QUAD\n a\n"
                 "CSECTION k2 0.5 PPOW\n b\n c\n e\nENDATA\n");
  ZQmodel *m = fresh();
  ASSERT_EQ(ZQreadMPSFile(m, path.c_str(), 0), 0);
  ASSERT_EQ(m->ncones, 2);
  char type = 0;
  double alpha = 0;
  int nnz = 0, cols[8];
  ASSERT_EQ(ZQgetConeDatai(m, 1, &type, &alpha, &nnz, cols), 0);
  EXPECT_EQ(type, 'P');
  EXPECT_DOUBLE_EQ(alpha, 0.5);
  ASSERT_EQ(nnz, 3);
  EXPECT_EQ(cols[2], 4);
  int cone = -1;
  ASSERT_EQ(ZQgetConeIndex(m, "k2", &cone), 0);
  EXPECT_EQ(cone, 1);
  int nsets = 0, setcols[4];
  // nnz is reused here and now counts set members, no longer the three members of cone k2.
  ASSERT_EQ(ZQgetSETSData(m, &nsets, &nnz, nullptr, nullptr, nullptr, nullptr, setcols), 0);
  ASSERT_EQ(nsets, 1);
  EXPECT_EQ(nnz, 2);
  EXPECT_EQ(setcols[0], 1);

  ZQmodel *back = round_trip(m);
  EXPECT_EQ(back->ncones, 2);
  // One member of k1 plus three of k2.
  EXPECT_EQ(back->ncone_nnz, 4);
  ASSERT_EQ(ZQgetConeIndex(back, "k2", &cone), 0);
  ASSERT_EQ(ZQgetSETSData(back, &nsets, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(nsets, 1);
}

TEST_F(MpsStructured, IndicatorRowsLoadAndRefusedOnesLeaveTheModelEmpty) {
  // z sits between the integer markers and has upper bound 1, which is what lets it serve as an
  // indicator column.
  const std::string ok =
      dir_.write("ind.mps",
                 "NAME\nROWS\n N obj\n L c1\n L c2\nCOLUMNS\n x c1 1\n MARKER 'MARKER' 'INTORG'\n"
                 " z c2 1\n MARKER 'MARKER' 'INTEND'\nRHS\n rhs c1 4\nBOUNDS\n UP bnd z 1\n"
                 "INDICATORS\n IF c1 z 1\n IF c2 z 0\nENDATA\n");
  ZQmodel *m = fresh();
  ASSERT_EQ(ZQreadMPSFile(m, ok.c_str(), 0), 0);
  ASSERT_EQ(m->nind, 2);
  // Entry 1 comes from "IF c2 z 0": row 1, column 1, active at value 0.
  EXPECT_EQ(m->ind_row[1], 1);
  EXPECT_EQ(m->ind_col[1], 1);
  EXPECT_EQ(m->ind_val[1], 0);
  // The right-hand side of c1 is kept with its indicator entry.
  EXPECT_EQ(m->ind_rhs[0], 4.0);
  ZQmodel *back = round_trip(m);
  EXPECT_EQ(back->nind, 2);

  // The indicator column is continuous: the loader refuses it and the read
  // leaves the model empty so that another file can be read into it.
  const std::string bad = dir_.write(
      "bad.mps",
      "NAME\nROWS\n N obj\n L c1\nCOLUMNS\n x c1 1\n z c1 1\nRHS\nINDICATORS\n IF c1 z 1\n"
      "ENDATA\n");
  ZQmodel *b = fresh();
  EXPECT_EQ(ZQreadMPSFile(b, bad.c_str(), 0), 2041);
  EXPECT_EQ(b->nvars, 0);
  EXPECT_EQ(b->nind, 0);
  EXPECT_EQ(ZQreadMPSFile(b, ok.c_str(), 0), 0);
}

TEST_F(MpsStructured, FurtherObjectivesGoToTheObjectivePool) {
  const std::string path = dir_.write(
      "pool.mps",
      "NAME\nROWS\n N obj 1 0.5 0.01 0.02 1\n L c1\n N o2 2 1.5 0.1 0.2 -1\n N o3\nCOLUMNS\n"
      " x obj 1 c1 1\n x o2 4\n x o3 8\n y o2 6\n y c1 1\nRHS\n rhs c1 3\nENDATA\n");
  ZQmodel *m = fresh();
  ASSERT_EQ(ZQreadMPSFile(m, path.c_str(), 0), 0);
  int nobj = 0;
  ASSERT_EQ(ZQgetInfo(m, 11064, &nobj), 0);
  // o3 has no settings on its row and is not counted, although x has a coefficient in it.
  EXPECT_EQ(nobj, 2);  // the model's own objective and o2
  double v = 0;
  // The numbers after o2 are 2 1.5 0.1 0.2 -1. The four queries on entry 1 return the first,
  // second, fifth and fourth of them, in that order.
  ASSERT_EQ(ZQgetObjPoolParam(m, 1, 11073, &v), 0);
  EXPECT_EQ(v, 2.0);
  ASSERT_EQ(ZQgetObjPoolParam(m, 1, 11074, &v), 0);
  EXPECT_EQ(v, 1.5);
  ASSERT_EQ(ZQgetObjPoolParam(m, 1, 11075, &v), 0);
  EXPECT_EQ(v, -1.0);
  ASSERT_EQ(ZQgetObjPoolParam(m, 1, 11076, &v), 0);
  EXPECT_DOUBLE_EQ(v, 0.2);
  // Entry 0 is the model's own objective. It answers -1 although its row starts with 1, whereas o2
  // returns its first number as written.
  ASSERT_EQ(ZQgetObjPoolParam(m, 0, 11073, &v), 0);
  EXPECT_EQ(v, -1.0);
  ASSERT_EQ(ZQfreeObjPool(m), 0);
}

// A pool objective as it matters to a solve: its settings and its costs in
// the minimisation form (pool costs are kept in the model's sense).
struct PoolObjective {
  double rank, weight, abstol, reltol;
  std::vector<double> mincost;
  // The comparison is exact for each double, with no tolerance.
  bool operator==(const PoolObjective &) const = default;
};

std::vector<PoolObjective> pool_of(ZQmodel *m) {
  std::vector<PoolObjective> out;
  int nobj = 0;
  if (ZQgetInfo(m, 11064, &nobj) != 0) return out;
  // The pool hangs on one of two pointers, and the LP one is taken first. With nobj at 0 the loop
  // never touches p, so it may be null then.
  const KKT *p = m->kkt_objpool_lp ? m->kkt_objpool_lp : m->kkt_objpool_mip;
  for (int k = 0; k < nobj; ++k) {
    PoolObjective o{};
    EXPECT_EQ(ZQgetObjPoolParam(m, k, 11073, &o.rank), 0);
    EXPECT_EQ(ZQgetObjPoolParam(m, k, 11074, &o.weight), 0);
    EXPECT_EQ(ZQgetObjPoolParam(m, k, 11077, &o.abstol), 0);
    EXPECT_EQ(ZQgetObjPoolParam(m, k, 11076, &o.reltol), 0);
    const double *c = static_cast<const double *>(p->objlist->entries[k].aux2);
    // aux2 is read as a dense array with one cost per column. Multiplying by objsense turns a cost
    // of 4 into -4 when the sense is -1, so models of either sense compare in one form.
    for (int j = 0; j < m->nvars; ++j) o.mincost.push_back(m->objsense * c[j]);
    out.push_back(o);
  }
  return out;
}

// The pool's further objectives are written as N rows with their settings
// and read back into the same pool, in both layouts and for either sense of
// the model; the written model keeps its rows.
TEST_F(MpsStructured, ObjectivePoolSurvivesWriteAndRead) {
  // z has no entry in a constraint or in the first objective, only 1e-9 in o3, so both the column
  // and its tiny cost must survive the write.
  const std::string body =
      "ROWS\n N obj 1 0.5 0.01 0.02 1\n L c1\n N o2 2 1.5 0.1 0.2 -1\n N o3 3 0.25 0 0.5\n"
      "COLUMNS\n x obj 1 c1 1\n x o2 4 o3 -1\n y o2 6 c1 1\n y o3 0.125\n z o3 1e-9\n"
      "RHS\n rhs c1 3\nBOUNDS\n UP bnd z 2\nENDATA\n";
  for (const char *head : {"NAME pool\n", "NAME pool\nOBJSENSE\n    MAX\n"})
    for (int layout : {1, 0}) {
      SCOPED_TRACE(std::string(head) + std::to_string(layout));
      ZQmodel *m = fresh();
      ASSERT_EQ(ZQreadMPSFile(m, dir_.write("pool.mps", head + body).c_str(), 0), 0);
      const std::vector<PoolObjective> want = pool_of(m);
      // pool_of() returns an empty vector when its query fails, and two empty pools would compare
      // equal. The size check rules that out.
      ASSERT_EQ(want.size(), 3u);
      EXPECT_EQ(want[1].weight, 1.5);
      EXPECT_EQ(want[0].abstol, 0.01);  // the objective row's settings
      const std::string out = dir_.path("out" + std::to_string(layout) + ".mps");
      // The file name depends on the layout alone, so the second head would otherwise find the
      // output of the first.
      std::filesystem::remove(out);
      ASSERT_EQ(ZQwriteMPSFile(m, out.c_str(), layout), 0);
      // Writing the further objectives as N rows must not leave extra rows in the source model.
      EXPECT_EQ(m->ncons, 1);
      const std::string text = iotest::read_file(out);
      // The names o2 and o3 are not written; pool entries 1 and 2 appear under numbered names.
      EXPECT_NE(text.find(" N  OBJ1"), std::string::npos) << text;
      EXPECT_NE(text.find(" N  OBJ2"), std::string::npos) << text;
      ZQmodel *back = fresh();
      ASSERT_EQ(ZQreadMPSFile(back, out.c_str(), layout), 0) << text;
      EXPECT_EQ(back->ncons, 1);
      EXPECT_EQ(pool_of(back), want) << text;
    }
}

// A pool of one objective (no further objectives) writes the plain row.
TEST_F(MpsStructured, ObjectiveRowSettingsAloneMakeNoPool) {
  ZQmodel *m = fresh();
  ASSERT_EQ(ZQreadMPSFile(m,
                          dir_.write("one.mps",
                                     "NAME\nROWS\n N obj 1 0.5 0.01 0.02\n L c\nCOLUMNS\n"
                                     " x obj 1 c 1\nRHS\nENDATA\n")
                              .c_str(),
                          0),
            0);
  int nobj = 0;
  ZQgetInfo(m, 11064, &nobj);
  EXPECT_EQ(nobj, 0);
  const std::string out = dir_.path("one_out.mps");
  ASSERT_EQ(ZQwriteMPSFile(m, out.c_str(), 1), 0);
  // The line break straight after the name shows that no settings follow it.
  EXPECT_NE(iotest::read_file(out).find("\n N  obj\n"), std::string::npos)
      << iotest::read_file(out);
}

}  // namespace
