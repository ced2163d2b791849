// The model record: life cycle, the environment's model list, parameter
// copies, solution blocks and the profiler.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "model_fixture.h"

namespace model_test {
namespace {

using Record = ModelTest;

// Tests the model record from creation to deletion: its place in the environment's list, its
// parameters, its solution blocks and its profiler tables. Most tests create further models next
// to the fixture's model_, change one and check that the other keeps its own values. Links,
// counters and results are often written straight into the records, so no solve is needed to get
// known numbers. Extra models are deleted before the fixture's TearDown, which deletes model_ and
// then the environment. The last test works without the fixture because the deletion of the
// environment is what it checks. This helper reads the list in two steps, the count first and then
// the pointers.
std::vector<ZQmodel *> list(ZQenv *env) {
  int n = 0;
  EXPECT_EQ(ZQgetEnvModelCount(env, &n), 0);
  std::vector<ZQmodel *> out(n);
  // With no models the vector's data pointer may be null, so the list call is skipped.
  if (n) {
    EXPECT_EQ(ZQgetEnvModelList(env, out.data()), 0);
  }
  return out;
}

TEST_F(Record, NewModelHasItsDefaults) {
  // This status is what a load has to change; until then the data query at the end of the test is
  // refused.
  EXPECT_EQ(model_->status, ZQ_STATUS_UNLOADED);
  EXPECT_EQ(model_->objsense, 1);
  EXPECT_EQ(model_->string_lenlmt, 20);
  EXPECT_EQ(model_->use_namedata, 1);
  EXPECT_EQ(model_->obj_print_mul, 1.0);
  EXPECT_EQ(model_->open_set, -1);
  EXPECT_EQ(model_->model_type_override, -1);
  EXPECT_EQ(model_->inst_min_coef_col, -2);
  EXPECT_NE(model_->SplexPam_, nullptr);
  EXPECT_NE(model_->stats, nullptr);
  EXPECT_EQ(model_->AllPamItems[0].xxx_pos, 2048);
  ZQenv *env = nullptr;
  EXPECT_EQ(ZQgetModelEnv(model_, &env), 0);
  EXPECT_EQ(env, env_);
  // Data queries answer "not available" for an unloaded model.
  int sense = 0;
  EXPECT_EQ(ZQgetLPData(model_, &sense, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr),
            ZQERR_INFO_NOT_AVAILABLE);
}

TEST_F(Record, ModelListKeepsCreationOrderAcrossDeletions) {
  int rc = 0;
  ZQmodel *a = ZQcreateModel(env_, &rc), *b = ZQcreateModel(env_, &rc),
          *c = ZQcreateModel(env_, &rc);
  // The fixture created model_ before the others, so it heads the list.
  EXPECT_EQ(list(env_), (std::vector<ZQmodel *>{model_, a, b, c}));
  // The three deletions take a model from the middle, then the end, then the head of the list, so
  // each way of unlinking is covered.
  ZQdeleteModel(&b);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(list(env_), (std::vector<ZQmodel *>{model_, a, c}));
  ZQdeleteModel(&c);
  // Keeps the address, because the deletion sets model_ itself to null. That null also makes
  // TearDown skip the model.
  ZQmodel *first = model_;
  ZQdeleteModel(&model_);
  EXPECT_EQ(list(env_), (std::vector<ZQmodel *>{a}));
  // A second delete through a stale copy of a handle finds nothing to free.
  EXPECT_EQ(ZQdeleteModel(&first), ZQERR_INTERNAL_ERROR);
  ZQdeleteModel(&a);
  EXPECT_TRUE(list(env_).empty());
}

TEST_F(Record, NullArgumentsAreHarmless) {
  int rc = 0;
  // The reason for a failed creation comes back through the second argument. When that argument is
  // null, as two lines below, creation fails as well.
  EXPECT_EQ(ZQcreateModel(nullptr, &rc), nullptr);
  EXPECT_EQ(rc, ZQERR_ILLEGAL_NULL_POINTER);
  EXPECT_EQ(ZQcreateModel(env_, nullptr), nullptr);
  EXPECT_EQ(ZQdeleteModel(nullptr), 0);
  ZQmodel *none = nullptr;
  // A null handle, like a null pointer to a handle, counts as nothing to delete and returns 0.
  EXPECT_EQ(ZQdeleteModel(&none), 0);
  EXPECT_EQ(ZQgetMasterModel(nullptr), nullptr);
  EXPECT_EQ(ZQcopyParam(nullptr, model_, 0), ZQERR_ILLEGAL_NULL_POINTER);
  // rc merely serves as a valid place for the count; the null environment is what is refused.
  EXPECT_EQ(ZQgetEnvModelCount(nullptr, &rc), ZQERR_INFO_NOT_AVAILABLE);
}

TEST_F(Record, MasterModelOfWorkersAndTheirChildren) {
  int rc = 0;
  ZQmodel *worker = ZQcreateModel(env_, &rc), *child = ZQcreateModel(env_, &rc);
  // Both links are set by hand. The child has no master of its own, so the answer must come
  // through its parent: child, worker, model_.
  worker->master_model = model_;
  child->parent = worker;
  EXPECT_EQ(ZQgetMasterModel(worker), model_);
  EXPECT_EQ(ZQgetMasterModel(child), model_);
  // A model that is neither a worker nor a worker's child has no master; the answer is null and
  // not the model itself.
  EXPECT_EQ(ZQgetMasterModel(model_), nullptr);
  // The child points to the worker, so it is deleted first.
  ZQdeleteModel(&child);
  ZQdeleteModel(&worker);
}

TEST_F(Record, ParameterCopiesAreIndependent) {
  // Set before m2 is created, because a model takes over the environment's values at creation.
  // model_ already exists and is not expected to follow.
  ASSERT_EQ(ZQsetEnvIntParameter(env_, ZQ_IPARAM_LP_PRINTLEVEL, 0), 0);
  int rc = 0;
  ZQmodel *m2 = ZQcreateModel(env_, &rc);
  int v = -1;
  ASSERT_EQ(ZQgetModelIntParameter(m2, ZQ_IPARAM_LP_PRINTLEVEL, &v), 0);
  EXPECT_EQ(v, 0);  // taken from the environment at creation
  ASSERT_EQ(ZQsetModelIntParameter(m2, ZQ_IPARAM_LP_PRINTLEVEL, 3), 0);
  ASSERT_EQ(ZQgetEnvIntParameter(env_, ZQ_IPARAM_LP_PRINTLEVEL, &v), 0);
  // The model was set to 3 and the environment still says 0, so the two don't share storage.
  EXPECT_EQ(v, 0);
  // Copying parameters: mode 1 does nothing, mode 0 copies; the copies stay apart.
  ASSERT_EQ(ZQcopyParam(m2, model_, 1), 0);
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, &v), 0);
  // The source holds 3, so any other value shows that mode 1 copied nothing.
  EXPECT_NE(v, 3);
  ASSERT_EQ(ZQcopyParam(m2, model_, 0), 0);
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, &v), 0);
  EXPECT_EQ(v, 3);
  // Now the target is changed and the source must keep its 3, which checks independence in the
  // other direction.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 1), 0);
  ASSERT_EQ(ZQgetModelIntParameter(m2, ZQ_IPARAM_LP_PRINTLEVEL, &v), 0);
  EXPECT_EQ(v, 3);
  // The items of the copy are bound to its own records.
  for (int i = 0; i < model_->nAllPamItems; ++i) {
    const void *p = model_->AllPamItems[i].xxx_local;
    // Items without a bound address have nothing to compare.
    if (!p) continue;
    const char *lo = reinterpret_cast<const char *>(m2->SplexPam_);
    // An address inside m2's parameter record would mean that model_ still reads and writes m2's
    // values, and it would dangle once m2 is deleted below.
    EXPECT_FALSE(p >= lo && p < lo + sizeof(SplexPam)) << model_->AllPamItems[i].xxx_id;
  }
  ZQdeleteModel(&m2);
}

