// The command-line splitter (see nargv.h). The text is scanned twice with
// the same rules: once to count the arguments and their characters, then,
// with the vector and the store allocated, to fill them.
#include "ext/nargv.h"

#include <cstdlib>
#include <cstring>

namespace {

const char kDefaultIfs[] = " \t\n";
const char *NARGV_IFS = kDefaultIfs;

// One pass over the text; with out null it only counts.
struct Scan {
  int argc = 0;
  int length = 0;
  int error = NARGV_OK;
  int errorIndex = 0;
};

void put(char *out, int &length, char c) {
  if (out) out[length] = c;
  length++;
}

// Scans one argument starting at text[i]; returns the index after it.
size_t scan_argument(const char *text, size_t i, char *out, Scan &s) {
  for (;;) {
    const char c = text[i];
    if (nargv_field_seperator(c)) break;
    if (c == '\\') {
      const char n = text[i + 1];
      if (n == '\'' || n == '"' || nargv_field_seperator(n)) {
        if (n == '\0') return i + 1;  // a final backslash escapes the end
        put(out, s.length, n);
        i += 2;
      } else {
        put(out, s.length, c);
        put(out, s.length, n);
        i += 2;
      }
    } else if (c == '"') {
      const size_t open = i++;
      for (;;) {
        if (text[i] == '\0' || (text[i] == '\\' && text[i + 1] == '\0')) {
          s.error = NARGV_ERR_DQUOTE;
          s.errorIndex = static_cast<int>(open) + 1;
          return i;
        }
        if (text[i] == '"') break;
        if (text[i] == '\\' && text[i + 1] == '"') {
          put(out, s.length, '"');
          i += 2;
        } else if (text[i] == '\\') {
          put(out, s.length, text[i]);
          put(out, s.length, text[i + 1]);
          i += 2;
        } else {
          put(out, s.length, text[i++]);
        }
      }
      i++;
    } else if (c == '\'') {
      const size_t open = i++;
      while (text[i] && text[i] != '\'') put(out, s.length, text[i++]);
      if (!text[i]) {
        s.error = NARGV_ERR_SQUOTE;
        s.errorIndex = static_cast<int>(open) + 1;
        return i;
      }
      i++;
    } else {
      put(out, s.length, c);
      i++;
    }
  }
  return i;
}

Scan scan(const char *text, char *out, char **argv) {
  Scan s;
  size_t i = 0;
  while (text[i]) {
    if (nargv_field_seperator(text[i])) {
      i++;
      continue;
    }
    if (argv) argv[s.argc] = out + s.length;
    i = scan_argument(text, i, out, s);
    if (s.error) return s;
    put(out, s.length, '\0');
    s.argc++;
  }
  return s;
}

}  // namespace

int nargv_field_seperator(char c) { return c == '\0' || std::strchr(NARGV_IFS, c) != nullptr; }

void nargv_ifs(const char *set) { NARGV_IFS = set ? set : kDefaultIfs; }

NARGV *nargv_parse(const char *text) {
  auto *r = static_cast<NARGV *>(std::calloc(1, sizeof(NARGV)));
  if (!r) return nullptr;
  if (!text) {
    r->error_code = NARGV_ERR_NULL;
    r->error_message = "cannot parse null pointer";
    return r;
  }
  if (!*text) {
    r->error_code = NARGV_ERR_EMPTY;
    r->error_message = "cannot parse empty input";
    return r;
  }
  const Scan counted = scan(text, nullptr, nullptr);
  r->argc = counted.argc;
  if (counted.error) {
    r->error_code = counted.error;
    r->error_index = counted.errorIndex;
    r->error_message =
        counted.error == NARGV_ERR_DQUOTE ? "unterminated double quote" : "unterminated single quote";
    return r;
  }
  r->argv = static_cast<char **>(std::calloc(static_cast<size_t>(counted.argc) + 1, sizeof(char *)));
  r->data = static_cast<char *>(std::malloc(static_cast<size_t>(counted.length) + 1));
  if (!r->argv || !r->data) {
    nargv_free(r);
    return nullptr;
  }
  scan(text, r->data, r->argv);
  r->data_length = counted.length;
  return r;
}

void nargv_free(NARGV *result) {
  if (!result) return;
  std::free(result->argv);
  std::free(result->data);
  std::free(result);
}
