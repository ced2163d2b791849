// MSK_optimize: turns the task into the solver's conic form, runs the
// interior-point solver, and maps its answer back onto the task's
// interior (and, for linear tasks, basic) solution. The simplex values of
// MSK_IPAR_OPTIMIZER run the library's simplex through the installed runner
// and write the basic solution.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/msk/ipm_cones.h"
#include "platform/msk/ipm_presolve.h"
#include "platform/msk/ipm_solver.h"
#include "platform/msk/msk_task.h"

using namespace tarvo_msk;

namespace {

// A bound at or beyond this magnitude counts as no bound: finite_lo and finite_up reject it, so
// build_problem makes no row for it and the dual of that side stays zero.
constexpr double kInfBound = 1e30;
const double kSqrt2 = std::sqrt(2.0);

// A fixed key counts as having both a lower and an upper bound, here and in has_up. Certificate
// and violation sums rely on that, while build_problem tests for fixed keys first so they get one
// equality row and not two inequalities.
bool has_lo(int bk) { return bk == MSK_BK_LO || bk == MSK_BK_RA || bk == MSK_BK_FX; }
bool has_up(int bk) { return bk == MSK_BK_UP || bk == MSK_BK_RA || bk == MSK_BK_FX; }
bool finite_lo(int bk, double v) { return has_lo(bk) && v > -kInfBound; }
bool finite_up(int bk, double v) { return has_up(bk) && v < kInfBound; }

// One entry of the constraint matrix before compression: row, conic column, value. Triplets are
// not merged, so pushing the same row and column twice would leave two entries in the column.
struct Trip {
  int r, c;
  double v;
};

// Where each item of the task went in the conic form.
struct Layout {
  // Counts the scalar variables plus the packed triangle of each bar variable. Scalar variable j
  // keeps column j, so the bar columns start at numvar.
  int nx = 0;                               // conic columns
  std::vector<int> bar_off;                 // first conic column of each bar variable
  // A ranged constraint has both con_up and con_lo set, an equality has con_eq alone, and -1 means
  // that no such row exists. map_result reads the solver's duals through these indices, so they
  // have to be recorded at the moment the row is pushed.
  std::vector<int> con_eq, con_up, con_lo;  // conic row or -1
  std::vector<int> var_eq, var_up, var_lo;
  std::vector<int> cone_row;  // first row of each cone
  std::vector<int> qcon_row;  // first row of the cone of a quadratic constraint, or -1
  // Holds 1 when the constraint is bounded above and -1 when it is bounded below and was negated
  // to fit the cone; 0 goes with a qcon_row of -1. It decides which side receives the multiplier.
  std::vector<int> qcon_sign;
  std::vector<int> bar_row;  // first row of each semidefinite block
};

// Dense symmetric matrix of a quadratic block over its own index list.
struct DenseQ {
  // Task indices in ascending order without repeats. The position in this list is the local row
  // and column in the matrix, so entries on variables 7 and 900 give a 2 by 2 block and not one
  // sized by the task.
  std::vector<int> idx;
  std::vector<double> a;  // column-major, idx.size() squared
};

DenseQ dense_of(const std::map<std::pair<int, int>, double> &q) {
  DenseQ d;
  for (const auto &e : q) {
    d.idx.push_back(e.first.first);
    d.idx.push_back(e.first.second);
  }
  // Sorting has to come before unique, which drops adjacent repeats only, and before the binary
  // searches below. Each index was put in the list above, so the searches find an exact match.
  std::sort(d.idx.begin(), d.idx.end());
  d.idx.erase(std::unique(d.idx.begin(), d.idx.end()), d.idx.end());
  size_t k = d.idx.size();
  d.a.assign(k * k, 0.0);
  for (const auto &e : q) {
    size_t i = std::lower_bound(d.idx.begin(), d.idx.end(), e.first.first) - d.idx.begin();
    size_t j = std::lower_bound(d.idx.begin(), d.idx.end(), e.first.second) - d.idx.begin();
    // The map stores one triangle. Writing both positions makes the block fully symmetric; for a
    // diagonal entry the two writes hit the same element.
    d.a[i + j * k] = e.second;
    d.a[j + i * k] = e.second;
  }
  return d;
}

extern "C" void dsyev_(const char *jobz, const char *uplo, const int *n, double *a, const int *lda,
                       double *w, double *work, const int *lwork, int *info);

// Eigen-decomposition of a dense symmetric matrix (vectors overwrite a).
bool eigen(std::vector<double> &a, int k, std::vector<double> &w) {
  // Eigenvalues come back in ascending order, and column e of the matrix becomes the eigenvector
  // of w[e]. An empty matrix succeeds at once with no eigenvalues.
  w.assign(k, 0.0);
  if (k == 0) return true;
  // A work length of -1 asks LAPACK for the best workspace size only, which it returns in wq
  // without touching the matrix. The second call does the decomposition, and a nonzero info from
  // it is reported as failure.
  int lwork = -1, info = 0;
  double wq = 0;
  dsyev_("V", "L", &k, a.data(), &k, w.data(), &wq, &lwork, &info);
  lwork = std::max(1, static_cast<int>(wq));
  std::vector<double> work(lwork);
  dsyev_("V", "L", &k, a.data(), &k, w.data(), work.data(), &lwork, &info);
  return info == 0;
}

// Largest dense block the convexity check decomposes.
constexpr int kMaxDenseCheck = 2000;

// Carries the solver's input together with the map back. The two flags steer later steps: conic
// selects the conic tolerances in interior_settings, and basis identification is tried only when
// both are false.
struct Built {
  tarvo_ipm::Problem prob;
  Layout lay;
  bool conic = false;  // cones, quadratic constraints or semidefinite blocks
  bool quadratic = false;
};

// Builds the conic form; returns a response code.
MSKrescodee build_problem(msk_task_s *t, Built &out) {
  const int m = t->numcon, n = t->numvar;
  // Maximisation is solved as minimisation of the negated objective. Linear, bar and quadratic
  // objective terms all take this factor here, and map_result applies it again to return
  // objectives and duals in the task's own sense.
  const double sgn = t->sense == MSK_OBJECTIVE_SENSE_MAXIMIZE ? -1.0 : 1.0;
  Layout &L = out.lay;
  tarvo_ipm::Problem &P = out.prob;
  int tol_mode = ipar(t, "MSK_IPAR_CHECK_CONVEXITY");
  // With the convexity check switched off, quadratic constraints are still tested, at the looser
  // tolerance, because they can only enter the cone through a real factor. The objective test is
  // skipped in that case.
  double eig_tol = tol_mode == 0 ? 1e-6 : 1e-10;

  // Quadratic constraints: validity and factors.
  std::map<int, std::vector<std::vector<double>>> qfac;  // rows of F (over the block's indices)
  std::map<int, std::vector<int>> qidx;
  // Each quadratic constraint with a bound is factored as F'F, so that x'Qx becomes the squared
  // norm of Fx. A free one imposes nothing and is passed over. Equality and ranged keys are
  // refused, since a quadratic equality or a two-sided range is not a convex set in general.
  for (const auto &qc : t->qcon) {
    int i = qc.first;
    if (qc.second.empty()) continue;
    int bk = t->bkc[i];
    if (bk == MSK_BK_FR) continue;
    if (bk == MSK_BK_FX) return MSK_RES_ERR_NONLINEAR_EQUALITY;
    if (bk == MSK_BK_RA) return MSK_RES_ERR_NONLINEAR_RANGED;
    DenseQ d = dense_of(qc.second);
    int k = static_cast<int>(d.idx.size());
    if (k > kMaxDenseCheck) return MSK_RES_ERR_INV_PROBLEM;
    // A lower bound is turned into an upper bound by negating both sides, so the negated matrix
    // must be positive semidefinite. The same sign is applied to the linear part and the bound
    // when the cone rows are written.
    double s = (bk == MSK_BK_UP) ? 1.0 : -1.0;
    for (double &v : d.a) v *= s;
    std::vector<double> w;
    if (!eigen(d.a, k, w)) return MSK_RES_ERR_INTERNAL;
    // Tolerances are relative to the largest eigenvalue magnitude, but never to less than 1, so a
    // tiny matrix is judged on an absolute scale. With eigenvalues -1e-12 and 4 and a tolerance of
    // 1e-10, the limit is -4e-10 and the matrix passes.
    double big = 1.0;
    for (double v : w) big = std::max(big, std::fabs(v));
    std::vector<std::vector<double>> rows;
    for (int e = 0; e < k; ++e) {
      if (w[e] < -eig_tol * big)
        return bk == MSK_BK_UP ? MSK_RES_ERR_CON_Q_NOT_PSD : MSK_RES_ERR_CON_Q_NOT_NSD;
      // Eigenvalues that are zero or negative within tolerance add no row, which also keeps the
      // square root below real. F therefore has as many rows as the numerical rank, possibly none.
      if (w[e] <= 1e-14 * big) continue;
      std::vector<double> r(k);
      double f = std::sqrt(w[e]);
      for (int a = 0; a < k; ++a) r[a] = f * d.a[a + e * k];
      rows.push_back(std::move(r));
    }
    // The entry is stored even when no factor rows remain. Later loops use its presence to keep
    // the constraint out of the ordinary linear rows, and a cone with only its first two rows
    // still enforces the linear bound.
    qfac[i] = std::move(rows);
    qidx[i] = d.idx;
  }
  // Objective convexity.
  if (!t->qobj.empty()) {
    out.quadratic = true;
    DenseQ d = dense_of(t->qobj);
    int k = static_cast<int>(d.idx.size());
    // Unlike a constraint, the objective needs no factor because its matrix goes to the solver
    // directly. A block too large to decompose is therefore accepted unchecked instead of being
    // refused.
    if (tol_mode != 0 && k <= kMaxDenseCheck) {
      for (double &v : d.a) v *= sgn;
      std::vector<double> w;
      if (!eigen(d.a, k, w)) return MSK_RES_ERR_INTERNAL;
      double big = 1.0;
      for (double v : w) big = std::max(big, std::fabs(v));
      // Eigenvalues ascend, so the first one alone decides. The matrix was multiplied by the sense
      // first, which makes the same test cover a maximised objective that has to be negative
      // semidefinite.
      if (k > 0 && w[0] < -eig_tol * big)
        return sgn > 0 ? MSK_RES_ERR_OBJ_Q_NOT_PSD : MSK_RES_ERR_OBJ_Q_NOT_NSD;
    }
  }
  out.conic = !t->cones.empty() || !qfac.empty() || !t->bardim.empty();
  if (!qfac.empty() || !t->qcon.empty()) out.quadratic = true;

  // Columns.
  L.nx = n;
  // Each bar variable takes a run of columns holding its lower triangle, column by column, with
  // off-diagonal elements scaled by the square root of two. The scaling makes the plain dot
  // product of two packed vectors equal the inner product of the matrices.
  for (int d : t->bardim) {
    L.bar_off.push_back(L.nx);
    L.nx += tarvo_ipm::svec_size(d);
  }
  const int nx = L.nx;
  P.n = nx;
  P.q.assign(nx, 0.0);
  for (int j = 0; j < n; ++j) P.q[j] = sgn * t->c[j];
  // Adds a weighted sum of stored symmetric matrices to a packed vector starting at the given
  // offset. It accumulates, so matrices that share an element add up.
  auto add_sym = [&](std::vector<double> &vec, int off, const SymSum &sum, double scale) {
    for (const auto &w : sum) {
      const SymMat &S = t->symmats[w.first];
      for (size_t e = 0; e < S.v.size(); ++e) {
        int i = S.i[e], j = S.j[e], d = S.dim;
        // svec position of (i, j), i >= j, column by column.
        int pos = j * d - j * (j - 1) / 2 + (i - j);
        double f = (i == j) ? 1.0 : kSqrt2;
        vec[off + pos] += scale * w.second * f * S.v[e];
      }
    }
  };
  for (const auto &bc : t->barc) add_sym(P.q, L.bar_off[bc.first], bc.second, sgn);

  // Row-wise linear data of each constraint (including bar terms), built once.
  std::vector<std::vector<std::pair<int, double>>> rows(m);
  for (int j = 0; j < n; ++j)
    for (const auto &e : t->acol[j]) rows[e.first].emplace_back(j, e.second);
  for (const auto &ba : t->bara) {
    int i = ba.first.first, j = ba.first.second;
    int d = t->bardim[j];
    std::vector<double> v(tarvo_ipm::svec_size(d), 0.0);
    add_sym(v, 0, ba.second, 1.0);
    // Only nonzero packed positions become coefficients, including after terms of the sum have
    // cancelled. The column is the block's offset plus the packed position.
    for (size_t k = 0; k < v.size(); ++k)
      if (v[k] != 0.0) rows[i].emplace_back(L.bar_off[j] + static_cast<int>(k), v[k]);
  }

  std::vector<Trip> trips;
  std::vector<double> &b = P.b;
  int row = 0;
  auto add_row_lin = [&](int i, double s, int r) {
    for (const auto &e : rows[i]) trips.push_back({r, e.first, s * e.second});
  };
  L.con_eq.assign(m, -1);
  L.con_up.assign(m, -1);
  L.con_lo.assign(m, -1);
  L.var_eq.assign(n, -1);
  L.var_up.assign(n, -1);
  L.var_lo.assign(n, -1);
  L.qcon_row.assign(m, -1);
  L.qcon_sign.assign(m, 0);
  // Zero cone: equality constraints and fixed variables.
  int start = row;
  for (int i = 0; i < m; ++i) {
    if (qfac.count(i) || t->bkc[i] != MSK_BK_FX) continue;
    L.con_eq[i] = row;
    add_row_lin(i, 1.0, row);
    b.push_back(t->blc[i]);
    ++row;
  }
  for (int j = 0; j < n; ++j) {
    if (t->bkx[j] != MSK_BK_FX) continue;
    L.var_eq[j] = row;
    trips.push_back({row, j, 1.0});
    b.push_back(t->blx[j]);
    ++row;
  }
  // A cone without rows is not added. The last two values, 0.5 and 0, fill the power exponent and
  // the matrix order, which carry no meaning for this kind of cone.
  if (row > start) P.cones.push_back({tarvo_ipm::ConeKind::Zero, row - start, 0.5, 0});
  // Orthant: one-sided rows.
  start = row;
  for (int i = 0; i < m; ++i) {
    if (qfac.count(i) || t->bkc[i] == MSK_BK_FX) continue;
    if (t->qcon.count(i) && !t->qcon.at(i).empty() && t->bkc[i] == MSK_BK_FR) continue;
    // A range gives two rows. For 1 <= a'x <= 3 they are a'x + s = 3 and -a'x + s = -1 with both
    // slacks nonnegative; the lower side is negated to get the same direction.
    if (finite_up(t->bkc[i], t->buc[i])) {
      L.con_up[i] = row;
      add_row_lin(i, 1.0, row);
      b.push_back(t->buc[i]);
      ++row;
    }
    if (finite_lo(t->bkc[i], t->blc[i])) {
      L.con_lo[i] = row;
      add_row_lin(i, -1.0, row);
      b.push_back(-t->blc[i]);
      ++row;
    }
  }
  for (int j = 0; j < n; ++j) {
    if (t->bkx[j] == MSK_BK_FX) continue;
    if (finite_up(t->bkx[j], t->bux[j])) {
      L.var_up[j] = row;
      trips.push_back({row, j, 1.0});
      b.push_back(t->bux[j]);
      ++row;
    }
    if (finite_lo(t->bkx[j], t->blx[j])) {
      L.var_lo[j] = row;
      trips.push_back({row, j, -1.0});
      b.push_back(-t->blx[j]);
      ++row;
    }
  }
  if (row > start) P.cones.push_back({tarvo_ipm::ConeKind::NonNeg, row - start, 0.5, 0});
  // Cones on variables.
  for (const ConeData &c : t->cones) {
    // Recorded before the rows are pushed, in task order, so that map_result can pair cone k with
    // its first row. The rows say -x + s = 0, which makes the slack a copy of the cone's members.
    L.cone_row.push_back(row);
    int d = static_cast<int>(c.members.size());
    tarvo_ipm::Cone cone;
    cone.dim = d;
    // The rotated cone 2ab >= ||rest||^2 is turned into an ordinary second-order cone by the
    // slacks (a + b)/sqrt(2) and (a - b)/sqrt(2), whose squares differ by 2ab. With a = 2 and b =
    // 1 the difference is 4.5 - 0.5 = 4. The rotation is its own inverse, which map_result uses
    // for the duals.
    if (c.type == MSK_CT_RQUAD) {
      int a = c.members[0], bb = c.members[1];
      trips.push_back({row, a, -1.0 / kSqrt2});
      trips.push_back({row, bb, -1.0 / kSqrt2});
      trips.push_back({row + 1, a, -1.0 / kSqrt2});
      trips.push_back({row + 1, bb, 1.0 / kSqrt2});
      for (int k = 2; k < d; ++k) trips.push_back({row + k, c.members[k], -1.0});
      cone.kind = tarvo_ipm::ConeKind::SecondOrder;
    } else {
      for (int k = 0; k < d; ++k) trips.push_back({row + k, c.members[k], -1.0});
      cone.kind = c.type == MSK_CT_QUAD   ? tarvo_ipm::ConeKind::SecondOrder
                  : c.type == MSK_CT_PEXP ? tarvo_ipm::ConeKind::Exponential
                                          : tarvo_ipm::ConeKind::Power;
      cone.alpha = c.par;
    }
    for (int k = 0; k < d; ++k) b.push_back(0.0);
    row += d;
    P.cones.push_back(cone);
  }
  // Quadratic constraints as rotated cones: 2 t1 t2 >= ||F x||^2, t1 = u - a'x, t2 = 1.
  for (const auto &qf : qfac) {
    int i = qf.first;
    double s = t->bkc[i] == MSK_BK_UP ? 1.0 : -1.0;
    // After the sign change the bound is an upper bound in both cases: a'x + ... >= 3 becomes -a'x
    // - ... <= -3.
    double u = s > 0 ? t->buc[i] : -t->blc[i];
    L.qcon_row[i] = row;
    L.qcon_sign[i] = static_cast<int>(s);
    for (const auto &e : rows[i]) {
      trips.push_back({row, e.first, s * e.second / kSqrt2});
      trips.push_back({row + 1, e.first, s * e.second / kSqrt2});
    }
    // The first two slacks are (t1 + t2)/sqrt(2) and (t1 - t2)/sqrt(2) with the linear part moved
    // into the matrix. For x^2 <= 4, stored with a quadratic coefficient of 2, at x = 0 they are
    // 5/sqrt(2) and 3/sqrt(2). Their squares differ by 8, and 2x^2 <= 8 is the constraint again.
    b.push_back((u + 1) / kSqrt2);
    b.push_back((u - 1) / kSqrt2);
    const std::vector<int> &idx = qidx[i];
    int r = row + 2;
    // One row for each row of F, giving the slack (Fx) entry by entry. The local position in the
    // factor is translated to the variable's column through the block's index list.
    for (const auto &fr : qf.second) {
      for (size_t a = 0; a < idx.size(); ++a)
        if (fr[a] != 0.0) trips.push_back({r, idx[a], -fr[a]});
      b.push_back(0.0);
      ++r;
    }
    // The dimension is known only now, since it depends on how many eigenvalues survived: two rows
    // for the rotated pair plus the rank.
    P.cones.push_back({tarvo_ipm::ConeKind::SecondOrder, r - row, 0.5, 0});
    row = r;
  }
  // Semidefinite blocks.
  for (size_t j = 0; j < t->bardim.size(); ++j) {
    int d = t->bardim[j], sz = tarvo_ipm::svec_size(d);
    L.bar_row.push_back(row);
    // The packed bar columns are copied unscaled into the slacks, because the columns already
    // carry the square-root-of-two scaling.
    for (int k = 0; k < sz; ++k) {
      trips.push_back({row + k, L.bar_off[j] + k, -1.0});
      b.push_back(0.0);
    }
    tarvo_ipm::Cone cone;
    cone.kind = tarvo_ipm::ConeKind::Semidefinite;
    // The dimension counts packed rows, while order is the side of the matrix: a block of order 3
    // has dimension 6.
    cone.dim = sz;
    cone.order = d;
    P.cones.push_back(cone);
    row += sz;
  }
  P.m = row;
  // CSC of A.
  tarvo_ipm::Csc &A = P.A;
  A.nrows = row;
  A.ncols = nx;
  A.p.assign(nx + 1, 0);
  // Counting sort by column. Counts go one slot to the right, so that the running sum turns them
  // into column starts: counts 2, 0, 3 give starts 0, 2, 2, 5.
  for (const Trip &tr : trips) A.p[tr.c + 1]++;
  for (int j = 0; j < nx; ++j) A.p[j + 1] += A.p[j];
  A.i.assign(trips.size(), 0);
  A.x.assign(trips.size(), 0.0);
  {
    // A separate copy of the starts serves as write cursors, since the real starts must survive.
    // Entries within a column keep the order in which they were pushed.
    std::vector<int> next(A.p.begin(), A.p.end() - 1);
    for (const Trip &tr : trips) {
      A.i[next[tr.c]] = tr.r;
      A.x[next[tr.c]++] = tr.v;
    }
  }
  // Objective Hessian, upper triangle.
  tarvo_ipm::Csc &Q = P.P;
  Q.nrows = Q.ncols = nx;
  Q.p.assign(nx + 1, 0);
  // Bar columns lie past the scalar variables and get no entries, so they stay empty in the
  // Hessian. No factor of one half is applied here: the stored values are those of the matrix Q in
  // 1/2 x'Qx.
  for (const auto &e : t->qobj) Q.p[e.first.first + 1]++;
  for (int j = 0; j < nx; ++j) Q.p[j + 1] += Q.p[j];
  Q.i.assign(t->qobj.size(), 0);
  Q.x.assign(t->qobj.size(), 0.0);
  {
    std::vector<int> next(Q.p.begin(), Q.p.end() - 1);
    for (const auto &e : t->qobj) {
      int col = e.first.first, r = e.first.second;  // lower (i, j) -> upper (j, i)
      Q.i[next[col]] = r;
      Q.x[next[col]++] = sgn * e.second;
    }
  }
  return MSK_RES_OK;
}

// Evaluates 1/2 x'Qx from one stored triangle. An off-diagonal entry stands for two equal
// elements, so its half cancels, while a diagonal entry keeps it. With q00 = 2, q10 = 1 and x =
// (1, 3) the result is 1 + 3 = 4.
double quad_form(const std::map<std::pair<int, int>, double> &q, const std::vector<double> &x) {
  double s = 0;
  for (const auto &e : q) {
    double v = e.second * x[e.first.first] * x[e.first.second];
    s += (e.first.first == e.first.second) ? 0.5 * v : v;
  }
  return s;
}

void fill_infos(msk_task_s *t) {
  static const char *dnames[] = {
      "MSK_DINF_INTPNT_PRIMAL_OBJ", "MSK_DINF_INTPNT_DUAL_OBJ",    "MSK_DINF_INTPNT_PRIMAL_FEAS",
      "MSK_DINF_INTPNT_DUAL_FEAS",  "MSK_DINF_OPTIMIZER_TIME",     "MSK_DINF_INTPNT_TIME",
      "MSK_DINF_BI_TIME",           "MSK_DINF_SOL_ITR_PRIMAL_OBJ", "MSK_DINF_SOL_ITR_DUAL_OBJ",
      "MSK_DINF_SOL_ITR_PVIOLCON",  "MSK_DINF_SOL_ITR_PVIOLVAR",   "MSK_DINF_SOL_ITR_DVIOLCON",
      "MSK_DINF_SOL_ITR_DVIOLVAR",  "MSK_DINF_SOL_BAS_PRIMAL_OBJ", "MSK_DINF_SOL_BAS_DUAL_OBJ",
      "MSK_DINF_SOL_BAS_PVIOLCON",  "MSK_DINF_SOL_BAS_PVIOLVAR",   "MSK_DINF_SOL_BAS_DVIOLCON",
      "MSK_DINF_SOL_BAS_DVIOLVAR"};
  static const char *inames[] = {"MSK_IINF_INTPNT_ITER", "MSK_IINF_BI_ITER",
                                 "MSK_IINF_SIM_PRIMAL_ITER", "MSK_IINF_SIM_DUAL_ITER",
                                 "MSK_IINF_OPTIMIZE_RESPONSE"};
  // emplace leaves a present entry alone, so this only makes the known names exist. It can be
  // called before a query without losing the results of the last solve.
  for (const char *d : dnames) t->dinf.emplace(d, 0.0);
  for (const char *i : inames) t->iinf.emplace(i, 0);
}

// Derives status keys from the dual values alone: a side whose dual exceeds the tolerance is taken
// as active, and the larger dual wins, the lower side on a tie. Fixed items keep their own key
// whatever the duals are. The dual vectors must be filled in first.
void set_keys(msk_task_s *t, Solution &s, double dtol) {
  int m = t->numcon, n = t->numvar;
  auto key = [&](int bk, double sl, double su) {
    // Magnitudes are compared because the duals of a maximisation task are stored with a negative
    // sign.
    sl = std::fabs(sl);
    su = std::fabs(su);
    if (bk == MSK_BK_FX) return MSK_SK_FIX;
    if (sl > dtol && sl >= su) return MSK_SK_LOW;
    if (su > dtol) return MSK_SK_UPR;
    return MSK_SK_BAS;
  };
  s.skc.assign(m, MSK_SK_BAS);
  s.skx.assign(n, MSK_SK_BAS);
  for (int i = 0; i < m; ++i) s.skc[i] = key(t->bkc[i], s.slc[i], s.suc[i]);
  for (int j = 0; j < n; ++j) s.skx[j] = key(t->bkx[j], s.slx[j], s.sux[j]);
}

// Maps the solver's result onto the interior solution.
void map_result(msk_task_s *t, const Built &B, const tarvo_ipm::Result &R) {
  const int m = t->numcon, n = t->numvar;
  const Layout &L = B.lay;
  const double sgn = t->sense == MSK_OBJECTIVE_SENSE_MAXIMIZE ? -1.0 : 1.0;
  Solution &s = t->itr;
  // Starts from zeros, so whatever a branch below leaves out, such as the primal part of a primal
  // infeasibility certificate, reads as zero.
  s = Solution::zeros(m, n, t->cones.size());
  using tarvo_ipm::Status;
  bool pinf = R.status == Status::PrimalInfeasible, dinf = R.status == Status::DualInfeasible;
  // Primal part.
  if (!pinf) {
    for (int j = 0; j < n; ++j) s.xx[j] = R.x[j];
    for (int j = 0; j < n; ++j)
      for (const auto &e : t->acol[j]) s.xc[e.first] += e.second * s.xx[j];
    for (size_t jb = 0; jb < t->bardim.size(); ++jb) {
      int d = t->bardim[jb];
      std::vector<double> X(tarvo_ipm::svec_size(d));
      for (size_t k = 0; k < X.size(); ++k) X[k] = R.x[L.bar_off[jb] + k];
      // bar terms of the activities
      for (const auto &ba : t->bara) {
        if (ba.first.second != static_cast<int>(jb)) continue;
        for (const auto &w : ba.second) {
          const SymMat &S = t->symmats[w.first];
          for (size_t e = 0; e < S.v.size(); ++e) {
            int i = S.i[e], j = S.j[e];
            int pos = j * d - j * (j - 1) / 2 + (i - j);
            double f = (i == j) ? 1.0 : kSqrt2;
            s.xc[ba.first.first] += w.second * f * S.v[e] * X[pos];
          }
        }
      }
      std::vector<double> packed(X.size());
      int k = 0;
      for (int j = 0; j < d; ++j)
        for (int i = j; i < d; ++i, ++k) packed[k] = (i == j) ? X[k] : X[k] / kSqrt2;
      s.barx.push_back(std::move(packed));
    }
    if (!dinf)
      for (const auto &qc : t->qcon) s.xc[qc.first] += quad_form(qc.second, s.xx);
  } else {
    for (size_t jb = 0; jb < t->bardim.size(); ++jb)
      s.barx.emplace_back(tarvo_ipm::svec_size(t->bardim[jb]), 0.0);
  }
  // Dual part (of the minimisation form), then the sense.
  if (!dinf) {
    const std::vector<double> &z = R.z;
    for (int i = 0; i < m; ++i) {
      double yl = 0, yu = 0;
      if (L.con_eq[i] >= 0) {
        // Stationarity in the minimisation form makes the task's y the negative of the row's dual.
        // An equality's dual has no fixed sign, so it is split: z = -3 gives y = 3 on the lower
        // side, z = 2 gives y = -2 on the upper side.
        double y = -z[L.con_eq[i]];
        (y >= 0 ? yl : yu) = std::fabs(y);
      }
      if (L.con_up[i] >= 0) yu += z[L.con_up[i]];
      if (L.con_lo[i] >= 0) yl += z[L.con_lo[i]];
      if (L.qcon_row[i] >= 0) {
        int r = L.qcon_row[i];
        // Rotates the first two cone duals back to get the one that belongs to t1 = u - a'x, which
        // is the multiplier of the constraint. The dual belonging to the constant t2 is not
        // reported.
        double lam = (z[r] + z[r + 1]) / kSqrt2;
        (L.qcon_sign[i] > 0 ? yu : yl) += lam;
      }
      s.slc[i] = sgn * yl;
      s.suc[i] = sgn * yu;
      // Derived after the sense has been applied, so y = slc - suc holds in either sense.
      // solution_violations measures exactly this relation.
      s.y[i] = s.slc[i] - s.suc[i];
    }
    for (int j = 0; j < n; ++j) {
      double zl = 0, zu = 0;
      if (L.var_eq[j] >= 0) {
        // No negation here, unlike the constraints: a nonnegative dual of the fixing row belongs
        // to the upper side directly, as slx - sux is its negative.
        double v = z[L.var_eq[j]];
        (v >= 0 ? zu : zl) = std::fabs(v);
      }
      if (L.var_up[j] >= 0) zu += z[L.var_up[j]];
      if (L.var_lo[j] >= 0) zl += z[L.var_lo[j]];
      s.slx[j] = sgn * zl;
      s.sux[j] = sgn * zu;
    }
    for (size_t k = 0; k < t->cones.size(); ++k) {
      const ConeData &c = t->cones[k];
      int r = L.cone_row[k];
      for (size_t e = 0; e < c.members.size(); ++e) s.snx[c.members[e]] = sgn * z[r + e];
      // The loop above has copied the rotated duals for all members; the first two are overwritten
      // with the values rotated back into the task's own coordinates.
      if (c.type == MSK_CT_RQUAD) {
        s.snx[c.members[0]] = sgn * (z[r] + z[r + 1]) / kSqrt2;
        s.snx[c.members[1]] = sgn * (z[r] - z[r + 1]) / kSqrt2;
      }
    }
    for (size_t jb = 0; jb < t->bardim.size(); ++jb) {
      int d = t->bardim[jb], r = L.bar_row[jb];
      std::vector<double> packed(tarvo_ipm::svec_size(d));
      int k = 0;
      for (int j = 0; j < d; ++j)
        for (int i = j; i < d; ++i, ++k)
          packed[k] = sgn * ((i == j) ? z[r + k] : z[r + k] / kSqrt2);
      s.bars.push_back(std::move(packed));
    }
  } else {
    for (size_t jb = 0; jb < t->bardim.size(); ++jb)
      s.bars.emplace_back(tarvo_ipm::svec_size(t->bardim[jb]), 0.0);
  }
  // Statuses and objectives.
  switch (R.status) {
    case Status::Solved:
    // An almost solved result, one that meets only the relaxed tolerances, is reported as optimal
    // just like a solved one.
    case Status::AlmostSolved:
      s.prosta = MSK_PRO_STA_PRIM_AND_DUAL_FEAS;
      s.solsta = MSK_SOL_STA_OPTIMAL;
      s.pobj = sgn * R.pobj + t->cfix;
      s.dobj = sgn * R.dobj + t->cfix;
      break;
    case Status::PrimalInfeasible: {
      s.prosta = MSK_PRO_STA_PRIM_INFEAS;
      s.solsta = MSK_SOL_STA_PRIM_INFEAS_CER;
      // The dual objective of a certificate is recomputed from the bounds and the multipliers,
      // without the fixed objective term, because a certificate is a ray and constants do not
      // scale with it. Infinite sides are skipped so that 1e30 never multiplies a rounding-sized
      // dual.
      double d = 0;
      for (int i = 0; i < m; ++i) {
        if (finite_lo(t->bkc[i], t->blc[i])) d += t->blc[i] * s.slc[i];
        if (finite_up(t->bkc[i], t->buc[i])) d -= t->buc[i] * s.suc[i];
      }
      for (int j = 0; j < n; ++j) {
        if (finite_lo(t->bkx[j], t->blx[j])) d += t->blx[j] * s.slx[j];
        if (finite_up(t->bkx[j], t->bux[j])) d -= t->bux[j] * s.sux[j];
      }
      s.pobj = 0;
      s.dobj = d;
      break;
    }
    case Status::DualInfeasible: {
      s.prosta = MSK_PRO_STA_DUAL_INFEAS;
      s.solsta = MSK_SOL_STA_DUAL_INFEAS_CER;
      double p = 0;
      for (int j = 0; j < n; ++j) p += t->c[j] * s.xx[j];
      s.pobj = p;
      s.dobj = 0;
      break;
    }
    default:
      s.prosta = MSK_PRO_STA_UNKNOWN;
      s.solsta = MSK_SOL_STA_UNKNOWN;
      s.pobj = sgn * R.pobj + t->cfix;
      s.dobj = sgn * R.dobj + t->cfix;
      break;
  }
  // The threshold grows with the objective but ends up between 1e-7 and 1e-6: an objective of 5
  // gives 5e-7, and one of 1000 gives 1e-4, which is cut to 1e-6.
  double dtol = 1e-7 * std::max(1.0, std::max(std::fabs(s.pobj), std::fabs(s.dobj)));
  set_keys(t, s, std::min(dtol, 1e-6));
  for (size_t k = 0; k < t->cones.size(); ++k) s.skn[k] = MSK_SK_BAS;
}

// Finding a task infeasible or unbounded is a successful run, so it answers OK and the caller
// reads the outcome from the solution status. Limits, stalling and interruption give termination
// codes. A value outside the listed statuses falls through to an internal error.
int response_of(tarvo_ipm::Status st) {
  using tarvo_ipm::Status;
  switch (st) {
    case Status::Solved:
    case Status::AlmostSolved:
    case Status::PrimalInfeasible:
    case Status::DualInfeasible:
      return MSK_RES_OK;
    case Status::MaxIterations:
      return MSK_RES_TRM_MAX_ITERATIONS;
    case Status::MaxTime:
      return MSK_RES_TRM_MAX_TIME;
    case Status::UserStop:
      return MSK_RES_TRM_USER_CALLBACK;
    case Status::OutOfMemory:
      return MSK_RES_ERR_SPACE;
    case Status::Stalled:
      return MSK_RES_TRM_STALL;
  }
  return MSK_RES_ERR_INTERNAL;
}

// The gate for presolve and for the simplex optimizers. A constraint whose quadratic map exists
// but is empty still counts as linear.
bool linear_task(const msk_task_s *t) {
  if (!t->cones.empty() || !t->qobj.empty() || !t->bardim.empty()) return false;
  for (const auto &q : t->qcon)
    if (!q.second.empty()) return false;
  return true;
}

void reset_infos(msk_task_s *t) {
  // The names are created first so that the loops below also zero those not used before. Values of
  // an earlier solve cannot then be read as belonging to this one.
  fill_infos(t);
  for (auto &d : t->dinf) d.second = 0;
  for (auto &i : t->iinf) i.second = 0;
  for (int64_t &l : t->liinf) l = 0;
}

// Declared ahead because MSK_optimize calls both before their definitions. The default argument
// may appear only once, so the definition further down leaves it out.
MSKrescodee optimize_interior(msk_task_s *t, bool with_basis, bool allow_presolve = true);
MSKrescodee optimize_simplex(msk_task_s *t, int opt);

// Callbacks receive these zero arrays for their three information arguments. Live progress is
// stored in the task's named items before the iteration callback runs and can be queried from
// there.
const double kZeroInf[128] = {0};
const int32_t kZeroIInf[128] = {0};
const int64_t kZeroLInf[128] = {0};

}  // namespace

