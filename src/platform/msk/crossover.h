// Sparse LU of a basis of the task's constraint matrix, for the crossover
// and the basis solves. A basis variable v < numcon is the logical of
// constraint v (column slack * e_v), v >= numcon is structural column
// v - numcon. The factor lives in the library's LU interface (slu engine)
// with Forrest-Tomlin updates.
#pragma once

#include <vector>

#include "lu/lu.h"
#include "platform/msk/msk_task.h"

// A sparse vector over basis positions: dense values with the list of the
// positions that may be nonzero, cleared along that list.
struct msk_pos_vec {
  std::vector<double> x;
  std::vector<int> nz;
  void resize(int m) {
    x.assign(m, 0.0);
    nz.clear();
    nz.reserve(m);
  }
  void clear() {
    for (int p : nz) x[p] = 0.0;
    nz.clear();
  }
};

struct msk_basis_factor {
  // Column store of [A slack*I] in the variable numbering above; ok() is
  // false when memory ran out.
  msk_basis_factor(const msk_task_s *t, double slack);
  ~msk_basis_factor();
  msk_basis_factor(const msk_basis_factor &) = delete;
  msk_basis_factor &operator=(const msk_basis_factor &) = delete;

  bool ok() const { return ready_; }
  int rows() const { return m_; }

  // Factorises the basis head (m variables). Returns 0 when regular, -1 on
  // an engine failure; when singular and `repair` is set, the deficient
  // positions get the logicals of the uncovered rows (their former
  // variables are listed in *dropped) and the repaired basis is factorised,
  // otherwise a positive rank deficiency is returned.
  int factor(std::vector<int> &head, bool repair, std::vector<int> *dropped = nullptr);

  // alpha = B^-1 column(v), kept for the next update.
  void ftran_var(int v, msk_pos_vec &alpha);
  // Dense solves: B out = rhs (rhs by row, out by position) and
  // B^T out = rhs (rhs by position, out by row). rhs is overwritten.
  void ftran_dense(std::vector<double> &rhs, std::vector<double> &out);
  void btran_dense(std::vector<double> &rhs, std::vector<double> &out);
  // Sparse solves for the basis-solve entry point: x holds the right-hand
  // side scattered with its nonzeros listed in idx; on return x and idx hold
  // the result (idx sorted). transp selects B^T.
  void solve_sparse(bool transp, std::vector<double> &x, std::vector<int> &idx);

  // Replaces the variable at position r by the one of the last ftran_var.
  // False when the factor must be rebuilt (the update failed or the engine
  // advises a new factorisation).
  bool update(int r, double pivot);
  int updates() const { return lu_.nupd; }

  // Column of variable v.
  const lu_spcol &column(int v) const { return cols_[v]; }

 private:
  int m_ = 0;
  bool ready_ = false;
  bool created_ = false;
  glp_lu lu_;
  std::vector<int> ind_;
  std::vector<double> val_;
  std::vector<lu_spcol> cols_;
  std::vector<int> rbas_;
  svec *in_ = nullptr, *out_ = nullptr, *spike_ = nullptr;
  void read_result(const svec *v, std::vector<double> &x, std::vector<int> *nz);
};
