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
// An environment's table: the texts of the message file at `path` when it
// exists (ZQsetErrorMessages), else the built-in texts, which all such
// environments share (a table of capacity 0, never freed).
int env_load_messages(EnvMessageTable *t, const char *path);
// Releases a table from env_load_messages (the shared one stays) and clears it.
void env_release_messages(EnvMessageTable *t);
// The shared table of the built-in texts.
EnvMessageTable env_builtin_message_table();
// The text of a code in a table, or null when the slot holds none.
const char *env_message_lookup(const EnvMessageTable *t, int code);
