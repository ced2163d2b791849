// Homogeneous self-dual interior-point solver for conic programs with a
// convex quadratic objective:
//
//   minimise   1/2 x'Px + q'x
//   subject to A x + s = b,   s in K = K_1 x ... x K_p
//
// x is free. Each K_i is the zero cone (equality rows), the non-negative
// orthant, a second-order cone, the primal exponential cone, a power cone or
// a semidefinite cone (vectorised lower triangle, off-diagonals scaled by
// sqrt(2)). Symmetric cones use Nesterov-Todd scaling with Mehrotra's
// predictor-corrector; exponential and power cones use the Hessian of a
// barrier of their dual cone. The KKT system is quasi-definite and is solved
// by a sparse LDL' factorisation with a fill-reducing ordering computed once,
// static regularisation and iterative refinement; with diagonal cones and a
// diagonal Hessian its normal equations go to a supernodal Cholesky
// factorisation instead, when they do not fill up. Problems with diagonal
// cones also get centrality correctors and a refinement of the combined
// direction; linear programs take separate primal and dual step lengths.
#pragma once

#include <functional>
#include <vector>

namespace tarvo_ipm {

enum class ConeKind { Zero, NonNeg, SecondOrder, Exponential, Power, Semidefinite };

struct Cone {
  ConeKind kind = ConeKind::NonNeg;
  int dim = 0;         // number of rows of the cone (svec length for semidefinite)
  double alpha = 0.5;  // power cone: x0^alpha x1^(1-alpha) >= ||x2..||
  int order = 0;       // semidefinite cone: matrix order
};

// Compressed sparse column matrix.
struct Csc {
  int nrows = 0, ncols = 0;
  std::vector<int> p, i;
  std::vector<double> x;
};

struct Problem {
  int n = 0, m = 0;
  Csc P;  // upper triangle (diagonal included) of the objective Hessian, n x n
  Csc A;  // m x n
  std::vector<double> q, b;
  std::vector<Cone> cones;  // in row order; dims add up to m
};

// Progress of the current iterate, in the problem's own units.
struct Progress {
  int iteration = 0;
  double pobj = 0, dobj = 0, pres = 0, dres = 0, mu = 0, step = 0, tau = 1, kappa = 0;
};

struct Settings {
  int max_iter = 400;
  double time_limit = -1;  // seconds; negative: none
  double tol_gap_abs = 1e-8, tol_gap_rel = 1e-8;
  // Constant the caller adds to both objectives (a presolve's substitutions
  // move part of the objective there): the relative gap is measured on the
  // objectives with it.
  double obj_offset = 0;
  double tol_pfeas = 1e-8, tol_dfeas = 1e-8;
  double tol_infeas = 1e-8;
  double near_factor = 1000;  // accepted with tolerances this much looser when progress stalls
  double static_reg = 1e-8;
  double step_fraction = 0.99;
  int refine_steps = 10;
  bool equilibrate = true;
  // Called once per iteration; a non-zero answer stops the solve.
  std::function<int(const Progress &)> progress;
  // Seconds on the clock the time limit is measured by; empty: the steady
  // clock. The limit is polled by the set-up's orderings and symbolic
  // factorisations, by each factorisation and once per iteration.
  std::function<double()> clock;
  // Asked with the time limit by the set-up and the factorisations, between
  // their own steps (many times a second on large models); non-zero stops
  // the solve as the progress callback does (UserStop).
  std::function<int()> poll;
};

enum class Status {
  Solved,
  AlmostSolved,
  PrimalInfeasible,  // z holds a certificate: A'z = 0, b'z < 0, z in K*
  DualInfeasible,    // x, s hold a certificate: Ax + s = 0, Px = 0, q'x < 0, s in K
  MaxIterations,
  MaxTime,
  Stalled,
  UserStop,
  OutOfMemory
};

struct Result {
  Status status = Status::Stalled;
  std::vector<double> x, s, z;  // solution (or certificate), unscaled
  int iterations = 0;
  double pobj = 0, dobj = 0, pres = 0, dres = 0;
  double seconds = 0;
};

// Solves the problem; never throws (memory exhaustion gives OutOfMemory).
Result solve(const Problem &prob, const Settings &set);

// Number of rows of a cone of matrix order d in vectorised form.
inline int svec_size(int d) { return d * (d + 1) / 2; }

// Smallest eigenvalue of a dense symmetric matrix (column-major, order k);
// used by the convexity check. Returns 0 for k == 0.
double min_eigenvalue(std::vector<double> mat, int k);

}  // namespace tarvo_ipm
