// ZQrunTuner: settles the options, builds the parameter pool (a baseline
// with the environment's values and P sets drawn from the dynamic and
// static parameters), loads the instances, runs every task and leaves the
// results, hashes and pool for the result functions. Result records are
// initialised when allocated, so a record that never ran reads as such.
#include <omp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "env/env.h"
#include "env/param_items.h"
#include "foundation/lt_time.h"
#include "foundation/random_generators.h"
#include "optimize/tuner.h"

// Works through one tuner run as a fixed sequence in which each step sizes the data the next one
// uses. The options settle the number of sets P and of threads, the pool gets P + 1 sets with the
// baseline at index P, and the arrays are sized before the instances are loaded into them. Thread
// copies follow, then the tasks run, then the averages and reports are produced. All state sits in
// the TunerData of the environment. The models and log files are released at the end of the run,
// while the results, hashes and pool stay.
extern "C" int ZQloadTunerConfigFile(ZQenv *env, const char *file);
extern "C" int ZQloadTunerConfigString(ZQenv *env, const char *text);

namespace {

// Returns -99 for an option that is absent or empty. The callers test ranges such as `< 1` or `>
// 0`, so an unset option takes the same default path as a bad value. Text that isn't a number
// reads as 0, because atof reports no error.
double option_dbl(const TunerData *t, const char *name) {
  auto it = t->options.find(name);
  return it == t->options.end() || it->second.empty() ? -99 : std::atof(it->second.c_str());
}

// The pointer refers to the string inside the options map and holds only while that entry stays in
// place. Null means the option was never given, unlike an entry with empty text.
const std::string *option_text(const TunerData *t, const char *name) {
  auto it = t->options.find(name);
  return it == t->options.end() ? nullptr : &it->second;
}

// Steps 4 to 6: groups and the number of alternative sets.
void settle_parsets(ZQenv *env, TunerData *t, int lvl) {
  // The size of zstatic is the number of groups G, and P has to end up as a multiple of it so that
  // each group gets the same number of sets. Without groups, G = 1 makes every P valid.
  int G = static_cast<int>(t->zstatic.size());
  if (G == 0) {
    ZQlogtun(env, nullptr, lvl > 0,
             "\nWarning: 'zstatic' field is not found, 'zdynamic' will drive the run.");
    G = 1;
  }
  // The option can raise the print level but not lower it. An unset option reads as -99 and so
  // changes nothing.
  const double pl = option_dbl(t, "print_level");
  if (pl > t->tuner_print_level) t->tuner_print_level = static_cast<int>(pl);
  lvl = t->tuner_print_level;
  int P = static_cast<int>(option_dbl(t, "max_parsets"));
  // With no usable max_parsets the count is chosen here: 36 when there are dynamic parameters to
  // draw from, otherwise one set per group.
  if (P < 1) {
    ZQlogtun(env, nullptr, lvl > 0, "\nWarning: found 'max_parset':%d (solver will decide)", P);
    if (!t->zdynamic.empty()) {
      P = 36;
    } else {
      ZQlogtun(env, nullptr, lvl > 0,
               "\nWarning: 'zdynamic' field is not found, 'zstatic' will drive the run.");
      P = G;
    }
    ZQlogtun(env, nullptr, lvl > 0, "\nWarning: setting 'max_parset':%d (solver's choice).", P);
  }
  // P is raised to G when it is smaller and otherwise rounded down to a multiple of G. With G = 4,
  // a request for 50 becomes 48 (50 % 4 = 2) and a request for 3 becomes 4. With the default 36
  // and G = 5 the result is 35.
  if (P <= G) {
    P = G;
  } else if (P % G != 0) {
    P -= P % G;
    ZQlogtun(env, nullptr, lvl > 0,
             "\nWarning: setting 'max_parset':%d (adjusted for even distribution).", P);
  }
  t->tuner_options.max_parsets = P;
}

// Steps 7 to 10: the remaining options, the library and the files.
int settle_options(ZQenv *env, TunerData *t) {
  // Reads the print level that settle_parsets may have raised, so that function has to run first.
  const int lvl = t->tuner_print_level;
  TunerOptions &o = t->tuner_options;
  const double tl = option_dbl(t, "time_limit");
  o.time_limit = tl > 0 ? tl : 1000;
  const int T = static_cast<int>(option_dbl(t, "nthreads"));
  o.nthreads = T >= 1 ? T : 1;
  // One log string per thread, indexed by thread number in zqtun_run_cc. It must therefore be
  // sized from the settled nthreads.
  t->thread_logs.assign(static_cast<size_t>(o.nthreads), std::string());
  o.ntrials = static_cast<int>(option_dbl(t, "ntrials"));
  if (o.ntrials < 1) o.ntrials = 1;
  if (o.ntrials > 1)
    ZQlogtun(env, nullptr, lvl > 0, "\nWarning: ignored 'ntrials':%d (not supported)", o.ntrials);
  o.criterion = static_cast<int>(option_dbl(t, "criterion"));
  if (o.criterion < 0) o.criterion = 0;
  o.seed = static_cast<int>(option_dbl(t, "seed"));
  if (o.seed < 0) o.seed = 1031;
  // The generator is created once and kept for later runs, but it is seeded again on each run. The
  // same seed, options and parameters therefore start from the same random state.
  if (!t->rg && !(t->rg = ZQcreateRG(env, -1))) return ZQERR_OUT_OF_MEMORY;
  zqi_set_rg_seed(t->rg, o.seed);
  // The two arrays are parallel: position k ties an option name to its destination buffer, and the
  // tests on k below depend on this order.
  char *fields[] = {t->xdll, t->wparbase, t->tracelog, t->outputlog};
  const char *names[] = {"xdll", "wparbase", "tracelog", "outputlog"};
  for (int k = 0; k < 4; ++k) {
    const std::string *v = option_text(t, names[k]);
    // A value of zero or one character counts as not set, so its field keeps what it held before.
    // Longer values are checked against TUN_TEXT_MAX before they are copied.
    if (!v || v->size() <= 1) continue;
    if (v->size() > TUN_TEXT_MAX) return ZQERR_ERROR_IN_INPUT;
    std::snprintf(fields[k], 255, "%s", v->c_str());
    if (k == 0) {
      // The library is recognised by a substring of its name, tested in this order, and the first
      // match wins. A name that matches none gives 0 and ends the run with an error.
      const int id = std::strstr(t->xdll, "gurobi")  ? 4
                     : std::strstr(t->xdll, "mosek") ? 9
                     : std::strstr(t->xdll, "tarvo") ? 99
                                                     : 0;
      if (!id) return ZQERR_EXTSOLVER_NOT_SUPPORTED;
      int major = 0;
      env_get_int_param(env, ZQ_IPARAM_VER_MAJOR, &major);
      // The name matches this library and also contains its major version number, so the external
      // solver settings below are skipped and the run goes on with the built-in solver.
      if (id == 99 && std::strstr(t->xdll, std::to_string(major).c_str())) {
        // This library itself: nothing to relay to.
        ZQlogtun(env, nullptr, lvl > 0, "\nWarning: ignoring redundant option.xdll='%s' ", t->xdll);
        continue;
      }
      // The id is recorded, then the library is registered before the two parameters select it.
      // Any refusal ends the run before a model is loaded.
      t->xsolver_id = id;
      if (int rc = ZQsetXSolverLibrary(env, id, t->xdll)) return rc;
      if (int rc = ZQsetEnvIntParameter(env, ZQ_IPARAM_SPLEX_USE_EXTERNAL, id)) return rc;
      if (int rc = ZQsetEnvIntParameter(env, ZQ_IPARAM_MIP_XSOLVER, id)) return rc;
    }
    // Mode "wt" empties an existing file. If the open fails the pointer stays null; trace_line
    // then writes nothing and clean_up skips the close.
    if (k == 2) t->tracelog_file = std::fopen(t->tracelog, "wt");
    if (k == 3) t->outputlog_file = std::fopen(t->outputlog, "wt");
  }
  return 0;
}

// Steps 11 to 14: the pool.
int build_pool(ZQenv *env, TunerData *t) {
  const int P = t->tuner_options.max_parsets;
  // The lists of an earlier run are freed before assign overwrites their pointers, which would
  // otherwise leak them.
  for (PamItem *&p : t->parsets) gss_free_items(&p);
  // Indices 0 to P - 1 hold the alternative sets and index P the baseline, so P = 36 gives 37
  // lists.
  t->parsets.assign(static_cast<size_t>(P) + 1, nullptr);
  for (int j = 0; j <= P; ++j) {
    int count = 0;
    if (gss_copy_items_mask(env->AllPamItems, &t->parsets[static_cast<size_t>(j)], TUN_CLASS_TUNED,
                            &count) ||
        !t->parsets[static_cast<size_t>(j)])
      return ZQERR_OUT_OF_MEMORY;
    PamItem *set = t->parsets[static_cast<size_t>(j)];
    set[0].xxx_pos = 0;  // a free-standing list: no class restriction
    // The copied items take the values now set in the environment, looked up by id. An item that
    // isn't found there keeps the value it was copied with.
    for (int k = 0; k < count; ++k) {
      int code = 0;
      PamItem *src = gss_getitem_by_id(env->AllPamItems, static_cast<int>(env->nPamItems),
                                       set[k].xxx_id, &code);
      if (src) set[k].xxx_val = env_item_value(src);
    }
    // From here on nparxxx is the length of each list. The hash, the drawing and the loading of
    // sets all walk this many items.
    t->nparxxx = count;
  }
  // The static values are loaded before the random draws. The draw loop stops short of index P, so
  // the baseline is not randomised.
  if (int rc = zqtun_load_zstatic(env)) return rc;
  for (int j = 0; j < P; ++j)
    if (int rc = zqtun_randz_parset(t, t->parsets[static_cast<size_t>(j)], t->nparxxx, t->rg))
      return rc;
  ZQlogtun(env, nullptr, t->tuner_print_level > 0,
           "\nTuner parameter pool initialized successfully (count:%d, dim:%d)", P, t->nparxxx);
  return 0;
}

// Takes a pointer to the model pointer because the MPS retry replaces the model. After a failure
// *pm may be null, so the caller tests it before deleting.
int read_instance_file(ZQenv *env, TunerData *t, int j, ZQmodel **pm) {
  const char *f = t->instances[static_cast<size_t>(j)].key.c_str();
  const int lvl = t->tuner_print_level;
  // The extension may stand anywhere in the name, and only all lower or all upper case matches.
  // "a.mps.gz" is taken as MPS, "a.Mps" is rejected as a file that cannot be opened, and a name
  // with both ".lp" and ".mps" goes to the MPS reader because that test comes first.
  auto has = [&](const char *a, const char *b) { return std::strstr(f, a) || std::strstr(f, b); };
  int rc = 0;
  if (has(".tvf", ".TVF")) {
    rc = ZQreadTARVOFile(*pm, f);
  } else if (has(".mps", ".MPS")) {
    rc = ZQreadMPSFile(*pm, f, 0);
    // Only a format error leads to a second attempt. It starts from a new model, so nothing half
    // read by the first attempt remains. Other errors go straight back to the caller.
    if (rc == ZQERR_BAD_MPS_FILE) {
      ZQlogtun(env, nullptr, lvl > 0,
               "\nFree MPS format failed (err:%d), trying fixed format from '%s'", rc, f);
      ZQdeleteModel(pm);
      *pm = ZQcreateModel(env, &rc);
      if (*pm) rc = ZQreadMPSFile(*pm, f, 1);
    }
  } else if (has(".lp", ".LP")) {
    rc = ZQreadLPFile(*pm, f);
  } else {
    rc = ZQERR_CANNOT_OPEN_FILE;
  }
  return rc;
}

// Turns a maximisation into the minimisation of the negated objective.
int to_minimisation(ZQmodel *m) {
  // The costs are negated in a separate vector, leaving the model's own array to be changed by
  // ZQmodifyObjective. Maximising 3x + 2 becomes minimising -3x - 2, which is why the constant is
  // negated too. The scoring counts a smaller objective and a larger bound as better, so it
  // depends on this conversion.
  const int n = m->nvars;
  std::vector<double> c(m->cost, m->cost + n);
  std::vector<int> idx(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k)
    c[static_cast<size_t>(k)] = -c[static_cast<size_t>(k)], idx[static_cast<size_t>(k)] = k;
  if (int rc = ZQmodifyObjConstant(m, -m->objconst)) return rc;
  if (n > 0)
    if (int rc = ZQmodifyObjective(m, n, idx.data(), c.data())) return rc;
  return ZQsetModelIntParameter(m, ZQ_IPARAM_OBJSENSE, 1);
}

// Step 18: every instance as a model of the run; returns the loaded count.
int load_instances(ZQenv *env, TunerData *t, tun_copy_fn copy_model, int *loaded) {
  const int lvl = t->tuner_print_level;
  *loaded = 0;
  // An instance that cannot be copied or read is logged and skipped, and its null entry in
  // instance_models tells the later loops to pass over it. Only a failure to create a model or to
  // convert its objective ends the whole run.
  for (size_t j = 0; j < t->instances.size(); ++j) {
    TunerInstance &in = t->instances[j];
    ZQmodel *&m = t->instance_models[j];
    int rc = 0;
    if (in.model) {
      // The run works on a copy, so the sense conversion and the tuned parameters don't reach the
      // caller's model. The copy belongs to instance_models and is deleted in clean_up.
      m = copy_model(in.model, &rc);
      if (!m) {
        ZQlogtun(env, nullptr, lvl > 0,
                 "\nInstance #%d failed to copy with user key '%s', error:%d", static_cast<int>(j),
                 in.key.c_str(), rc);
        continue;
      }
      ZQlogtun(env, nullptr, lvl > 0, "\nInstance #%d copied successfully with user key '%s'",
               static_cast<int>(j), in.key.c_str());
      // A model built in memory may have no file name; the user key then stands in for it.
      if (!m->file_name[0]) std::snprintf(m->file_name, sizeof m->file_name, "%s", in.key.c_str());
    } else {
      if (!m && !(m = ZQcreateModel(env, &rc))) return rc;
      ZQsetModelIntParameter(m, ZQ_IPARAM_USE_NAMEDATA, 0);
      rc = read_instance_file(env, t, static_cast<int>(j), &m);
      if (rc) {
        ZQlogtun(env, nullptr, lvl > 0, "\nInstance #%d failed to read from '%s', error:%d",
                 static_cast<int>(j), in.key.c_str(), rc);
        if (m) ZQdeleteModel(&m);
        continue;
      }
      ZQlogtun(env, nullptr, lvl > 0, "\nInstance #%d read successfully from '%s'",
               static_cast<int>(j), in.key.c_str());
    }
    ++*loaded;
    // The original sense is stored before the conversion changes it. post_run needs it to count
    // the maximisation instances.
    t->objsense[j] = m->objsense;
    if (m->objsense == -1)
      if (int e = to_minimisation(m)) return e;
    if (lvl >= 2) ZQsetModelLogfunc(m, print_line, nullptr);
  }
  return 0;
}

// Steps 16, 17 and 19: run arrays, hashes, best records and thread copies.
int prepare_run(ZQenv *env, TunerData *t, int *ntasks) {
  const int P = t->tuner_options.max_parsets, T = t->tuner_options.nthreads, K = t->nparxxx;
  const size_t I = t->instances.size();
  // The instance arrays get their full size here, because load_instances indexes them without
  // growing them.
  t->instance_models.resize(I, nullptr);
  t->results.assign(I + 1, std::vector<TunerResult>(static_cast<size_t>(P) + 2));
  for (size_t i = 0; i <= I; ++i)
    for (int j = 0; j <= P + 1; ++j)
      zqtun_init_result(&t->results[i][static_cast<size_t>(j)], static_cast<int>(i), j, 1, P);
  t->objsense.assign(I + 1, 1);
  // One scratch slice of K values per thread. zqtun_do_work computes its offset with the same
  // minimum of 1, so the two expressions must stay alike.
  t->hash_buffers.assign(static_cast<size_t>(K > 0 ? K : 1) * static_cast<size_t>(T), 0.0);
  t->pavConfigHash.assign(static_cast<size_t>(P) + 1, 0);
  t->unique_configs.clear();
  // Each set is hashed before any task starts. Sets with equal hashes collapse to one entry in
  // unique_configs, which post_run compares with P.
  for (int j = 0; j <= P; ++j) {
    t->pavConfigHash[static_cast<size_t>(j)] =
        zqtun_get_hashval(t->parsets[static_cast<size_t>(j)], K, t->hash_buffers.data());
    t->unique_configs.insert(t->pavConfigHash[static_cast<size_t>(j)]);
  }
  (void)env;
  *ntasks = 0;
  return 0;
}

// Builds one row per instance and one column per thread. Copies are made after loading, so they
// already carry the minimisation form.
void make_thread_copies(ZQenv *env, TunerData *t, tun_copy_fn copy_model) {
  const int T = t->tuner_options.nthreads;
  t->thread_models.assign(t->instances.size(), std::vector<ZQmodel *>());
  if (T <= 1) {
    // A single thread needs no copies; its one column is the instance's own model.
    for (size_t i = 0; i < t->instances.size(); ++i)
      t->thread_models[i].assign(1, t->instance_models[i]);
    return;
  }
  for (size_t i = 0; i < t->instances.size(); ++i) {
    std::vector<ZQmodel *> &row = t->thread_models[i];
    row.assign(static_cast<size_t>(T), nullptr);
    if (!t->instance_models[i]) continue;
    // Column 0 shares the pointer owned by instance_models. Only columns 1 and up are separate
    // models, and clean_up deletes just those.
    row[0] = t->instance_models[i];
    for (int h = 1; h < T; ++h) {
      int rc = 0;
      // A failed copy leaves a null entry and is no error: zqtun_run_cc defers the tasks that meet
      // it.
      row[static_cast<size_t>(h)] = copy_model(t->instance_models[i], &rc);
      if (!row[static_cast<size_t>(h)])
        ZQlogtun(env, nullptr, t->tuner_print_level >= 0,
                 "\nWarning: ZQcopyModel returned error:%d", rc);
    }
  }
}

void post_run(ZQenv *env, TunerData *t);

// Runs after success and failure alike, so it accepts a run that stopped at any step. The loop
// starts at column 1 because column 0 is deleted with instance_models below; starting at 0 would
// delete those models twice.
void clean_up(TunerData *t) {
  for (auto &row : t->thread_models)
    for (size_t h = 1; h < row.size(); ++h)
      if (row[h]) ZQdeleteModel(&row[h]);
  t->thread_models.clear();
  if (t->outputlog_file) std::fclose(t->outputlog_file);
  if (t->tracelog_file) std::fclose(t->tracelog_file);
  t->outputlog_file = t->tracelog_file = nullptr;
  for (ZQmodel *&m : t->instance_models)
    if (m) ZQdeleteModel(&m);
}

int run_after_marking(ZQenv *env, TunerData *t, tun_copy_fn copy_model) {
  int lvl = t->tuner_print_level;
  t->results.clear();  // results of an earlier run no longer match the pool
  ZQlogtun(env, nullptr, lvl > 0, "\n");
  ZQlogtun(env, nullptr, lvl > 0, "\nTuner options:");
  for (auto &o : t->options)
    ZQlogtun(env, nullptr, lvl > 0, "\n%12s: %s", o.first.c_str(), o.second.c_str());
  ZQlogtun(env, nullptr, lvl > 0, "\n");
  // This comes first because the later steps read the set count and print level it settles.
  settle_parsets(env, t, lvl);
  if (int rc = settle_options(env, t)) return rc;
  if (int rc = build_pool(env, t)) return rc;
  // The level is read again because the print_level option may have raised it since the top of the
  // function.
  lvl = t->tuner_print_level;
  if (t->instances.empty()) {
    ZQlogtun(env, nullptr, lvl > 0,
             "\nWarning: Tuner configuration file does not contain any model instances");
    return ZQERR_TUNER_NOT_SETUP;
  }
  int ntasks = 0, loaded = 0;
  if (int rc = prepare_run(env, t, &ntasks)) return rc;
  if (int rc = load_instances(env, t, copy_model, &loaded)) return rc;
  if (loaded == 0) {
    ZQlogtun(env, nullptr, lvl > 0,
             "\nWarning: None of the instances in configuration file were loaded");
    return ZQERR_TUNER_NOT_SETUP;
  }
  ZQlogtun(env, nullptr, lvl > 0, "\nTuner loaded '%d' instances successfully", loaded);
  ZQlogtun(env, nullptr, lvl > 0, "\n\nEnumerating tasks");
  make_thread_copies(env, t, copy_model);
  // Each loaded instance runs all P sets plus the baseline. Three instances with P = 36 give 3 *
  // 37 = 111 tasks, logged as "110+1".
  ntasks = loaded * (t->tuner_options.max_parsets + 1);
  ZQlogtun(env, nullptr, lvl > 0, "\nBuffered %d+%d tasks", ntasks - 1, 1);
  // Both counters must be set before the first task: the progress lines divide by the total, and
  // trace_line compares the two to decide on its heading.
  t->work_left = t->work_total = ntasks;
  const int err = t->tuner_options.nthreads > 1 ? zqtun_run_cc(env, t) : zqtun_run_serial(env, t);
  // Averages and reports are produced even when a task failed, from the records filled so far. The
  // task error then takes precedence over an error from the display.
  post_run(env, t);
  int rc = err;
  if (lvl > 0) {
    const int d = ZQdisplayTunerResults(env);
    if (!err) rc = d;
  }
  return rc;
}

// Step 22: senses, averages, displays and parameter files.
void post_run(ZQenv *env, TunerData *t) {
  const int lvl = t->tuner_print_level, P = t->tuner_options.max_parsets;
  const int crit = t->tuner_options.criterion;
  int a = 0, b = 0;
  // Counts the loaded instances only, a for minimisation and b for maximisation, by the sense they
  // had before conversion.
  for (size_t i = 0; i < t->instances.size(); ++i)
    if (t->instance_models[i]) (t->objsense[i] == -1 ? b : a)++;
  if (a > 0 && b > 0)
    ZQlogtun(env, nullptr, lvl >= 0,
             "\nWarning: Instances have different objective senses, #min%d, #max:%d", a, b);
  if (b > 0)
    ZQlogtun(env, nullptr, lvl >= 0,
             "\nWarning: All maximization instances were converted to minimization");
  // Must come before the displays and parameter files, which use the average row it fills.
  tun_average_row(env);
  // The hashes include the baseline, so the set can hold up to P + 1 entries. With P = 36, 36
  // distinct hashes pass and 35 give the warning.
  if (static_cast<int>(t->unique_configs.size()) < P)
    ZQlogtun(env, nullptr, lvl > 0, "\nWarning: unique configurations: %d < %d",
             static_cast<int>(t->unique_configs.size()), P);
  const int I = static_cast<int>(t->instances.size());
  if (lvl >= 2) {
    for (int i = 0; i < I; ++i) {
      if (!t->instance_models[static_cast<size_t>(i)]) continue;
      for (int m = 0; m <= P; ++m)
        zqtun_disp_result2(env, &t->results[static_cast<size_t>(i)][static_cast<size_t>(P) + 1],
                           &t->results[static_cast<size_t>(i)][static_cast<size_t>(m)], crit,
                           "BEST", nullptr);
    }
    // Only criteria 1 (time) and 3 (relative gap) are reported for the average row, since these
    // are the two values tun_average_row computes as means.
    for (int c : {1, 3}) {
      const int k = t->results[static_cast<size_t>(I)][static_cast<size_t>(P) + 1].bestcfg[c];
      char label[128];
      std::snprintf(label, sizeof label, "(%s), best config:%d, criterion:%d", "Avg", k, c);
      // Guards the index into parsets. The best configuration is set only when some set ran on
      // every loaded instance, so it need not be a valid index.
      if (k < 0 || k > P)
        ZQlogtun(env, nullptr, 1,
                 "\nWarning: Avg Instance (%d) has invalid best config:%d, criterion:%d", I, k, c);
      else
        zqtun_disp_parsets(env, t->parsets[static_cast<size_t>(k)], t->nparxxx, label, nullptr);
      zqtun_disp_result(env, &t->results[static_cast<size_t>(I)][static_cast<size_t>(P) + 1], c,
                        label, nullptr);
      ZQlogtun(env, nullptr, 1, "\n");
    }
  }
  if (std::strlen(t->wparbase) > 1) {
    // wparbase is stored with at most 254 characters, so 300 leaves room for either suffix.
    char name[300];
    std::snprintf(name, sizeof name, "%s.cputime", t->wparbase);
    ZQwriteTunerParameters(env, name, -1, 1);
    std::snprintf(name, sizeof name, "%s.relgap", t->wparbase);
    ZQwriteTunerParameters(env, name, -1, 3);
  }
}

}  // namespace

