/* A small analytics library of our own for the relay tests, built as
   libmelvu64.so for the tests only. It keeps analytics environments that
   carry an application object, objects that remember the environment they
   were made in, and a record of what the relay handed it: the arguments of
   the environment life cycle, and for the echo functions the raw bits of
   every argument in the order of the parameter list (integer-class
   arguments as 8-byte words or 4-byte ints, floating ones by their bits).
   Some functions the relay knows are left out on purpose, so that the
   tests see misses on a loaded library; a lean build (STANDIN_LEAN) also
   lacks two environment getters. The parameter lists are this
   stand-in's reading of the relay's argument shapes, nothing more. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define STANDIN_API __attribute__((visibility("default")))

#include "standin_record.h"

static standin_record g_rec;

STANDIN_API standin_record *melvu_standin_record(void) { return &g_rec; }

/* ---- environments and objects ---- */
typedef struct standin_env {
  void *app; /* application object given by ZVsetEnvQtApp */
} standin_env;

typedef struct standin_obj {
  standin_env *env; /* the environment it was made in */
} standin_obj;

/* Objects come from a fixed pool (the relay has no disposer for every
   family), reused from the start when it runs out. */
#define STANDIN_OBJECTS 64
static standin_obj g_objects[STANDIN_OBJECTS];
static int g_nextObject;

static void *new_obj(void *env) {
  standin_obj *o = &g_objects[g_nextObject++ % STANDIN_OBJECTS];
  o->env = (standin_env *)env;
  return o;
}

static void *env_of(void *obj) { return obj ? ((standin_obj *)obj)->env : NULL; }

STANDIN_API void *ZVenvNewMeta(void *first, void *meta, int level, int *err) {
  (void)meta;
  g_rec.newMetaCalls++;
  g_rec.newMetaFirst = first;
  g_rec.newMetaLevel = level;
  g_rec.newMetaErrGiven = err != NULL;
  if (err) *err = g_rec.newMetaError;
  return calloc(1, sizeof(standin_env));
}

STANDIN_API int ZVenvDispose(void **env) {
  g_rec.disposeCalls++;
  if (!env || !*env) return 1;
  free(*env);
  *env = NULL;
  return 0;
}

STANDIN_API const char *ZVenvErrorMessage(void *env, int code) {
  (void)env;
  return code ? "stand-in failure" : "no error";
}

STANDIN_API int ZVsetEnvQtApp(void *env, void *app) {
  g_rec.setQtAppCalls++;
  if (g_rec.failSetQtApp || !env) return 1;
  ((standin_env *)env)->app = app;
  return 0;
}

STANDIN_API void *ZVgetEnvQtApp(void *env) {
  g_rec.getQtAppCalls++;
  return env ? ((standin_env *)env)->app : NULL;
}

STANDIN_API int ZVgetVersionStr(void *env, char *text) {
  (void)env;
  strcpy(text, "stand-in 1.0");
  return 0;
}

STANDIN_API int ZVenvSetSolverDLL(void *env, const char *name, int kind) {
  (void)env;
  g_rec.solverDllCalls++;
  snprintf(g_rec.solverDll, sizeof g_rec.solverDll, "%s", name ? name : "(null)");
  g_rec.solverDllKind = kind;
  return 0;
}

STANDIN_API int ZVenvPrintLog(void *env, int level, const char *fmt, ...) {
  va_list ap;
  (void)env;
  (void)level;
  va_start(ap, fmt);
  vsnprintf(g_rec.logText, sizeof g_rec.logText, fmt, ap);
  va_end(ap);
  return 0;
}

/* Objects of the five families with environment getters. */
STANDIN_API void *ZVsimNew(void *env, void *a, void *b) { (void)a, (void)b; return new_obj(env); }
#ifndef STANDIN_LEAN /* the lean build lacks two environment getters */
STANDIN_API void *ZVsimGetEnv(void *sim, void *unused) { (void)unused; return env_of(sim); }
#endif
STANDIN_API void *ZVpstatNew(void *env, void *a) { (void)a; return new_obj(env); }
STANDIN_API void *ZVpstatEnv(void *ps) { return env_of(ps); }
STANDIN_API void *ZVassetNew(void *env, void *a, int b, void *c) {
  (void)a, (void)b, (void)c;
  return new_obj(env);
}
STANDIN_API void *ZVassetGetEnv(void *asset, void *unused) { (void)unused; return env_of(asset); }
STANDIN_API void *ZVfieldNew(void *env, int a, void *b, int c, void *d) {
  (void)a, (void)b, (void)c, (void)d;
  return new_obj(env);
}
#ifndef STANDIN_LEAN
STANDIN_API void *ZVfieldGetEnv(void *field, int *err) {
  if (err) *err = 7; /* the tests see this code kept */
  return env_of(field);
}
#endif
STANDIN_API void *ZVtableNew(void *env, void *a) { (void)a; return new_obj(env); }
STANDIN_API void *ZVtableGetEnv(void *table, int *err) {
  if (err) *err = 7;
  return env_of(table);
}
/* Pool objects need no freeing. */
STANDIN_API int ZVsimDispose(void *o) { (void)o; return 0; }
STANDIN_API int ZVpstatDispose(void *o) { (void)o; return 0; }
STANDIN_API int ZVfieldDispose(void *o) { (void)o; return 0; }
STANDIN_API int ZVtableDispose(void *o) { (void)o; return 0; }

