// Text of an error code from the built-in message table, for the numerical
// routines that report without an environment.
#pragma once

const char *linalg_builtin_error_text(int code);