namespace tarvo_msk {

// Recomputes the largest violations of a stored solution from the task data and files them, with
// the objectives, under the given prefix: "MSK_DINF_SOL_ITR_" gives "MSK_DINF_SOL_ITR_PVIOLCON"
// and so on. It needs the full-length primal and dual vectors.
void solution_violations(msk_task_s *t, const Solution &s, const char *prefix) {
  const int m = t->numcon, n = t->numvar;
  double sgn = t->sense == MSK_OBJECTIVE_SENSE_MAXIMIZE ? -1.0 : 1.0;
  double pc = 0, pv = 0, dc = 0, dv = 0;
  std::vector<double> act(m, 0.0), aty(n, 0.0);
  for (int j = 0; j < n; ++j)
    for (const auto &e : t->acol[j]) {
      act[e.first] += e.second * s.xx[j];
      aty[j] += e.second * s.y[e.first];
    }
  for (int i = 0; i < m; ++i) {
    double xc = s.xc[i];
    // The activity summed above is linear only, so it is not compared for a constraint that has a
    // quadratic entry.
    if (!t->qcon.count(i)) pc = std::max(pc, std::fabs(xc - act[i]));
    if (finite_lo(t->bkc[i], t->blc[i])) pc = std::max(pc, t->blc[i] - xc);
    if (finite_up(t->bkc[i], t->buc[i])) pc = std::max(pc, xc - t->buc[i]);
    dc = std::max(dc, std::fabs(s.y[i] - (s.slc[i] - s.suc[i])));
    // Bound duals must be nonnegative when minimising and nonpositive when maximising. Multiplying
    // by minus the sense makes a wrong sign come out positive in both cases.
    dc = std::max(dc, std::max(-sgn * s.slc[i], -sgn * s.suc[i]));
  }
  for (int j = 0; j < n; ++j) {
    if (finite_lo(t->bkx[j], t->blx[j])) pv = std::max(pv, t->blx[j] - s.xx[j]);
    if (finite_up(t->bkx[j], t->bux[j])) pv = std::max(pv, s.xx[j] - t->bux[j]);
    dv = std::max(dv, std::max(-sgn * s.slx[j], -sgn * s.sux[j]));
  }
  // The stationarity residual c - A'y - slx + sux - snx is complete only without quadratic and bar
  // terms, so it is left out when the task has them.
  if (t->qobj.empty() && t->qcon.empty() && t->bardim.empty())
    for (int j = 0; j < n; ++j)
      dv = std::max(dv, std::fabs(t->c[j] - aty[j] - s.slx[j] + s.sux[j] - s.snx[j]));
  std::string p(prefix);
  t->dinf[p + "PVIOLCON"] = std::max(pc, 0.0);
  t->dinf[p + "PVIOLVAR"] = std::max(pv, 0.0);
  t->dinf[p + "DVIOLCON"] = std::max(dc, 0.0);
  t->dinf[p + "DVIOLVAR"] = std::max(dv, 0.0);
  t->dinf[p + "PRIMAL_OBJ"] = s.pobj;
  t->dinf[p + "DUAL_OBJ"] = s.dobj;
}

}  // namespace tarvo_msk

