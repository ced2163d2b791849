// Pieces of the transfer-variable improvement shared by its two files
// (heur_transfer.cpp: positions, GUB swaps, the entry; heur_transfer_moves.cpp:
// flips around the shared column, two-row objective columns, the helpers).
#pragma once

#include "mip/heur/heur.h"

int find_sumpen_j(heur_ctx *h, int j, const double *x, const double *slack, const int *pos,
                  double *out, double from, double to, double tol, int keep);
void set_jpens(heur_ctx *h, int j, double *x, double *slack, double *obj, int *pos, double tol);
int test_feas_xj(int j, const heur_ctx *h, const double *slack, double tol);
double find_best_xj(int j, const heur_ctx *h, const double *x, const double *slack, double tol);
double find_max_round(const heur_ctx *h, int j, int up, const double *slack, double limit);
// Step 4: flips around the shared transfer column c.
void heur_transfer_flips(heur_ctx *h, int c, int n_tr, double *x, double *obj, double *slack,
                         double tol);
// Step 5: costed two-row columns.
void heur_two_row_columns(heur_ctx *h, double *x, double *obj, double *slack);
