// Bonmin reference for the global benchmark: an instruction-list model read
// by the library, given to Bonmin's B-BB (nonlinear branch and bound, a
// local method on nonconvex models) as a TMINLP whose values and first
// derivatives come from the library's evaluation calls (ZQcalcObjFunc,
// ZQcalcConFunc, ZQcalcObjGrad, ZQcalcConGrad; each row is g(x) {<=,=,>=} 0),
// with a limited-memory Hessian; a model the loader left linear (no
// instruction code to evaluate) is evaluated from its matrix. Prints "bonmin STATUS OBJECTIVE SECONDS".
//   global_bonmin MODEL.mpi
#include <chrono>
#include <cmath>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "BonBonminSetup.hpp"
#include "BonCbc.hpp"
#include "BonTMINLP.hpp"
#include "tarvo.h"

using Ipopt::Index;
using Ipopt::Number;

// The constructor copies bounds, types and start point, and for a linear model the matrix too, so
// the callbacks answer from these vectors or evaluate through m_, which must outlive the solve.
// Bonmin minimizes, so objective and gradient are multiplied by sense_ on the way in and the
// result again on the way out: with sense_ -1, a maximum of 5 is sought as -5 and reported as 5.
class ModelTminlp : public Bonmin::TMINLP {
 public:
  explicit ModelTminlp(ZQmodel *m) : m_(m) {
    ZQgetInfo(m, ZQ_IINFO_NUM_VARS, &n_);
    ZQgetInfo(m, ZQ_IINFO_NUM_CONS, &rows_);
    ZQgetInfo(m, ZQ_IINFO_OBJSENSE, &sense_);
    lb_.resize(n_), ub_.resize(n_), types_.resize(n_), start_.assign(n_, 0.0), cols_.resize(n_);
    for (int j = 0; j < n_; ++j) {
      double c = 0;
      ZQgetLPVariableDataj(m, j, &types_[j], &c, &lb_[j], &ub_[j], nullptr, nullptr, nullptr);
      cols_[j] = j;
    }
    ZQgetVarStartPoint(m, start_.data());
    kinds_.resize(rows_);
    for (int i = 0; i < rows_; ++i) {
      double rhs = 0;
      char nlp = 0;
      ZQgetConstraintDatai(m, i, &kinds_[i], &nlp, &rhs);
    }
    double v = 0;
    // Row 0 stands for the whole model: the objective evaluates at the start point but the row
    // does not. The rows_ test comes first so that row 0 is not asked for in a model without rows.
    linear_ = ZQcalcObjFunc(m, start_.data(), &v) == 0 && rows_ > 0 &&
              ZQcalcConFunc(m, 0, start_.data(), &v) != 0;
    if (linear_) {
      // a_ is dense and row by row, absent entries staying zero: with n_ = 3, row 1 column 2 sits
      // at 1 * 3 + 2 = 5. The cast keeps the product from overflowing int.
      cost_.assign(n_, 0.0), a_.assign(static_cast<size_t>(rows_) * n_, 0.0), rhs_.assign(rows_, 0.0);
      for (int j = 0; j < n_; ++j) ZQgetObjectivej(m, j, &cost_[j]);
      std::vector<int> idx(n_);
      std::vector<double> val(n_);
      for (int i = 0; i < rows_; ++i) {
        char t = 0;
        int nz = 0;
        ZQgetLPConstraintDatai(m, i, &t, &rhs_[i], &nz, idx.data(), val.data());
        for (int k = 0; k < nz; ++k) a_[static_cast<size_t>(i) * n_ + idx[k]] = val[k];
      }
    }
  }
  // These values remain if finalize_solution is never called; main then prints status 100 - 1 =
  // 99.
  double obj = NAN;
  int status = -1;