extern "C" {

MSK_API MSKrescodee MSK_optimize(MSKtask_t task) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  msk_task_s *t = task;
  int opt = ipar(t, "MSK_IPAR_OPTIMIZER");
  if (opt == MSK_OPTIMIZER_MIXED_INT) {
    log_line(t, MSK_STREAM_ERR, "The mixed-integer optimizer is not available in this build.\n");
    return MSK_RES_ERR_OPTIMIZER_UNAVAILABLE;
  }
  if (opt == MSK_OPTIMIZER_DUAL_SIMPLEX || opt == MSK_OPTIMIZER_PRIMAL_SIMPLEX ||
      opt == MSK_OPTIMIZER_FREE_SIMPLEX) {
    if (!simplex_runner()) {
      log_line(t, MSK_STREAM_ERR, "Simplex optimizers are not available in this build.\n");
      return MSK_RES_ERR_OPTIMIZER_UNAVAILABLE;
    }
    if (!linear_task(t)) {
      log_line(t, MSK_STREAM_ERR, "The simplex optimizers solve linear tasks only.\n");
      return MSK_RES_ERR_SOLVER_PROBTYPE;
    }
    // optimize_simplex does not catch an allocation failure itself, and an exception must not
    // cross the C interface. optimize_interior has its own handler, so its call below needs none.
    try {
      return optimize_simplex(t, opt);
    } catch (const std::bad_alloc &) {
      reset_solutions(t);
      return MSK_RES_ERR_SPACE;
    }
  }
  return optimize_interior(t, false);
}

}  // extern "C"

