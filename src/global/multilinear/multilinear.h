// The multilinear family: the bilinear and trilinear term lists a lifted
// relaxation model keeps beside its instruction store (model/side_records.h),
// and the Gray code the discretization walks digits by.
#pragma once

struct ZQmodel;

// Bilinear terms of the store's quadratic term list whose factors differ
// and are nonnegative, each tied to a pivot factor chosen greedily by
// degree (a vertex cover of the term graph). Nothing when the model is no
// relaxation child, has no terms or has its list already. 0 or 2001.
int BLT_initialization(ZQmodel *model);
// Trilinear terms w = (x·y)·z: a product whose factor is itself a product.
// 0 or 2001.
int TLT_initialization(ZQmodel *model);
// The reflected binary Gray code of x.
unsigned getGray(unsigned x);

// The base-10 disaggregation of the source's bilinear terms in `model`:
// each pivot x as five decimal digits chosen by binaries plus a remainder,
// each term w = x·y as the same digits over copies of y plus a remainder
// product under its McCormick rows. A pivot with upper bound 0 or less
// (no lowest power) adds nothing, nor do its terms.
int BLT_add_terms(ZQmodel *model, ZQmodel *source);
int BLT_add_1_discretization(ZQmodel *model, int p, int P, int b, int x);
int BLT_add_1_term(ZQmodel *model, int p, int L, int b, int w, int y, int z0);

// Facets of the convex and concave envelopes of the source's trilinear
// terms over their factors' boxes, added to `model`'s constraint list.
int TLT_add_terms(ZQmodel *model, ZQmodel *source);
int TLT_add_1_term(ZQmodel *model, int w, int f1, int f2, int f3, double f1L, double f1U,
                   double f2L, double f2U, double f3L, double f3U);

struct RelaxStack;
// The exact four-quadrant form of w = x·y (or w = x/y) split at a point
// near (x0, y0): a selector per quadrant, segment and copy variables, the
// term per quadrant, each nonlinear row relaxed by the walk over its
// quadrant's box. 24 variables and 20 rows before the walk's own.
int add_mult_midbis_cuts(ZQmodel *model, RelaxStack &stack, int *top, int mode, int w, int x,
                         double x0, double xL, double xU, double y0, double yL, double yU, int y);
int add_divid_midbis_cuts(ZQmodel *model, RelaxStack &stack, int *top, int mode, int w, int x,
                          double x0, double xL, double xU, double y0, double yL, double yU, int y);
// The split point of [lo, hi] near x0 for a product (x0 when it is at
// least `tol` inside, else the midpoint) or a quotient (moved off a bound
// it is near, and the midpoint when the offset leaves no room).
double midbis_split(bool quotient, double x0, double lo, double hi, double tol);
// The two-piece form of w = x^a over [lo, hi] split at 0 (or the point,
// or the middle): binaries choose a piece, each piece's power relaxed by
// the walk over its own half.
int add_powx_midbis_cuts(ZQmodel *model, RelaxStack &stack, int *top, int mode, int w, int x,
                         double point, double lo, double hi, double a);