  bool get_variables_types(Index n, VariableType *t) override {
    for (Index j = 0; j < n; ++j)
      t[j] = types_[j] == 'B' ? BINARY : types_[j] == 'I' ? INTEGER : CONTINUOUS;
    return true;
  }
  bool get_variables_linearity(Index n, Ipopt::TNLP::LinearityType *t) override {
    // Everything is declared nonlinear, even for a linear model, so Bonmin is promised no
    // structure.
    for (Index j = 0; j < n; ++j) t[j] = Ipopt::TNLP::NON_LINEAR;
    return true;
  }
  bool get_constraints_linearity(Index m, Ipopt::TNLP::LinearityType *t) override {
    for (Index i = 0; i < m; ++i) t[i] = Ipopt::TNLP::NON_LINEAR;
    return true;
  }
  bool get_nlp_info(Index &n, Index &m, Index &nnz_jac, Index &nnz_h,
                    Ipopt::TNLP::IndexStyleEnum &style) override {
    // The Jacobian is declared full, n_ entries per row, and must match the layout in eval_jac_g.
    // No Hessian entries are declared because eval_h supplies none.
    n = n_, m = rows_, nnz_jac = n_ * rows_, nnz_h = 0, style = Ipopt::TNLP::C_STYLE;
    return true;
  }
  bool get_bounds_info(Index, Number *xl, Number *xu, Index, Number *gl, Number *gu) override {
    // Ipopt by default takes bounds beyond 1e19 in size as infinite, so 1e30 becomes 2e19 while a
    // bound of 5 passes unchanged.
    for (int j = 0; j < n_; ++j)
      xl[j] = lb_[j] <= -1e30 ? -2e19 : lb_[j], xu[j] = ub_[j] >= 1e30 ? 2e19 : ub_[j];
    for (int i = 0; i < rows_; ++i) {
      // Rows are compared with 0: 'L' gives [-2e19, 0], 'G' gives [0, 2e19], and any other kind
      // the equality [0, 0].
      gl[i] = kinds_[i] == 'L' ? -2e19 : 0;
      gu[i] = kinds_[i] == 'G' ? 2e19 : 0;
    }
    return true;
  }
  bool get_starting_point(Index, bool, Number *x, bool, Number *, Number *, Index, bool,
                          Number *) override {
    // A start of 0 with bounds [2, 5] moves to 2.
    for (int j = 0; j < n_; ++j) x[j] = std::min(std::max(start_[j], lb_[j]), ub_[j]);
    return true;
  }
  bool eval_f(Index, const Number *x, bool, Number &f) override {
    double v = 0;
    // Returning false reports a point that cannot be evaluated, here also when the value is
    // infinite or NaN.
    if (ZQcalcObjFunc(m_, x, &v)) return false;
    f = sense_ * v;
    return std::isfinite(f);
  }
  bool eval_grad_f(Index, const Number *x, bool, Number *g) override {
    if (linear_) {
      for (int j = 0; j < n_; ++j) g[j] = sense_ * cost_[j];
      return true;
    }
    if (ZQcalcObjGrad(m_, x, n_, cols_.data(), g)) return false;
    for (int j = 0; j < n_; ++j) g[j] *= sense_;
    return true;
  }
  bool eval_g(Index, const Number *x, bool, Index, Number *g) override {
    if (linear_) {
      for (int i = 0; i < rows_; ++i) {
        // Starting from -rhs brings the row to the form compared with 0: 2x <= 6 at x = 1 gives
        // -4, inside [-2e19, 0].
        g[i] = -rhs_[i];
        for (int j = 0; j < n_; ++j) g[i] += a_[static_cast<size_t>(i) * n_ + j] * x[j];
      }
      return true;
    }
    for (int i = 0; i < rows_; ++i)
      if (ZQcalcConFunc(m_, i, x, &g[i]) || !std::isfinite(g[i])) return false;
    return true;
  }
  bool eval_jac_g(Index, const Number *x, bool, Index, Index, Index *r, Index *c,
                  Number *v) override {
    // A null v asks for the positions only; later calls must fill values in this same order, k = i
    // * n_ + j.
    if (!v) {
      for (int i = 0, k = 0; i < rows_; ++i)
        for (int j = 0; j < n_; ++j, ++k) r[k] = i, c[k] = j;
      return true;
    }
    if (linear_) {
      // a_ already has the order of the declared positions, so it is copied whole.
      std::copy(a_.begin(), a_.end(), v);
      return true;
    }
    // Each gradient goes straight into its row's slice of n_ values; cols_ lists 0 to n_ - 1, so
    // the slice is in column order.
    for (int i = 0; i < rows_; ++i)
      if (ZQcalcConGrad(m_, i, x, n_, cols_.data(), v + static_cast<size_t>(i) * n_)) return false;
    return true;
  }
  bool eval_h(Index, const Number *, bool, Number, Index, const Number *, bool, Index, Index *,
              Index *, Number *) override {
    return false;  // limited-memory Hessian
  }
  void finalize_solution(TMINLP::SolverReturn st, Index, const Number *, Number f) override {
    status = static_cast<int>(st), obj = sense_ * f;
  }
  const BranchingInfo *branchingInfo() const override { return nullptr; }
  const SosInfo *sosConstraints() const override { return nullptr; }

 private:
  ZQmodel *m_;
  int n_ = 0, rows_ = 0, sense_ = 1;
  bool linear_ = false;
  std::vector<double> cost_, a_, rhs_;
  std::vector<double> lb_, ub_, start_;
  std::vector<char> types_, kinds_;
  std::vector<int> cols_;
};

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: global_bonmin MODEL.mpi\n");
    return 2;
  }
  int err = 0;
  ZQenv *env = ZQcreateEnv(&err, nullptr);
  ZQmodel *m = env ? ZQcreateModel(env, &err) : nullptr;
  if (!m || ZQreadMPIFile(m, argv[1])) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  ModelTminlp *t = new ModelTminlp(m);
  // keep holds a counted reference, so t stays valid for reading status and obj after the solve.
  Ipopt::SmartPtr<Bonmin::TMINLP> keep = t;
  Bonmin::BonminSetup setup;
  setup.initializeOptionsAndJournalist();
  setup.options()->SetStringValue("bonmin.algorithm", "B-BB");
  // Needed because eval_h returns false.
  setup.options()->SetStringValue("hessian_approximation", "limited-memory");
  setup.options()->SetIntegerValue("bonmin.bb_log_level", 0);
  setup.options()->SetIntegerValue("bonmin.nlp_log_level", 0);
  setup.options()->SetIntegerValue("print_level", 0);
  setup.options()->SetStringValue("sb", "yes");
  setup.options()->SetNumericValue("bonmin.time_limit", 300);
  const auto t0 = std::chrono::steady_clock::now();
  int rc = 0;
  // Any exception from setup or search ends as status -1 in the printed line, so the caller still
  // gets its one line and exit code 0.
  try {
    setup.initialize(keep);
    Bonmin::Bab bb;
    bb(setup);
  } catch (...) {
    rc = 1;
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // Status: 0 (TMINLP success) printed as 1 for the script; other codes as 100 + code.
  std::printf("bonmin %d %.10g %.3f\n", rc ? -1 : t->status == 0 ? 1 : 100 + t->status, t->obj, secs);
  keep = nullptr;
  ZQdeleteModel(&m);
  ZQdeleteEnv(&env);
  return 0;
}