namespace {

// The solver settings of the task's parameters.
tarvo_ipm::Settings interior_settings(const msk_task_s *t, bool conic) {
  tarvo_ipm::Settings set;
  set.max_iter = ipar(t, "MSK_IPAR_INTPNT_MAX_ITERATIONS");
  set.time_limit = dpar(t, "MSK_DPAR_OPTIMIZER_MAX_TIME");
  if (conic) {
    set.tol_gap_rel = dpar(t, "MSK_DPAR_INTPNT_CO_TOL_REL_GAP");
    set.tol_pfeas = dpar(t, "MSK_DPAR_INTPNT_CO_TOL_PFEAS");
    set.tol_dfeas = dpar(t, "MSK_DPAR_INTPNT_CO_TOL_DFEAS");
    set.tol_infeas = dpar(t, "MSK_DPAR_INTPNT_CO_TOL_INFEAS");
  } else {
    set.tol_gap_rel = dpar(t, "MSK_DPAR_INTPNT_TOL_REL_GAP");
    set.tol_pfeas = dpar(t, "MSK_DPAR_INTPNT_TOL_PFEAS");
    set.tol_dfeas = dpar(t, "MSK_DPAR_INTPNT_TOL_DFEAS");
    set.tol_infeas = dpar(t, "MSK_DPAR_INTPNT_TOL_INFEAS");
  }
  set.near_factor = dpar(t, "MSK_DPAR_INTPNT_CO_TOL_NEAR_REL");
  // The relative gap tolerance doubles as the absolute one, so objectives near zero, where a
  // relative gap means little, can still meet it.
  set.tol_gap_abs = set.tol_gap_rel;
  // The floor keeps a zero or tiny parameter from asking for more than double precision can
  // deliver, and the step cap just below keeps iterates off the cone's boundary.
  set.tol_infeas = std::max(set.tol_infeas, 1e-12);
  set.step_fraction = std::min(0.99, dpar(t, "MSK_DPAR_INTPNT_TOL_REL_STEP"));
  return set;
}

// The log line of a solve the time limit or the callback stopped, saying
// whether it stopped before its first iteration (in the orderings and
// symbolic factorisations of the set-up, or the start point's
// factorisation).
void log_stop(msk_task_s *t, const tarvo_ipm::Result &R) {
  using tarvo_ipm::Status;
  if (R.status != Status::MaxTime && R.status != Status::UserStop) return;
  char buf[200];
  std::snprintf(buf, sizeof buf, "Interior-point optimizer stopped by the %s %s (%.2f s).\n",
                R.status == Status::MaxTime ? "time limit" : "callback (time limit or interrupt)",
                R.iterations == 0 ? "in its set-up, before the first iteration"
                                  : "between iterations",
                R.seconds);
  log_line(t, MSK_STREAM_MSG, buf);
}

// Runs the interior point on task s (t itself or its presolved copy) and
// writes s->itr; progress, log lines and callbacks go to t. A response code
// other than OK when s is rejected before the solve.
MSKrescodee run_interior(msk_task_s *t, msk_task_s *s, Built &B, tarvo_ipm::Result &R,
                         double spent = 0) {
  // OK is zero, so any other code enters this branch. A rejected task returns before map_result,
  // which leaves the solution as the caller reset it.
  if (MSKrescodee r = build_problem(s, B)) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "Problem rejected before the solve (response %d).\n", r);
    log_line(t, MSK_STREAM_ERR, buf);
    return r;
  }
  tarvo_ipm::Settings set = interior_settings(t, B.conic);
  // A second solve of the same call gets what the first left of the limit.
  if (set.time_limit >= 0) set.time_limit = std::max(0.0, set.time_limit - spent);
  const double sgn = t->sense == MSK_OBJECTIVE_SENSE_MAXIMIZE ? -1.0 : 1.0;
  // The presolved copy carries the removed part of the objective as a
  // constant; the gap is judged on the whole objective, as without presolve.
  set.obj_offset = sgn * (s->cfix - t->cfix);
  const bool log_on = ipar(t, "MSK_IPAR_LOG") > 0 && ipar(t, "MSK_IPAR_LOG_INTPNT") > 0;
  if (log_on) {
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "Interior-point optimizer: %d constraints, %d variables, %d cones\n"
                  "ITE  PFEAS     DFEAS     PRSTATUS  POBJ              DOBJ              MU\n",
                  s->numcon, s->numvar, static_cast<int>(s->cones.size()));
    log_line(t, MSK_STREAM_MSG, buf);
  }
  const double cfix = s->cfix;
  // Captures locals by reference, which works because the settings and the solve both end within
  // this call. Objectives are turned back to the task's sense with the constant of the task being
  // solved, so a presolved run shows values of the whole objective.
  set.progress = [&](const tarvo_ipm::Progress &pr) {
    t->dinf["MSK_DINF_INTPNT_PRIMAL_OBJ"] = sgn * pr.pobj + cfix;
    t->dinf["MSK_DINF_INTPNT_DUAL_OBJ"] = sgn * pr.dobj + cfix;
    t->dinf["MSK_DINF_INTPNT_PRIMAL_FEAS"] = pr.pres;
    t->dinf["MSK_DINF_INTPNT_DUAL_FEAS"] = pr.dres;
    t->iinf["MSK_IINF_INTPNT_ITER"] = pr.iteration;
    if (log_on) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "%-4d %-9.2e %-9.2e %-9.2e %-17.10e %-17.10e %-9.2e\n",
                    pr.iteration, pr.pres, pr.dres, pr.tau / (pr.tau + pr.kappa),
                    sgn * pr.pobj + cfix, sgn * pr.dobj + cfix, pr.mu);
      log_line(t, MSK_STREAM_MSG, buf);
    }
    if (t->callback)
      return t->callback(t, t->callback_handle, MSK_CALLBACK_INTPNT, kZeroInf, kZeroIInf,
                         kZeroLInf);
    return 0;
  };
  // The set-up's orderings and the factorisations ask the callback too,
  // between their own steps: on a model that fills up they can take longer
  // than the time limit the host's callback keeps.
  if (t->callback)
    set.poll = [t] {
      return t->callback(t, t->callback_handle, MSK_CALLBACK_BEGIN_INTPNT, kZeroInf, kZeroIInf,
                         kZeroLInf);
    };
  if (s->numvar == 0 && s->numcon == 0) {
    // Everything presolved away: the solution is the removals' own.
    R = tarvo_ipm::Result();
    R.status = tarvo_ipm::Status::Solved;
  } else {
    R = tarvo_ipm::solve(B.prob, set);
  }
  if (log_on) log_stop(t, R);
  // After an allocation failure no solution is mapped, and the caller turns the status into a
  // space error. Stops by limit, stall or interrupt are mapped too, with unknown status.
  if (R.status != tarvo_ipm::Status::OutOfMemory) map_result(s, B, R);
  return MSK_RES_OK;
}

