// The exported symmetry functions as a host uses them: null arguments, the
// log lines, the orbit and graph files, and the ends of a search (leaf
// limit, time limit, interrupt, presolve asked inside a MIP solve).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "mip/sym/sym.h"
#include "model/model.h"
#include "model/model_names.h"
#include "mip_sym/sym_fixture.h"

namespace sym_test {
namespace {

// A file that cannot be opened yields an empty string, so a missing output file shows up as a
// failed text comparison in the caller.
std::string read_file(const std::string &path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A fresh directory under the test's temporary area.
std::string temp_dir(const char *tag) {
  const char *base = std::getenv("TMPDIR");
  // The process id keeps test processes that run at the same time out of each other's directory.
  // Callers delete their files before rmdir, which removes empty directories only.
  std::string dir = std::string(base ? base : "/tmp") + "/sym_" + tag + "_" +
                    std::to_string(static_cast<long>(getpid()));
  mkdir(dir.c_str(), 0700);
  return dir;
}

TEST_F(SymModelTest, NullArgumentsAndReleaseAreSafe) {
  // Outputs start at -1 here and below, so that an expected 0 proves the call wrote it.
  int a = -1, b = -1;
  EXPECT_EQ(ZQgetOrbitInfo(nullptr, &a, &b, nullptr, nullptr), ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQdeleteSymmetry(nullptr), 0);
  // Two kinds of null are covered: no address of a handle above, and here a valid address that
  // holds a null handle.
  ZQsymInfo *none = nullptr;
  EXPECT_EQ(ZQdeleteSymmetry(&none), 0);
  int err = -1;
  EXPECT_EQ(ZQfindSymmetry(nullptr, &err), nullptr);
  EXPECT_EQ(err, ZQERR_ILLEGAL_NULL_POINTER);

  // A model without data: nothing to search, an empty result.
  ZQsetModelIntParameter(model_, ZQ_IPARAM_FIND_SYMMETRY_LEVEL, 2);
  ZQsymInfo *empty = ZQfindSymmetry(model_, &err);
  EXPECT_EQ(err, 0);
  int ne = -1, no = -1;
  EXPECT_EQ(ZQgetOrbitInfo(empty, &ne, &no, nullptr, nullptr), 0);
  EXPECT_EQ(ne, 0);
  EXPECT_EQ(no, 0);
  ZQdeleteSymmetry(&empty);

  // x0 and x1 can be swapped while x2 differs from both, so the group has a single generator.
  load(three_binaries(1, 1, 2));
  ZQsetModelIntParameter(model_, ZQ_IPARAM_FIND_SYMMETRY_LEVEL, 2);
  // The error pointer may be null too; success then shows in the handle alone.
  ZQsymInfo *h = ZQfindSymmetry(model_, nullptr);
  ASSERT_NE(h, nullptr);
  int ngen = -1;
  EXPECT_EQ(ZQgetOrbitInfo(h, &ngen, nullptr, nullptr, nullptr), 0);  // null outputs skipped
  EXPECT_EQ(ngen, 1);
  EXPECT_EQ(ZQdeleteSymmetry(&h), 0);
  // Deleting clears the caller's handle, and a cleared handle may be deleted again, as checked
  // above.
  EXPECT_EQ(h, nullptr);
}

TEST_F(SymModelTest, PrintBitTwoLogsTheSearchAndItsCounts) {
  load(three_binaries(1, 1, 2));
  std::string log;
  ZQsetModelLogfunc(model_, collect_log, &log);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_FIND_SYMMETRY_PRINT_LEVEL, 2);
  Orbits o = search(2);
  EXPECT_EQ(o.err, 0);
  EXPECT_NE(log.find("\nSearching for symmetry group...\n"), std::string::npos);
  // All coefficients equal: no value vertices, n + m vertices.
  EXPECT_NE(log.find("Number of vertices: 4\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Number of generators: 1\n"), std::string::npos);
  EXPECT_NE(log.find("Number of variable orbits: 2\n"), std::string::npos);
  // Without this the generator line of the first search would still be in the log and the check
  // for its absence would fail.
  log.clear();
  search(-1);  // orbit cells only: no generator line
  EXPECT_EQ(log.find("Number of generators"), std::string::npos);
  // Two coefficient values in column 0: value vertices join the count.
  load(binaries(2, {{1, 2}, {2, 1}}, {'L', 'L'}, {2, 2}));
  ZQsetModelLogfunc(model_, collect_log, &log);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_FIND_SYMMETRY_PRINT_LEVEL, 2);
  log.clear();
  // Swapping the columns turns the rows (1,2) and (2,1) into each other, and swapping the rows as
  // well restores the matrix, so both columns form one orbit.
  EXPECT_EQ(search(2).sets(), (std::set<std::vector<int>>{{0, 1}}));
  // Two columns and two rows give 4 vertices. The other 4 are value vertices, as many as the
  // matrix has nonzeros.
  EXPECT_NE(log.find("Number of vertices: 8\n"), std::string::npos) << log;
}

TEST_F(SymModelTest, PrintBitFourLogsEveryTimerLine) {
  load(three_binaries(1, 1, 1));
  std::string log;
  ZQsetModelLogfunc(model_, collect_log, &log);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_FIND_SYMMETRY_PRINT_LEVEL, 4);
  EXPECT_EQ(search(2).err, 0);
  // Just the fixed start of each line is compared, because the measured times differ from run to
  // run.
  for (const char *line : {"Generating graph time: ", "Initializing graph partition time: ",
                           "Generating searching tree time: ", "Refining time: ",
                           "Sorting time: ", "Step 1 time: ", "Step 18 time: "})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  // The print level is a bit mask: 4 turns on the timers without the messages of bit 2.
  EXPECT_EQ(log.find("Searching for symmetry group"), std::string::npos);  // bit 2 only
}

