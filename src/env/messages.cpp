// Message tables and the exported message query.
#include "env/messages.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "env/env.h"

namespace {

struct BuiltinText {
  int code;
  const char *text;
};

constexpr BuiltinText kBuiltin[] = {
#include "env/error_texts.inc"
};

constexpr size_t kBuiltinPoolSize = [] {
  size_t n = 0;
  for (const BuiltinText &b : kBuiltin) n += std::char_traits<char>::length(b.text) + 1;
  return n;
}();

// The built-in texts laid out as ZQloadDefaultMessages lays them out (a
// later text of a code replaces the earlier one), when the library is
// compiled: read-only data that no environment builds or frees.
struct BuiltinTable {
  std::array<char, kBuiltinPoolSize> pool;   // the texts, each ended by a zero byte
  std::array<int, ENV_MESSAGE_SLOTS> index;  // offset of each code's text, -1 for none
};

constexpr BuiltinTable kBuiltinTable = [] {
  BuiltinTable t{};
  t.index.fill(-1);
  size_t used = 0;
  for (const BuiltinText &b : kBuiltin) {
    t.index[static_cast<size_t>(b.code)] = static_cast<int>(used);
    for (size_t k = 0; b.text[k]; ++k) t.pool[used + k] = b.text[k];
    used += std::char_traits<char>::length(b.text) + 1;
  }
  return t;
}();

int store_text(EnvMessageTable *t, int slot, const char *text, size_t len) {
  long n = static_cast<long>(t->used) + static_cast<long>(len) + 1;
  if (n + 1 >= t->capacity) {
    long cap = n + 10000;
    char *p = static_cast<char *>(std::realloc(t->pool, static_cast<size_t>(cap)));
    if (!p) return ZQERR_OUT_OF_MEMORY;
    t->pool = p;
    t->capacity = static_cast<int>(cap);
  }
  t->index[slot] = t->used;
  std::memcpy(t->pool + t->used, text, len);
  t->pool[t->used + len] = '\0';
  t->used = static_cast<int>(n);
  return 0;
}

}  // namespace

void env_message_table_free(EnvMessageTable *t) {
  if (!t) return;
  std::free(t->pool);
  std::free(t->index);
  t->pool = nullptr;
  t->index = nullptr;
  t->used = t->capacity = 0;
}

namespace {
// The texts are listed by increasing code, each code once, so the laid-out
// table gives them in the order of the list; kBuiltin itself (a table of
// pointers, fixed up at every load of the library) is then left to the
// compiler.
constexpr bool builtin_codes_increase() {
  for (size_t i = 1; i < sizeof(kBuiltin) / sizeof(kBuiltin[0]); ++i)
    if (kBuiltin[i - 1].code >= kBuiltin[i].code) return false;
  return true;
}
static_assert(builtin_codes_increase(), "built-in message texts out of code order");

// The built-in text of a code, or null.
const char *builtin_text(int code) {
  if (code < 0 || code >= ENV_MESSAGE_SLOTS) return nullptr;
  const int at = kBuiltinTable.index[static_cast<size_t>(code)];
  return at < 0 ? nullptr : kBuiltinTable.pool.data() + at;
}
}  // namespace

int ZQloadDefaultMessages(EnvMessageTable *t) {
  for (int code = 0; code < ENV_MESSAGE_SLOTS; ++code)
    if (const char *text = builtin_text(code))
      if (int rc = store_text(t, code, text, std::strlen(text))) return rc;
  return 0;
}

int ZQreadMessageFile(EnvMessageTable *t, const char *path) {
  FILE *fp = std::fopen(path, "rb");
  if (!fp) return -1;
  std::string data;
  char buf[4096];
  size_t got;
  try {
    while ((got = std::fread(buf, 1, sizeof buf, fp)) > 0) data.append(buf, got);
  } catch (const std::bad_alloc &) {
    std::fclose(fp);
    return ZQERR_OUT_OF_MEMORY;
  }
  std::fclose(fp);

  size_t pos = data.find('{');
  int slot = 0;
  while (pos != std::string::npos && slot < ENV_MESSAGE_SLOTS) {
    size_t comma = data.find(',', pos + 1);
    if (comma == std::string::npos) break;
    size_t q1 = data.find('"', comma + 1);
    if (q1 == std::string::npos) break;
    size_t q2 = data.find('"', q1 + 1);
    if (q2 == std::string::npos) break;
    size_t len = q2 - q1 - 1;
    if (len > ENV_MESSAGE_FILE_TEXT_MAX) len = ENV_MESSAGE_FILE_TEXT_MAX;
    if (int rc = store_text(t, slot, data.data() + q1 + 1, len)) return rc;
    slot++;
    size_t close = data.find('}', q2 + 1);
    if (close == std::string::npos) break;
    pos = data.find('{', close + 1);
  }
  return 0;
}