// Presolves a linear task into `red` when the task's presolve switch allows;
// true when the interior point is to solve `red` instead of t.
bool presolve_task(msk_task_s *t, IpmPresolve &pre, msk_task_s &red) {
  // Presolve is restricted to linear tasks. When it answers anything but kReduced, the contents of
  // red are ignored and the interior point runs on the task itself.
  if (ipar(t, "MSK_IPAR_PRESOLVE_USE") == 0 || !linear_task(t)) return false;
  PresolveOutcome out = ipm_presolve(t, pre, red);
  if (ipar(t, "MSK_IPAR_LOG") > 0 && ipar(t, "MSK_IPAR_LOG_INTPNT") > 0) {
    char buf[160];
    if (out == PresolveOutcome::kReduced)
      std::snprintf(buf, sizeof buf, "Presolve removed %d constraints and %d variables.\n",
                    pre.removed_rows, pre.removed_cols);
    else
      std::snprintf(buf, sizeof buf, "Presolve %s.\n",
                    out == PresolveOutcome::kUnchanged
                        ? "found nothing to remove"
                        : "saw an infeasible or unbounded task and left it to the optimizer");
    log_line(t, MSK_STREAM_MSG, buf);
  }
  return out == PresolveOutcome::kReduced;
}

// Statuses whose certificate or trouble the presolved copy cannot carry
// back: the task as loaded is solved again.
bool solve_unpresolved(tarvo_ipm::Status st) {
  return st == tarvo_ipm::Status::PrimalInfeasible || st == tarvo_ipm::Status::DualInfeasible ||
         st == tarvo_ipm::Status::Stalled;
}