// The copy function is a parameter, used both for the caller's models and for the thread copies.
// Once the tuner data exists, every path passes through clean_up and the closing message.
int tun_run(ZQenv *env, tun_copy_fn copy_model) {
  if (!env) return ZQERR_ILLEGAL_NULL_POINTER;
  const double t0 = lt_tic_cputime();
  int rc = 0;
  TunerData *t = nullptr;
  try {
    t = tun_data(env);
    int lvl = 0;
    // The level starts from the environment on each run, so a level raised by the options of an
    // earlier run does not carry over.
    env_get_int_param(env, ZQ_IPARAM_TUNER_PRINT_LEVEL, &lvl);
    t->tuner_print_level = lvl;
    // Parameters are marked only if none are yet, which keeps a selection made while loading a
    // configuration. If there is still nothing to tune, the run ends here.
    if (t->nparxxx == 0) zqtun_mark_param(env, &t->nparxxx, lvl);
    if (t->nparxxx == 0)
      rc = ZQERR_INFO_NOT_AVAILABLE;
    else
      rc = run_after_marking(env, t, copy_model);
  } catch (const std::bad_alloc &) {
    // A failed container allocation becomes an error code and does not pass through the C
    // interface as an exception. If tun_data itself threw, t is still null and the cleanup is
    // skipped.
    rc = ZQERR_OUT_OF_MEMORY;
  }
  if (t) {
    clean_up(t);
    const double secs = lt_tic_cputime() - t0;
    if (rc)
      ZQlogtun(env, nullptr, t->tuner_print_level > 0,
               "\n\nTuner terminated with errorcode %d (%.2f secs)\n", rc, secs);
    else
      ZQlogtun(env, nullptr, t->tuner_print_level > 0,
               "\n\nTuner terminated successfully (%.2f secs)\n", secs);
  }
  return rc;
}

extern "C" ZQ_API int ZQrunTuner(ZQenv *env) { return tun_run(env, ZQcopyModel); }

extern "C" ZQ_API int ZQrunTunerFile(ZQenv *env, const char *file) {
  if (!env) return ZQERR_ILLEGAL_NULL_POINTER;
  // The file is read only when no parameters are marked yet. Otherwise the configuration already
  // in the environment is run and the file argument is not used.
  if (!env->tuner || env->tuner->nparxxx == 0)
    if (int rc = ZQloadTunerConfigFile(env, file)) return rc;
  return ZQrunTuner(env);
}

extern "C" ZQ_API int ZQrunTunerString(ZQenv *env, const char *text) {
  if (!env || !text) return ZQERR_ILLEGAL_NULL_POINTER;
  // As with the file variant, text is parsed only when nothing is marked, yet a null text is
  // refused in either case.
  if (!env->tuner || env->tuner->nparxxx == 0)
    if (int rc = ZQloadTunerConfigString(env, text)) return rc;
  return ZQrunTuner(env);
}
