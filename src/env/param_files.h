// Parameter files: writers, readers, the companion file name, and the
// descriptions of parameters by identifier and macro name.
#pragma once

#include <string>

#include "env/env.h"

// The companion file of a parameter file: the extension of the file name
// (never of a directory) replaced by ".param.csv", or ".param.csv" appended.
std::string env_param_companion_path(const char *path);

// Look a parameter up in a parameter file: 1 found (value written), -1 not in
// the file, -2 the file cannot be opened.
int load_int_keystring(const char *path, int *value, const char *macro);
int load_double_keystring(const char *path, double *value, const char *macro);

// The first assignment of every macro name in a parameter file, read once.
// Returns 0, 2002 (cannot be opened, or a directory) or 2003 (a binary file).
struct EnvParFileValues;
int env_read_parameter_assignments(const char *path, EnvParFileValues **out);
// Value text of the first assignment of a macro name, or null.
const char *env_parfile_value(const EnvParFileValues *v, const char *macro);
void env_parfile_free(EnvParFileValues *v);
// The value text of an integer parameter as int: the number must be whole,
// integral and inside the int range ("1e10" and "2.5" are refused rather
// than read as 1 and 2). False when it is not.
bool env_parse_int_value(const char *text, int *value);

// Identifier and type of a macro name (no case), through the superseded
// names when needed: 0, 2010 or 2074.
int env_param_macro_id(const char *macro, int *type, int *id);
