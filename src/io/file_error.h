// Helpers shared by the file readers and writers. The failing line of a
// model's last file read: its number (physical lines, comments included) and
// its text. Readers record it on a syntax error; the environment's file-error
// query reads it back.
#pragma once

#include <string>

struct ZQmodel;

void io_set_file_error(const ZQmodel *model, int line, const std::string &text);
void io_clear_file_error(const ZQmodel *model);
// Copies the line number and text (at most 1023 characters and a zero) of the
// model's last failing read; 0 and an empty text when none is recorded.
void io_get_file_error(const ZQmodel *model, int *line, char *text);

// Splits a path at its last '/' or '\\': the file name after it, the
// directory before it, and the directory's last component in lower case
// ("." for both without a separator). Each output holds at most 254
// characters and a zero; paths are cut to 263 characters first.
void io_break_path_name(const char *path, char *lastdir, char *file, char *dir);

// The word of a basis status in basis and solution files: "ZQ_BASTYPE_BAS "
// for a basic variable (any status >= 0), the nonbasic words for -1 to -4,
// and an empty text for anything else.
const char *io_basis_status_word(int status);
