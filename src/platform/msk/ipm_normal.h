// Normal-equation form of the interior-point KKT system for problems whose
// cones are all diagonal (zero cone and orthant) and whose Hessian is
// diagonal. Rows of A with a single entry (variable bounds, fixed variables)
// are folded into the column diagonal; the remaining rows G give
//
//   M = A_G Theta A_G' + H_G + d I,   Theta = (P + d I + sum a^2 / (h + d))^-1
//
// which is factorised by the supernodal Cholesky factorisation of the linear
// algebra layer. Solves return the solution of the full regularised KKT
// system, so the caller can refine against the true matrix as before.
#pragma once

#include <vector>

#include "linalg/xsf_supernodal.h"
#include "platform/msk/ipm_solver.h"

namespace tarvo_ipm {

class NormalSystem {
 public:
  // Builds the structure and the symbolic factorisation. Returns false when
  // the problem does not have the required form, or forming and factorising
  // the normal matrix would take more than max_work operations or its
  // pattern or factor more than max_entries entries (dense columns fill it
  // up). Throws std::bad_alloc. The poll (kept for the factorisations;
  // null: none) is asked while the pattern is formed and ordered; when it
  // stops the set-up, false is returned and stopped() is true.
  bool setup(const Csc &P, const Csc &A, const std::vector<Cone> &cones, double max_work,
             long max_entries, const xsf_poll *poll = nullptr);
  // True when the poll stopped the last set-up or factorisation.
  bool stopped() const { return stopped_; }

  // Entries of the Cholesky factor and operations per factorisation.
  long factor_size() const { return nnzl_; }
  // True when the factor follows the nested-dissection ordering.
  bool nested_ordering() const { return nested_; }
  double work() const { return work_; }

  // Numeric factorisation with the row values h (one per row), the
  // regularisation of the columns and those of the rows. False on a
  // non-finite entry or when the poll stopped it.
  bool factor(const std::vector<double> &h, double reg_x, const std::vector<double> &reg_z);

  // Solves the regularised KKT system for rhs (n + m entries).
  void solve(const double *rhs, double *sol) { solve_impl<false>(rhs, sol, nullptr, nullptr); }
  // True when solve_with_residual() is available: the columns of A have
  // their rows strictly ascending (no entry repeated), those with one
  // entry after the others.
  bool residual_in_solve() const { return residual_in_solve_; }
  // solve(), and in the same passes the residual res = rhs - K sol against
  // K without the regularisation (H the row values of the last
  // factorisation), with every sum taken in the order of the product by K
  // of the full system (same bits); returns the sum of its squares in
  // index order, and *rhs_squares receives that of rhs, also in index order.
  double solve_with_residual(const double *rhs, double *sol, double *res,
                             double *rhs_squares = nullptr) {
    return solve_impl<true>(rhs, sol, res, rhs_squares);
  }
  // solve(), and in the same passes prod = K sol against K without the
  // regularisation, with the bits of the product by K of the full system
  // (available when residual_in_solve() is).
  void solve_with_product(const double *rhs, double *sol, double *prod);
  // solve_with_residual() of two right-hand sides at once, each with the
  // bits of its own call: ss and rhs_squares receive the two sums.
  void solve_pair_with_residual(const double *rhs_a, double *sol_a, double *res_a,
                                const double *rhs_b, double *sol_b, double *res_b, double ss[2],
                                double rhs_squares[2]);

 private:
  int n_ = 0, m_ = 0, mg_ = 0;
  const xsf_poll *poll_ = nullptr;
  bool stopped_ = false;
  bool nested_ = false;
  std::vector<double> pdiag_;
  // For the residual: the row values and regularisations of the last
  // factorisation.
  bool residual_in_solve_ = false;
  std::vector<double> hval_, regz_;
  double regx_ = 0;
  // Rows with one entry: their column and coefficient (column -1 otherwise).
  std::vector<int> single_col_;
  std::vector<double> single_val_;
  std::vector<int> grow_;  // general rows, in order; gpos_ maps a row to its index or -1
  std::vector<int> gpos_;
  // A restricted to the general rows, by columns (row index in G) and by rows.
  std::vector<int> cp_, ci_, rp_, rj_;
  std::vector<double> cx_, rx_;
  // For the solves: the place in the factor's order of the row of each
  // entry of ci_, and the row of A at each place of the factor's order.
  std::vector<int> cperm_, gperm_;
  // Singleton rows of each column, and their coefficient over h + reg.
  std::vector<int> sp_, si_;
  std::vector<double> svh_;
  // Forming M: the columns of A_G with their rows in the factor's order
  // (fi_, fx_, starts cp_), and for each row entry q of rj_ the place of its
  // own row in its column (fpos_).
  std::vector<int> fi_, fpos_;
  std::vector<double> fx_;
  // Entries of M on or below the diagonal in the factor's order, by column g
  // of M (lstart_): their row and their place in lnz_; ldiag_ the place of
  // each diagonal.
  std::vector<int> lstart_, lrow_, lpos_, ldiag_;
  // Supernodal factor (1-based arrays).
  int nsuper_ = 0, tmpsiz_ = 0;
  long nnzl_ = 0;
  double work_ = 0;
  std::vector<int> perm1_, invp1_, xsuper1_, snode_, xlindx_, lindx_, xlnz_, split_, iwork_;
  std::vector<double> lnz_, tmp_;
  // The ordering of the last set-up refused for its work, for the pattern
  // of hash kept_key_ (empty when there is none).
  std::vector<int> kept_perm_, kept_invp_;
  unsigned long kept_key_ = 0;
  bool kept_nested_ = false;
  // Current scaling and work vectors.
  std::vector<double> dinv_, hinv_, acc_, r1_, wg_, ag_, sbuf_;
  // Those of the second right-hand side of a pair, sized at its first use.
  std::vector<double> r12_, wg2_, ag2_;

  template <bool kResidual>
  double solve_impl(const double *rhs, double *sol, double *res, double *rhs_squares);
  // The solve of R right-hand sides (one or two), with the work vectors of
  // each (w, r1 and ag of the size of wg_, r1_ and ag_); ss and bs receive
  // the sums of the squares of each residual and right-hand side.
  // kProduct (with kResidual): res receives K sol itself, as the product
  // by K of the full system sums it, in place of rhs - K sol.
  template <bool kResidual, int R, bool kProduct = false>
  void solve_core(const double *const *rhs, double *const *sol, double *const *res,
                  double *const *w, double *const *r1, double *const *ag, double *ss, double *bs);

  // Solves with the Cholesky factor, in its own order; the pair form sweeps
  // both vectors supernode by supernode.
  void cholesky_solve(double *x);
  void cholesky_solve_pair(double *x, double *y);
  void forward_supernode(int s, double *x, double *buf) const;
  void backward_supernode(int s, double *x, double *buf) const;
  // The maps that form M in the factor's storage, from the pattern of M
  // (column starts mp, rows mi, both triangles).
  void build_fill_maps(const std::vector<int> &mp, const std::vector<int> &mi);
};

}  // namespace tarvo_ipm
