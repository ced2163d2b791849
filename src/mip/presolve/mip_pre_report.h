// The size table of the MIP presolve: its header, one row per stage that
// changed the working model (with the statistics the progress callback can
// query and the time and interrupt test), and its closing line.
#pragma once

#include "foundation/lt_time.h"
#include "mip/presolve/presolve_data.h"

// Sends the table header to the model's log callback, if any.
void print_banner_pre(ZQmodel *model);
// Sends the end of the table ("\n\n") to the model's log callback, if any.
void print_end_pre(ZQmodel *model);
// Counts the binaries not counted yet (marks in pd->isbin), prints the row
// of stage tag when print_flag is non-zero, stores the sizes in the model's
// statistics (counting the stage when stage_code is non-zero) and runs the
// time and interrupt test. 0 go on, 4 interrupted, 5 time limit.
int print_newsize(predata *pd, presize *ps, const char *tag, int stage_code, lt_time start,
                  int print_flag, double time_limit);
