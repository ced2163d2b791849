// Choosing the terms of a cut over one objective-cost class, for branching
// on a cut when the objective's costs are not just two magnitudes. The
// integer columns are grouped by cost class (or, with many classes, by
// cost size against a threshold); the group whose literal sum at the
// relaxation point is most usefully fractional gives the cut's terms.
#pragma once

#include <vector>

struct bnbdata;

// What the class chooser hands to the branching step.
struct cut_class_terms {
  std::vector<int> lits;  // j for +x_j, ~j for -x_j
  double cons = 0;        // constant part of the sum at the point
  double dist = 0;        // distance part
  bool integral = false;  // the sum is integral at the point
  bool j_chosen = false;  // the branching column's group is the chosen one
  bool fix_le = false;    // sum <= k forces every term to its bound
  double k = 0;           // right-hand side of the first son
};

// Figures of the node the chooser's entry tests read.
struct cut_class_node {
  int j;          // branching column
  const double *x;  // relaxation point
  double X;       // distance of the node's value to the cutoff
  double Emax;    // larger column-split estimate
  double B;       // 1% of the best bound's size
};

// Collects and chooses the terms (at least two); false when the node gets
// no class cut.
bool choose_cut_class(bnbdata *bnb, const cut_class_node &nd, cut_class_terms *out);
