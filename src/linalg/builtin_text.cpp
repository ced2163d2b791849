#include "linalg/builtin_text.h"

namespace {
struct ErrorText {
  int code;
  const char *text;
};
const ErrorText kTexts[] = {
#include "env/error_texts.inc"
};
}  // namespace

const char *linalg_builtin_error_text(int code) {
  for (const ErrorText &t : kTexts)
    if (t.code == code) return t.text;
  return "Unknown error.";
}
