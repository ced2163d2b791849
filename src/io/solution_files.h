// Solution files: the full solution report and the plain solution file.
#pragma once

struct ZQmodel;

// Full report of the LP (kind 0), MIP (1) or interior-point (2) solution.
int ZQwriteSolutionReport(ZQmodel *model, const char *path, int kind);

// Plain solution file: a header and one line per column with its activity
// and position code. `status` 1 optimal, 2 infeasible, 3 unbounded, else
// plain. Null `lb` takes the model's bounds. `mip` selects the label.
int ZQ_save_sol_file(ZQmodel *model, const char *path, const double *x, int status,
                     const double *lb, const double *ub, double obj, int mip);
