// Shared state of the lifted flow cover builder, internal to the cut_flow
// files: the arc set of one row with its scalars.
#pragma once

#include <cmath>

#include "mip/cuts/cut_flow.h"

struct bnbdata;

namespace flowcov {

constexpr double kBig = 1e8;       // bounds and capacities at or beyond are unbounded
constexpr double kInf28 = 1e28;    // a lower bound at or below is minus infinity
constexpr double kCapInf = 1e30;   // capacity of an unbounded arc

constexpr double kProfitFloor = 1e-4;  // least gain at the point for a kept lifted pair

// liftc1, inline for the lifting of the arcs outside the cover (one call an
// inflow of every row).
inline lift_pair lift_inflow(const double *M, int r, double z, double xi, double y, double v,
                             double lambda, double tol) {
  lift_pair p{0, 0};
  if (r <= 0) return p;
  const double Mr = M[r - 1];
  if (z > Mr - lambda + tol) {
    const double beta = Mr - r * lambda;
    if (z < v - tol && y - xi * beta > 0) p = {1, -beta};
  } else {
    int h = r - 1;
    for (int k = 0; k < r; ++k)
      if (z <= M[k]) {
        h = k;
        break;
      }
    const double Mp = h > 0 ? M[h - 1] : 0.0;
    if (z > M[h] - lambda) {
      const double beta = M[h] - (h + 1) * lambda;
      if (y - xi * beta > 0) p = {1, -beta};
    } else if (z >= Mp) {
      const double q = z - h * lambda;
      if (y - xi * q > kProfitFloor * z && z > q) p = {1, -q};
    }
  }
  if (-p.bin >= z &&
      !(xi * p.bin + y * p.flow > std::fmax(kProfitFloor, tol * std::fmax(p.flow, p.bin))))
    p = {0, 0};
  return p;
}

// The arc set of one row and the scalars of the cover.
struct arc_set {
  agg_env *E;          // pass data (search record, cut-generator arrays, point)
  flow_work *W;        // the arc arrays
  int n;               // structural columns
  int narcs;           // arcs in W
  double rhs;          // right-hand side after shifts and dropped terms
  double eps;          // fractionality tolerance
  double lambda;       // excess of the cover
  double M;            // rhs plus the bounded outflow capacities (the cover's target)
  double outtot;       // running outflow total of the lifting
  double small;        // capacities of the cover members that are not lifted
  double cut_rhs;      // right-hand side of the cut being written
  bool binterm;        // the row holds a binary term
  int nswitched;       // arcs with a binary switch
  int nfrac;           // switched arcs whose switch is fractional
  double min_violation = -HUGE_VAL;  // a cut violated by no more is not written
  // Sums over the arcs at the point, for the rounding margin of the
  // violation bound: |a| (|v| + |shift|), |v| and the slacks' sign terms.
  double point_size = 0, point_abs = 0, point_signs = 0;
};

// Column bounds of extended column k (slacks: 0 and the slack bound).
void term_bounds(const arc_set &S, int k, double *lb, double *ub);
// Value of extended column k at the point (slacks: absolute slack).
double term_value(const agg_env &E, int k);
// -1 for the slack of a >= row or pooled cut (its value is not positive), else +1.
double slack_fold(const agg_env &E, int k);
// Builds the arc set from a <= row; false: no cut from this row.
bool build_arcs(arc_set &S, int nnz, const int *ind, const double *val);

// Cover improvements after the initial cover (lambda kept positive):
// exchanges of inflows whose capacity is close to the excess, of a small
// non-member for the member with the largest flow, of nearly saturated
// inflows with one outflow, and of a member whose binary switches nothing
// else. The first three tell whether they changed the cover.
bool exchange_near_lambda(arc_set &S);
bool exchange_small_inflow(arc_set &S);
bool improve_flow_sets(arc_set &S);
void improve_flow3(arc_set &S);
// The four in that order, each skipped when it cannot change the cover
// (shared: whether two arcs share a switch literal, see shares_switch).
void improve_cover(arc_set &S, bool shared);
// Joins of arcs that one binary switches with one polarity: y_1 <= u_1 x
// and y_2 <= u_2 x give y_1 + y_2 <= (u_1 + u_2) x, a relaxation of the
// row's flow set. The first arc on the literal is the representative and
// takes the summed capacity; the others point to it in W.rep (their
// columns take its flow multiplier). join_c2 joins the C2 outflows before
// the base inequality (and sets W.rep up); after it, lift_flow2 joins the
// outflows outside C2 into the first L- outflow on their literal (running
// outflow total and small total kept), and join_c1 the C1 inflows, whose
// representative also takes their flows and a binary coefficient on the
// summed capacity. Both tell whether they joined anything. Every join
// takes two arcs on one literal: shares_switch tells whether the arc set
// has such a pair at all, and join_c2 without one (shared false) only sets
// W.rep up.
bool shares_switch(const arc_set &S);
void join_c2(arc_set &S, bool shared);
bool lift_flow2(arc_set &S);
bool join_c1(arc_set &S);

// Lifting through GUB sets after the lifting of the arcs outside the cover:
// an outflow outside C2 (an inflow outside C1) whose binary shares a GUB set
// with a larger C2 outflow (C1 inflow) takes that arc's binary coefficient:
// at most one of the two is on, and the flow of the smaller arc could run on
// the larger one instead, which the cut already holds.
void lift_gub_c2(arc_set &S);
int lift_gub_c1(arc_set &S);

// The lifting sequence of the cover's capacities above the excess, given in
// arc order in left[0..nl) (which it may overwrite): step by step the first
// capacity that no later one exceeds by more than eps, written to seq.
// Returns nl.
int lifting_order(double *left, int nl, double eps, double *seq);

// The flow cover inequality of the cover in S (inC set, outflows flipped to
// C2 membership, W.rep filled), lifted and written over the columns into
// W.cut_ind / W.cut_val; its term count (0: none), its rhs in S.cut_rhs.
// joins: the arcs outside C2 and in C1 on one binary are joined after the
// base inequality.
int lift_and_write(arc_set &S, bool joins);

}  // namespace flowcov
