// The genetic-algorithm instance: creation for an environment or a model
// (parameters bound to the instance's fields, generators, worker models),
// the loading of the problem data (continuous genes with working bounds,
// integer variables as bit strings over their working range), the decoding
// of bit strings, the evaluation of one individual with its infeasibility,
// and the release that hands the parameters back to their owner.
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <new>

#include "env/param_items.h"
#include "model/model_access.h"
#include "model/results.h"
#include "stoch/ga/ga.h"
#include "tarvo.h"

#ifdef _OPENMP
#include <omp.h>
#endif

namespace {

// Builds, loads and tears down the instance that the search runs on. Creation binds the owner's
// parameters into instance fields first, because the thread count, population size and seed read
// there decide every allocation that follows. Loading then splits the columns into continuous
// genes and bit strings, and allocates the four populations last, once the gene shapes are known.
// During the search, decoding turns bits into integer values and the evaluation turns row values
// into one signed infeasibility, zero when feasible. Release walks the same ownership backwards,
// skipping what belongs to the model and returning parameter values before the fields disappear.
constexpr double kInfinity = 1e30;
// With a smoothed violation of 0.1 these weights add 0.01 * 0.1 + 0.5 * 1000 * 0.01 = 5.001 to the
// minimised objective. The third is the exponent of the smoothed maximum, whose overshoot is at
// most ln(N) / 200 for N terms, about 0.0115 for ten equal ones.
constexpr double kPenLinear = 0.01, kPenQuad = 1000.0, kPenSmooth = 200.0;

// Ties a parameter id to a field by byte offset, so one table drives both binding and release. The
// width is also the type tag: 8 means the field is a double, anything else is handled as an int.
struct bound_param {
  int id;
  size_t offset;
  int width;
};

#define GA_D(id, f) {id, offsetof(GAInstance, f), 8}
#define GA_I(id, f) {id, offsetof(GAInstance, f), 4}
// A field listed with the wrong macro would be read and written through the wrong type, so the
// macro must match the declaration in GAInstance. The penalty weights are not listed and therefore
// have no parameter behind them.
const bound_param kParams[] = {
    GA_D(ZQ_DPARAM_GA_INF, inf), GA_D(ZQ_DPARAM_GA_TOL_ZERO, tolZero), GA_D(ZQ_DPARAM_GA_TOL_PFEAS, tolPfeas),
    GA_D(ZQ_DPARAM_GA_INFBND, infBnd), GA_D(ZQ_DPARAM_GA_BLXA, blxa), GA_D(ZQ_DPARAM_GA_BLXB, blxb),
    GA_D(ZQ_DPARAM_GA_CXOVER_PROB, cxProb), GA_D(ZQ_DPARAM_GA_IXOVER_PROB, ixProb),
    GA_D(ZQ_DPARAM_GA_CMUTAT_PROB, cmProb), GA_D(ZQ_DPARAM_GA_IMUTAT_PROB, imProb),
    GA_D(ZQ_DPARAM_GA_XOVER_SPREAD, xSpread), GA_D(ZQ_DPARAM_GA_MUTAT_SPREAD, mSpread),
    GA_D(ZQ_DPARAM_GA_OBJSTOP, objStop), GA_D(ZQ_DPARAM_GA_MIGRATE_PROB, migrateProb),
    GA_I(ZQ_IPARAM_GA_PRINTLEVEL, printLevel), GA_I(ZQ_IPARAM_GA_FILEOUT, fileOut),
    GA_I(ZQ_IPARAM_GA_OBJDIR, objDir), GA_I(ZQ_IPARAM_GA_INJECT_OPT, injectOpt),
    GA_I(ZQ_IPARAM_GA_NUM_THREADS, numThreads), GA_I(ZQ_IPARAM_GA_CXOVER_METHOD, cxMethod),
    GA_I(ZQ_IPARAM_GA_IXOVER_METHOD, ixMethod), GA_I(ZQ_IPARAM_GA_CMUTAT_METHOD, cmMethod),
    GA_I(ZQ_IPARAM_GA_IMUTAT_METHOD, imMethod), GA_I(ZQ_IPARAM_GA_POPSIZE, popSize),
    GA_I(ZQ_IPARAM_GA_NGEN, nGen), GA_I(ZQ_IPARAM_GA_SSPACE, sspace), GA_I(ZQ_IPARAM_GA_SEED, seedParam),
};
#undef GA_D
#undef GA_I

// The address stays valid only while the instance lives, which is why release_params has to run
// before the delete.
void *field(GAInstance *ga, const bound_param &p) { return reinterpret_cast<char *>(ga) + p.offset; }

// Reads every GA parameter into its field and binds the owner's item to it.
int bind_params(GAInstance *ga) {
  for (const bound_param &p : kParams) {
    int code = 0;
    PamItem *it = gss_getitem_by_id(ga->pams, ga->npams, p.id, &code);
    // Stopping here can leave earlier items bound; release_params copes because it checks each
    // item separately.
    if (!it) return code ? code : ZQERR_INTERNAL_ERROR;
    const double v = env_item_value(it);
    // The field receives the value before the item is pointed at it, so the bound storage is never
    // seen uninitialised.
    if (p.width == 8) *static_cast<double *>(field(ga, p)) = v;
    else *static_cast<int *>(field(ga, p)) = static_cast<int>(v);
    env_item_bind(it, field(ga, p), p.width);
  }
  return 0;
}

// The items keep the fields' last values and forget the instance.
void release_params(GAInstance *ga) {
  // An instance created without an environment has no parameter table and bound nothing.
  if (!ga->pams) return;
  for (const bound_param &p : kParams) {
    int code = 0;
    PamItem *it = gss_getitem_by_id(ga->pams, ga->npams, p.id, &code);
    // Items that were never bound, or that now point at another instance's field, are left alone.
    if (!it || it->xxx_local != field(ga, p)) continue;
    // The value must be copied back while the field still exists. Adjustments made during
    // initialisation, such as a rounded population size, travel back to the owner this way.
    it->xxx_val = p.width == 8 ? *static_cast<double *>(field(ga, p)) : *static_cast<int *>(field(ga, p));
    it->xxx_local = nullptr;
    it->xxx_width = 0;
  }
}

// Silent copies of the owner model, one per further thread, and the
// per-thread generators seeded (j + 1) times the seed.
int make_workers(GAInstance *ga) {
  ZQmodel *m = ga->model;
  const int ids[3] = {ZQ_IPARAM_LP_PRINTLEVEL, ZQ_IPARAM_NLP_PRINTLEVEL, ZQ_IPARAM_MIP_PRINTLEVEL};
  int saved[3] = {0, 0, 0};
  int rc = 0, got = 0;
  // got ends up as the number of levels really read. If the second read fails, the loop leaves got
  // at 2 and the correction below makes it 1, so only the first level is restored later.
  for (; got < 3 && !rc; ++got) rc = model_get_int_param(m, ids[got], &saved[got]);
  if (rc) --got;
  // The levels are zeroed on the owner before copying, so the copies start out silent; the owner
  // gets its own levels back at the end.
  for (int k = 0; k < got && !rc; ++k) rc = ZQsetModelIntParameter(m, ids[k], 0);
  const int T = ga->numThreads;
  if (!rc) {
    ga->workers.assign(static_cast<size_t>(T), nullptr);
    ga->busy.assign(static_cast<size_t>(T) + 1, 0.0);
    // Slot 0 is the owner's model itself and not a copy, so XSPGA_Free must start deleting at slot
    // 1.
    ga->workers[0] = m;
  }
  for (int i = 1; i < T && !rc; ++i) {
    ZQmodel *w = ZQcopyModel(m, &rc);
    if (!w) {
      if (!rc) rc = ZQERR_OUT_OF_MEMORY;
      break;
    }
    // The copy must not refer to the instance that belongs to the owner model.
    w->ga_instance = nullptr;
    ZQsetModelIntParameter(w, ZQ_IPARAM_NLP_SOLVER, 4);
    if (!w->sol) rc = ZQallocateSolution(w);
    w->parent = m;
    // The copy is stored even when allocating its solution failed, so that XSPGA_Free finds and
    // deletes it.
    ga->workers[static_cast<size_t>(i)] = w;
  }
  ZQenv *env = nullptr;
  if (!rc) rc = ZQgetModelEnv(m, &env);
  for (int j = 0; j < T && !rc; ++j) {
    RG *g = ZQcreateRG(env, -1);
    if (!g) {
      rc = ZQERR_OUT_OF_MEMORY;
      break;
    }
    // The seed product is formed in 64 bits and folded into the seed range.
    const long long s = (static_cast<long long>(j) + 1) * static_cast<long long>(ga->seedParam);
    // For seed 2000000000 the second generator gets 4000000000 % 2147483647 = 1852516353; the
    // product alone would not fit an int.
    zqi_set_rg_seed(g, static_cast<int>(s % 2147483647LL));
    ga->threadRg.push_back(g);
  }
  // An alias, not a second generator: serial steps and thread 0 draw from the same stream.
  // XSPGA_Free relies on this when it drops rg for model instances.
  if (!rc) ga->rg = ga->threadRg[0];
  // Runs on the failure paths too, so the caller's model does not stay silenced.
  for (int k = 0; k < got; ++k) ZQsetModelIntParameter(m, ids[k], saved[k]);
  return rc;
}

// Shared by both constructors. Parameters are bound before anything is sized, and on an error the
// partly filled instance is left for the caller to pass to XSPGA_Free.
int common_init(GAInstance *ga) {
  // Populations exist only after loading, so a non-null current marks an instance that is already
  // in use.
  if (ga->current) return ZQERR_MODEL_ALREADY_LOADED;
  ga->nSeeds = 0;
  ga->counters = new (std::nothrow) GACounters();
  if (!ga->counters) return ZQERR_OUT_OF_MEMORY;
  if (int rc = bind_params(ga)) return rc;
  if (ga->numThreads < 1) ga->numThreads = 1;
  const int step = 4 * ga->numThreads;
  if (ga->popSize < 1) ga->popSize = 1;
  // Selection produces children in blocks of four, so the size is rounded up to a multiple of four
  // per thread. A size of 50 with 3 threads has step 12 and remainder 2, and becomes 60.
  if (ga->popSize % step) ga->popSize += step - ga->popSize % step;
  ga->perm1.assign(static_cast<size_t>(ga->popSize), 0);
  ga->perm2.assign(static_cast<size_t>(ga->popSize), 0);
  if (ga->env) {
    ZQdisposeRG(&ga->rg);
    ga->rg = ZQcreateRG(ga->env, -1);
    if (!ga->rg) return ZQERR_ILLEGAL_NULL_POINTER;
    zqi_set_rg_seed(ga->rg, ga->seedParam);
    if (ga->printLevel > 0 && ga->numThreads > 1) {
      XSPGA_Log(ga, 1, "\nZQenv mode does not support multithreading.");
      XSPGA_Log(ga, 1, "\nDisabling multithreading.");
    }
    // The thread count drops to one after the rounding, so the population keeps the size computed
    // for the requested threads.
    ga->numThreads = 1;
    return 0;
  }
  return make_workers(ga);
}

void set_name(GAInstance *ga, const char *name) {
  // A null or empty name becomes NONAME, and a longer one than the buffer holds is cut.
  std::snprintf(ga->name, sizeof ga->name, "%s", name && *name ? name : "NONAME");
}

void new_population(GAInstance *ga, GAPopulation *&pop, int size) {
  // The pointer is stored in the instance before the vectors are filled, so an allocation failure
  // further down does not lose the population.
  pop = new GAPopulation();
  pop->ind.resize(static_cast<size_t>(size));
  for (GAIndividual &x : pop->ind) {
    x.cont.assign(static_cast<size_t>(ga->nCont), 0.0);
    x.bits.resize(static_cast<size_t>(ga->nInt));
    x.bitPtr.resize(static_cast<size_t>(ga->nInt));
    for (int j = 0; j < ga->nInt; ++j) {
      // At least one element is kept even for a zero-bit integer, so its bit pointer refers to
      // real storage.
      x.bits[static_cast<size_t>(j)].assign(static_cast<size_t>(std::max(ga->bitCount[static_cast<size_t>(j)], 1)), 0);
      // These pointers look into the bit vectors, which must therefore not be resized or
      // reallocated afterwards.
      x.bitPtr[static_cast<size_t>(j)] = x.bits[static_cast<size_t>(j)].data();
    }
    x.ints.assign(static_cast<size_t>(ga->nInt), 0.0);
    x.objs.assign(static_cast<size_t>(std::max(ga->nObjs, 1)), 0.0);
    x.cons.assign(static_cast<size_t>(ga->nCons), 0.0);
  }
}

void allocate_populations(GAInstance *ga) {
  new_population(ga, ga->seed, ga->popSize);
  new_population(ga, ga->current, ga->popSize);
  new_population(ga, ga->child, ga->popSize);
  // Holds parents and children together, hence twice the size.
  new_population(ga, ga->mixed, 2 * ga->popSize);
}

void log_load(GAInstance *ga) {
  if (ga->printLevel <= 0) return;
  XSPGA_Log(ga, 1, "\nLoaded data successfully...");
  XSPGA_Log(ga, 1, "\n Number of objective functions     : %d", ga->nObjs);
  XSPGA_Log(ga, 1, "\n Number of constraints             : %d", ga->nCons);
  XSPGA_Log(ga, 1, "\n Number of continuous variables    : %d", ga->nCont);
  XSPGA_Log(ga, 1, "\n Number of integer variables       : %d", ga->nInt);
  XSPGA_Log(ga, 1, "\n");
}

// Bits of an integer range of the working bounds: floor(log2(width)) + 1.
int bits_for(double lo, double up) {
  // For [0, 5] the width is 5 and floor(2.32) + 1 gives 3 bits, which can encode 0 to 7. The codes
  // 6 and 7 lie above the bound and are charged as infeasibility in XSPGA_EvalIndiv. A zero width
  // needs no bits, and decoding then yields the lower bound.
  const double w = std::ceil(up) - std::floor(lo);
  return w > 0 ? static_cast<int>(std::floor(std::log2(w))) + 1 : 0;
}

// One column's working bounds and flags; `count` counts replaced bounds.
void classify(GAInstance *ga, bool integer, double lo, double up, double *wl, double *wu, int *flags, int *count) {
  *flags = GA_LB_FINITE | GA_UB_FINITE;
  // Tested on the bounds as given, before rounding or truncation changes them.
  if (std::fabs(lo - up) <= ga->tolZero) *flags |= GA_FIXED;
  if (integer) lo = std::floor(lo), up = std::ceil(up);
  // The finite flag is cleared so that a working limit can be told apart from a real bound. A
  // column that is free on both sides is counted twice.
  if (up >= kInfinity) up = ga->infBnd, *flags &= ~GA_UB_FINITE, ++*count;
  if (lo <= -kInfinity) lo = -ga->infBnd, *flags &= ~GA_LB_FINITE, ++*count;
  *wl = lo, *wu = up;
}

}  // namespace

