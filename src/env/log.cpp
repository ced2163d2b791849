// Environment log entry and the small printf-style diagnostic helpers.
#include <omp.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "env/env.h"
#include "env/log_helpers.h"

namespace {
ZQenvDbgHook g_dbgHook = nullptr;
void *g_dbgData = nullptr;

int thread_number() { return omp_in_parallel() ? omp_get_thread_num() : 0; }
}  // namespace

void env_set_debug_hook(ZQenvDbgHook hook, void *data) {
  g_dbgHook = hook;
  g_dbgData = data;
}

namespace {
int vlog_to(ZQenv *env, int flag, bool allowStdout, const char *fmt, va_list ap) {
  if (!fmt || !flag) return 0;
  char text[512];
  int n = std::vsnprintf(text, sizeof text, fmt, ap);
  if (n < 0) return 0;
  if (n > 511) n = 511;
  if (env && env->logFunc) {
    env->logFunc(env, text, env->logData);
  } else if (g_dbgHook) {
    g_dbgHook(env, text, g_dbgData);
  } else if (allowStdout) {
    std::fputs(text, stdout);
    std::fflush(stdout);
  } else {
    return 0;
  }
  return n;
}
}  // namespace

int env_vlog(ZQenv *env, int flag, const char *fmt, va_list ap) {
  return vlog_to(env, flag, true, fmt, ap);
}

int env_log_host(ZQenv *env, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = vlog_to(env, 1, false, fmt, ap);
  va_end(ap);
  return n;
}

int env_log(ZQenv *env, int flag, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = env_vlog(env, flag, fmt, ap);
  va_end(ap);
  return n;
}

extern "C" ZQ_API int ZQlogenv(ZQenv *pEnv, int nFlag, const char *pszFormat, ...) {
  va_list ap;
  va_start(ap, pszFormat);
  int n = env_vlog(pEnv, nFlag, pszFormat, ap);
  va_end(ap);
  return n;
}

int ZQdsprintf(char *buf, int flag, const char *fmt, ...) {
  if (!fmt || !flag || !buf) return 0;
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  if (n < 0) return 0;
  std::sprintf(buf, "Thread%02d:%s", thread_number(), text);
  return n > 255 ? 255 : n;
}

int ZQdfprintf(FILE *fp, int flag, const char *fmt, ...) {
  if (!fp || !fmt || !flag) return 0;
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  if (n < 0) return 0;
  std::fprintf(fp, "\nThread%02d:%s", thread_number(), text);
  std::fflush(fp);
  return n > 255 ? 255 : n;
}

int ZQdprintf(int flag, const char *fmt, ...) {
  if (!fmt || !flag) return 0;
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  if (n < 0) return 0;
  std::fputs(text, stdout);
  std::fflush(stdout);
  return n > 255 ? 255 : n;
}

int ZQprintlog(FILE *fp, int flag, const char *fmt, ...) {
  if (!flag || !fp || !fmt) return 0;
  static const char *kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char *kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t now = std::time(nullptr);
  std::tm tmv{};
  localtime_r(&now, &tmv);
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  if (n < 0) return 0;
  std::fprintf(fp, "ZQdebug|%.3s %.3s%3d %.2d:%.2d:%.2d %d|%s", kDays[tmv.tm_wday % 7],
               kMonths[tmv.tm_mon % 12], tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec,
               tmv.tm_year + 1900, text);
  std::fflush(fp);
  return n > 1023 ? 1023 : n;
}