MSKrescodee optimize_interior(msk_task_s *t, bool with_basis, bool allow_presolve) {
  try {
    reset_infos(t);
    // Clears both solutions, so a run that fails early cannot leave the answer of an earlier solve
    // behind.
    reset_solutions(t);
    IpmPresolve pre;
    msk_task_s red;
    bool presolved = allow_presolve && presolve_task(t, pre, red);
    Built B;
    tarvo_ipm::Result R;
    // On a presolved run the result lands in red.itr and t->itr stays reset until postsolve fills
    // it.
    if (MSKrescodee r = run_interior(t, presolved ? &red : t, B, R)) return r;
    if (presolved && solve_unpresolved(R.status)) {
      log_line(t, MSK_STREAM_MSG, "The optimizer solves the task again without presolve.\n");
      presolved = false;
      const double first = R.seconds;
      // build_problem appends to the layout, the cones and the right-hand side, so the rows of the
      // presolved copy have to be dropped before the task is built again.
      B = Built();
      if (MSKrescodee r = run_interior(t, t, B, R, first)) return r;
      // Adds the first attempt, so that the reported time covers both solves. The iteration count
      // is that of the second one.
      R.seconds += first;
    }
    if (R.status == tarvo_ipm::Status::OutOfMemory) return MSK_RES_ERR_SPACE;
    const bool linear = !B.conic && !B.quadratic;
    if (presolved) {
      ipm_postsolve(t, pre, red.itr, t->itr);
      Solution &s = t->itr;
      double dtol = 1e-7 * std::max(1.0, std::max(std::fabs(s.pobj), std::fabs(s.dobj)));
      // Postsolve brings back removed constraints and variables, so the keys are derived again on
      // the full task, by the tolerance rule of map_result.
      set_keys(t, s, std::min(dtol, 1e-6));
    }
    // Replaces the values the progress function left behind, which describe an iterate and may
    // lack what postsolve changed.
    t->iinf["MSK_IINF_INTPNT_ITER"] = R.iterations;
    t->dinf["MSK_DINF_INTPNT_PRIMAL_OBJ"] = t->itr.pobj;
    t->dinf["MSK_DINF_INTPNT_DUAL_OBJ"] = t->itr.dobj;
    t->dinf["MSK_DINF_INTPNT_PRIMAL_FEAS"] = R.pres;
    t->dinf["MSK_DINF_INTPNT_DUAL_FEAS"] = R.dres;
    t->dinf["MSK_DINF_INTPNT_TIME"] = R.seconds;
    solution_violations(t, t->itr, "MSK_DINF_SOL_ITR_");
    int resp = response_of(R.status);
    if (ipar(t, "MSK_IPAR_LOG") > 0 && ipar(t, "MSK_IPAR_LOG_INTPNT") > 0) {
      char buf[160];
      std::snprintf(buf, sizeof buf,
                    "Interior-point optimizer terminated after %d iterations (%.2f s); "
                    "solution status %d, termination %d\n",
                    R.iterations, R.seconds, t->itr.solsta, static_cast<int>(R.status));
      log_line(t, MSK_STREAM_MSG, buf);
    }
    // Crossover needs a linear task and a run that ended normally; a limit or stall leaves only
    // the interior solution. The simplex path passes with_basis to get a basic solution even when
    // the task's basis parameter is off.
    if (linear && (with_basis || ipar(t, "MSK_IPAR_INTPNT_BASIS") != 0) && resp == MSK_RES_OK) {
      if (t->callback && t->callback(t, t->callback_handle, MSK_CALLBACK_BEGIN_BI, kZeroInf,
                                     kZeroIInf, kZeroLInf) != 0)
        return MSK_RES_TRM_USER_CALLBACK;
      int64_t it = identify_basis(t);
      // Infeasible and stalled presolved runs were already solved again above, so a presolved run
      // here had an optimal interior solution. The repeated call passes false for presolve, so
      // this branch cannot be taken twice.
      if (presolved && t->bas.solsta != MSK_SOL_STA_OPTIMAL) {
        // The crossover's own clean-up can stall on a degenerate optimal
        // face the presolved solve ended on; the task as loaded is solved
        // again and the crossover starts from that point.
        log_line(t, MSK_STREAM_MSG,
                 "The crossover did not end optimal; the optimizer solves the task again "
                 "without presolve.\n");
        return optimize_interior(t, with_basis, false);
      }
      t->iinf["MSK_IINF_BI_ITER"] = static_cast<int>(it);
      solution_violations(t, t->bas, "MSK_DINF_SOL_BAS_");
      if (t->callback && t->callback(t, t->callback_handle, MSK_CALLBACK_END_BI, kZeroInf,
                                     kZeroIInf, kZeroLInf) != 0)
        resp = MSK_RES_TRM_USER_CALLBACK;
    }
    t->dinf["MSK_DINF_OPTIMIZER_TIME"] = R.seconds;
    t->iinf["MSK_IINF_OPTIMIZE_RESPONSE"] = resp;
    return resp;
  } catch (const std::bad_alloc &) {
    reset_solutions(t);
    return MSK_RES_ERR_SPACE;
  }
}

