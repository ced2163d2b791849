// Text of an error code for the numerical routines that report without an
// environment: read from the built-in message table the environment layer
// lays out when the library is compiled (no table of text pointers here, which
// the loader would fix up at every load of the library).
#include "linalg/builtin_text.h"

#include "env/messages.h"

const char *linalg_builtin_error_text(int code) {
  const EnvMessageTable table = env_builtin_message_table();
  const char *text = env_message_lookup(&table, code);
  return text ? text : "Unknown error.";
}