EnvMessageTable env_builtin_message_table() {
  // Never written through: lookups only read a table.
  return {const_cast<char *>(kBuiltinTable.pool.data()),
          const_cast<int *>(kBuiltinTable.index.data()), static_cast<int>(kBuiltinPoolSize), 0};
}

int env_load_messages(EnvMessageTable *t, const char *path) {
  struct stat st;
  if (path && stat(path, &st) == 0) return ZQsetErrorMessages(t, path);
  *t = env_builtin_message_table();
  return 0;
}

void env_release_messages(EnvMessageTable *t) {
  if (t && t->capacity > 0) env_message_table_free(t);
  if (t) *t = EnvMessageTable{};
}

int ZQsetErrorMessages(EnvMessageTable *t, const char *path) {
  t->used = t->capacity = 0;
  t->pool = nullptr;
  t->index = static_cast<int *>(std::malloc(sizeof(int) * ENV_MESSAGE_SLOTS));
  if (!t->index) return ZQERR_OUT_OF_MEMORY;
  for (int i = 0; i < ENV_MESSAGE_SLOTS; i++) t->index[i] = -1;
  t->pool = static_cast<char *>(std::malloc(20000));
  if (!t->pool) {
    env_message_table_free(t);
    return ZQERR_OUT_OF_MEMORY;
  }
  t->capacity = 20000;
  struct stat st;
  int rc;
  if (!path || stat(path, &st) != 0) {
    rc = ZQloadDefaultMessages(t);
  } else {
    rc = ZQreadMessageFile(t, path);
    if (rc == -1) {
      rc = ZQloadDefaultMessages(t);
    }
  }
  if (rc) {
    env_message_table_free(t);
    return rc;
  }
  if (t->used < t->capacity - 1) {
    char *p = static_cast<char *>(std::realloc(t->pool, static_cast<size_t>(t->used) + 1));
    if (p) {
      t->pool = p;
      t->capacity = t->used + 1;
    }
  }
  return 0;
}

const char *env_message_lookup(const EnvMessageTable *t, int code) {
  if (!t || !t->index || !t->pool || code < 0 || code >= ENV_MESSAGE_SLOTS) return nullptr;
  int off = t->index[code];
  return off >= 0 ? t->pool + off : nullptr;
}

namespace {
EnvMessageTable env_table_view(const ZQenv *env) {
  EnvMessageTable t{env->msgPool, env->msgIndex, env->msgUsed, env->msgCapacity};
  return t;
}
}  // namespace

const char *env_error_text(const ZQenv *env, int code) {
  if (env) {
    EnvMessageTable t = env_table_view(env);
    if (const char *s = env_message_lookup(&t, code)) return s;
  } else {
    if (const char *s = builtin_text(code)) return s;
  }
  return code == 0 ? "No errors." : "Unknown error.";
}

int env_log_error(ZQenv *env, int code) {
  if (code) env_log_host(env, "\nError %d: %s\n", code, env_error_text(env, code));
  return code;
}

extern "C" ZQ_API int ZQgetErrorMessage(ZQenv *pEnv, int nErrorcode, char *pszMessage) {
  if (!pszMessage) return ZQERR_ILLEGAL_NULL_POINTER;
  std::strcpy(pszMessage, nErrorcode == 0 ? "No errors." : "Unknown error.");
  if (nErrorcode < 0 || nErrorcode > ENV_MESSAGE_SLOTS - 2) return ZQERR_BAD_ERROR_CODE;
  if (pEnv) {
    EnvMessageTable t = env_table_view(pEnv);
    if (const char *s = env_message_lookup(&t, nErrorcode)) std::strcpy(pszMessage, s);
    return 0;
  }
  EnvMessageTable t{};
  if (ZQsetErrorMessages(&t, "zqerr.txt") != 0) return ZQERR_OUT_OF_MEMORY;
  if (const char *s = env_message_lookup(&t, nErrorcode)) std::strcpy(pszMessage, s);
  env_message_table_free(&t);
  return 0;
}
