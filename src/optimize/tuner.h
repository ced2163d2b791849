// The parameter tuner of an environment: its record, the configuration and
// marking services, the log channel, the parameter pool, the run's tasks
// and scoring, and the result lines. Other folders (the configuration
// reader in io/) include only this header.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "env/env.h"
#include "model/model.h"

struct RG;

enum {
  TUN_CLASS_BITMASK = 0x1,     // drawn by the bit-mask rule
  TUN_CLASS_LOG = 0x2,         // drawn on a power scale of its step
  TUN_CLASS_TUNED = 0x4,       // tuned (ZQ_PARCLASS_TUNPAR)
  TUN_CLASS_MARKED = 0x1000,   // marked once
  TUN_CLASS_STATIC = 0x2000,   // value from a zstatic group, never drawn
  TUN_NOT_RUN = 2147483647,    // status and opterr of a record never run
  TUN_CFG_NOT_SET = -2147483647,  // bestcfg entry not set
  TUN_TEXT_MAX = 254           // longest text option
};

// One instance: a model file, or the caller's model (not owned).
struct TunerInstance {
  std::string key;  // file name, or the caller's key
  ZQmodel *model;   // caller's model for a model instance, else null
};

// One run of one configuration on one instance, or a best or average record.
struct TunerResult {
  double obj;        // objective value
  double bestbound;  // best bound (dual objective for continuous models)
  double cputime;    // solve time in seconds
  double absgap;     // absolute gap
  double relgap;     // relative gap
  int bestcfg[6];    // best configuration by criterion 0-4; entry 5 always 0
  int status;        // model status, TUN_NOT_RUN before the run
  int opterr;        // error code of the solve, TUN_NOT_RUN before the run
  int instance;      // instance number (I for the average row)
  int config;        // configuration number (P baseline, P + 1 best record)
};

// Effective numeric options of the last run.
struct TunerOptions {
  double time_limit;  // per solve, seconds
  int max_parsets;    // alternative parameter sets P
  int nthreads;       // threads of the run T
  int ntrials;        // trials (kept, without effect)
  int criterion;      // 0 obj, 1 cputime, 2 absgap, 3 relgap, 4 bestbound
  int seed;           // seed of the generator
};

struct TunerData {
  // Run data.
  std::vector<ZQmodel *> instance_models;              // [I] models of the current run
  std::vector<std::vector<ZQmodel *>> thread_models;   // [I][T]: entry 0 the instance model
  std::vector<std::vector<TunerResult>> results;       // [I + 1][P + 2]
  std::vector<int> objsense;                           // [I + 1] sense as read
  std::vector<uint64_t> pavConfigHash;                 // [P + 1] hash of each set
  // Configuration.
  std::vector<TunerInstance> instances;                // in the order added
  std::vector<std::string> zdynamic;                   // dynamic parameter macro names
  std::vector<std::string> zignored;                   // names the reader dropped
  std::map<std::string, std::map<std::string, std::string>> zstatic;  // group -> name -> value
  std::map<std::string, std::string> options;          // option name -> value text
  std::string config_text;                             // last ZQgetTunerConfigString text
  std::set<uint64_t> unique_configs;                   // distinct configuration hashes
  TunerOptions tuner_options;                          // effective options
  char xdll[255];                                      // external solver library
  char wparbase[255];                                  // base name of the parameter files
  char tracelog[255];                                  // trace file
  char outputlog[255];                                 // output log file
  int xsolver_id;                                      // library id chosen through xdll
  int tuner_print_level;                               // effective print level
  // Parameter pool.
  std::vector<PamItem *> parsets;                      // [P + 1] lists of K items
  int nparxxx;                                         // K, tuned parameters
  RG *rg;                                              // draws the dynamic values
  std::vector<double> hash_buffers;                    // [K * T] scratch rows
  int work_left, work_total;                           // progress of the run
  std::vector<std::string> thread_logs;                // [T] buffered text per thread
  FILE *outputlog_file, *tracelog_file;                // open during a run
};

// The tuner of an environment, created on first use.
TunerData *tun_data(ZQenv *env);

// How the run copies a model (instances given as models, thread copies).
using tun_copy_fn = ZQmodel *(*)(ZQmodel *source, int *error);

// The run behind ZQrunTuner with the copy function passed down: the exported
// entry passes ZQcopyModel; tests pass one that fails on purpose.
int tun_run(ZQenv *env, tun_copy_fn copy_model);

// Configuration services.
void zqtun_init_result(TunerResult *r, int instance, int config, int sense, int max_parsets);
int zqtun_mark_param(ZQenv *env, int *count, int c);
const char *zqtun_sample_jsonstream();
PamItem *tun_item_by_name(ZQenv *env, const char *name);

// Log channel: nothing when flag is 0; into buf when given; else callback,
// output log file or standard output.
int ZQlogtun(ZQenv *env, std::string *buf, int flag, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
int ZQlogtunstr(ZQenv *env, int flag, const char *text);
int print_line(ZQmodel *model, const char *text, void *user_data);

// Parameter pool.
int zqtun_load_zstatic(ZQenv *env);
int zqtun_randz_parset(TunerData *t, PamItem *set, int K, RG *rg);
uint64_t zqtun_get_hashval(const PamItem *set, int K, double *row);

// Tasks and scoring.
int zqtun_run_serial(ZQenv *env, TunerData *t);
int zqtun_run_cc(ZQenv *env, TunerData *t);
int zqtun_do_work(ZQenv *env, ZQmodel *model, int j, int i, int h, std::string *buf);
int zqtun_solve_wrap(ZQmodel *model, int *status, int *cls, double time_limit);
void zqtun_update_best_result(ZQenv *env, TunerResult *B, const TunerResult *R, int j, int v,
                              std::string *buf);
void zqtun_update_best_result_stats(ZQenv *env, TunerResult *B, const TunerResult *R, int j,
                                    int v, std::string *buf);
// Average row over the instances that ran every set (step after the tasks).
void tun_average_row(ZQenv *env);

// Result lines.
void zqtun_disp_result(ZQenv *env, const TunerResult *r, int criterion, const char *label,
                       std::string *buf);
void zqtun_disp_result2(ZQenv *env, const TunerResult *best, const TunerResult *r, int criterion,
                        const char *label, std::string *buf);
int zqtun_disp_parsets(ZQenv *env, const PamItem *set, int count, const char *label,
                       std::string *buf);
