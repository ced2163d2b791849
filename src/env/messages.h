// Message tables: the texts of the error codes, built per environment from a
// message file or from the built-in texts.
#pragma once

// A message table (the four message fields of an environment, or a temporary
// table for a caller without an environment).
struct EnvMessageTable {
  char *pool;
  int *index;
  int used;
  int capacity;
};

// Longest text taken from a message file; longer texts are cut so that a
// host buffer sized for the built-in texts' kind of length stays safe.
enum { ENV_MESSAGE_FILE_TEXT_MAX = 255 };

int ZQsetErrorMessages(EnvMessageTable *t, const char *path);
int ZQreadMessageFile(EnvMessageTable *t, const char *path);
int ZQloadDefaultMessages(EnvMessageTable *t);
void env_message_table_free(EnvMessageTable *t);
// The text of a code in a table, or null when the slot holds none.
const char *env_message_lookup(const EnvMessageTable *t, int code);
