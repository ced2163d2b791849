// The Fortran-callable wrappers called as a Fortran host calls them: every
// argument by address, handles as the address of the host's handle
// variable. Each result is compared with the direct call it forwards to.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <set>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/netlib_data.h"
#include "tarvo.h"

// Every wrapper, by the name a Fortran compiler links.
#define TARVO_FORTRAN_NAMES(X)                                                                    \
  X(zqdeleteenv_) X(zqdeletemodel_) X(zqgetversioninfo_) X(zqreadmpsfile_) X(zqwritempsfile_)      \
  X(zqreadtarvofile_) X(zqwritetarvofile_) X(zqwritemeskafile_) X(zqwritedualmpsfile_)            \
  X(zqwritedualtarvofile_) X(zqwritesolution_) X(zqreadmpifile_) X(zqsetmodeldouparameter_)       \
  X(zqgetmodeldouparameter_) X(zqsetmodelintparameter_) X(zqgetmodelintparameter_)                \
  X(zqsetenvdouparameter_) X(zqgetenvdouparameter_) X(zqsetenvintparameter_)                      \
  X(zqgetenvintparameter_) X(zqloadlpdata_) X(zqloadqcdata_) X(zqloadvartype_) X(zqloadnamedata_) \
  X(zqloadnlpdata_) X(zqloadinstruct_) X(zqloadbasis_) X(zqloadvarpriorities_)                    \
  X(zqreadvarpriorities_) X(zqloadvarstartpoint_) X(zqreadvarstartpoint_)                         \
  X(zqloadblockstructure_) X(zqoptimize_) X(zqsolvemip_) X(zqsolvegop_) X(zqgetinfo_)             \
  X(zqgetprimalsolution_) X(zqgetdualsolution_) X(zqgetreducedcosts_) X(zqgetslacks_)             \
  X(zqgetbasis_) X(zqgetmipprimalsolution_) X(zqgetmipdualsolution_) X(zqgetmipreducedcosts_)     \
  X(zqgetmipslacks_) X(zqgetmipbasis_) X(zqgetlpdata_) X(zqgetqcdata_) X(zqgetqcdatai_)           \
  X(zqgetvartype_) X(zqgetvarstartpoint_) X(zqgetnamedata_) X(zqgetlpvariabledataj_)              \
  X(zqgetvariablenamej_) X(zqgetvariableindex_) X(zqgetconstraintnamei_)                          \
  X(zqgetconstraintindex_) X(zqgetconstraintdatai_) X(zqgetlpconstraintdatai_) X(zqgetnlpdata_)   \
  X(zqgetnlpconstraintdatai_) X(zqgetnlpvariabledataj_) X(zqgetnlpobjectivedata_)                 \
  X(zqgetdualmodel_) X(zqaddconstraints_) X(zqaddvariables_) X(zqdeleteconstraints_)              \
  X(zqdeletevariables_) X(zqdeleteqcterms_) X(zqmodifylowerbounds_) X(zqmodifyupperbounds_)       \
  X(zqmodifyrhs_) X(zqmodifyobjective_) X(zqmodifyobjconstant_) X(zqmodifyaj_)                    \
  X(zqmodifyconstrainttype_) X(zqmodifyvariabletype_) X(zqgetconstraintranges_)                   \
  X(zqgetobjectiveranges_) X(zqgetboundranges_) X(zqgetbestbounds_) X(zqfindblockstructure_)      \
  X(zqfindiis_) X(zqfindius_) X(zqwriteiis_) X(zqwriteius_)                                      \
  X(zqgetiis_) X(zqgetius_) X(zqgetblockstructure_) X(zqdobtran_) X(zqdoftran_)                   \
  X(zqcalcobjfunc_) X(zqcalcconfunc_) X(zqcalcobjgrad_) X(zqcalccongrad_) X(zqexecuteinstruct_)   \
  X(zqsetcallback_) X(zqsetmipcallback_) X(zqgetcallbackinfo_) X(zqgetmipcallbackinfo_)           \
  X(zqsetgradcalc_) X(zqsetfuncalc_) X(zqsetenvlogfunc_) X(zqsetmodellogfunc_)                    \
  X(zqfreesolvermemory_) X(zqfreehashmemory_) X(zqfreesolutionmemory_)                            \
  X(zqfreemipsolutionmemory_) X(zqfreegopsolutionmemory_) X(zqgeterrorrowindex_)                  \
  X(zqgetfileerror_) X(zqgeterrormessage_)

