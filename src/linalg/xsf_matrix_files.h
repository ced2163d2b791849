// Matrix files of the sparse factorisation code: the column-compressed matrix
// file with a column permutation, the entry list and the dense table.
#pragma once

#include "linalg/xsf_spmat.h"

xsf_spmat *xsf_spmat_read_umf(const char *dir, int k, int *status);
int xsf_spmat_write(const xsf_spmat *matrix, const char *path, char orientation);
void xsf_spmat_write_full(const xsf_spmat *matrix, const char *path, char separator);
void xsf_tarvo_log(ZQmodel *model, const char *text);