/* ---- echoes ---- */
static void echo_start(const char *name) {
  snprintf(g_rec.echoName, sizeof g_rec.echoName, "%s", name);
  memset(g_rec.echo, 0, sizeof g_rec.echo);
  g_rec.echoSize = 0;
}
static void put(const void *p, int n) {
  memcpy(g_rec.echo + g_rec.echoSize, p, (size_t)n);
  g_rec.echoSize += n;
}
#define PUT(x) put(&(x), (int)sizeof(x))

/* Nine pointer-sized arguments, three on the stack. */
STANDIN_API int ZVportOpt(void *a1, void *a2, void *a3, int a4, void *a5, void *a6, void *a7,
                          void *a8, void *a9) {
  echo_start("ZVportOpt");
  PUT(a1), PUT(a2), PUT(a3), PUT(a4), PUT(a5), PUT(a6), PUT(a7), PUT(a8), PUT(a9);
  return 41;
}

/* Nine arguments, an int among the stack ones. */
STANDIN_API int ZVmathOpRawData(void *a1, void *a2, int a3, int a4, int a5, void *a6, void *a7,
                                void *a8, int a9) {
  echo_start("ZVmathOpRawData");
  PUT(a1), PUT(a2), PUT(a3), PUT(a4), PUT(a5), PUT(a6), PUT(a7), PUT(a8), PUT(a9);
  return 42;
}

/* Twelve: a pointer, seven ints (two on the stack), four floats. The
   floats stand first here, to show their place does not matter. */
STANDIN_API int ZVtransAdd(void *a1, float f1, float f2, int a2, int a3, int a4, float f3,
                           int a5, int a6, int a7, int a8, float f4) {
  echo_start("ZVtransAdd");
  PUT(a1), PUT(a2), PUT(a3), PUT(a4), PUT(a5), PUT(a6), PUT(a7), PUT(a8);
  PUT(f1), PUT(f2), PUT(f3), PUT(f4);
  return 43;
}

/* Four doubles after (p, i, i). */
STANDIN_API int ZVsimSetUserSpec(void *a1, int a2, int a3, double d1, double d2, double d3,
                                 double d4) {
  echo_start("ZVsimSetUserSpec");
  PUT(a1), PUT(a2), PUT(a3), PUT(d1), PUT(d2), PUT(d3), PUT(d4);
  return 44;
}

/* Ten: nine integer-class (three on the stack) and a double in between. */
STANDIN_API void *ZVtableSomCluster(void *a1, void *a2, void *a3, int a4, double d1, int a5,
                                    int a6, int a7, void *a8, void *a9) {
  echo_start("ZVtableSomCluster");
  PUT(a1), PUT(a2), PUT(a3), PUT(a4), PUT(a5), PUT(a6), PUT(a7), PUT(a8), PUT(a9), PUT(d1);
  return a1;
}

/* Eight, the last two of open width on the stack. */
STANDIN_API void *ZVtableKCluster(void *a1, void *a2, int a3, int a4, int a5, void *a6,
                                  long long a7, long long a8) {
  echo_start("ZVtableKCluster");
  PUT(a1), PUT(a2), PUT(a3), PUT(a4), PUT(a5), PUT(a6), PUT(a7), PUT(a8);
  return a2;
}

/* Float and double results. */
STANDIN_API float ZVtransShares(void *t, int k) {
  echo_start("ZVtransShares");
  PUT(t), PUT(k);
  return 2.5f + (float)k;
}

STANDIN_API double ZVgetMissingValue(void *env) {
  echo_start("ZVgetMissingValue");
  PUT(env);
  return -123.25;
}

/* A float argument and no result. */
STANDIN_API int ZVfieldAddRowFlt(void *f, float v) {
  echo_start("ZVfieldAddRowFlt");
  PUT(f), PUT(v);
  return 45;
}

STANDIN_API void ZVannSetLRate(void *ann, double rate) {
  echo_start("ZVannSetLRate");
  PUT(ann), PUT(rate);
}

/* Two doubles and an error argument. */
STANDIN_API void *ZVannMate(void *a, void *b, void *c, int *err, double d1, double d2) {
  echo_start("ZVannMate");
  PUT(a), PUT(b), PUT(c), PUT(d1), PUT(d2);
  if (err) *err = 0;
  return a;
}

/* An open argument list: this stand-in reads eight integer-class arguments
   (two on the stack) and two doubles. */
STANDIN_API void ZVannGetInputScale(void *a1, int a2, void *a3, void *a4, void *a5, void *a6,
                                    void *a7, void *a8, double d1, double d2) {
  echo_start("ZVannGetInputScale");
  PUT(a1), PUT(a2), PUT(a3), PUT(a4), PUT(a5), PUT(a6), PUT(a7), PUT(a8), PUT(d1), PUT(d2);
}

/* Called by one test only, which sees it bound once. */
STANDIN_API double ZVlabelCandlePower(void *label) {
  (void)label;
  return 0.5;
}

/* Left out on purpose: XQVcalcUser, ZVsimRunWFO, ZVannLoadJson,
   ZVassetWriteEquity, ZVtableSomSammon, ZVannGetOutputScale. */
