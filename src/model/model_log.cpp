// Model log functions, the environment log setters and the host handle
// tables of environments and models.
#include <omp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "foundation/random_generators.h"
#include "funcs/sampler.h"
#include "env/param_records.h"
#include "model/model.h"

namespace {

// Formats a model's log lines, passes them to the host's log function, and keeps opaque host
// pointers on library objects. The printf-style loggers format into a fixed buffer and call the
// model's dispatch pointer, which ZQsetModelLogfunc sets to internal_LOG; that function takes the
// shared lock and calls the host. The handle functions find the table of an object by its kind,
// create it at the first store, and answer for a working copy from its parent.
constexpr int kLogBuf = 512;
constexpr int kHandleSlots = 100;

void *g_host_handles[kHandleSlots];

// Log lines reach the host one at a time: the threads of a parallel block
// solve log through their parent model, and a host's log function need not
// be safe to enter from two threads at once. Recursive, since a host's log
// function may call back into the library, which may log again.
std::recursive_mutex g_log_lock;

// A working copy answers with its parent's tables.
ZQmodel *handle_owner(ZQmodel *m) { return m->parent ? m->parent : m; }

}  // namespace

int internal_LOG(ZQmodel *model, const char *text, void *user_data) {
  std::lock_guard<std::recursive_mutex> hold(g_log_lock);
  // The context is both the value shown in in_callback during the host call and the answer when no
  // log function is set.
  int ctx = model->cb_context;
  if (!model->cb_log) {
    model->in_callback = 0;
    return ctx;
  }
  model->in_callback = ctx;
  int r = model->cb_log(model, text, user_data);
  model->in_callback = 0;
  return r;
}

// The level is tested only against zero and does not filter further. The result is the full
// formatted length, which can exceed the 511 characters that fit the buffer; the host's answer is
// not passed back.
int ZQvlogmod(ZQmodel *model, int level, const char *fmt, va_list ap) {
  if (level == 0 || !model || !fmt || !model->cb_log_dispatch) return 0;
  char buf[kLogBuf];
  int len = std::vsnprintf(buf, sizeof buf, fmt, ap);
  model->cb_log_dispatch(model, buf, model->cb_log_data);
  return len;
}

// The LP print level from which the simplex's developer traces are logged;
// the default level (2) and the iteration lines stay without them.
constexpr int kDevTracePrintLevel = 3;

// Returns either the given level or 0, and 0 silences the loggers, so the result can be passed
// straight on as their level. With lp_printlevel 2 a trace at level 1 becomes 0; with 3 it stays
// 1.
int dev_trace_level(const ZQmodel *model, int level) {
  if (!model || !model->SplexPam_) return 0;
  return model->SplexPam_->lp_printlevel >= kDevTracePrintLevel ? level : 0;
}

int ZQlogmod(ZQmodel *model, int level, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = ZQvlogmod(model, level, fmt, ap);
  va_end(ap);
  return n;
}

int zqi_spx_log(ZQmodel *model, int level, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = ZQvlogmod(model, level, fmt, ap);
  va_end(ap);
  return n;
}

int ZQlogmodtid(ZQmodel *model, int level, const char *fmt, ...) {
  if (level == 0 || !model || !fmt || !model->cb_log_dispatch) return 0;
  char text[kLogBuf];
  va_list ap;
  va_start(ap, fmt);
  int len = std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  char lead = ' ';
  // A leading newline moves ahead of the thread tag, so that the tag starts the new line instead
  // of ending the old one. On thread 3, "\nStart" becomes a newline followed by "Thread03:
  // Start", the second blank standing where the newline was.
  if (text[0] == '\n') {
    lead = '\n';
    text[0] = ' ';
  }
  char line[kLogBuf];
  std::snprintf(line, sizeof line, "%cThread%02d: %s", lead, omp_get_thread_num(), text);
  model->cb_log_dispatch(model, line, model->cb_log_data);
  // The length is that of the text before the tag was added.
  return len;
}

// Hands the code back unchanged, so an error path can log and return in one statement. Code 0 logs
// nothing, and a model without an environment logs the number with an empty text.
int model_fail(ZQmodel *model, int code) {
  if (model && code) {
    const char *text = model->env ? env_error_text(model->env, code) : "";
    ZQlogmod(model, 1, "\nError %d: %s\n", code, text);
  }
  return code;
}

extern "C" ZQ_API int ZQsetModelLogfunc(ZQmodel *model, ZQ_MODEL_LOG_FUNC func, void *user_data) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  model->cb_log = func;
  model->cb_log_data = user_data;
  // Clearing the dispatch pointer with the function lets the loggers return before they format
  // anything.
  model->cb_log_dispatch = func ? internal_LOG : nullptr;
  return 0;
}

extern "C" ZQ_API int ZQsetEnvLogfunc(ZQenv *env, ZQ_ENV_LOG_FUNC func, void *user_data) {
  if (!env) return ZQERR_ILLEGAL_NULL_POINTER;
  env->logFunc = func;
  env->logData = user_data;
  return 0;
}

extern "C" ZQ_API int ZQsetDbgLogfunc(ZQ_ENV_LOG_FUNC func, void *user_data) {
  // Unlike the two setters above, a null function is refused here and does not clear the hook.
  if (!func) return ZQERR_ILLEGAL_NULL_POINTER;
  env_set_debug_hook(func, user_data);
  return 0;
}

