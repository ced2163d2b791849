// Cuts of SIN, COS and TAN at a point for the cut pass (cut_trig.cpp).
#pragma once

struct ZQmodel;

// One occurrence op(x) - y of the atomic model's constraint list: the
// operator at p, its argument (the variable x) from s.
struct TrigCut {
  ZQmodel *cm, *a;     // relaxation model (receives the cuts), atomic model
  double *tgc, *cut;   // tangent point and the point of the last round's cuts
  int add_deg;
  int op, s, p, x, y;
};
// Tangents of op over x's interval [lo, hi] where they bound the graph.
int trig_cut(const TrigCut &c, double lo, double hi);