// M(1,1,2) written as dir/m.mps (with or without names) and read back.
class SymFileTest : public SymModelTest {
 protected:
  // Writes the model, deletes it and reads it into a new one, so that the model under test came
  // from a file in dir. The output files of the search are then expected beside that file.
  void load_from_file(const std::string &dir, bool named) {
    load(three_binaries(1, 1, 2));
    if (named) {
      // The names are writable arrays because the name table is a char ** and string literals do
      // not convert to char * in C++.
      char x0[] = "x0", x1[] = "x1", x2[] = "x2", r0[] = "r0";
      char *cols[] = {x0, x1, x2}, *rows[] = {r0};
      ASSERT_EQ(ZQloadNameData(model_, "m", nullptr, nullptr, nullptr, nullptr, rows, cols,
                               nullptr), 0);
    }
    const std::string path = dir + "/m.mps";
    ASSERT_EQ(ZQwriteMPSFile(model_, path.c_str(), 2), 0);
    int rc = 0;
    ZQdeleteModel(&model_);
    model_ = ZQcreateModel(env_, &rc);
    ASSERT_EQ(ZQreadMPSFile(model_, path.c_str(), 2), 0);
  }
};

TEST_F(SymFileTest, OrbitFileListsColumnOrbitsNextToTheModelFile) {
  const std::string dir = temp_dir("orb");
  load_from_file(dir, true);
  std::string log;
  ZQsetModelLogfunc(model_, collect_log, &log);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_FIND_SYMMETRY_PRINT_LEVEL, 8);
  EXPECT_EQ(search(2).err, 0);
  EXPECT_EQ(read_file(dir + "/m.orb"), "Orbit 1: x0, x1;\nOrbit 2: x2;\n");
  EXPECT_NE(log.find("Orbit information is output to file " + dir + "/m.orb\n"), std::string::npos);
  // The first file has to go before the second search; otherwise the access check below would find
  // it and prove nothing.
  std::remove((dir + "/m.orb").c_str());
  ZQsetModelIntParameter(model_, ZQ_IPARAM_FIND_SYMMETRY_PRINT_LEVEL, 0);
  search(2);
  EXPECT_EQ(access((dir + "/m.orb").c_str(), F_OK), -1);  // written only when asked
  std::remove((dir + "/m.mps").c_str());
  rmdir(dir.c_str());
}

TEST_F(SymModelTest, UnnamedColumnsAreWrittenByNumber) {
  const std::string dir = temp_dir("unnamed");
  load(three_binaries(1, 1, 2));
  ASSERT_EQ(model_col_name(model_, 0), nullptr);
  // This model was not read from a file, so its directory and file name are set by hand; the orbit
  // file is expected at dir/m.orb.
  std::snprintf(model_->file_dir, sizeof model_->file_dir, "%s", dir.c_str());
  std::snprintf(model_->file_name, sizeof model_->file_name, "m.mps");
  ZQsetModelIntParameter(model_, ZQ_IPARAM_FIND_SYMMETRY_PRINT_LEVEL, 8);
  search(2);
  // An unnamed column is written as C and its index from 0 in seven digits, while the orbits
  // themselves are numbered from 1.
  EXPECT_EQ(read_file(dir + "/m.orb"), "Orbit 1: C0000000, C0000001;\nOrbit 2: C0000002;\n");
  std::remove((dir + "/m.orb").c_str());
  rmdir(dir.c_str());
}