// A copy of the parameter items carries the source's current values (an
// integer and a double of the simplex record, a model-record field) into the
// target's own records, and the two stay apart afterwards.
TEST_F(Record, ItemCopyCarriesTheCurrentValues) {
  int rc = 0;
  ZQmodel *m2 = ZQcreateModel(env_, &rc);
  ASSERT_NE(m2, nullptr);
  // Three values with different homes are changed in the source, so a copy that misses one kind of
  // item shows up.
  ASSERT_EQ(ZQsetModelIntParameter(m2, ZQ_IPARAM_LP_DRATIO, 0), 0);
  ASSERT_EQ(ZQsetModelDouParameter(m2, ZQ_DPARAM_SOLVER_FEASTOL, 3e-8), 0);
  ASSERT_EQ(ZQsetModelIntParameter(m2, ZQ_IPARAM_STRING_LENLMT, 33), 0);
  ASSERT_EQ(ZQcopyAllPam(m2, model_), 0);
  int v = -1;
  double d = 0;
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_LP_DRATIO, &v), 0);
  EXPECT_EQ(v, 0);
  ASSERT_EQ(ZQgetModelDouParameter(model_, ZQ_DPARAM_SOLVER_FEASTOL, &d), 0);
  // Exact equality is right here because the number is copied, not calculated.
  EXPECT_EQ(d, 3e-8);
  EXPECT_EQ(model_->string_lenlmt, 33);
  // Changing the target to 1 must leave the source at 0.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_DRATIO, 1), 0);
  ASSERT_EQ(ZQgetModelIntParameter(m2, ZQ_IPARAM_LP_DRATIO, &v), 0);
  EXPECT_EQ(v, 0);
  ZQdeleteModel(&m2);
}

