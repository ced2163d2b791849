/* The record the stand-in analytics library keeps of what the relay handed
   it, shared by the stand-in (C) and the tests (C++), which read it through
   the stand-in's melvu_standin_record. */
#ifndef MELVU_STANDIN_RECORD_H
#define MELVU_STANDIN_RECORD_H

/* What the tests read back through melvu_standin_record. */
typedef struct standin_record {
  int newMetaCalls;        /* ZVenvNewMeta calls */
  void *newMetaFirst;      /* its first argument */
  int newMetaLevel;        /* its third argument */
  int newMetaErrGiven;     /* 1 when its error pointer was not null */
  int disposeCalls;        /* ZVenvDispose calls */
  int setQtAppCalls;       /* ZVsetEnvQtApp calls */
  char solverDll[64];      /* ZVenvSetSolverDLL's text */
  int solverDllKind;       /* and its number */
  int solverDllCalls;      /* its calls */
  char echoName[64];       /* last echo function called */
  unsigned char echo[256]; /* raw bits of its arguments */
  int echoSize;            /* bytes used in echo */
  char logText[512];       /* last text ZVenvPrintLog formatted */
  int newMetaError;        /* error code ZVenvNewMeta reports (set by tests) */
  int failSetQtApp;        /* 1: ZVsetEnvQtApp fails (set by tests) */
  int getQtAppCalls;       /* ZVgetEnvQtApp calls */
} standin_record;

#ifdef __cplusplus
#include <dlfcn.h>

#include <cstdlib>

/* The record of the stand-in that MELVU_LIBRARY names (opened again here,
   which gives the relay's handle). */
inline standin_record &standin_rec() {
  static standin_record *r = [] {
    const char *path = std::getenv("MELVU_LIBRARY");
    void *h = path ? dlopen(path, RTLD_NOW) : nullptr;
    auto get = h ? reinterpret_cast<standin_record *(*)()>(dlsym(h, "melvu_standin_record"))
                 : nullptr;
    return get ? get() : nullptr;
  }();
  if (!r) std::abort();  /* the scenario is misconfigured */
  return *r;
}
#endif

#endif
