// Splitting one line of text into an argument vector as a shell splits a
// command line: white space separates fields, single and double quotes
// group characters, a backslash escapes the next character. The script
// runner uses it for the command line of a script run.
#pragma once

struct NARGV {
  char **argv;        // one entry per argument, then null; null after an error
  char *data;         // all arguments, each with its terminator
  const char *error_message;
  int argc;
  int data_length;    // characters in data, terminators included
  int error_index;    // 1-based position of an unterminated quote
  int error_code;     // 0, or one of the NARGV_ERR_* codes
};

enum NargvError {
  NARGV_OK = 0,
  NARGV_ERR_NULL = 1,
  NARGV_ERR_EMPTY = 2,
  NARGV_ERR_DQUOTE = 3,
  NARGV_ERR_SQUOTE = 4,
};

// A new record, also when the split fails (error code and message say why);
// null only when the record itself cannot be allocated.
NARGV *nargv_parse(const char *text);
void nargv_free(NARGV *result);
// 1 for the NUL character and the separator characters, else 0.
int nargv_field_seperator(char c);
// Makes set the separator set; null restores " \t\n".
void nargv_ifs(const char *set);
