// The Bonmin side of the outer-approximation benchmark: the same generated
// convex MINLP (size, seed) as a TMINLP, solved by B-OA. Prints
// "size seed rc status objective seconds nodes -" like our driver (Bonmin
// reports no master and NLP counts; its node count stands in the first).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "BonBonminSetup.hpp"
#include "BonCbc.hpp"
#include "BonTMINLP.hpp"
#include "oa_bonmin_gen.h"

using Ipopt::Index;
using Ipopt::Number;

// Columns are x_0..x_{k-1} followed by y_0..y_{k-1}; row 0 is the demand sum and row 1+i is x_i -
// u_i y_i <= 0. Each callback indexes by this layout, so a change to it has to be made in all of
// them together.
class OaTminlp : public Bonmin::TMINLP {
 public:
  explicit OaTminlp(const OaInstance &p) : p_(p) {}
  double obj = 0;
  // Stays -1 until finalize_solution runs; main then prints 100 - 1 = 99 as the status.
  int status = -1;

  bool get_variables_types(Index n, VariableType *t) override {
    for (Index j = 0; j < n; ++j) t[j] = j < p_.k ? CONTINUOUS : BINARY;
    return true;
  }
  bool get_variables_linearity(Index n, Ipopt::TNLP::LinearityType *t) override {
    // The y_i enter the objective only through f_i y_i, so just the x columns are nonlinear.
    for (Index j = 0; j < n; ++j) t[j] = j < p_.k ? Ipopt::TNLP::NON_LINEAR : Ipopt::TNLP::LINEAR;
    return true;
  }
  bool get_constraints_linearity(Index m, Ipopt::TNLP::LinearityType *t) override {
    for (Index i = 0; i < m; ++i) t[i] = Ipopt::TNLP::LINEAR;
    return true;
  }
  bool get_nlp_info(Index &n, Index &m, Index &nnz_jac, Index &nnz_h, Ipopt::TNLP::IndexStyleEnum &style) override {
    // The Jacobian has k entries in the demand row and two in each of the k switching rows; the
    // Hessian has only the x diagonal. For k = 4 this gives 8 columns, 5 rows, 12 and 4 nonzeros.
    n = 2 * p_.k, m = p_.k + 1, nnz_jac = 3 * p_.k, nnz_h = p_.k, style = Ipopt::TNLP::C_STYLE;
    return true;
  }
  bool get_bounds_info(Index n, Number *xl, Number *xu, Index m, Number *gl, Number *gu) override {
    (void)n, (void)m;
    for (int i = 0; i < p_.k; ++i) xl[i] = 0, xu[i] = p_.u[i], xl[p_.k + i] = 0, xu[p_.k + i] = 1;
    // Ipopt by default treats bounds of magnitude 1e19 and above as infinite, so 2e19 leaves that
    // side of the row open.
    gl[0] = p_.D, gu[0] = 2e19;
    for (int i = 0; i < p_.k; ++i) gl[1 + i] = -2e19, gu[1 + i] = 0;
    return true;
  }
  bool get_starting_point(Index n, bool, Number *x, bool, Number *, Number *, Index, bool, Number *) override {
    // Satisfies every row: the x sum to half the total of u while D is 0.4 of it, and with y_i = 1
    // each switching row is at -0.5 u_i.
    for (Index j = 0; j < n; ++j) x[j] = j < p_.k ? 0.5 * p_.u[j] : 1;
    return true;
  }
  bool eval_f(Index, const Number *x, bool, Number &f) override {
    f = 0;
    for (int i = 0; i < p_.k; ++i) f += p_.f[i] * x[p_.k + i] + p_.a[i] * x[i] * x[i] + std::exp(p_.b[i] * x[i]);
    return true;
  }
  bool eval_grad_f(Index, const Number *x, bool, Number *g) override {
    for (int i = 0; i < p_.k; ++i)
      g[i] = 2 * p_.a[i] * x[i] + p_.b[i] * std::exp(p_.b[i] * x[i]), g[p_.k + i] = p_.f[i];
    return true;
  }
  bool eval_g(Index, const Number *x, bool, Index, Number *g) override {
    g[0] = 0;
    for (int i = 0; i < p_.k; ++i) g[0] += x[i], g[1 + i] = x[i] - p_.u[i] * x[p_.k + i];
    return true;
  }
  bool eval_jac_g(Index, const Number *, bool, Index, Index, Index *r, Index *c, Number *v) override {
    const int k = p_.k;
    // A null v asks for the sparsity pattern, otherwise for values, which must follow the same
    // entry order. For k = 2 the (row, column) pairs are (0,0) (0,1) (1,0) (1,2) (2,1) (2,3).
    if (!v) {
      for (int i = 0; i < k; ++i) r[i] = 0, c[i] = i;
      for (int i = 0; i < k; ++i) r[k + 2 * i] = 1 + i, c[k + 2 * i] = i, r[k + 2 * i + 1] = 1 + i, c[k + 2 * i + 1] = k + i;
      return true;
    }
    for (int i = 0; i < k; ++i) v[i] = 1;
    for (int i = 0; i < k; ++i) v[k + 2 * i] = 1, v[k + 2 * i + 1] = -p_.u[i];
    return true;
  }
  bool eval_h(Index, const Number *x, bool, Number of, Index, const Number *, bool, Index, Index *r, Index *c,
              Number *v) override {
    if (!v) {
      for (int i = 0; i < p_.k; ++i) r[i] = c[i] = i;
      return true;
    }
    // The rows are linear, so their multipliers add nothing and only the objective factor scales
    // the diagonal.
    for (int i = 0; i < p_.k; ++i) v[i] = of * (2 * p_.a[i] + p_.b[i] * p_.b[i] * std::exp(p_.b[i] * x[i]));
    return true;
  }
  // One row of eval_g on its own; row i >= 1 belongs to pair i - 1.
  bool eval_gi(Index, const Number *x, bool, Index i, Number &gi) override {
    if (i == 0) {
      gi = 0;
      for (int j = 0; j < p_.k; ++j) gi += x[j];
    } else {
      gi = x[i - 1] - p_.u[i - 1] * x[p_.k + i - 1];
    }
    return true;
  }
  bool eval_grad_gi(Index, const Number *, bool, Index i, Index &nele, Index *c, Number *v) override {
    if (i == 0) {
      nele = p_.k;
      for (int j = 0; j < p_.k; ++j) {
        // Indices and values are tested separately, so a call may ask for either or both.
        if (c) c[j] = j;
        if (v) v[j] = 1;
      }
    } else {
      nele = 2;
      if (c) c[0] = i - 1, c[1] = p_.k + i - 1;
      if (v) v[0] = 1, v[1] = -p_.u[i - 1];
    }
    return true;
  }
  void finalize_solution(TMINLP::SolverReturn st, Index, const Number *, Number f) override {
    // Kept in the object because main reads them through its raw pointer after the solve.
    status = static_cast<int>(st), obj = f;
  }
  const BranchingInfo *branchingInfo() const override { return nullptr; }
  const SosInfo *sosConstraints() const override { return nullptr; }

