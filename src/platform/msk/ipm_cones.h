// Cone operations of the interior-point solver: interior tests, scaling,
// Jordan-algebra products for the symmetric cones, barrier derivatives for
// the exponential and power cones, and step lengths.
#pragma once

#include <vector>

#include "platform/msk/ipm_solver.h"

namespace tarvo_ipm {

struct ConeBlock {
  Cone cone;
  int off = 0;  // first row
  // Symmetric cones: scaling data.
  std::vector<double> w;        // orthant: sqrt(s/z); second-order: normalised NT point
  double eta = 1;               // second-order: scale of W
  std::vector<double> lambda;   // scaled point (eigenvalues for semidefinite)
  std::vector<double> R, Rinv;  // semidefinite: W(Z) = R'ZR (column-major, order x order)
  // Non-symmetric cones: gradient of the dual barrier at z.
  std::vector<double> grad;
  std::vector<double> hess;  // dim x dim, column-major (scaled by mu when installed)
};

class ConeSet {
 public:
  void setup(const std::vector<Cone> &cones);
  int degree() const { return degree_; }
  bool has_nonsymmetric() const { return nonsym_; }
  const std::vector<ConeBlock> &blocks() const { return blocks_; }

  // Unit start point: identity for symmetric cones, a central point otherwise.
  void unit_point(std::vector<double> &v) const;
  // Moves v (primal side) into the interior along the identity.
  void shift_to_interior(std::vector<double> &v) const;
  // v += a e, and e'v, over the symmetric cones (zero-cone rows untouched).
  void add_identity(std::vector<double> &v, double a) const;
  double identity_dot(const std::vector<double> &v) const;

  // Scaling at (s, z); false when the point has left the cone numerically.
  bool update_scaling(const std::vector<double> &s, const std::vector<double> &z, double mu);
  // Writes the H blocks in the layout of KktSystem::h_values.
  void fill_h(std::vector<double> &h) const;
  // Affine right-hand side ds (equals s) and the combined one.
  void combined_ds(const std::vector<double> &s, const std::vector<double> &dsa,
                   const std::vector<double> &dza, double sigma_mu, std::vector<double> &ds) const;
  // out = H v (block products).
  void apply_h(const std::vector<double> &v, std::vector<double> &out) const;
  // Largest step in (0, amax] keeping s + a ds in K and z + a dz in K*.
  double step_length(const std::vector<double> &s, const std::vector<double> &ds,
                     const std::vector<double> &z, const std::vector<double> &dz,
                     double amax) const;
  // Interior tests of the non-symmetric blocks only.
  bool nonsym_interior(const std::vector<double> &s, const std::vector<double> &z) const;
  // Centrality of the non-symmetric blocks: every block keeps s'z >= theta * mu * nu.
  bool nonsym_central(const std::vector<double> &s, const std::vector<double> &z, double mu,
                      double theta) const;

 private:
  std::vector<ConeBlock> blocks_;
  mutable std::vector<double> scratch_, trial_s_, trial_z_;
  int degree_ = 0;
  bool nonsym_ = false;
};

// Dense helpers shared with the task layer.
void svec_to_mat(const double *v, int d, double *M);
void mat_to_svec(const double *M, int d, double *v);

}  // namespace tarvo_ipm