// The list must hold exactly as many slots as the constant and the spelled-out call in fcall
// below: twelve on the first row and seven on the second make 19, the length of the longest form,
// the instruction-list load. With C linkage the linker does not compare parameter types, so a list
// that differs from the wrappers' own would still link.
#define TARVO_FORTRAN_ARGS                                                                    \
  void *, void *, void *, void *, void *, void *, void *, void *, void *, void *, void *, void *, \
      void *, void *, void *, void *, void *, void *, void *
// Each name on the list is declared as returning int. The two create functions return handles and
// are therefore kept off the list and declared by hand; a test that walks the list must add them
// itself.
#define TARVO_DECLARE(name) int name(TARVO_FORTRAN_ARGS);
extern "C" {
// Declared with their real pointer types, since a handle read through an int return would lose its
// upper half on a 64-bit platform.
ZQenv *zqcreateenv_(TARVO_FORTRAN_ARGS);
ZQmodel *zqcreatemodel_(TARVO_FORTRAN_ARGS);
TARVO_FORTRAN_NAMES(TARVO_DECLARE)
}

namespace {

constexpr int kAddresses = 19;  // addresses every wrapper takes

// Calls a wrapper with the given addresses, the rest of its form null.
template <typename R, typename... A>
R fcall(R (*wrapper)(TARVO_FORTRAN_ARGS), A *...given) {
  // Giving more addresses than there are slots stops the compilation here, before the array below
  // is filled.
  static_assert(sizeof...(A) <= kAddresses);
  // The given addresses fill the array from the front, and the language sets the remaining
  // elements to null: three arguments take a[0] to a[2], and a[3] to a[18] stay null. The
  // const_cast lets string literals and const arrays share the untyped slots with output
  // arguments, so nothing here stops a wrapper from writing to an argument that the test declared
  // const.
  void *a[kAddresses] = {const_cast<void *>(static_cast<const void *>(given))...};
  // R is deduced from the wrapper, so the create functions give back a handle and the others their
  // int code through the same helper.
  return wrapper(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12],
                 a[13], a[14], a[15], a[16], a[17], a[18]);
}

// Taking the address of each wrapper makes the linker resolve every name, including those that no
// other test calls. The set then shows whether two names ended up at one address.
TEST(FortranWrappers, EveryNameLinksToItsOwnFunction) {
  struct named {
    const char *name;
    const void *fn;
  };
// The printed name and the address come from one token, so a table row cannot pair a name with
// another function.
#define TARVO_ENTRY(name) {#name, reinterpret_cast<const void *>(&name)},
  const named table[] = {{"zqcreateenv_", reinterpret_cast<const void *>(&zqcreateenv_)},
                         {"zqcreatemodel_", reinterpret_cast<const void *>(&zqcreatemodel_)},
                         TARVO_FORTRAN_NAMES(TARVO_ENTRY)};
#undef TARVO_ENTRY
  // The list's 112 names plus the two create functions. A wrapper added to the list needs this
  // number raised as well.
  constexpr int kWrappers = 114;
  EXPECT_EQ(std::size(table), static_cast<size_t>(kWrappers));
  std::set<const void *> seen;
  for (const named &w : table) {
    SCOPED_TRACE(w.name);
    EXPECT_NE(w.fn, nullptr);
    // insert reports false in second when the address is already in the set, so the later of two
    // sharing names is the one the trace shows.
    EXPECT_TRUE(seen.insert(w.fn).second) << "shares its code with another wrapper";
    const size_t len = std::strlen(w.name);
    EXPECT_EQ(w.name[len - 1], '_');
  }
}

