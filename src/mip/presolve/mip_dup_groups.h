// The group checks of the duplicate-column pass: one group of live linear
// columns on the same rows is cut into subgroups of proportional columns,
// whose members merge (one column carries the weighted sum) or are fixed
// where a partner does their job at least as cheaply. The pass
// (mip_dup_cols.cpp) forms the groups and owns the merge itself.
#pragma once

#include <vector>

#include "mip/presolve/presolve_data.h"

// The columns' live entries sorted by row, in one flat store.
struct col_store {
  std::vector<int> beg, row;
  std::vector<double> val;
  int len(int j) const { return beg[j + 1] - beg[j]; }
  double first(int j) const { return val[beg[j]]; }
};

// Merges column a into b (column a = r times column b): b carries
// r x_a + x_b, an integer carrier with its merged bounds rounded. 1 done,
// 0 refused, 3 push failed.
int dup_merge_pair(predata *pd, presize *ps, const col_store &s, int a, int b, double r);
// Dominance of two integer columns on the same rows. 0 or 1 changed, 3
// push failed.
int dup_dominance(predata *pd, presize *ps, const col_store &s, int c, int e);

// Work lists of the group checks, kept by the caller from group to group
// (their contents mean nothing between two calls).
struct dup_group_lists {
  std::vector<int> members;    // the subgroups' members, one subgroup after another
  std::vector<size_t> bounds;  // subgroup g is members[bounds[g], bounds[g + 1])
  std::vector<int> sub, front, order;
};

// The continuous members of one group. 0 nothing, 1 changed, 3 push
// failed, -3 a dominated column would have to go to an infinite bound.
int dup_cont_group(predata *pd, presize *ps, const col_store &s, std::vector<int> &cols,
                   dup_group_lists &w);
// The integer members of one group; first_run enables the dominance tests
// of pairs that are not parallel. 0, 1, 3 or -3.
int dup_int_group(predata *pd, presize *ps, const col_store &s, std::vector<int> &cols,
                  bool first_run, dup_group_lists &w);

// Bound tightening over a subgroup of continuous proportional columns by
// cost order: the rows' limits of the weighted sum let the dearest
// members give up, and the cheapest carry, the units the others cannot.
// Fixed members are removed (the list keeps them). 0, 1 changed or 3.
int dup_cont_sort(predata *pd, presize *ps, const col_store &s, const std::vector<int> &sub);
// A block of continuous members whose columns equal the first one's up to
// sign: the rows bound their signed sum s, and the cheapest members (per
// unit of s) take the units the rows force, the dearest give up the units
// the rows forbid; fixed members leave the list. 0 nothing, 1 changed,
// 3 push failed.
int dup_sub_one_cont(predata *pd, presize *ps, const col_store &s, std::vector<int> &block);
// The same for a block of integer members: the limits of s are rounded
// inwards and the bounds move by whole units; a change is reported only
// when a member became fixed.
int dup_sub_one_int(predata *pd, presize *ps, const col_store &s, std::vector<int> &block);
// Binary members in cover rows whose other rows they only use up (or only
// relieve): the cheapest literal stays, the others of non-negative literal
// cost go to 0. 0, 1 or 3; fixed members leave the list.
int dup_row_glb(predata *pd, presize *ps, const col_store &s, std::vector<int> &cols);