TEST_F(Record, ModelRecordParametersFollowTheirRules) {
  // A sense of 0 has its own error code, while -1 is accepted and shows up directly in the model
  // record's field.
  EXPECT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_OBJSENSE, 0), ZQERR_BAD_OBJECTIVE_SENSE);
  EXPECT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_OBJSENSE, -1), 0);
  EXPECT_EQ(model_->objsense, -1);
  // 257 is out of range and 64 is accepted, so the value read back afterwards must be 64.
  EXPECT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_STRING_LENLMT, 257),
            ZQERR_PARAMETER_OUT_OF_RANGE);
  EXPECT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_STRING_LENLMT, 64), 0);
  int v = 0;
  EXPECT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_STRING_LENLMT, &v), 0);
  EXPECT_EQ(v, 64);
  // This parameter can be neither set nor read on a model, and the two directions answer with
  // different codes.
  EXPECT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_DEFAULT_SEED, 5), ZQERR_UNABLE_TO_SET_PARAM);
  EXPECT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_DEFAULT_SEED, &v), ZQERR_INFO_NOT_AVAILABLE);
  double d = 0;
  EXPECT_EQ(ZQsetModelDouParameter(model_, ZQ_DPARAM_OBJPRINTMUL, 2.5), 0);
  EXPECT_EQ(ZQgetModelDouParameter(model_, ZQ_DPARAM_OBJPRINTMUL, &d), 0);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(ZQsetModelIntParameter(nullptr, ZQ_IPARAM_OBJSENSE, 1), ZQERR_ILLEGAL_NULL_POINTER);
}

TEST_F(Record, FailedLoadClearKeepsWhatALaterLoadNeeds) {
  // Given a value before the load so that the test can see it survive the clearing.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, 0), 0);
  load_small();
  // Data and dimensions go, but the parameters and the statistics and counter records stay.
  model_clear_after_failed_load(model_);
  EXPECT_EQ(model_->status, ZQ_STATUS_UNLOADED);
  EXPECT_EQ(model_->nvars, 0);
  EXPECT_NE(model_->stats, nullptr);
  EXPECT_NE(model_->iter_counters, nullptr);
  int v = -1;
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_LP_PRINTLEVEL, &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(model_->string_lenlmt, 20);
  // A second load on the same model is the real proof that the clearing left what a load needs.
  // Column 3 must then hold its one entry, 6 in row 2.
  EXPECT_EQ(load(SmallLp{}), 0);
  EXPECT_EQ(col(3), (Entries{{2, 6.0}}));
}

