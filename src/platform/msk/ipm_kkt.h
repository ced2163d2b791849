// Quasi-definite KKT system of the interior-point solver:
//
//   [ P + d I      A'        ]
//   [ A        -(H + d I)    ]
//
// H is block diagonal (one block per cone: diagonal for the zero cone and the
// orthant, dense for the others). The pattern and the fill-reducing ordering
// are computed once; each iteration refreshes the H values and refactors,
// either K itself or, when every block is diagonal and P is too, its normal
// equations (see ipm_normal.h). Solves are refined against K either way.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/msk/ipm_normal.h"
#include "platform/msk/ipm_solver.h"

namespace tarvo_ipm {

// The solve's time limit as the set-up and the factorisations poll it: the
// orderings and symbolic factorisations run before the first iteration and
// a factorisation can take long on a matrix that fills up, so each asks
// between its own steps. Not copyable: its poll points at itself.
class Deadline {
 public:
  // elapsed: seconds since the solve began; limit negative: none. hook
  // (may be empty): the caller's own poll, non-zero to stop.
  Deadline(std::function<double()> elapsed, double limit, std::function<int()> hook = {})
      : elapsed_(std::move(elapsed)), hook_(std::move(hook)), limit_(limit) {}
  Deadline(const Deadline &) = delete;
  Deadline &operator=(const Deadline &) = delete;
  // True once the limit passed or the hook asked to stop (it stays so).
  // The hook is asked at most every kHookInterval seconds: a host's poll
  // may read the processor clock by a system call, and the orderings poll
  // once per eliminated node.
  bool passed() const {
    if (stopped_) return true;
    const double now = elapsed_();
    if (hook_ && !(now - last_hook_ < kHookInterval)) {
      last_hook_ = now;
      if (hook_() != 0) stopped_ = by_hook_ = true;
    }
    if (limit_ >= 0 && now > limit_) stopped_ = true;
    return stopped_;
  }
  // True when it was the hook that stopped.
  bool by_hook() const { return by_hook_; }
  // The poll handed to the linear algebra; null with neither a limit nor
  // a hook.
  const xsf_poll *poll() const { return limit_ >= 0 || hook_ ? &poll_ : nullptr; }

 private:
  static bool expired(void *self) { return static_cast<const Deadline *>(self)->passed(); }
  std::function<double()> elapsed_;
  std::function<int()> hook_;
  double limit_;
  static constexpr double kHookInterval = 0.01;
  mutable double last_hook_ = -1e300;
  mutable bool stopped_ = false, by_hook_ = false;
  xsf_poll poll_{&Deadline::expired, this};
};

class KktSystem {
 public:
  // Builds the pattern and the symbolic factorisation of the system used
  // (K itself is ordered only when its LDL' is used or weighed). Throws
  // std::bad_alloc. The deadline (null: none; it must outlive the system)
  // is polled here and by every later factorisation and change of system;
  // false when it passed, with timed_out() true.
  bool setup(const Csc &P, const Csc &A, const std::vector<Cone> &cones,
             const Deadline *deadline = nullptr);
  // True when the deadline stopped the set-up, a factorisation or the
  // switch to the full system.
  bool timed_out() const { return timed_out_; }

  // Block values: for the diagonal cones h holds dim entries, for the dense
  // cones dim*dim entries (column-major), concatenated in cone order.
  std::vector<double> &h_values() { return h_; }

  // Numeric factorisation with the current H and regularisation reg.
  // Returns false when a pivot of the wrong sign or a zero pivot persists,
  // or when the deadline passed.
  bool factor(double reg);

  // Solves K x = rhs, refined by GMRES against the unregularised K.
  void solve(const std::vector<double> &rhs, std::vector<double> &sol);
  // solve() of two systems, each with the bits of its own call (the normal
  // equations take their first solves in one sweep); last_solve_work() is
  // then the first one's.
  void solve_pair(const std::vector<double> &rhs_a, std::vector<double> &sol_a,
                  const std::vector<double> &rhs_b, std::vector<double> &sol_b);

  int size() const { return N_; }
  // True when the normal-equation form is used instead of the LDL' of K.
  bool normal_equations() const { return use_normal_; }
  // Drops the normal equations: the next factor() factorises K itself.
  // False when the deadline passed while K was ordered.
  bool use_full_system();
  // Operations of one factorisation, and those the last solve() took
  // (its solves with the factor and products with K, refinement included).
  double factor_work() const;
  double last_solve_work() const { return last_solve_work_; }

