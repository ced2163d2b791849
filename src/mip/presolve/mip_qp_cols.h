// Columns that matter beyond the linear rows (see mip_qp_cols.cpp): the
// semidefinite-block check, the quadratic transfer of continuous columns
// and the scaling of large-cost continuous columns.
#pragma once

#include "mip/presolve/mip_red_nonlin.h"
#include "mip/presolve/presolve_data.h"

struct ZQmodel;

// Brings the removed columns of model's semidefinite blocks back as fixed
// columns of no cost. 1 when any came back, else 0.
int check_posd(predata *pd, ZQmodel *model, presize *ps);

// Eliminates continuous columns with one equality entry and one
// off-diagonal objective term, rewriting the term onto the row's other
// columns (new terms into qpx, qpx->mark set for the eliminated column).
// 0 nothing, 1 changed, 3 a postsolve push failed.
int check_qp_transfer_vars(predata *pd, ZQmodel *model, presize *ps, qp_transfer *qpx);

// Scales continuous columns of costs from 1e7 up by 10, 100 or 1000 when
// the largest cost exceeds 1e8 times the smallest (linear models only).
// 0 nothing, 1 changed, 3 a postsolve push failed.
int scale_cont_cols(predata *pd);
