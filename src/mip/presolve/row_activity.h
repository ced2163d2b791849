// Row activity bookkeeping of the presolve working model for one element.
// The finite flags say whether the column's lower and upper bound count as
// finite (the caller decides, so integer columns can use integer infinities).
#pragma once

struct lpdata;

void add_el_rb(lpdata *lp, int i, int lfin, int ufin, double a, double l, double u);
void remove_el_rb(lpdata *lp, int i, int lfin, int ufin, double a, double l, double u);
void change_el_rb(lpdata *lp, int i, int lfin, int ufin, double a0, double a1, double l, double u);