 private:
  void multiply(const std::vector<double> &v, std::vector<double> &out) const;
  // res = rhs - K v with the static regularisation removed (as multiply()
  // gives it), returning the sum of the squares of res.
  double residual(const std::vector<double> &rhs, const std::vector<double> &v,
                  std::vector<double> &res) const;
  // The product by a mirrored K, unregularised, in one read of its first n
  // columns and its diagonal: acc gathers the rows below n, and finish(i,
  // value) receives each entry of the product as it is completed, in index
  // order.
  template <class Finish>
  void mirrored_product(const std::vector<double> &v, std::vector<double> &acc,
                        Finish &&finish) const;
  // solve() without the operation count.
  void refined_solve(const std::vector<double> &rhs, std::vector<double> &sol);
  // The refinement of a first solve sol of rhs: ss the sum of the squares
  // of its residual, held in res_ (negative: not taken), bsq that of rhs
  // (negative: not taken).
  void refine(const std::vector<double> &rhs, std::vector<double> &sol, double ss, double bsq);
  // True when the normal solve takes the residual in its own passes.
  bool residual_in_normal_solve() const;
  // Operations of the solves and products counted since the last reset.
  double solve_work() const;
  // Solve with the regularised factorisation.
  void base_solve(const std::vector<double> &b, std::vector<double> &x);
  // Ordering and symbolic LDL' of K, with its operation count (once);
  // false when the deadline passed.
  bool full_system_symbolic();
  // Approximate minimum-degree ordering of K into perm_ that asks the
  // deadline before each pivot; lnz_count receives the entries of L below
  // the diagonal. False when the deadline stopped it.
  bool polled_ordering(double &lnz_count);
  // True (and timed_out_ set) when the deadline has passed.
  bool deadline_passed();

  int n_ = 0, m_ = 0, N_ = 0;
  double reg_x_ = 0;
  std::vector<double> reg_z_;  // per row
  std::vector<char> zero_row_;
  std::vector<int> Kp_, Ki_;
  std::vector<double> Kconst_, Kx_;
  std::vector<int> diag_pos_;
  std::vector<int> xz_start_;  // first entry of each of the first n columns in a row of A
  std::vector<int> hpos_;  // position of each H value in Kx_
  bool h_on_diagonal_ = false;  // H value k sits on the diagonal of row k
  std::vector<double> h_;
  int refine_steps_ = 10;
  double refine_tol_ = 1e-14;
  double ldl_work_ = 0, last_solve_work_ = 0;
  int base_solves_ = 0, products_ = 0;
  NormalSystem normal_;
  bool use_normal_ = false;
  const Deadline *deadline_ = nullptr;
  bool timed_out_ = false;
  // Entries of K (both triangles) beyond which K is ordered by the polled
  // approximate minimum-degree ordering instead of the library's: the library ordering
  // takes well under a second below it, and 10-15 s on a 10^6-row model,
  // where it could not be stopped at the time limit.
  long polled_from_ = 4000000;
  bool full_symbolic_ = false;  // K ordered and its LDL' pattern known
  bool mirrored_ = false;       // K's values symmetric to the bit (products by rows)

  // LDL' work.
  std::vector<int> Lp_, parent_, lnz_, Li_, pattern_, flag_, perm_, pinv_;
  std::vector<double> Lx_, D_, Y_;
  std::vector<double> work_, res_, trial_;
  std::vector<double> res_b_;  // the second residual of solve_pair()
  std::vector<std::vector<double>> gm_v_, gm_h_;     // GMRES basis and Hessenberg matrix
  std::vector<std::vector<double>> gm_z_;            // the basis through the factor solve
  std::vector<double> gm_cs_, gm_sn_, gm_g_, gm_y_;  // rotations, residual and coefficients

 public:
  void set_refine_steps(int k) { refine_steps_ = k; }
  // Residual the refinement stops at, relative to 1 + the norm of the
  // right-hand side.
  void set_refine_tol(double t) { refine_tol_ = t; }
  // Size of K (entries) beyond which its ordering is the polled one.
  void set_polled_ordering_from(long entries) { polled_from_ = entries; }
};

}  // namespace tarvo_ipm