// Each edge appears at both of its ends: the columns list row vertex 3, and vertex 3 lists its
// columns from high to low. The f= line holds the cells before any branching, with x2 apart from
// x0 and x1.
TEST_F(SymFileTest, GraphFileIsACommandScriptWithTheRootPartition) {
  const std::string dir = temp_dir("dre");
  load_from_file(dir, true);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_FIND_SYMMETRY_PRINT_LEVEL, 32);
  search(2);
  // Columns 0..2, row vertex 3; cells {x0,x1} | {x2} | {r0}.
  const std::string expect = "n=4 As g\n  0 : 3;\n  1 : 3;\n  2 : 3;\n  3 : 2 1 0;\nf=[0,1|2|3]\n>" +
                             dir + "/m.ans\n? x o\nq\n";
  EXPECT_EQ(read_file(dir + "/m.dre"), expect);
  std::remove((dir + "/m.dre").c_str());
  std::remove((dir + "/m.mps").c_str());
  rmdir(dir.c_str());
}

// The cases cover a dot in the directory, which stays, a name with two dots, which loses its last
// part only, the directory ".", which adds no prefix, and an empty file name, which becomes
// "model".
TEST(SymFileName, ExtensionIsReplacedInTheBaseNameOnly) {
  struct Case {
    const char *dir, *file, *expect;
  } cases[] = {{"a.b", "model", "a.b/model.orb"},
               {"dir", "m.mps", "dir/m.orb"},
               {".", "m.x.mps", "m.x.orb"},
               {"", "", "model.orb"}};
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ZQmodel *m = ZQcreateModel(env, &rc);
  for (const Case &c : cases) {
    std::snprintf(m->file_dir, sizeof m->file_dir, "%s", c.dir);
    std::snprintf(m->file_name, sizeof m->file_name, "%s", c.file);
    char out[600];
    lsym_file_name(m, ".orb", out, sizeof out);
    EXPECT_STREQ(out, c.expect);
  }
  // The model was created from the environment, so it is deleted first.
  ZQdeleteModel(&m);
  ZQdeleteEnv(&env);
}

// The leaf limit ends the search with success and the partial result.
TEST_F(SymModelTest, LeafLimitEndsInSuccessWithItsMessage) {
  // Three rows each hold one pair of columns. Swaps within a pair and exchanges of whole pairs
  // join all six columns into one orbit, which needs several generators.
  load(binaries(6, {{1, 1, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0}, {0, 0, 0, 0, 1, 1}}, {'L', 'L', 'L'},
                {1, 1, 1}));
  std::string log;
  ZQsetModelLogfunc(model_, collect_log, &log);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_FIND_SYMMETRY_LEVEL, 2);
  ZQsetModelIntParameter(model_, ZQ_IPARAM_FIND_SYMMETRY_PRINT_LEVEL, 2);
  SymSearch *s = static_cast<SymSearch *>(std::calloc(1, sizeof(SymSearch)));
  ASSERT_EQ(lsym_initialize_sym_search(model_, s), 0);
  // The search is started through its internal steps so that the limit can be set between
  // initialization and the run.
  s->options.leaf_limit = 2;
  int err = -1;
  SymInfo *info = lsym_finish_search(s, 0, lt_get_cputime(), &err);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(err, 0);
  EXPECT_NE(log.find("Leaf node limit has been reached!\n"), std::string::npos);
  EXPECT_EQ(info->num_generators, 1);  // only the second leaf was tested
  EXPECT_GT(info->num_col_orbits, 1);  // partial: not yet one orbit of all six
  ZQIdeleteSymInfo(&info);
  // The same model without the small limit reaches the single orbit, so the partial result above
  // came from the limit.
  EXPECT_EQ(search(2).norb, 1);
}

// A nonzero return asks the running search to stop.
int stop_at_once(ZQmodel *, int, void *) { return 1; }

TEST_F(SymModelTest, TimeLimitAndInterruptKeepTheOrbitsFoundSoFar) {
  load(three_binaries(1, 1, 2));
  // With zero seconds allowed the time is up at once. The call reports the limit as an error but
  // still fills in the orbits, each column on its own.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_TIMLIM, 0), 0);
  Orbits o = search(2);
  EXPECT_EQ(o.err, ZQERR_TIME_LIMIT);
  EXPECT_EQ(o.norb, 3);  // nothing merged yet: every column alone
  load(three_binaries(1, 1, 2));
  // A callback interval of 0 lets even this very short search reach the callback.
  ASSERT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_CALLBACKFREQ, 0.0), 0);
  ZQsetCallback(model_, stop_at_once, nullptr);
  o = search(2);
  EXPECT_EQ(o.err, ZQERR_USER_INTERRUPT);
  EXPECT_EQ(o.norb, 3);
}