 private:
  OaInstance p_;
};

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: oa_bonmin_tminlp size seed\n");
    return 2;
  }
  const int k = std::atoi(argv[1]), seed = std::atoi(argv[2]);
  OaTminlp *t = new OaTminlp(oa_instance(k, seed));
  // The smart pointer owns the object and keeps t valid until main returns, so there is no delete.
  Ipopt::SmartPtr<Bonmin::TMINLP> keep = t;
  Bonmin::BonminSetup setup;
  // Registers the options, so it comes before the Set calls; these in turn precede initialize,
  // which reads them.
  setup.initializeOptionsAndJournalist();
  setup.options()->SetStringValue("bonmin.algorithm", "B-OA");
  setup.options()->SetNumericValue("bonmin.allowable_gap", 0);
  setup.options()->SetNumericValue("bonmin.allowable_fraction_gap", 1e-9);
  setup.options()->SetIntegerValue("bonmin.bb_log_level", 0);
  setup.options()->SetIntegerValue("bonmin.oa_log_level", 0);
  setup.options()->SetIntegerValue("bonmin.nlp_log_level", 0);
  setup.options()->SetIntegerValue("print_level", 0);
  setup.options()->SetStringValue("sb", "yes");
  const auto t0 = std::chrono::steady_clock::now();
  int rc = 0, nodes = -1;
  try {
    setup.initialize(keep);
    Bonmin::Bab bb;
    bb(setup);
    nodes = bb.numNodes();
  } catch (...) {
    // The result line is still printed after an exception, with rc 1 and nodes at -1 unless the
    // count was already taken.
    rc = 1;
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Status: 0 the TMINLP success code, printed as 1 (optimal) for the script.
  std::printf("%d %d %d %d %.9f %.3f %d -\n", k, seed, rc, t->status == 0 ? 1 : 100 + t->status, t->obj, secs, nodes);
  return 0;
}
