// Switch binaries and least positive values of the search record.
//
// Two-term rows with a zero right-hand side tie a column x to a binary y:
// x <= U y (U > 0) means x can be positive only when y is 1 (y switches x
// on), and x >= L y (L > 0) means x reaches L once y is 1. The root set-up
// reads them once: a continuous column switched on by two binaries gets
// both in vub_bin1 / vub_bin2 (the basis round then looks at the two
// binaries' tableau rows together and builds the switch-binaries flow cut),
// and a general integer column that both rows tie to one binary takes the
// values 0 or at least ceil(L), recorded in int_least_pos. Both hold for
// every point of the model's rows, so nothing is redone in the tree.
#pragma once

struct bnbdata;

// Fills vub_bin1 / vub_bin2 and int_least_pos from the model rows and the
// current bounds (each left null when no column qualifies, or when an
// allocation fails). Safe to call again: earlier arrays are freed first.
void bnb_setup_switch_links(bnbdata *bnb);
// Frees the arrays (at unload); safe when nothing was set up.
void bnb_release_switch_links(bnbdata *bnb);
