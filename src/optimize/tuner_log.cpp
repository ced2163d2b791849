// The tuner's log channel. A worker thread collects its text in a buffer of
// its own; direct output goes to the environment's log callback, else to the
// run's output log file, else to standard output. Lines are formatted with a
// bounded vsnprintf into a buffer of 1,024 characters.
#include <cstdarg>
#include <cstdio>

#include "optimize/tuner.h"

namespace {
constexpr size_t kLineBuffer = 1024;
}

int ZQlogtun(ZQenv *env, std::string *buf, int flag, const char *fmt, ...) {
  if (!flag || !env || !fmt) return 0;
  char line[kLineBuffer];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  if (buf) {
    buf->append(line);
    return n;
  }
  TunerData *t = env->tuner;
  if (env->logFunc)
    env->logFunc(env, line, env->logData);
  else if (t && t->outputlog_file)
    std::fputs(line, t->outputlog_file);
  else {
    std::fputs(line, stdout);
    std::fflush(stdout);
  }
  return n;
}

int ZQlogtunstr(ZQenv *env, int flag, const char *text) {
  if (!flag || !env || !text || !*text) return 0;
  TunerData *t = env->tuner;
  FILE *out = t && t->outputlog_file ? t->outputlog_file : stdout;
  if (env->logFunc) env->logFunc(env, text, env->logData);
  if (!env->logFunc || out != stdout) std::fputs(text, out);
  std::fflush(out);
  return 0;
}

int print_line(ZQmodel *, const char *text, void *) {
  std::fputs(text, stdout);
  std::fflush(stdout);
  return 0;
}