// Each setting made through a wrapper is read back by a direct call, which shows that the value
// behind the address arrived and not the address itself.
TEST(FortranWrappers, ArgumentsArriveByAddress) {
  int rc = -1;
  ZQenv *env = fcall(zqcreateenv_, &rc);
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(rc, 0);
  int id = ZQ_DPARAM_SOLVER_FEASTOL;
  double v = 1e-6;
  EXPECT_EQ(fcall(zqsetenvdouparameter_, &env, &id, &v), 0);
  double back = 0;
  ZQgetEnvDouParameter(env, id, &back);
  // Exact comparison is right here: the value is only stored and returned, with no arithmetic in
  // between.
  EXPECT_EQ(back, 1e-6);
  int iid = ZQ_IPARAM_DEFAULT_SEED, seed = 0;
  EXPECT_EQ(fcall(zqgetenvintparameter_, &env, &iid, &seed), 0);
  EXPECT_EQ(seed, 1031);
  char msg[256] = "";
  int code = ZQERR_ILLEGAL_NULL_POINTER;
  // The message buffer is an array, so it decays to the address of its first character and is
  // passed without an ampersand, unlike the scalars beside it.
  EXPECT_EQ(fcall(zqgeterrormessage_, &env, &code, msg), 0);
  EXPECT_STREQ(msg, "Illegal NULL pointer as argument.");
  // The handle variable's address is passed on, so deletion clears it.
  EXPECT_EQ(fcall(zqdeleteenv_, &env), 0);
  EXPECT_EQ(env, nullptr);
}

// An environment and a model made through the wrappers.
class FortranModel : public ::testing::Test {
 protected:
  // A failed ASSERT ends SetUp and the framework skips the test body, but TearDown still runs. It
  // must therefore cope with either handle being null.
  void SetUp() override {
    int rc = -1;
    env_ = fcall(zqcreateenv_, &rc);
    ASSERT_NE(env_, nullptr) << rc;
    model_ = fcall(zqcreatemodel_, &env_, &rc);
    ASSERT_NE(model_, nullptr) << rc;
  }
  // The model goes first because it was created in the environment. Deleting through the wrapper
  // must also clear model_, which the check after the block confirms; when no model was made, it
  // is null already.
  void TearDown() override {
    if (model_) {
      EXPECT_EQ(fcall(zqdeletemodel_, &model_), 0);
    }
    EXPECT_EQ(model_, nullptr);
    if (env_) ZQdeleteEnv(&env_);
  }
  // Both parameters are copies, so the addresses passed on are those of this function's own
  // variables, as with a host's locals. A failed query is recorded without stopping the test, and
  // the caller gets -1 if the wrapper wrote nothing.
  int iinfo(ZQmodel *m, int item) {
    int v = -1;
    EXPECT_EQ(fcall(zqgetinfo_, &m, &item, &v), 0);
    return v;
  }
  // max 5x + 4y s.t. 6x + 4y <= 24, x + 2y <= 6 (as min -5x - 4y): the LP
  // optimum is (3, 1.5), the integer one (4, 0) with -20.
  void load_small_lp(ZQmodel *m) {
    // The matrix is stored by column: beg gives column 0 the entries 0 and 1 (6 in row 0, 1 in row
    // 1) and column 1 the entries 2 and 3 (4 and 2). No column lengths are passed, so beg carries
    // a third value, 4, to close the last column.
    int ncons = 2, nvars = 2, sense = 1, nnz = 4;
    double objconst = 0, cost[] = {-5, -4}, rhs[] = {24, 6}, lb[] = {0, 0}, ub[] = {1e30, 1e30};
    double coef[] = {6, 1, 4, 2};
    int beg[] = {0, 2, 4}, rows[] = {0, 1, 0, 1};
    // The null for the column lengths is cast because fcall deduces a pointed-to type for each
    // argument, which a bare nullptr does not have. A failed ASSERT leaves only this helper, so
    // the calling test would carry on with a model that is not loaded.
    ASSERT_EQ(fcall(zqloadlpdata_, &m, &ncons, &nvars, &sense, &objconst, cost, rhs, "LL", &nnz,
                    beg, static_cast<int *>(nullptr), coef, rows, lb, ub),
              0);
  }
  // Kept as variables, since the wrappers take the address of the handle and deletion writes null
  // back through it.
  ZQenv *env_ = nullptr;
  ZQmodel *model_ = nullptr;
};