TEST_F(Record, SolutionBlocksFollowTheModelsShape) {
  load_small();
  // The sense is set before the block is allocated because the starting objective depends on it:
  // when maximizing it is -1e30, a value that any real solution beats.
  ZQsetModelIntParameter(model_, ZQ_IPARAM_OBJSENSE, -1);
  ASSERT_EQ(ZQallocateSolution(model_), 0);
  ZQsol *s = model_->sol;
  EXPECT_EQ(s->model_status, ZQ_STATUS_UNKNOWN);
  EXPECT_EQ(s->primal_status, ZQ_STATUS_UNLOADED);
  EXPECT_EQ(s->msw_pobj, -1e30);
  // y lies in the same array as slack, right behind its three row entries. Where y starts
  // therefore depends on the number of rows allocated.
  EXPECT_EQ(s->y, s->slack + 3);
  // The last column and the last row get marks. When the rows grow, y starts further back, so its
  // 7 has to be moved and not just kept in place.
  s->x[3] = 42;
  s->y[2] = 7;
  // Growing keeps the values of the rows and columns that remain.
  ASSERT_EQ(ZQaddConstraints(model_, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(ZQaddVariables(model_, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr),
            0);
  // The pointer is fetched again because growing may have replaced the block.
  s = model_->sol;
  // At least, not exactly: the allocation may hold more than the 5 rows and 6 columns in use.
  EXPECT_GE(s->nrows_alloc, 5);
  EXPECT_GE(s->ncols_alloc, 6);
  EXPECT_EQ(s->x[3], 42);
  EXPECT_EQ(s->y[2], 7);
  ASSERT_EQ(ZQmipallocateSolution(model_), 0);
  EXPECT_EQ(model_->mipsol->mip_bestbound, 1e30);
  EXPECT_EQ(model_->mipsol->last_branch_status, -1);
  ASSERT_EQ(ZQgopallocateSolution(model_), 0);
  EXPECT_EQ(model_->gopsol->first_time, -1.0);
  // A deep copy of a MIP block owns its arrays.
  model_->mipsol->mip_x[0] = 3;
  ZQmipsol copy{};
  // The target starts zeroed and must end up with arrays of its own, at other addresses but with
  // the same values.
  ASSERT_EQ(bnb_util_copy_mipsol(model_->mipsol, &copy, model_->nvars, model_->ncons, 1), 0);
  EXPECT_NE(copy.mip_x, model_->mipsol->mip_x);
  EXPECT_EQ(copy.mip_x[0], 3);
  // The delete call takes the address of a pointer to a block, so the copy is moved into a
  // malloc'd one. That block now owns the arrays, and copy must not be used or released after it.
  ZQmipsol *pc = static_cast<ZQmipsol *>(std::malloc(sizeof(ZQmipsol)));
  *pc = copy;
  ZQmipdeleteSolution(&pc);
  ZQfreeSolutionMemory(model_);
  EXPECT_EQ(model_->sol, nullptr);
  // The second release finds no blocks and must do nothing.
  ZQfreeSolutionMemory(model_);
  ZQblockinfo *bi = nullptr;
  ASSERT_EQ(ZQallocateBlockInfo(&bi, 3, 4), 0);
  EXPECT_STREQ(bi->title, "NO_TITLE");
  EXPECT_EQ(bi->dec_type, 1);
  ZQdeleteBlockInfo(&bi);
  // Deleting through the same pointer again must have no effect.
  ZQdeleteBlockInfo(&bi);
}

TEST_F(Record, ProfilerTablesAreOwnedOnceAndShared) {
  // Without tables there is nothing to report, so even a valid number is refused.
  EXPECT_EQ(ZQgetProfilerInfo(model_, 12000, nullptr, nullptr), ZQERR_INFO_NOT_AVAILABLE);
  ASSERT_EQ(ZQIprofNew(model_), 0);
  // A second creation must fail, or the first tables and their counts would be lost.
  EXPECT_EQ(ZQIprofNew(model_), ZQERR_MODEL_ALREADY_LOADED);
  EXPECT_STREQ(ZQgetProfilerContext(model_, 12000), "f_spx_begin");
  // Numbers from 12000 on stand for rows from 0 on: 12048 is row 48, which has no name of its own
  // and shows the placeholder. 12500, row 500, is already outside what can be asked for.
  EXPECT_STREQ(ZQgetProfilerContext(model_, 12048), "sz_context_description_048");
  EXPECT_EQ(ZQgetProfilerContext(model_, 12500), nullptr);
  EXPECT_EQ(ZQgetProfilerInfo(model_, 12500, nullptr, nullptr), ZQERR_INFO_NOT_AVAILABLE);
  int first = 0, last = 0;
  ZQIprofGetModeRange(256, &first, &last);
  EXPECT_EQ(first, 60);
  EXPECT_EQ(last, 79);
  // Written directly, not timed, so the figures read back later are known exactly.
  model_->prof_regions[9].ncalls = 2;
  model_->prof_regions[9].t_total = 1.5;
  int rc = 0;
  ZQmodel *sub = ZQcreateModel(env_, &rc);
  // sub now points to the tables of model_ without owning them. The figures of row 9 must still be
  // readable after sub is deleted.
  ASSERT_EQ(ZQIprofHook(sub, model_), 0);
  ZQdeleteModel(&sub);  // not the owner: frees nothing
  int calls = 0;
  double t = 0;
  ASSERT_EQ(ZQgetProfilerInfo(model_, 12009, &calls, &t), 0);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(t, 1.5);
  // Summing a worker's tables into the master's; row 500 is never touched.
  ZQmodel *worker = ZQcreateModel(env_, &rc);
  ASSERT_EQ(ZQIprofNew(worker), 0);
  worker->prof_regions[9].ncalls = 3;
  worker->prof_regions[500].ncalls = 9;
  // Row 9 becomes 2 + 3 = 5. Row 500 stays 0 although the worker has 9 there.
  ASSERT_EQ(ZQIprofAccum(model_, worker), 0);
  EXPECT_EQ(model_->prof_regions[9].ncalls, 5);
  EXPECT_EQ(model_->prof_regions[500].ncalls, 0);
  ZQdeleteModel(&worker);
  // The table prints only with a profiler level above 0.
  log_.clear();
  ZQIprofDisplayMode(model_, 128);
  EXPECT_EQ(log_, "");
  // The same call printed nothing a moment ago; only the level has changed.
  model_->SplexPam_->profiler_level = 128;
  ZQIprofDisplayMode(model_, 128);
  EXPECT_NE(log_.find("f_ZQI_lufactor (009)          5"), std::string::npos) << log_;
  log_.clear();
  // With the level at 128, asking for mode 256 prints nothing.
  ZQIprofDisplayMode(model_, 256);
  EXPECT_EQ(log_, "");
}

TEST_F(Record, ProfilerRecordsStartAsTheTemplates) {
  ASSERT_EQ(ZQIprofNew(model_), 0);
  const std::map<int, std::string> named = {{0, "f_spx_begin"},
                                            {7, "f_ZQI_btran_dual"},
                                            {47, "f_spx_end"},
                                            {49, "f_iis_begin"},
                                            {59, "f_iis_end"},
                                            {60, "f_lu_begin"},
                                            {79, "f_lu_end"},
                                            {101, "mip root lp"},
                                            {124, "submip with iteration limit"},
                                            {251, "GOP sub LP solver"},
                                            {401, "SP solve the Wait-See model"},
                                            {412, "SP append block deteqe ilist"},
                                            {500, "sz_last"}};
  const std::map<int, std::string> counters = {{0, "mark simplex counters"},
                                               {14, "#iters taken by polishing step"},
                                               {101, "submip with time limit"},
                                               {102, "submip with iteration limit"},
                                               {500, "last counter entry"}};
  // Counts the rows that carry the placeholder, to be compared with a hand count after the loop.
  int unnamed = 0;
  for (int k = 0; k < MODEL_PROF_ROWS; ++k) {
    const ZQprof_region &r = model_->prof_regions[k];
    const ZQprof_counter &c = model_->prof_counters[k];
    EXPECT_EQ(r.index, k);
    EXPECT_EQ(r.ncalls, 0);
    EXPECT_EQ(r.t_total, 0.0);
    EXPECT_EQ(r.t_start, 0.0);
    EXPECT_EQ(c.index, k);
    EXPECT_EQ(c.count, 0);
    char plain[64];
    std::snprintf(plain, sizeof plain, "sz_context_description_%03d", k);
    // Rows in these ranges have names that aren't spelled out in the map. For them just the index
    // and the zeroed figures are checked.
    const bool has_name = named.count(k) || (k >= 1 && k <= 46) || (k >= 50 && k <= 53) ||
                          (k >= 61 && k <= 78) || (k >= 102 && k <= 123) ||
                          (k >= 252 && k <= 258) || (k >= 402 && k <= 411);
    if (named.count(k)) {
      EXPECT_STREQ(r.name, named.at(k).c_str()) << k;
    }
    if (!has_name) {
      EXPECT_STREQ(r.name, plain) << k;
      ++unnamed;
    }
    // The buffer is reused, so the region's placeholder must have been compared before this point.
    std::snprintf(plain, sizeof plain, "sz_counter_description_%03d", k);
    if (counters.count(k)) {
      EXPECT_STREQ(c.name, counters.at(k).c_str()) << k;
    } else if (k >= 15) {
      // Unlisted counters below row 15, that is rows 1 to 13, are not compared by name.
      EXPECT_STREQ(c.name, plain) << k;
    }
  }
  // The named rows are taken off group by group: 0-47 (48), 49-53 (5), 59 (1), 60-79 (20), 101-124
  // (24), 251-258 (8), 401-412 (12) and 500 (1), 119 in all. Naming another row means changing
  // has_name and this sum together.
  EXPECT_EQ(unnamed, MODEL_PROF_ROWS - 48 - 5 - 1 - 20 - 24 - 8 - 12 - 1);
  // The shared template reads the same as a model's fresh record.
  EXPECT_EQ(
      std::memcmp(ZQIprofSchema(), model_->prof_regions, sizeof(ZQprof_region) * MODEL_PROF_ROWS),
      0);
}

}  // namespace
}  // namespace model_test

namespace model_test {
namespace {

// Uses TEST, not the fixture, whose TearDown would delete the model before the environment.
TEST(RecordLifetime, DeletingTheEnvironmentDeletesItsLoadedModels) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  SmallLp lp;
  // Two models, so that the deletion has to walk the list and not just free one entry. Each gets
  // matrix data, a solution block and profiler tables.
  for (int k = 0; k < 2; ++k) {
    ZQmodel *m = ZQcreateModel(env, &rc);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(ZQloadLPData(m, lp.m, lp.n, ZQ_MIN, 0, lp.c.data(), lp.b.data(), lp.types.data(),
                           lp.nnz, lp.beg.data(), lp.len.data(), lp.vals.data(), lp.rows.data(),
                           lp.lb.data(), lp.ub.data()),
              0);
    ASSERT_EQ(ZQallocateSolution(m), 0);
    ASSERT_EQ(ZQIprofNew(m), 0);
  }
  // Everything the models own goes with the environment (checked by the
  // sanitizer build's leak detection).
  EXPECT_EQ(ZQdeleteEnv(&env), 0);
  EXPECT_EQ(env, nullptr);
}

}  // namespace
}  // namespace model_test
