// The Gurobi back end (vendor ids 2 and 4): Gurobi's C library opened by
// file name into a record owned by one environment, with every entry point
// looked up at load time, and installed as the environment's external
// solver. gurobi_binding.cpp loads and unloads it and holds the relays that
// build and change Gurobi's copy of a model; gurobi_solve.cpp the solve,
// solution, information, parameter and callback relays and the translation
// of Gurobi's error codes.
#pragma once

#include "model/model.h"

namespace tarvo_grb {

struct GRBenv;
struct GRBmodel;
// Gurobi's sparse vector of the basis solves.
struct GRBsvec {
  int len;
  int *ind;
  double *val;
};
using GRBcallback = int (*)(GRBmodel *model, void *cbdata, int where, void *usrdata);

// Every entry point the binding looks up, in lookup order.
#define TARVO_GRB_ENTRIES(X)                                                                   \
  X(getattrinfo) X(isattravailable) X(getintattr) X(setintattr) X(getintattrelement)           \
  X(setintattrelement) X(getintattrarray) X(setintattrarray) X(getintattrlist) X(setintattrlist) \
  X(getcharattrelement) X(setcharattrelement) X(getcharattrarray) X(setcharattrarray)          \
  X(getcharattrlist) X(setcharattrlist) X(getdblattr) X(setdblattr) X(getdblattrelement)       \
  X(setdblattrelement) X(getdblattrarray) X(setdblattrarray) X(getdblattrlist) X(setdblattrlist) \
  X(getstrattr) X(setstrattr) X(getstrattrelement) X(setstrattrelement) X(getstrattrarray)     \
  X(setstrattrarray) X(getstrattrlist) X(setstrattrlist) X(setcallbackfunc) X(getcallbackfunc) \
  X(cbget) X(cbsolution) X(cbcut) X(getcoeff) X(getconstrs) X(getvars) X(getsos) X(getq)       \
  X(optimize) X(copymodel) X(fixedmodel) X(getcbwhatinfo) X(relaxmodel) X(converttofixed)      \
  X(presolvemodel) X(iismodel) X(feasibility) X(linearizemodel) X(readmodel) X(read) X(write)  \
  X(newmodel) X(loadmodel) X(addvar) X(addvars) X(addconstr) X(addconstrs) X(addrangeconstr)   \
  X(addrangeconstrs) X(addsos) X(addqpterms) X(delvars) X(delconstrs) X(delsos) X(delq)        \
  X(chgcoeffs) X(updatemodel) X(resetmodel) X(freemodel) X(computeIIS) X(FSolve) X(BinvColj)   \
  X(Binvj) X(BSolve) X(Binvi) X(BinvRowi) X(getBasisHead) X(strongbranch) X(checkmodel)        \
  X(setsignal) X(terminate) X(msg) X(getlogfile) X(setlogfile) X(getintparam) X(getdblparam)   \
  X(getstrparam) X(getintparaminfo) X(getdblparaminfo) X(getstrparaminfo) X(setparam)          \
  X(setintparam) X(setdblparam) X(setstrparam) X(getparamtype) X(resetparams) X(writeparams)   \
  X(readparams) X(getnumparams) X(getparamname) X(loadenv) X(getenv) X(freeenv)               \
  X(geterrormsg) X(getmerrormsg) X(version) X(platform)

enum GrbEntry {
#define TARVO_GRB_ENUM(name) kGrb_##name,
  TARVO_GRB_ENTRIES(TARVO_GRB_ENUM)
#undef TARVO_GRB_ENUM
  kGrbEntryCount
};

// Signatures of the entry points the relays call.
struct GrbApi {
  int (*getintattr)(GRBmodel *, const char *, int *);
  int (*setintattr)(GRBmodel *, const char *, int);
  int (*setintattrarray)(GRBmodel *, const char *, int, int, int *);
  int (*getintattrarray)(GRBmodel *, const char *, int, int, int *);
  int (*setcharattrarray)(GRBmodel *, const char *, int, int, char *);
  int (*setcharattrlist)(GRBmodel *, const char *, int, int *, char *);
  int (*getdblattr)(GRBmodel *, const char *, double *);
  int (*setdblattr)(GRBmodel *, const char *, double);
  int (*setdblattrelement)(GRBmodel *, const char *, int, double);
  int (*getdblattrarray)(GRBmodel *, const char *, int, int, double *);
  int (*setdblattrlist)(GRBmodel *, const char *, int, int *, double *);
  int (*setcallbackfunc)(GRBmodel *, GRBcallback, void *);
  int (*getcallbackfunc)(GRBmodel *, GRBcallback *);
  int (*cbget)(void *, int, int, void *);
  int (*optimize)(GRBmodel *);
  int (*loadmodel)(GRBenv *, GRBmodel **, const char *, int, int, int, double, double *, char *,
                   double *, int *, int *, int *, double *, double *, double *, char *, char **,
                   char **);
  int (*addvars)(GRBmodel *, int, int, int *, int *, double *, double *, double *, double *,
                 char *, char **);
  int (*addconstrs)(GRBmodel *, int, int, int *, int *, double *, char *, double *, char **);
  int (*addqpterms)(GRBmodel *, int, int *, int *, double *);
  int (*delvars)(GRBmodel *, int, int *);
  int (*delconstrs)(GRBmodel *, int, int *);
  int (*chgcoeffs)(GRBmodel *, int, int *, int *, double *);
  int (*updatemodel)(GRBmodel *);
  int (*freemodel)(GRBmodel *);
  int (*FSolve)(GRBmodel *, GRBsvec *, GRBsvec *);
  int (*BSolve)(GRBmodel *, GRBsvec *, GRBsvec *);
  int (*terminate)(GRBmodel *);
  int (*getdblparam)(GRBenv *, const char *, double *);
  int (*setintparam)(GRBenv *, const char *, int);
  int (*setdblparam)(GRBenv *, const char *, double);
  int (*setstrparam)(GRBenv *, const char *, const char *);
  int (*loadenv)(GRBenv **, const char *);
  GRBenv *(*getenv)(GRBmodel *);
  void (*freeenv)(GRBenv *);
  void (*version)(int *, int *, int *);
};

// The back-end record of one environment.
struct gurobi_relay_table {
  GRBenv *grb_env;              // Gurobi environment, null until made and after the delete relay
  ZQenv *env;                   // owning environment
  void *exit_func, *exit_data;  // last exit function passed by the relay and its user data
  void *handle;                 // dlopen handle
  char *name;                   // [255] file name that loaded
  void *entries[kGrbEntryCount];  // every entry point by lookup order, null when missing
  GrbApi api;                   // typed view of the entries the relays call
};

// The external task of one model.
struct gurobi_task {
  gurobi_relay_table *rec;      // back-end record
  double *dbuf;                 // double work buffer
  int dcap;                     // its capacity in values
  int *ibuf;                    // integer work buffer
  int icap;                     // its capacity
  char *types;                  // variable types, all 'C'
  int ntypes;                   // their count
  int *rowbuf;                  // row buffer made by the solution relay
  int rowcap;                   // its capacity
  int flags;                    // kFlagCallback | kFlagLog
  void *progress_cb;            // host progress callback (model, location, user data)
  void *log_fn;                 // log function (model, text, user data)
  void *cb_data;                // user data of the progress callback
  ZQmodel *model;               // owning model, set by the callback and log relays
  GRBmodel *grb;                // Gurobi model, null until the LP data is loaded
  int cutoff_hit;               // 1 when the last solve ended at the cutoff
  double cutoff;                // cutoff sent with each MIP solve
  int last_result;              // last Gurobi result, or the callback's stop reason (9, 11)
  int no_basis;                 // 1 while the transforms may not use the basis
  int concurrent_mode;          // last ZQ_IPARAM_SOLVER_CONCURRENT_OPTMODE (kept only)
  int ver_major, ver_minor, ver_tech;  // Gurobi library version
  int method;                   // Gurobi method of the last LP solve (-1 automatic)
  int cut_count;                // cuts reported by the last MIP callback
};

constexpr int kFlagCallback = 1;
constexpr int kFlagLog = 2;
constexpr int kStopLimit = 9;      // stop reason: the host callback reports a limit
constexpr int kStopInterrupt = 11; // stop reason: the host callback interrupts
constexpr double kGrbInf = 1e100;  // Gurobi's infinity
constexpr double kInf = 1e30;      // the library's infinity

inline double to_grb_lower(double v) { return v <= -kInf ? -kGrbInf : v; }
inline double to_grb_upper(double v) { return v >= kInf ? kGrbInf : v; }

// Grows a work buffer to hold at least `need` entries (false: out of memory).
bool grow_ints(gurobi_task *t, int need);
bool grow_dbls(gurobi_task *t, int need);

}  // namespace tarvo_grb