// A simplex value of MSK_IPAR_OPTIMIZER: the library's simplex through the
// installed runner, writing the basic solution. With MSK_IPAR_SIM_HOTSTART
// on, a basic solution of the same size starts the run from its keys. A
// task found infeasible or unbounded gets its certificate from the interior
// point, and so does a run the simplex could not finish.
MSKrescodee optimize_simplex(msk_task_s *t, int opt) {
  const int m = t->numcon, n = t->numvar;
  SimplexRun run;
  run.method = opt == MSK_OPTIMIZER_PRIMAL_SIMPLEX ? SimplexRun::kPrimal
               : opt == MSK_OPTIMIZER_DUAL_SIMPLEX ? SimplexRun::kDual
                                                   : SimplexRun::kFree;
  // This is a reference into the task, so the keys have to be copied into the run before
  // reset_solutions clears them a few lines below.
  const Solution &old = t->bas;
  if (ipar(t, "MSK_IPAR_SIM_HOTSTART") != 0 && old.defined &&
      old.skc.size() == static_cast<size_t>(m) && old.skx.size() == static_cast<size_t>(n)) {
    // The start holds the constraint keys first and the variable keys after them, m + n in all.
    // The size test rejects a basis from before constraints or variables were added or removed.
    run.start.assign(old.skc.begin(), old.skc.end());
    run.start.insert(run.start.end(), old.skx.begin(), old.skx.end());
  }
  run.time_limit = dpar(t, "MSK_DPAR_OPTIMIZER_MAX_TIME");
  run.iter_limit = ipar(t, "MSK_IPAR_SIM_MAX_ITERATIONS");
  reset_infos(t);
  reset_solutions(t);
  const bool log_on = ipar(t, "MSK_IPAR_LOG") > 0 && ipar(t, "MSK_IPAR_LOG_SIM") > 0;
  const auto t0 = std::chrono::steady_clock::now();
  simplex_runner()(t, run);
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (log_on) {
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "Simplex optimizer: %d constraints, %d variables; %lld iterations (%.2f s), "
                  "outcome %d, error %d\n",
                  m, n, static_cast<long long>(run.iterations), secs, run.outcome, run.error);
    log_line(t, MSK_STREAM_MSG, buf);
  }
  // The run counts in 64 bits and the information item is an int, so a larger count is held at
  // INT32_MAX instead of wrapping.
  const int iters = static_cast<int>(std::min<int64_t>(run.iterations, INT32_MAX));
  auto count_iterations = [&]() {
    t->iinf[run.used_dual ? "MSK_IINF_SIM_DUAL_ITER" : "MSK_IINF_SIM_PRIMAL_ITER"] = iters;
  };
  if (run.error == 2001) return MSK_RES_ERR_SPACE;
  MSKrescodee resp = MSK_RES_OK;
  // Stays false for an error, missing keys, an infeasible or unbounded outcome, or keys that could
  // not be installed. All of these go to the interior point below.
  bool installed = false;
  if (run.error == 0 && !run.keys.empty()) {
    switch (run.outcome) {
      case SimplexRun::kOptimal:
        installed = install_basis_keys(t, run.keys, run.xx, true);
        break;
      case SimplexRun::kIterLimit:
      case SimplexRun::kTimeLimit:
        // A run stopped by a limit still leaves its last basis in the task, installed as not
        // optimal, with the limit as the response.
        installed = install_basis_keys(t, run.keys, run.xx, false);
        resp = run.outcome == SimplexRun::kIterLimit ? MSK_RES_TRM_MAX_ITERATIONS
                                                     : MSK_RES_TRM_MAX_TIME;
        break;
      default:
        break;
    }
  }
  if (!installed) {
    if (log_on)
      log_line(t, MSK_STREAM_MSG, "The interior-point optimizer settles the status of the task.\n");
    // The interior run replaces the response set above and asks for a basis. It also resets the
    // information items, which is why the simplex iterations are counted after it and not before.
    resp = optimize_interior(t, true);
    count_iterations();
    return resp;
  }
  count_iterations();
  solution_violations(t, t->bas, "MSK_DINF_SOL_BAS_");
  t->dinf["MSK_DINF_OPTIMIZER_TIME"] = secs;
  t->iinf["MSK_IINF_OPTIMIZE_RESPONSE"] = resp;
  return resp;
}

}  // namespace