int ga_thread(void) {
#ifdef _OPENMP
  return omp_get_thread_num();
#else
  return 0;
#endif
}

// Falls back to the instance's generator when there are no per-thread ones, as in environment
// mode.
RG *ga_thread_rg(GAInstance *ga) {
  const int t = ga_thread();
  if (!ga->threadRg.empty() && t < static_cast<int>(ga->threadRg.size())) return ga->threadRg[static_cast<size_t>(t)];
  return ga->rg;
}

GAInstance *XSPGA_NewEnv(ZQenv *env, const char *name) {
  GAInstance *ga = new (std::nothrow) GAInstance();
  if (!ga) return nullptr;
  ga->env = env;
  ga->pams = env ? env->AllPamItems : nullptr;
  ga->npams = env ? gss_count_items(env->AllPamItems) : 0;
  int rc = env ? 0 : ZQERR_ILLEGAL_NULL_POINTER;
  // The vectors sized during initialisation may throw; the exception becomes an error code here so
  // that the common cleanup below runs.
  try {
    if (!rc) rc = common_init(ga);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  set_name(ga, name);
  if (rc) {
    // A failed initialisation leaves no half-made instance behind.
    XSPGA_Log(ga, 1, "Error %d: failed to create a new GA instance", rc);
    // Also unbinds the environment's parameters, which would otherwise keep pointing into freed
    // memory.
    XSPGA_Free(&ga);
    return nullptr;
  }
  if (ga->printLevel > 0) XSPGA_Log(ga, 1, "\nInitialized a new GA...");
  return ga;
}

GAInstance *XSPGA_NewModel(ZQmodel *model, int sspace, const char *name, int *error) {
  if (!model) {
    if (error) *error = ZQERR_ILLEGAL_NULL_POINTER;
    return nullptr;
  }
  GAInstance *ga = new (std::nothrow) GAInstance();
  if (!ga) {
    if (error) *error = ZQERR_OUT_OF_MEMORY;
    return nullptr;
  }
  ga->model = model;
  // Linked before initialisation; XSPGA_Free clears the link again if a later step fails.
  model->ga_instance = ga;
  ga->pams = model->AllPamItems, ga->npams = model->nAllPamItems;
  // Set before initialisation so that messages logged during it already have the model's callback.
  ga->logFunc = model->cb_log, ga->logData = model->cb_log_data;
  ga->penLinear = kPenLinear, ga->penQuad = kPenQuad, ga->penSmooth = kPenSmooth;
  int rc = 0;
  try {
    rc = common_init(ga);
    // Modes 0, 1 and 4 load the model at once. Other values succeed but leave the instance empty,
    // and the caller has to load data before solving.
    if (!rc && sspace == 0) rc = XSPGA_SetModel(ga, model);
    else if (!rc && sspace == 1) rc = XSPGA_SetModelProjInt(ga, model);
    else if (!rc && sspace == 4) rc = XSPGA_SetModelLagr(ga, model);
  } catch (const std::bad_alloc &) {
    rc = ZQERR_OUT_OF_MEMORY;
  }
  set_name(ga, name);
  if (error) *error = rc;
  if (rc) {
    XSPGA_Log(ga, 1, "Error %d: failed to create a new GA instance", rc);
    XSPGA_Free(&ga);
    return nullptr;
  }
  if (ga->printLevel > 0) XSPGA_Log(ga, 1, "\nInitialized a new GA...");
  return ga;
}

// The user pointer is handed unchanged to each evaluation call. A null function is refused, so a
// function already set cannot be cleared this way.
int XSPGA_SetEvalFunc(GAInstance *ga, GAEvalFunc f, void *user) {
  if (!ga || !f) return ZQERR_ILLEGAL_NULL_POINTER;
  ga->eval = f, ga->evalUser = user;
  return 0;
}

// Only the first failing test is reported. Counts of -1 and 3 pass the total and are reported as a
// negative continuous count, while -1 and -1 already fail the total.
int XSPGA_CheckSizes(GAInstance *ga, int nobjs, int ncons, int ncont, int nint, const int *bits) {
  const char *msg = nullptr;
  if (ncont + nint <= 0) msg = "\nError: Total number of continuous and integer variables should be positive.";
  else if (ncont < 0) msg = "\nError: Number of continuous variables cannot be negative.";
  else if (nint < 0) msg = "\nError: Number of integer variables cannot be negative.";
  else if (ncons < 0) msg = "\nError: Number of constraints cannot be negative.";
  else if (nobjs <= 0) msg = "\nError: Number of objective functions should be positive.";
  else if (nint != 0 && !bits) msg = "\nError: Number of bits characterizing integer variables should be positive.";
  if (!msg) return 0;
  XSPGA_Log(ga, 1, "%s", msg);
  return ZQERR_ERROR_IN_INPUT;
}

int XSPGA_LoadDataInternal(GAInstance *ga, int nobjs, int sense, int m, int n, const char *coltypes,
                           const char *rowtypes, const double *lb, const double *ub) {
  if (!ga || !coltypes || !lb || !ub || (m > 0 && !rowtypes)) return ZQERR_ILLEGAL_NULL_POINTER;
  if (ga->loaded) return ZQERR_MODEL_ALREADY_LOADED;
  if (ga->popSize < 1) return ZQERR_SP_GA_INSTANCE_NOT_INITIALIZED;
  // The model's sense replaces the objective direction read from the parameters.
  ga->objDir = sense;
  const size_t T1 = static_cast<size_t>(ga->numThreads) + 1;
  // One point block per thread plus one extra. With 10 columns and 4 threads this is 50 doubles,
  // and thread 3 works in elements 30 to 39; the row buffer is cut the same way.
  ga->pointBuf.assign(static_cast<size_t>(n) * T1, 0.0);
  ga->rowBuf.assign(static_cast<size_t>(m) * T1, 0.0);
  ga->colTypes.assign(coltypes, coltypes + n);
  ga->rowTypes.assign(rowtypes ? rowtypes : "", rowtypes ? rowtypes + m : nullptr);
  ga->colIndex.assign(static_cast<size_t>(n), -1);
  int ncont = 0;
  // Every type other than 'C' counts as integer, and the loop below must split by the same test.
  for (int j = 0; j < n; ++j) ncont += coltypes[j] == 'C';
  ga->nObjs = nobjs, ga->nCons = m, ga->nCont = ncont, ga->nInt = n - ncont;
  ga->contFlags.assign(static_cast<size_t>(ga->nCont), 0), ga->intFlags.assign(static_cast<size_t>(ga->nInt), 0);
  ga->contLb.assign(static_cast<size_t>(ga->nCont), 0.0), ga->contUb = ga->contLb, ga->contCol.assign(static_cast<size_t>(ga->nCont), 0);
  ga->intLb.assign(static_cast<size_t>(ga->nInt), 0.0), ga->intUb = ga->intLb, ga->intCol.assign(static_cast<size_t>(ga->nInt), 0);
  ga->bitCount.assign(static_cast<size_t>(ga->nInt), 0);
  // The bit counts are still zero here; the check only needs a non-null pointer when there are
  // integers.
  if (int rc = XSPGA_CheckSizes(ga, nobjs, m, ga->nCont, ga->nInt, ga->bitCount.data())) return rc;
  int k = 0, i = 0, cutC = 0, cutI = 0;
  ga->totalBits = 0;
  for (int j = 0; j < n; ++j) {
    if (coltypes[j] == 'C') {
      const size_t a = static_cast<size_t>(k);
      classify(ga, false, lb[j], ub[j], &ga->contLb[a], &ga->contUb[a], &ga->contFlags[a], &cutC);
      // colIndex is the inverse of contCol and intCol. Column types C, I, C give contCol {0, 2},
      // intCol {1} and colIndex {0, 0, 1}, so the column type is needed to know which list an
      // index refers to.
      ga->contCol[a] = j, ga->colIndex[static_cast<size_t>(j)] = k++;
    } else {
      const size_t a = static_cast<size_t>(i);
      classify(ga, true, lb[j], ub[j], &ga->intLb[a], &ga->intUb[a], &ga->intFlags[a], &cutI);
      // The bit count spans the working range, so an unbounded integer
      // column gets the bits of [lb, INFBND], not of an infinite range.
      ga->bitCount[a] = bits_for(ga->intLb[a], ga->intUb[a]);
      ga->totalBits += ga->bitCount[a];
      ga->intCol[a] = j, ga->colIndex[static_cast<size_t>(j)] = i++;
    }
  }
  if (k != ga->nCont || i != ga->nInt) return ZQERR_INTERNAL_ERROR;
  if (ga->printLevel > 0) XSPGA_Log(ga, 1, "\nTruncated bounds (#cont:%d, #int:%d) to %g", cutC, cutI, ga->infBnd);
  // Has to follow the column loop, because each individual's bit vectors are sized from the bit
  // counts.
  allocate_populations(ga);
  // Set only after the allocation succeeded; from here on a second load is refused.
  ga->loaded = true;
  log_load(ga);
  return 0;
}

namespace {

int load_from_model(GAInstance *ga, ZQmodel *model, bool best_bounds, int nobjs) {
  int n = 0, m = 0, nlp = 0;
  if (int rc = model_get_info(model, ZQ_IINFO_NUM_VARS, &n)) return rc;
  if (int rc = model_get_info(model, ZQ_IINFO_NUM_CONS, &m)) return rc;
  model_get_info(model, ZQ_IINFO_NUM_NLP_NONZ, &nlp);
  std::vector<double> lb(static_cast<size_t>(n)), ub(static_cast<size_t>(n));
  // The extra element leaves room for a terminator and keeps the row buffer non-empty for a model
  // without rows.
  std::vector<char> rt(static_cast<size_t>(m) + 1, 0), ct(static_cast<size_t>(n) + 1, 0);
  int sense = 1;
  if (int rc = ZQgetLPData(model, &sense, nullptr, nullptr, nullptr, rt.data(), nullptr, nullptr, nullptr, nullptr,
                           lb.data(), ub.data()))
    return rc;
  if (int rc = ZQgetVarType(model, ct.data())) return rc;
  // Replaces the declared bounds only for models without nonlinear nonzeros. Narrower bounds
  // shorten the bit strings of integer columns.
  if (best_bounds && nlp == 0)
    if (int rc = ZQgetBestBounds(model, lb.data(), ub.data())) return rc;
  return XSPGA_LoadDataInternal(ga, nobjs, sense, m, n, ct.data(), rt.data(), lb.data(), ub.data());
}

}  // namespace

int XSPGA_SetModel(GAInstance *ga, ZQmodel *model) {
  if (!ga || !model) return ZQERR_ILLEGAL_NULL_POINTER;
  return load_from_model(ga, model, true, 1);
}

int XSPGA_SetModelProjInt(GAInstance *ga, ZQmodel *model) {
  if (!ga || !model) return ZQERR_ILLEGAL_NULL_POINTER;
  int n = 0, ncont = 0, cls = 0;
  if (int rc = model_get_info(model, ZQ_IINFO_NUM_VARS, &n)) return rc;
  if (int rc = model_get_info(model, ZQ_IINFO_NUM_CONT, &ncont)) return rc;
  ZQI_get_model_type(model, &cls);
  // The projection needs both kinds of columns, integers to search over and continuous ones for
  // the LP.
  if (ncont == 0 || ncont == n || cls != 15) return ZQERR_NOT_SUPPORTED;
  std::vector<char> ct(static_cast<size_t>(n) + 1, 0);
  if (int rc = ZQgetVarType(model, ct.data())) return rc;
  ga->modelCont.clear(), ga->modelInt.clear();
  for (int j = 0; j < n; ++j) (ct[static_cast<size_t>(j)] == 'C' ? ga->modelCont : ga->modelInt).push_back(j);
  if (static_cast<int>(ga->modelCont.size()) != ncont) return ZQERR_INTERNAL_ERROR;
  int rc = 0;
  // This copy keeps the continuous columns and the real right-hand sides. It belongs to the
  // instance, so the error returns below leave it for XSPGA_Free.
  ga->contPart = ZQcopyModel(model, &rc);
  if (!ga->contPart) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  ga->contPart->ga_instance = nullptr;
  ZQsetModelIntParameter(ga->contPart, ZQ_IPARAM_SOLVER_IUSOL, 1);
  ZQsetModelIntParameter(ga->contPart, ZQ_IPARAM_LP_PRINTLEVEL, 0);
  // The LP is solved once per evaluated individual, so its output is cut off from the owner's log.
  ZQsetModelLogfunc(ga->contPart, nullptr, nullptr);
  if ((rc = ZQdeleteVariables(ga->contPart, static_cast<int>(ga->modelInt.size()), ga->modelInt.data()))) return rc;
  ga->intPart = ZQcopyModel(model, &rc);
  if (!ga->intPart) return rc ? rc : ZQERR_OUT_OF_MEMORY;
  ga->intPart->ga_instance = nullptr;
  if ((rc = ZQdeleteVariables(ga->intPart, static_cast<int>(ga->modelCont.size()), ga->modelCont.data()))) return rc;
  const int m = ga->intPart->ncons;
  std::vector<int> rows(static_cast<size_t>(m));
  for (int i = 0; i < m; ++i) rows[static_cast<size_t>(i)] = i;
  std::vector<double> zero(static_cast<size_t>(m), 0.0);
  std::string eq(static_cast<size_t>(m), 'E');
  // With zero right-hand sides the row function returns minus the integer activity. For 2y + 3z <=
  // 10 at y = 2 it returns -4, and the evaluation lowers the LP's side to 10 - 4 = 6.
  if (m > 0 && (rc = ZQmodifyRHS(ga->intPart, m, rows.data(), zero.data()))) return rc;
  if (m > 0 && (rc = ZQmodifyConstraintType(ga->intPart, m, rows.data(), eq.c_str()))) return rc;
  // Loading the integer part means the genes hold no continuous columns, which the projected
  // evaluation insists on.
  return XSPGA_SetModel(ga, ga->intPart);
}

int XSPGA_SetModelLagr(GAInstance *ga, ZQmodel *model) {
  if (!ga || !model) return ZQERR_ILLEGAL_NULL_POINTER;
  int n = 0, ncont = 0;
  if (int rc = model_get_info(model, ZQ_IINFO_NUM_VARS, &n)) return rc;
  if (int rc = model_get_info(model, ZQ_IINFO_NUM_CONT, &ncont)) return rc;
  if (ncont != n) return ZQERR_NOT_SUPPORTED;
  // Keeps the declared bounds, unlike XSPGA_SetModel.
  if (int rc = load_from_model(ga, model, false, 1)) return rc;
  // Rows enter through the penalty, so they must not be counted again as infeasibility. This comes
  // after loading because the row types and row buffer still need their full length.
  ga->nCons = 0;
  return 0;
}

int XSPGA_DecodeBinaryGenes(GAInstance *ga, int **bits, double *values) {
  if (!bits || !values) return ZQERR_ILLEGAL_NULL_POINTER;
  for (int i = 0; i < ga->nInt; ++i) {
    // The first bit is the least significant. A lower bound of 3 with bits 1, 0, 1 decodes to 3 +
    // 1 + 4 = 8.
    double v = ga->intLb[static_cast<size_t>(i)], w = 1;
    for (int j = 0; j < ga->bitCount[static_cast<size_t>(i)]; ++j, w *= 2)
      if (bits[i][j]) v += w;
    values[i] = v;
  }
  return 0;
}

int XSPGA_DecodeIndiv(GAInstance *ga, GAIndividual *x) {
  if (!x) return ZQERR_ILLEGAL_NULL_POINTER;
  return XSPGA_DecodeBinaryGenes(ga, x->bitPtr.data(), x->ints.data());
}

// Expects a decoded individual, since the integer bound check reads whatever the evaluation
// function or an earlier decoding left in ints.
int XSPGA_EvalIndiv(GAInstance *ga, GAPopulation *pop, GAIndividual *x, bool locked) {
  if (!ga->eval) return ZQERR_USER_FUNCTION_NOT_SET;
  const int r = ga->eval(ga, x->cont.data(), x->ints.data(), x->bitPtr.data(), x->objs.data(), x->cons.data(),
                         ga->evalUser);
  // A negative return is the callback's request to stop; a positive one is passed on as its error
  // code.
  if (r < 0) return ZQERR_USER_INTERRUPT;
  if (r > 0) return r;
  // Violations add up as negative numbers. Row values of -0.5 and 0.2 give -0.5, because satisfied
  // rows do not offset violated ones.
  double inf = 0;
  for (int k = 0; k < ga->nCons; ++k)
    if (x->cons[static_cast<size_t>(k)] < -ga->tolPfeas) inf += x->cons[static_cast<size_t>(k)];
  for (int i = 0; i < ga->nInt; ++i) {
    const double v = x->ints[static_cast<size_t>(i)], lo = ga->intLb[static_cast<size_t>(i)], up = ga->intUb[static_cast<size_t>(i)];
    // A bit string may encode more than its range holds: 7 in [0, 5] adds -2.
    if (v < lo - ga->tolPfeas) inf += v - lo;
    else if (v > up + ga->tolPfeas) inf += up - v;
  }
  // Zero or negative from here on; XSPGA_GetDominator depends on that sign.
  x->infeas = inf;
  auto update = [&] {
    pop->bestObj = std::min(pop->bestObj, x->objs[0]);
    pop->worstObj = std::max(pop->worstObj, x->objs[0]);
  };
  if (!pop) return 0;
  // The best and worst values are shared between threads. A caller that already holds the lock
  // passes locked, since entering an unnamed critical region from inside another would deadlock.
  if (locked) update();
  else {
#pragma omp critical
    update();
  }
  return 0;
}

int XSPGA_CloneIndiv(GAInstance *, const GAIndividual *from, GAIndividual *to) {
  if (!from || !to) return ZQERR_ILLEGAL_NULL_POINTER;
  to->front = from->front, to->infeas = from->infeas, to->crowding = from->crowding;
  to->cont = from->cont, to->ints = from->ints, to->objs = from->objs, to->cons = from->cons;
  // Bits are copied into the target's existing storage so its bit pointers stay valid. Both
  // individuals must have the same gene layout, and bitPtr itself must not be copied.
  for (size_t i = 0; i < from->bits.size(); ++i)
    std::copy(from->bits[i].begin(), from->bits[i].end(), to->bits[i].begin());
  return 0;
}

// Objectives are stored as minimised values, so multiplying by the direction restores the model's
// sign: a maximum of 42 is stored as -42 and returned as 42. An index out of range falls back to
// the first objective.
double XSPGA_ObjVal(const GAInstance *ga, const GAIndividual *x, int k) {
  if (k < 0 || k >= ga->nObjs) k = 0;
  return x->objs[static_cast<size_t>(k)] * ga->objDir;
}

double XSPGA_SumInf(const GAInstance *, const GAIndividual *x) { return std::fabs(x->infeas); }

int XSPGA_Free(GAInstance **handle) {
  if (!handle || !*handle) return 0;
  GAInstance *ga = *handle;
  delete ga->counters;
  for (GAPopulation *p : {ga->seed, ga->current, ga->child, ga->mixed}) delete p;
  for (FILE *&f : ga->streams)
    if (f) {
      std::fflush(f);
      // Standard output may be among the streams and must stay open for the rest of the process.
      if (f != stdout) std::fclose(f);
      f = nullptr;
    }
  for (size_t i = 1; i < ga->workers.size(); ++i) ZQdeleteModel(&ga->workers[i]);
  for (RG *&g : ga->threadRg) ZQdisposeRG(&g);
  // The generator was an alias of the first per-thread one, which has just been disposed.
  if (ga->model) ga->rg = nullptr;
  ZQdeleteModel(&ga->contPart);
  ZQdeleteModel(&ga->intPart);
  if (ga->env) ZQdisposeRG(&ga->rg);
  // Reads the instance's fields, so it must come before the delete.
  release_params(ga);
  if (ga->model && ga->model->ga_instance == ga) ga->model->ga_instance = nullptr;
  delete ga;
  *handle = nullptr;
  return 0;
}