// Library code of a Gurobi result.
int ZQmapGRBError(int code);
// Binds the environment's Gurobi library and installs the back end.
int ZQloadGurobi(ZQenv *env, int vendor);
// Frees the Gurobi environment, closes the library and frees the record;
// an installed Gurobi back end is removed first (with its tasks).
int ZQunloadGurobi(ZQenv *env);
// The file name kept in the record, or null.
const char *ZQgetGurobiDllName(ZQenv *env);

// Relays of the solve side (gurobi_solve.cpp).
namespace tarvo_grb {
int ZQsetModelIntParameterRelayFunc(ZQmodel *m, void *task, int id, int value);
int ZQsetModelDouParameterRelayFunc(ZQmodel *m, void *task, int id, double value);
int ZQoptimizeRelayFunc(ZQmodel *m, void *task, int method, int *status);
int ZQgetInfoRelayFunc(ZQmodel *m, void *task, int item, void *result);
int ZQgetSolution2RelayFunc(ZQmodel *m, void *task, int *status, int *cbas, int *rbas, double *x,
                            double *y, double *slack, double *dj, double *pobj, double *dobj);
int ZQsetCallbackRelayFunc(ZQmodel *m, void *task, void *cb, void *data);
int ZQsetLOGfuncRelayFunc(ZQmodel *m, void *task, void *fn, ZQmodel *data);
int ZQsolveMIPRelayFunc(ZQmodel *m, void *task, int *status);
int relayGRBCallback(GRBmodel *grb, void *cbdata, int where, void *usrdata);
}  // namespace tarvo_grb