extern "C" {

MSK_API MSKrescodee MSK_solutiondef(MSKtask_t task, MSKsoltypee whichsol, MSKint32t *isdef) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (!isdef) return MSK_RES_ERR_NULL_POINTER;
  if (whichsol != MSK_SOL_ITR && whichsol != MSK_SOL_BAS) return MSK_RES_ERR_INDEX;
  *isdef = (whichsol == MSK_SOL_ITR ? task->itr : task->bas).defined ? 1 : 0;
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_getsolution(MSKtask_t task, MSKsoltypee whichsol, MSKprostae *prosta,
                                    MSKsolstae *solsta, MSKstakeye *skc, MSKstakeye *skx,
                                    MSKstakeye *skn, MSKrealt *xc, MSKrealt *xx, MSKrealt *y,
                                    MSKrealt *slc, MSKrealt *suc, MSKrealt *slx, MSKrealt *sux,
                                    MSKrealt *snx) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (whichsol != MSK_SOL_ITR && whichsol != MSK_SOL_BAS) return MSK_RES_ERR_INDEX;
  const Solution &s = whichsol == MSK_SOL_ITR ? task->itr : task->bas;
  // The statuses are written even when there is no solution, so a caller that ignores the response
  // code does not read uninitialised memory.
  if (!s.defined) {
    if (prosta) *prosta = MSK_PRO_STA_UNKNOWN;
    if (solsta) *solsta = MSK_SOL_STA_UNKNOWN;
    return MSK_RES_ERR_NO_SOLUTION;
  }
  if (prosta) *prosta = s.prosta;
  if (solsta) *solsta = s.solsta;
  // A null destination skips that part. Otherwise as many elements are copied as the stored vector
  // holds, so the caller's array must have room for them: one per constraint, variable or cone.
  auto put = [](auto *dst, const auto &src) {
    if (dst) std::copy(src.begin(), src.end(), dst);
  };
  put(skc, s.skc);
  put(skx, s.skx);
  put(skn, s.skn);
  put(xc, s.xc);
  put(xx, s.xx);
  put(y, s.y);
  put(slc, s.slc);
  put(suc, s.suc);
  put(slx, s.slx);
  put(sux, s.sux);
  put(snx, s.snx);
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_getprimalobj(MSKtask_t task, MSKsoltypee whichsol, MSKrealt *primalobj) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (!primalobj) return MSK_RES_ERR_NULL_POINTER;
  if (whichsol != MSK_SOL_ITR && whichsol != MSK_SOL_BAS) return MSK_RES_ERR_INDEX;
  const Solution &s = whichsol == MSK_SOL_ITR ? task->itr : task->bas;
  if (!s.defined) return MSK_RES_ERR_NO_SOLUTION;
  *primalobj = s.pobj;
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_getdualobj(MSKtask_t task, MSKsoltypee whichsol, MSKrealt *dualobj) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (!dualobj) return MSK_RES_ERR_NULL_POINTER;
  if (whichsol != MSK_SOL_ITR && whichsol != MSK_SOL_BAS) return MSK_RES_ERR_INDEX;
  const Solution &s = whichsol == MSK_SOL_ITR ? task->itr : task->bas;
  if (!s.defined) return MSK_RES_ERR_NO_SOLUTION;
  *dualobj = s.dobj;
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_getnadouinf(MSKtask_t task, const char *infitemname, MSKrealt *dvalue) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (!infitemname || !dvalue) return MSK_RES_ERR_NULL_POINTER;
  // Makes the known names exist with zero before the lookup, so asking before the first solve
  // gives 0 and only an unknown name gives an error.
  fill_infos(task);
  auto it = task->dinf.find(infitemname);
  if (it == task->dinf.end()) return MSK_RES_ERR_INF_NAME;
  *dvalue = it->second;
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_getnaintinf(MSKtask_t task, const char *infitemname, MSKint32t *ivalue) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (!infitemname || !ivalue) return MSK_RES_ERR_NULL_POINTER;
  fill_infos(task);
  auto it = task->iinf.find(infitemname);
  if (it == task->iinf.end()) return MSK_RES_ERR_INF_NAME;
  *ivalue = it->second;
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_getlintinf(MSKtask_t task, MSKliinfiteme whichliinf, MSKint64t *ivalue) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (!ivalue) return MSK_RES_ERR_NULL_POINTER;
  // The accepted indices are 0 to 7, so this limit and the length of liinf have to change
  // together.
  if (whichliinf < 0 || whichliinf >= 8) return MSK_RES_ERR_INDEX;
  *ivalue = task->liinf[whichliinf];
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_getbarxj(MSKtask_t task, MSKsoltypee whichsol, MSKint32t j,
                                 MSKrealt *barxj) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (!barxj) return MSK_RES_ERR_NULL_POINTER;
  // Bar values are kept for the interior solution only. The basic solution is a valid request
  // without an answer, while any other value is an index error.
  if (whichsol != MSK_SOL_ITR)
    return whichsol == MSK_SOL_BAS ? MSK_RES_ERR_NO_SOLUTION : MSK_RES_ERR_INDEX;
  if (j < 0 || j >= static_cast<int>(task->bardim.size())) return MSK_RES_ERR_INDEX;
  // A block appended after the last solve has no values yet.
  if (!task->itr.defined || j >= static_cast<int>(task->itr.barx.size()))
    return MSK_RES_ERR_NO_SOLUTION;
  // The copy is the packed lower triangle by column, d(d + 1)/2 values for order d. For d = 2 the
  // order is (0,0), (1,0), (1,1), with off-diagonal elements unscaled.
  const auto &v = task->itr.barx[j];
  std::copy(v.begin(), v.end(), barxj);
  return MSK_RES_OK;
}

MSK_API MSKrescodee MSK_getbarsj(MSKtask_t task, MSKsoltypee whichsol, MSKint32t j,
                                 MSKrealt *barsj) {
  if (!task) return MSK_RES_ERR_NULL_TASK;
  if (!barsj) return MSK_RES_ERR_NULL_POINTER;
  if (whichsol != MSK_SOL_ITR)
    return whichsol == MSK_SOL_BAS ? MSK_RES_ERR_NO_SOLUTION : MSK_RES_ERR_INDEX;
  if (j < 0 || j >= static_cast<int>(task->bardim.size())) return MSK_RES_ERR_INDEX;
  // A block appended after the last solve has no values yet.
  if (!task->itr.defined || j >= static_cast<int>(task->itr.bars.size()))
    return MSK_RES_ERR_NO_SOLUTION;
  // Packed in the same way as the primal block. The values carry the task's sense, so for a
  // maximisation task they are the negated duals of the minimisation form.
  const auto &v = task->itr.bars[j];
  std::copy(v.begin(), v.end(), barsj);
  return MSK_RES_OK;
}

}  // extern "C"
