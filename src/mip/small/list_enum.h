// Enumeration over a short list of binary-range integer columns (the
// linking columns of a model): every 0/1 combination that survives the row
// tests is fixed in the search's integer bounds and the rest of the model,
// which the fixings split into independent blocks, is solved by a nested
// search through the sub-MIP engine.
#pragma once

struct bnbdata;

// Enumerates the count columns of list (each an integer column whose
// integer bounds are one apart). x (the last relaxation point, or null)
// steers the branch directions; w is not read. tlim is the time limit on
// the search's clock (-1 none). *found is 1 only when every combination was
// refuted by the row tests or solved by a nested search that finished its
// tree (also when the starting bounds already break a row). The integer
// bounds and row activity bounds are as at entry on every return. Work
// arrays must hold n + m ints and n + max(m, 2 nint) doubles at least.
// Result 0, 2017 or 2023 (time check), or 2016, 2023, 2037, 2089 from a
// nested search.
int bnb_simple_enumerator_list(bnbdata *b, int count, const int *list, const double *x,
                               const double *w, int *found, double tlim, int *iwork,
                               double *dwork, int liwork, int ldwork, int stop_first);
