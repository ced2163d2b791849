// Cuts of the binary operators for the cut pass (cut_binary_ops.cpp).
#pragma once

struct ZQmodel;

// One occurrence op(u, v) - y of the atomic model's constraint list: the
// operator at p, the operands from s1 and s2.
struct BinaryCut {
  ZQmodel *cm, *a;    // relaxation model (receives the cuts), atomic model
  double *tgc, *cut;  // tangent point and the point of the last round's cuts
  int add_deg, list, row;
  int op, s1, s2, p;
};
// Tangents of powers, quotients by a variable with a constant numerator,
// and the two-argument functions where they are convex or concave; no cut
// elsewhere. 0 or the first error of the interpreter or a builder.
int binary_cut(const BinaryCut &c);
