// Work record of the variable-upper-bound set-up, shared by its two files
// (bnb_ivb_links.cpp finds and stores the links, bnb_ivb_rows.cpp marks the
// rows). Nothing else includes this header.
#pragma once

#include <vector>

#include "mip/bnb/bnb_ivb.h"
#include "model/model.h"

// One item of a knapsack equality.
struct ivb_knap_item {
  int col;    // the column
  double a;   // its coefficient, negated for a complemented column
  bool comp;  // taken at 1 (complemented)
};

struct ivb_work {
  // --- Search and tolerances ---
  bnbdata *b;                  // the search record
  int n, m;                    // columns and rows of the working data
  double ztol;                 // zero tolerance of the search
  double s;                    // objective sense (+1 minimise, -1 maximise)
  // --- Per column ---
  std::vector<int> lk1;        // [n] primary link code
  std::vector<int> lk2;        // [n] secondary link code
  std::vector<int> nlk;        // [n] distinct links found
  std::vector<double> ratio;   // [n] ratio U of a general-integer link, 0 for binary links
  // --- Per row ---
  std::vector<int> rowvub;     // [m] x + 1 for a link row of x, -1 - y for a row led by binary y
  // --- Scratch ---
  std::vector<ivb_knap_item> items;  // items of one knapsack equality
  bool graph_tried = false;    // one attempt to create the conflict graph per call

  explicit ivb_work(bnbdata *bnb)
      : b(bnb), n(bnb->lp.n), m(bnb->lp.m), ztol(bnb->zero_tol),
        s(bnb->lp.objsign < 0 ? -1.0 : 1.0), lk1(n, 0), lk2(n, 0), nlk(n, 0), ratio(n, 0.0),
        rowvub(m, 0) {}
};

inline int ivb_row_class(const lpdata &lp, int i) {
  return static_cast<unsigned char>(lp.rowclass[i]);
}
inline bool ivb_is_binary(const bnbdata *b, int j) {
  const int k = b->ip.intmap[j];
  return k >= 0 && b->ip.ilb[k] == 0 && b->ip.iub[k] == 1;
}
inline double ivb_cost(const bnbdata *b, int j) { return b->model->cost ? b->model->cost[j] : 0.0; }
// Root relaxation value of column j (0 without a relaxation point).
inline double ivb_rx(const ivb_work &W, int j) { return W.b->relax.x ? W.b->relax.x[j] : 0.0; }
// Closeness of link v: its binary's root value, or 1 minus it when complemented.
inline double ivb_closeness(const ivb_work &W, int v) {
  bool comp = false;
  const int y = ivb_link_binary(v, W.n, &comp);
  if (y < 0) return 0.0;
  return comp ? 1 - ivb_rx(W, y) : ivb_rx(W, y);
}

// Row marks of the set-up (pairs of aggregated and disaggregated rows, rows
// of linked columns), once the links are stored.
void ivb_mark_rows(ivb_work &W);