// The direct read comes before the wrapper's own read, so a fault in the setter can be told from
// one in the getter.
TEST_F(FortranModel, ModelParameterByAddress) {
  int id = ZQ_DPARAM_SOLVER_FEASTOL;
  double v = 1e-6;
  EXPECT_EQ(fcall(zqsetmodeldouparameter_, &model_, &id, &v), 0);
  double back = 0;
  ZQgetModelDouParameter(model_, id, &back);
  EXPECT_EQ(back, 1e-6);
  double through = 0;
  EXPECT_EQ(fcall(zqgetmodeldouparameter_, &model_, &id, &through), 0);
  EXPECT_EQ(through, 1e-6);
}

// Everything a host reads back after an LP solve, gathered once per model.
struct LpResult {
  int status = -1;
  double obj = 0;
  std::vector<double> x, y, dj, slack;
  std::vector<int> cbas, rbas;
  // Compares member by member with no tolerance on the doubles, and vectors of different lengths
  // are unequal.
  bool operator==(const LpResult &) const = default;
};

// One model goes through the wrappers into f and a second through the direct calls into d, and the
// two results must agree to the last bit.
TEST_F(FortranModel, AfiroSolvedThroughTheWrappersMatchesTheDirectCalls) {
  const std::string path = tarvo_test::netlib_path("afiro");
  if (!std::filesystem::exists(path)) GTEST_FAIL() << "model data not found: " << path;
  int layout = 0, method = 0, status = -1;
  ASSERT_EQ(fcall(zqreadmpsfile_, &model_, path.c_str(), &layout), 0);
  ASSERT_EQ(fcall(zqoptimize_, &model_, &method, &status), 0);
  const int n = iinfo(model_, ZQ_IINFO_NUM_VARS), m = iinfo(model_, ZQ_IINFO_NUM_CONS);
  ASSERT_EQ(n, 32);
  ASSERT_EQ(m, 27);
  LpResult f, d;
  f.status = status;
  // The wrappers write through bare addresses and cannot grow a vector, so each one is sized
  // first: n for values per variable, m for values per constraint.
  f.x.resize(n), f.dj.resize(n), f.cbas.resize(n), f.y.resize(m), f.slack.resize(m);
  f.rbas.resize(m);
  // Copies the sizes while the vectors still hold zeros. The copied status is overwritten by the
  // direct solve further down.
  d = f;
  // The item code decides what type is written: this one fills a double, whereas the counts read
  // by iinfo fill an int.
  int obj_item = ZQ_DINFO_POBJ;
  ASSERT_EQ(fcall(zqgetinfo_, &model_, &obj_item, &f.obj), 0);
  ASSERT_EQ(fcall(zqgetprimalsolution_, &model_, f.x.data()), 0);
  ASSERT_EQ(fcall(zqgetdualsolution_, &model_, f.y.data()), 0);
  ASSERT_EQ(fcall(zqgetreducedcosts_, &model_, f.dj.data()), 0);
  ASSERT_EQ(fcall(zqgetslacks_, &model_, f.slack.data()), 0);
  ASSERT_EQ(fcall(zqgetbasis_, &model_, f.cbas.data(), f.rbas.data()), 0);
  EXPECT_EQ(f.status, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_NEAR(f.obj, -464.7531428571, 1e-6);

  // The same model read and solved by the direct calls, in the same env.
  int rc = 0;
  ZQmodel *direct = ZQcreateModel(env_, &rc);
  ASSERT_EQ(ZQreadMPSFile(direct, path.c_str(), 0), 0);
  ASSERT_EQ(ZQoptimize(direct, 0, &d.status), 0);
  ZQgetInfo(direct, ZQ_DINFO_POBJ, &d.obj);
  ZQgetPrimalSolution(direct, d.x.data());
  ZQgetDualSolution(direct, d.y.data());
  ZQgetReducedCosts(direct, d.dj.data());
  ZQgetSlacks(direct, d.slack.data());
  ZQgetBasis(direct, d.cbas.data(), d.rbas.data());
  // Equality without a tolerance relies on both solves taking the same path: same file, same
  // method and same environment. A parameter changed for only one of the models could break it.
  EXPECT_TRUE(f == d);

  // A sparse basis solve takes its input count through the address as well.
  int nin = 1, idx[] = {0}, nout_f = -1, nout_d = -1;
  // One entry of value 1 at index 0 makes the right-hand side a unit vector. The solution can have
  // an entry in each of the m rows, so the output arrays are sized m and the count of entries
  // comes back separately.
  double val[] = {1};
  std::vector<int> oi_f(m), oi_d(m);
  std::vector<double> ov_f(m), ov_d(m);
  ASSERT_EQ(fcall(zqdoftran_, &model_, &nin, idx, val, &nout_f, oi_f.data(), ov_f.data()), 0);
  ASSERT_EQ(ZQdoFTRAN(direct, 1, idx, val, &nout_d, oi_d.data(), ov_d.data()), 0);
  EXPECT_EQ(nout_f, nout_d);
  EXPECT_EQ(oi_f, oi_d);
  EXPECT_EQ(ov_f, ov_d);
  ZQdeleteModel(&direct);
}

// A progress callback and a MIP callback installed through the wrappers,
// given the addresses of the function pointer and of the user data.
struct Seen {
  int progress = 0, incumbents = 0;
  double best = 0;
};
// user arrives as the Seen object itself, not as the address of the host's variable that holds it,
// so a single cast is enough.
int on_progress(ZQmodel *, int, void *user) {
  ++static_cast<Seen *>(user)->progress;
  return 0;
}
int on_incumbent(ZQmodel *, void *user, double objective, double *) {
  auto *s = static_cast<Seen *>(user);
  ++s->incumbents;
  // Keeps the latest objective reported, not the smallest, so the test's check for -20 also
  // requires the last incumbent reported to be the optimum.
  s->best = objective;
  return 0;
}

TEST_F(FortranModel, SmallMipSolvedThroughTheWrappersWithCallbacks) {
  load_small_lp(model_);
  ASSERT_EQ(fcall(zqloadvartype_, &model_, "II"), 0);
  Seen seen;
  // The wrapper is given the address of this variable, one level more than the direct call would
  // need, and must read the pointer out of it before handing it to the callbacks.
  void *user = &seen;
  // The function pointers need variables of their own: fcall passes object addresses as void
  // pointers, and a function's address does not convert to one implicitly.
  ZQ_CALLBACK_FUNC progress = on_progress;
  ZQ_MIP_CALLBACK_FUNC incumbent = on_incumbent;
  ASSERT_EQ(fcall(zqsetcallback_, &model_, &progress, &user), 0);
  ASSERT_EQ(fcall(zqsetmipcallback_, &model_, &incumbent, &user), 0);
  int status = -1;
  ASSERT_EQ(fcall(zqsolvemip_, &model_, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_OPTIMAL);
  double x[2] = {-1, -1};
  ASSERT_EQ(fcall(zqgetmipprimalsolution_, &model_, x), 0);
  // The point (4, 0) uses all of the first row, 6*4 = 24, and gives -20. Rounding the LP optimum
  // (3, 1.5) down to (3, 1) would give only -19, so the result also shows that the integer types
  // arrived.
  EXPECT_NEAR(x[0], 4, 1e-9);
  EXPECT_NEAR(x[1], 0, 1e-9);
  // Filled with a different value from x, so two calls that wrote nothing could not pass as equal.
  double direct[2] = {-2, -2};
  ASSERT_EQ(ZQgetMIPPrimalSolution(model_, direct), 0);
  EXPECT_EQ(x[0], direct[0]);
  EXPECT_EQ(x[1], direct[1]);
  EXPECT_GT(seen.progress, 0);
  EXPECT_GT(seen.incumbents, 0);
  EXPECT_NEAR(seen.best, -20, 1e-9);
}

TEST_F(FortranModel, ObjectiveEditAndGlobalSolveForms) {
  load_small_lp(model_);
  // One edit, aimed at column 1: the cost of y goes from -4 to -11 and that of x must stay at -5.
  int n = 1, cols[] = {1};
  double cost[] = {-11};
  ASSERT_EQ(fcall(zqmodifyobjective_, &model_, &n, cols, cost), 0);
  double back[2] = {0, 0};
  // The nulls stand for outputs that are not wanted; only the cost vector is read back.
  ASSERT_EQ(ZQgetLPData(model_, nullptr, nullptr, back, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(back[0], -5);
  EXPECT_EQ(back[1], -11);
  int method = 0, status = -1;
  ASSERT_EQ(fcall(zqoptimize_, &model_, &method, &status), 0);
  double x[2];
  ASSERT_EQ(fcall(zqgetprimalsolution_, &model_, x), 0);
  // With costs -5 and -11 the corner (0, 3) gives -33, against -31.5 at the old optimum (3, 1.5)
  // and -20 at (4, 0).
  EXPECT_NEAR(x[1], 3, 1e-9);  // y alone now pays most: x + 2y <= 6 binds
  // The global solver's form solves the same linear model.
  ASSERT_EQ(fcall(zqsolvegop_, &model_, &status), 0);
  double gx[2];
  ASSERT_EQ(fcall(zqgetprimalsolution_, &model_, gx), 0);
  EXPECT_NEAR(gx[1], 3, 1e-9);
}

// The infeasible-set analysis through its forms: x <= 1 and x >= 2 are the
// set, x + y <= 10 is not; the report is written by address of its path.
TEST_F(FortranModel, InfeasibleSetFoundAndWrittenThroughTheWrappers) {
  const int m = 3, n = 2, nnz = 4;
  const double cost[] = {1, 1}, rhs[] = {1, 2, 10}, lb[] = {0, 0}, ub[] = {1e30, 1e30};
  const char types[] = "LGL";
  // Here the column lengths are passed: column 0 has three entries, in rows 0, 1 and 2, and column
  // 1 has one, in row 2. Row 2 is thus x + y <= 10, the row that must stay out of the set.
  const int beg[] = {0, 3, 4}, len[] = {3, 1}, idx[] = {0, 1, 2, 2};
  const double val[] = {1, 1, 1, 1};
  ASSERT_EQ(ZQloadLPData(model_, m, n, 1, 0, cost, rhs, types, nnz, beg, len, val, idx, lb, ub), 0);
  int method = 0, status = -1;
  ASSERT_EQ(fcall(zqoptimize_, &model_, &method, &status), 0);
  ASSERT_EQ(status, ZQ_STATUS_INFEASIBLE);
  int level = 1;
  ASSERT_EQ(fcall(zqfindiis_, &model_, &level), 0);
  // The row array has room for all three constraints, so a set that wrongly took in row 2 would
  // still fit and fail on the count.
  int nsuf = -1, niis = -1, rows[3] = {-1, -1, -1}, nsufc = 0, niisc = 0, cols[2], bnd[2];
  ASSERT_EQ(ZQgetIIS(model_, &nsuf, &niis, rows, &nsufc, &niisc, cols, bnd), 0);
  // Only the sum is fixed, so the test does not depend on how the two rows are divided between the
  // two counts. The minimum and maximum that follow leave their order open too.
  ASSERT_EQ(nsuf + niis, 2);
  EXPECT_EQ(std::min(rows[0], rows[1]), 0);
  EXPECT_EQ(std::max(rows[0], rows[1]), 1);
  const std::string path = ::testing::TempDir() + "fortran_iis.ilp";
  EXPECT_EQ(fcall(zqwriteiis_, &model_, path.c_str()), 0);
  // remove gives 0 only if the file was there, so this proves that the report was written as well
  // as clearing it away.
  EXPECT_EQ(std::remove(path.c_str()), 0);
  // Not unbounded: the unbounded-set form answers as the direct call does.
  EXPECT_EQ(fcall(zqfindius_, &model_, &level), ZQfindIUS(model_, level));
}

// A cone name is given to the wrapper on purpose: keeping the old name then shows that the
// argument is ignored, not merely absent.
TEST_F(FortranModel, NameLoadLeavesConeNamesAsTheyWere) {
  load_small_lp(model_);
  char keep[] = "KEEP";
  char *names[] = {keep};
  int beg[] = {0, 2}, members[] = {0, 1};
  ASSERT_EQ(ZQaddCones(model_, 1, "Q", nullptr, names, beg, members), 0);
  char r0[] = "R0", r1[] = "R1", c0[] = "X", c1[] = "Y", other[] = "OTHER";
  char *rows[] = {r0, r1}, *cols[] = {c0, c1}, *cones[] = {other};
  ASSERT_EQ(fcall(zqloadnamedata_, &model_, "T", "OBJ", "RHS", "RNG", "BND", rows, cols, cones), 0);
  char name[64] = "";
  ASSERT_EQ(ZQgetConeNamei(model_, 0, name), 0);
  EXPECT_STREQ(name, "KEEP");
  // The new variable name shows that the load took effect, so the unchanged cone name is not the
  // result of a call that did nothing.
  ASSERT_EQ(ZQgetVariableNamej(model_, 1, name), 0);
  EXPECT_STREQ(name, "Y");
  // The direct call with the same arguments does rename the cone.
  ASSERT_EQ(ZQloadNameData(model_, "T", "OBJ", "RHS", "RNG", "BND", rows, cols, cones), 0);
  ASSERT_EQ(ZQgetConeNamei(model_, 0, name), 0);
  EXPECT_STREQ(name, "OTHER");
}

// min (x - 2)^2 s.t. x + y >= 1, x and y in [0, 10]: every one of the 19
// arguments of the instruction-list load comes by address or as an array.
TEST_F(FortranModel, InstructionListLoadTakesAllNineteenArguments) {
  int linearz = 1, id = ZQ_IPARAM_NLP_LINEARZ;
  ASSERT_EQ(fcall(zqsetmodelintparameter_, &model_, &id, &linearz), 0);
  int ncons = 1, nobjs = 1, nvars = 2, nnums = 2, ncode = 0;
  int sense[] = {1};
  // Objective (x - 2)^2 in the first 8 words, then the row x + y - 1 >= 0.
  std::vector<int> code = {EP_PUSH_VAR, 0, EP_PUSH_NUM, 0,           EP_MINUS,    EP_PUSH_NUM,
                           0,           EP_POWER,    EP_PUSH_VAR, 0, EP_PUSH_VAR, 1,
                           EP_PLUS,     EP_PUSH_NUM, 1,           EP_MINUS};
  // The code is postfix and has 16 words; the word after EP_PUSH_NUM is an index into nums. The
  // objective runs x, 2, minus, 2, power, with nums[0] serving as both the 2 subtracted and the
  // exponent. The row runs x, y, plus, 1, minus.
  ncode = static_cast<int>(code.size());
  int objbeg[] = {0}, objlen[] = {8}, conbeg[] = {8}, conlen[] = {ncode - 8};
  double nums[] = {2, 1}, start[] = {0, 0}, lb[] = {0, 0}, ub[] = {10, 10};
  // The cast null takes up a slot of its own, so the arguments after it keep their positions. The
  // row's constant 1 is part of its code, which is why no right-hand side is passed and "G"
  // compares with zero.
  ASSERT_EQ(fcall(zqloadinstruct_, &model_, &ncons, &nobjs, &nvars, &nnums, sense, "G", "CC",
                  code.data(), &ncode, static_cast<int *>(nullptr), nums, start, objbeg, objlen,
                  conbeg, conlen, lb, ub),
            0);
  EXPECT_EQ(iinfo(model_, ZQ_IINFO_NUM_VARS), 2);
  EXPECT_EQ(iinfo(model_, ZQ_IINFO_NUM_CONS), 1);
  int method = 0, status = -1;
  ASSERT_EQ(fcall(zqoptimize_, &model_, &method, &status), 0);
  double x[2];
  ASSERT_EQ(fcall(zqgetprimalsolution_, &model_, x), 0);
  // y is not checked because at x = 2 every y in [0, 10] satisfies the row and costs the same. The
  // tolerance is wide because the objective is flat near its minimum: an error of 1e-5 in x
  // changes it by only 1e-10.
  EXPECT_NEAR(x[0], 2, 1e-5);
}

}  // namespace