// Carries the result out of the callback. The initial -1 is not a code the test expects, so a
// search that did not run cannot pass for a refused one.
struct InsideMip {
  int err = -1;
  bool called = false;
};

int search_inside_mip(ZQmodel *model, void *data, double, double *) {
  auto *r = static_cast<InsideMip *>(data);
  // Later calls return at once, so err keeps the answer of the first search. Returning 0 lets the
  // MIP solve go on.
  if (r->called) return 0;
  r->called = true;
  ZQsetModelIntParameter(model, ZQ_IPARAM_FIND_SYMMETRY_LEVEL, 1);
  ZQsymInfo *h = ZQfindSymmetry(model, &r->err);
  // No check of h is needed, since deleting a null handle is allowed.
  ZQdeleteSymmetry(&h);
  return 0;
}

TEST_F(SymModelTest, PresolvedSearchInsideAMipSolveIsRefused) {
  load(three_binaries(-1, -1, -2));
  InsideMip r;
  ZQsetMIPCallback(model_, search_inside_mip, &r);
  int status = 0;
  ASSERT_EQ(ZQsolveMIP(model_, &status), 0);
  // Without a call from the solver the error code below would say nothing about the refusal.
  ASSERT_TRUE(r.called);
  EXPECT_EQ(r.err, ZQERR_INFO_NOT_AVAILABLE);
}

TEST_F(SymModelTest, PresolvedSearchIsOwnedByTheSearchAndNotHandedOut) {
  // A fixed column and a row of one entry give the presolve work to do.
  DenseMip d = binaries(5,
                        {{1, 1, 0, 0, 1}, {0, 0, 1, 1, 1}, {1, 0, 1, 0, 1}, {0, 1, 0, 1, 1},
                         {1, 1, 1, 1, 0}},
                        {'L', 'L', 'L', 'L', 'G'}, {2, 2, 2, 2, 1}, -1.0);
  // Column 4 is fixed at 1. Taking it out turns the first four rows into pair rows with limit 1
  // over x0,x1, x2,x3, x0,x2 and x1,x3. These form a cycle of four columns, which keeps x0 to x3
  // in one orbit.
  d.lb[4] = d.ub[4] = 1.0;
  d.cost[4] = 0.0;
  // Runs once with integer columns and once with continuous ones; both must give the same outcome.
  for (bool integer : {true, false}) {
    load(d, integer);
    std::string log;
    ZQsetModelLogfunc(model_, collect_log, &log);
    ZQsetModelIntParameter(model_, ZQ_IPARAM_FIND_SYMMETRY_LEVEL, 3);
    int err = -1;
    ZQsymInfo *h = ZQfindSymmetry(model_, &err);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(err, 0) << integer;
    EXPECT_EQ(model_->prep_model, nullptr);  // the copy belonged to the search
    EXPECT_NE(log.find("Ori. size (m, n, nz,  nip):"), std::string::npos) << log;
    EXPECT_NE(log.find("Time Consumed in probing: "), std::string::npos) << log;
    EXPECT_NE(log.find("New  size (m, n, nz,  nip): "), std::string::npos) << log;
    // x0..x3 stay interchangeable in whatever was searched.
    // The fixed column is gone from the copy, so its orbits are not the model's.
    EXPECT_EQ(h->presolved, 1) << integer;
    // Five columns less the fixed one. An orbit list over these 4 would not match the column
    // numbers of the host's model, hence the refusal below.
    EXPECT_EQ(h->ncols, 4) << integer;
    int ngen = 0, norb = 0;
    std::vector<int> starts(5), members(5);
    EXPECT_EQ(ZQgetOrbitInfo(h, &ngen, &norb, starts.data(), members.data()),
              ZQERR_INFO_NOT_AVAILABLE);
    // The counts are read from the handle's own fields because the exported query gives no orbits
    // for a presolved search.
    EXPECT_GE(h->num_generators, 1) << integer;
    EXPECT_GE(h->largest_orbit_size, 4) << integer;
    ZQdeleteSymmetry(&h);
  }
}

}  // namespace
}  // namespace sym_test