extern "C" ZQ_API void *ZQgetObjHandle(void *object, int kind, int item) {
  if (!object) return nullptr;
  if (kind == ZQ_HANDLE_KIND_ENV) {
    ZQenv *env = static_cast<ZQenv *>(object);
    // An environment answers for one item only, its log data.
    return item == -11 ? env->logData : nullptr;
  }
  if (kind != ZQ_HANDLE_KIND_MODEL) return nullptr;
  // The callbacks and their data are read from the parent when the object is a working copy.
  ZQmodel *m = handle_owner(static_cast<ZQmodel *>(object));
  switch (item) {
    case -30:
      return m->prep_model;
    case -13:
      return m->cb_progress_data;
    case -12:
      return m->cb_mip_data;
    case -11:
      return m->cb_log_data;
    case -3:
      return m->cb_progress;
    case -2:
      return m->cb_mip;
    case -1:
      return reinterpret_cast<void *>(m->cb_log);
    default:
      return nullptr;
  }
}

namespace {

// Where the handle table of an object of a kind lives; null for other kinds.
void ***handle_table(void *object, int kind) {
  switch (kind) {
    case ZQ_HANDLE_KIND_ENV:
      return &static_cast<ZQenv *>(object)->hostHandles;
    case ZQ_HANDLE_KIND_MODEL:
      return &handle_owner(static_cast<ZQmodel *>(object))->host_handles;
    case ZQ_HANDLE_KIND_SAMPLER:
      return &static_cast<ZQsamp *>(object)->host_handles;
    case ZQ_HANDLE_KIND_RG:
      return &static_cast<RG *>(object)->host_handles;
    default:
      return nullptr;
  }
}

}  // namespace

extern "C" ZQ_API int ZQsetJavaHandle(void *object, int kind, int index, void **handle) {
  if (!object) {
    // Without an object the process-wide table is used. The return code is the null-pointer error
    // whether or not a slot was written, so it does not tell if the store took place.
    if (index >= 0 && index < kHandleSlots && handle) g_host_handles[index] = *handle;
    return ZQERR_ILLEGAL_NULL_POINTER;
  }
  if (!handle) return 0;
  if (index < 0 || index >= kHandleSlots) return ZQERR_INDEX_OUT_OF_RANGE;
  void ***table = handle_table(object, kind);
  if (!table) return ZQERR_INFO_NOT_AVAILABLE;
  // The table is made at the first store. It is zeroed because the getter takes a null slot as one
  // that was not set.
  if (!*table) {
    *table = static_cast<void **>(std::calloc(kHandleSlots, sizeof(void *)));
    if (!*table) return ZQERR_OUT_OF_MEMORY;
  }
  (*table)[index] = *handle;
  return 0;
}

extern "C" ZQ_API int ZQgetJavaHandle(void *object, int kind, int index, void **handle) {
  if (!object) {
    if (index >= 0 && index < kHandleSlots && handle) *handle = g_host_handles[index];
    return ZQERR_ILLEGAL_NULL_POINTER;
  }
  if (!handle) return 0;
  if (index < 0 || index >= kHandleSlots) return ZQERR_INDEX_OUT_OF_RANGE;
  void ***table = handle_table(object, kind);
  if (!table) return ZQERR_INFO_NOT_AVAILABLE;
  // An environment with a table returns an unset slot as null with code 0; the other kinds report
  // such a slot as not available.
  if (kind == ZQ_HANDLE_KIND_ENV) {
    if (!*table) return ZQERR_INFO_NOT_AVAILABLE;
    *handle = (*table)[index];
    return 0;
  }
  if (!*table || !(*table)[index]) return ZQERR_INFO_NOT_AVAILABLE;
  *handle = (*table)[index];
  return 0;
}

extern "C" ZQ_API int ZQsetModelJavaHandles(ZQmodel *model, void **h0, void **h1, void **h2,
                                            void **h3, void **h4, void **h5, void **h6, void **h7,
                                            void **h8, void **h9, void **h10, void **h11) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQmodel *m = handle_owner(model);
  if (!m->java_handle) {
    int rc = ZQallocateJavaHandle(m);
    if (rc) return rc;
  }
  // Gathering the arguments in an array lets one loop serve the twelve slots. A null argument
  // leaves its slot as it was, while a pointer to null stores null.
  void **h[12] = {h0, h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11};
  for (int k = 0; k < 12; ++k)
    if (h[k]) m->java_handle->slot[k] = *h[k];
  return 0;
}

extern "C" ZQ_API int ZQgetModelJavaHandles(ZQmodel *model, void **h0, void **h1, void **h2,
                                            void **h3, void **h4, void **h5, void **h6, void **h7,
                                            void **h8, void **h9, void **h10, void **h11) {
  if (!model) return ZQERR_ILLEGAL_NULL_POINTER;
  ZQmodel *m = handle_owner(model);
  // The getter does not allocate the record; before the first set there is nothing to read.
  if (!m->java_handle) return ZQERR_INFO_NOT_AVAILABLE;
  void **h[12] = {h0, h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11};
  for (int k = 0; k < 12; ++k)
    if (h[k]) *h[k] = m->java_handle->slot[k];
  return 0;
}
