// The environment record and the internal services other subsystems use:
// logging through an environment, access to its parameter records and
// descriptor lists, the binding of a model's parameter copies, and the
// environment's mutex.
#pragma once

#include <pthread.h>

#include <cstdarg>
#include <cstddef>

#include "env/param_records.h"
#include "tarvo.h"

struct ZQsamp;
struct TunerData;
struct ZQxsolver;

// One parameter descriptor (a row of the catalogue or of a descriptor list).
struct PamItem {
  int xxx_pos;           // list class in the first row of a list, else position
  int xxx_id;            // identifier
  const char *xxx_szid;  // macro name; null ends a list
  const char *xxx_name;  // short description
  const char *xxx_help;  // long description
  int xxx_type;          // 4 integer, 8 double
  int xxx_class;         // 1024 environment, 2048 model, 1/2 tunable, 0 not implemented
  double xxx_min;
  double xxx_max;
  double xxx_dfl;
  double xxx_val;   // the descriptor's own copy of the value
  double xxx_step;  // tuning step, -99 when not tunable
  void *xxx_local;  // the live field, or null when unbound
  int xxx_width;    // width of the live field: 4 int, 8 double (0 when unbound)
};

// Classes of descriptor lists and parameters.
enum { ENV_PARCLASS_ENV = 1024, ENV_PARCLASS_MODEL = 2048 };
enum { ENV_INT_TYPE = 4, ENV_DOUBLE_TYPE = 8 };
enum { ENV_MESSAGE_SLOTS = 2752 };

struct ZQenvModelNode {
  ZQmodel *model;  // first field: a node may stand in for its model
  ZQenvModelNode *next;
};

struct ZQenvSampNode {
  ZQsamp *samp;  // first field: a node may stand in for its sampler
  ZQenvSampNode *next;
};

typedef void (*ZQenvLogCallback)(ZQenv *env, const char *text, void *userData);
typedef void (*ZQenvExitCallback)(void *userData, const char *file, int line, const char *text);
typedef int (*ZQenvErrorCallback)(void *userData);

struct ZQenv {
  // message table
  char *msgPool;
  int *msgIndex;  // ENV_MESSAGE_SLOTS offsets into msgPool, -1 for none
  int msgUsed;
  int msgCapacity;  // bytes of msgPool; 0 for the shared built-in table (never freed)
  // scratch of the buffered stream layer
  char streamFmtBuf[4096];
  char streamErrText[1024];
  // parameter records
  SolverPam *solverPam;
  SplexPam *splexPam;
  BandBPam *bandbPam;
  NLPPam *nlpPam;
  GOPPam *gopPam;
  IISPam *iisPam;
  CommonPam *commonPam;
  SPPam *spPam;
  PamItem *AllPamItems;
  unsigned int nPamItems;
  // models and samplers, guarded by the mutex
  ZQenvModelNode *modelList;
  ZQenvSampNode *sampList;
  int mutexReady;
  pthread_mutex_t *mutex;
  // parameter tuner data; owned and released by the tuner
  TunerData *tuner;
  double infinity;
  ZQenvLogCallback logFunc;
  void *logData;
  ZQenvExitCallback exitFunc;
  void *exitData;
  ZQxsolver *xsolver;  // installed external solver relay
  int barrierAllowed;  // 1; 0 while a serial MIP keeps the barrier out (ZQ_MIP_MODE_NO_LP_BARRIER)
  void **hostHandles;  // 100 slots, created on first store
  // warning and fatal paths
  const char *errFile;
  int errLine;
  ZQenvErrorCallback errFunc;
  void *errData;
  // command-line option scanning
  char *optArg;
  int optReset;
  int optInd;
  int optErr;
  int optOpt;
  int optInGroup;
  int optPos;
  // parameter catalogue bookkeeping
  int nParams;
  int nParamsCheck;
  int nameWidthTotal;
  int *nameIndex;  // positions of AllPamItems sorted by macro name, no case
  // bindings of libraries loaded by name at run time
  void *gurobiBinding;
  void *mosekAdapter;
  void *conopt4Binding;
  void *muparserBinding;
  void *osiBinding;
  void *tarvoapiBinding;
  void *melvuRelay;  // process-wide, not owned
  void *mumpsBinding;
  void *luaState;     // lua_State of this environment, or null (made on first use)
  int luaStateTried;  // 1 once the state was made or its making failed
  void *melvuEnv;
};

// ---------------------------------------------------------------------------
// Typed parameter reads for code inside the library, with the answers of the
// exported ZQgetEnvParameter / ZQgetEnvIntParameter / ZQgetEnvDouParameter
// (thin wrappers over these). 2010 for null pointers.
int env_get_param(ZQenv *env, int id, void *value);
int env_get_int_param(ZQenv *env, int id, int *value);
int env_get_dou_param(ZQenv *env, int id, double *value);

