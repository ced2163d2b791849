// Shared parts of the two binary-search filters: row sets ordered by
// descending row index, switching a half of the candidates off and back on
// by the norm, the run with its passes, and the sufficient-bounds loop.
#pragma once

#include <functional>
#include <map>

#include "iis/iis.h"

// A set of row candidates, walked in descending order of row index.
using row_set = std::map<int, rnode, std::greater<int>>;

// One row's candidate record.
rnode bs_make_node(const IISWork *w, int row);
// Switches the rows of `half` off for a test (2015 on failure or a norm the
// searches do not take).
int bs_switch_off(ZQmodel *model, IISWork *w, const row_set &half);
// Switches them back after the verdict.
int bs_switch_back(ZQmodel *model, IISWork *w, const row_set &half, int verdict);
// The saved basis is loaded before a test under norm 4 for a linear model.
int bs_load_basis(ZQmodel *model, IISWork *w);
// Drops a row found by the sensitivity filter: its elastic columns freed.
int bs_free_elastic(ZQmodel *model, IISWork *w, int row);
// Rows of the last solve whose dual is at most the tolerance, ascending; empty
// when every row is such.
std::vector<int> bs_zero_dual_rows(ZQmodel *model, IISWork *w);
// The sensitivity filter of both searches: every row the last solve left
// with a zero dual is dropped for good (its elastic columns freed, its record
// moved from the set home(row) names into `dropped`, the counters of r kept).
// A row no set holds is skipped when already dropped; else 2015.
int bs_drop_zero_dual_rows(ZQmodel *model, IISWork *w, ZQiisinfo &r, row_set &dropped,
                           const std::function<row_set *(int)> &home);
// 1 for each row the priorities put outside the focus block (already off).
std::vector<char> bs_rows_outside_focus(const IISWork *w);
// The run of a binary-search filter with its row search.
int bs_run(ZQmodel *model, int (*row_search)(ZQmodel *, IISWork *), bool generalized);
