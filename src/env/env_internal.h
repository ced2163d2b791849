// Internal services of the environment life cycle: the live-environment
// count, the exit handler, the warning and fatal paths.
#pragma once

#include <cstdarg>

#include "env/env.h"

void zqi_updatenv_activeCount(int change);
int zqi_getenv_activeCount();
int zqi_delenv_universe(ZQenv *env);
void zqi_exit();
int ZQcopyEnv(ZQenv *src, ZQenv *dst);

// Error callback of the warning and fatal paths (user data kept only with a
// callback).
int zqi_set_error_callback(ZQenv *env, ZQenvErrorCallback fn, void *data);
// Logs the formatted message (and the recorded source location), then calls
// the error callback; the fatal forms delete the environment and end the
// process with status 1.
int zqi_warn(ZQenv *env, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void zqi_exit_onerror(ZQenv *env, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));
int zqi_env_warnfun(ZQenv *env, const char *file, int line, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
[[noreturn]] void zqi_env_exitfun(ZQenv *env, const char *file, int line, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));
[[noreturn]] void zqi_xassert(ZQenv *env, const char *cond, const char *file, int line);
int zqi_wassert(ZQenv *env, const char *cond, const char *file, int line);

// The environment's Lua state, made with its option dictionary on the first
// call; null when the Lua library is not bound or the state cannot be made.
void *env_lua_state(ZQenv *env);

// Option dictionary of the scripting state (0, 2010 without a Lua state,
// 2015 when it exists already).
int env_clopt_new_dict(void *ignored, void *luaState);

// External solver libraries chosen by vendor number.
void env_close_mosek_binding(ZQenv *env);
// Forwarding of the exit function to an installed external solver (defined
// with the external-solver installation of the model folder).
int env_xsolver_forward_exit(ZQenv *env);
// Release of an installed external solver's relay record (its environment
// first; defined with the external-solver installation of the model folder).
void env_xsolver_release(ZQenv *env);
// Highest of the environment's LP, MIP and NLP print levels raised into *lvl.
void env_base_printlevel(ZQenv *env, int *lvl);

// Re-entrant tokenizer: the next token of text (or of the cursor's text when
// text is null), delimiters overwritten with zero bytes; null at the end.
char *ZQ_strtok_r(char *text, const char *delims, char **cursor);
// The option dictionary of the environment's scripting state.
int env_clopt_setkv_d(ZQenv *env, const char *key, double value);
int env_clopt_setkv_sz(ZQenv *env, const char *key, const char *value);
double env_clopt_getkv_d(ZQenv *env, const char *key);
const char *env_clopt_getkv_sz(ZQenv *env, const char *key);