// ---------------------------------------------------------------------------
// Logging. Format through printf conventions; text is cut at 511 characters.
// Goes to the environment's log callback, else the debug hook, else stdout.
int env_log(ZQenv *env, int flag, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
int env_vlog(ZQenv *env, int flag, const char *fmt, va_list ap);
// Like env_log, but only to the log callback or debug hook, never stdout.
int env_log_host(ZQenv *env, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Logs "\nError %d: %s\n" (callback or hook only) for a non-zero code and
// returns the code.
int env_log_error(ZQenv *env, int code);
// The message text of a code (built-in or from the message file); never null.
const char *env_error_text(const ZQenv *env, int code);

// Process-wide debug hook, shared by all environments.
typedef void (*ZQenvDbgHook)(ZQenv *env, const char *text, void *data);
void env_set_debug_hook(ZQenvDbgHook hook, void *data);

// ---------------------------------------------------------------------------
// Services of the interior-point adapter that environment creation and
// deletion call (the tuner and the analytics binding are called directly
// from env_lifecycle.cpp).
extern "C" {
int ZQI_mosek_new(ZQenv *env);   // create env->mosekAdapter
int ZQI_mosek_free(ZQenv *env);  // release env->mosekAdapter
int ZQloadMosek(ZQenv *env);     // bind the layer file named in CommonPam
int ZQunloadMosek(ZQenv *env);   // release a layer file bound by name
int ZQI_mosek_defpar(ZQenv *env, SplexPam *pam);  // the layer's tolerance defaults
}

// ---------------------------------------------------------------------------
// Mutex of the model and sampler lists (no-ops when the mutex is not ready).
void env_lock(ZQenv *env);
void env_unlock(ZQenv *env);

// ---------------------------------------------------------------------------
// Parameter records. A set of records is the environment's own or a model's
// copies; the model has no CommonPam (leave it null).
struct EnvParamSet {
  SolverPam *solver;
  SplexPam *splex;
  BandBPam *bandb;
  NLPPam *nlp;
  GOPPam *gop;
  IISPam *iis;
  CommonPam *common;
  SPPam *sp;
};
EnvParamSet env_param_set(ZQenv *env);

// Allocate each record with its start values (0 or 2001) / copy a record
// set into freshly allocated copies (CommonPam not copied) / free copies.
int env_param_set_alloc(EnvParamSet *out);
int env_param_set_copy(const EnvParamSet *src, EnvParamSet *dst);
void env_param_set_free(EnvParamSet *set);

// The live storage of a parameter in a record set: writes the field address
// and its width (4 int, 8 double). 0, or 2009 when the identifier has no field
// in these records (model-record parameters, item-only and unsupported ids).
int env_param_storage(const EnvParamSet *set, int id, void **field, int *width);

// Fields of the six parameters kept in the model record itself.
struct EnvModelParamFields {
  int *objSense;          // 1022
  double *objPrintMul;    // 1024
  int *solReportStyle;    // 1038
  int *instructLoadType;  // 1039
  int *stringLenLimit;    // 1042
  int *useNameData;       // 1043
};

// Copy a descriptor list (0 or 2001); free it.
int gss_copy_items(const PamItem *src, PamItem **dst);
void gss_free_items(PamItem **list);
int gss_count_items(const PamItem *list);

// Bind a model's descriptor list (already copied from its environment's list
// and tagged with class 2048 in its first row) to the model's record copies
// and model-record fields. Returns the number of bindings made.
int env_bind_model_items(PamItem *items, int count, const EnvParamSet *set,
                         const EnvModelParamFields *mf);

// Explicit parameter branches on a record set, as the environment applies
// them. With forModel != 0 the model's accepted values apply (the
// differences a model allows); side effects on the model (simplex work
// record, objective sense, derivative callbacks, presolved child) are the
// caller's. value points to an int or a double by the identifier's set.
// Codes: 0, 2009 (read), 2010, 2011, 2024, 2029.
int env_param_set_explicit(EnvParamSet *set, int id, const void *value, int forModel);
int env_param_get_explicit(const EnvParamSet *set, int id, void *result, int forModel);
int int_par_ok(int id);
int dou_par_ok(int id);
int int_sp_par_ok(int id);
int dou_sp_par_ok(int id);
int string_sp_par_ok(int id);
// True for a generated-name format: at most 254 characters with exactly one
// integer conversion (d, i, u, x, X or o; flags, width and precision as
// digits) and no other conversion than "%%".
bool stoc_name_format_ok(const char *format);
// Stochastic parameters on one SPPam block: 0, 2010, 2024 (set), 2009 (get).
int env_stoc_param_set(SPPam *block, int id, const void *value);
int env_stoc_param_get(const SPPam *block, int id, void *result);

// Descriptor-list get and set with class, type and range checks.
int ZQI_GetIntPar(PamItem *list, int count, int id, int *value);
int ZQI_GetDouPar(PamItem *list, int count, int id, double *value);
int ZQI_SetIntPar(PamItem *list, int count, int id, int value);
int ZQI_SetDouPar(PamItem *list, int count, int id, double value);
int ZQI_GetIntParRange(PamItem *list, int count, int id, int *mn, int *mx);
int ZQI_GetDouParRange(PamItem *list, int count, int id, double *mn, double *mx);
PamItem *gss_getitem_by_id(PamItem *list, int count, int id, int *code);
