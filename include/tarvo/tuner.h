/* libtarvo64: the parameter tuner of an environment (configuration, run,
   results) and the solve through an external command-line solver. */
#ifndef TARVO_TUNER_H
#define TARVO_TUNER_H

#include "base.h"

/* Class bit of a parameter the tuner tunes. */
#define ZQ_PARCLASS_TUNPAR 4

/* Solver kinds of ZQsolveExternally. */
#define ZQ_XSOLVER_GRB_CL 4
#define ZQ_XSOLVER_CPX_CL 6

ZQ_EXTERN_C_BEGIN

/* Configuration. */
ZQ_API int ZQresetTuner(ZQenv *env);
ZQ_API int ZQclearTuner(ZQenv *env);
ZQ_API int ZQprintTuner(ZQenv *env);
ZQ_API int ZQsetTunerOption(ZQenv *env, const char *name, double value);
ZQ_API int ZQsetTunerStrOption(ZQenv *env, const char *name, const char *text);
ZQ_API int ZQgetTunerOption(ZQenv *env, const char *name, double *value);
ZQ_API int ZQgetTunerStrOption(ZQenv *env, const char *name, char *text);
ZQ_API int ZQaddTunerInstance(ZQenv *env, const char *file);
ZQ_API int ZQaddTunerModelInstance(ZQenv *env, const char *key, ZQmodel *model);
ZQ_API int ZQaddTunerZStatic(ZQenv *env, int group, int id, double value);
ZQ_API int ZQaddTunerZDynamic(ZQenv *env, int id);
ZQ_API int ZQaddTunerOption(ZQenv *env, const char *name, double value);
ZQ_API int ZQaddTunerStrOption(ZQenv *env, const char *name, const char *text);
ZQ_API int ZQgetTunerSpace(ZQenv *env, int *ids, int *count);
/* Configuration as JSON (members "instances", "zdynamic", "zstatic",
   "options"), through the environment's Lua state. Parsing leaves the
   document in the state for a later load or script; the text that
   ZQgetTunerConfigString gives stays the environment's until the next call
   or until the tuner is cleared. With a null text the writer writes the
   built-in sample configuration to the file. */
ZQ_API int ZQparseJsonFile(ZQenv *env, const char *file);
ZQ_API int ZQparseJsonString(ZQenv *env, const char *text);
ZQ_API int ZQgetTunerConfigString(ZQenv *env, const char **text);
ZQ_API int ZQwriteTunerConfigString(ZQenv *env, const char *text, const char *file);
ZQ_API int ZQloadTunerConfigFile(ZQenv *env, const char *file);
ZQ_API int ZQloadTunerConfigString(ZQenv *env, const char *text);

/* Run. */
ZQ_API int ZQrunTuner(ZQenv *env);
ZQ_API int ZQrunTunerFile(ZQenv *env, const char *file);
ZQ_API int ZQrunTunerString(ZQenv *env, const char *text);

/* Results. */
ZQ_API int ZQdisplayTunerResults(ZQenv *env);
ZQ_API int ZQgetTunerResult(ZQenv *env, const char *name, int instance, int config, double *value);
ZQ_API int ZQwriteTunerParameters(ZQenv *env, const char *file, int instance, int criterion);

/* Solves the model with an external command-line program (kind 4: the
   Gurobi command-line program found on the search path); other kinds do
   nothing, kind 6 is not supported. format is the MPS layout of the model
   file handed to the program. */
ZQ_API int ZQsolveExternally(ZQmodel *model, int solver, int method, int format);

ZQ_EXTERN_C_END

#endif /* TARVO_TUNER_H */
