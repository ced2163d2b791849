// Lower bound of one box of a shifted QP by the doubly-nonnegative
// relaxation. The box's problem is lifted to standard form: the model's rows
// with one slack per inequality (or, without rows, one row per finite upper
// bound and one per positive lower bound, each with its slack), then the
// matrix M of the objective over (1, x), the entrywise bounds and the flags
// of binaries and complementarity pairs go to the alternating-direction
// method. Rows the box cannot meet close it before any matrix work. The box
// keeps the method's multipliers and penalty, so its children start warm.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "env/param_records.h"
#include "global/qpbox/dnn.h"
#include "model/model.h"

namespace {

struct Lifted {
  int nvars = 0, nineq = 0, nfin = 0, nlpos = 0, mrows = 0, d = 0;
  std::vector<double> M, A, b, lo, hi;
  std::vector<int> bin, comp;
};

struct Tols {
  double flt = 1e-10, wid = 1e-4, bndlim = 1e10;
};

Tols tols_of(const ZQmodel *m) {
  Tols t;
  if (m && m->GOPPam_) t.flt = m->GOPPam_->gop_flttol, t.wid = m->GOPPam_->gop_widtol, t.bndlim = m->GOPPam_->gop_bndlim;
  // The search clips a free column at the limit on both sides, so a width
  // up to twice the limit is a finite one.
  t.bndlim *= 2;
  return t;
}

double &A_at(Lifted &L, int r, int j) { return L.A[static_cast<size_t>(r) * L.d + j]; }

// M over (1, x): linear half on the border, quadratic halves inside. Terms
// naming one pair twice add up, as they do in the objective.
void fill_M(Lifted &L, const dnn_qp &qp) {
  const int N = L.d + 1;
  auto m = [&](int i, int j) -> double & { return L.M[static_cast<size_t>(j) * N + i]; };
  for (int j = 0; j < qp.nvars; ++j) m(0, j + 1) = m(j + 1, 0) = qp.c[j] / 2;
  for (int t = 0; t < qp.nq; ++t) {
    const int r = qp.q1[t] + 1, c = qp.q2[t] + 1;
    m(r, c) += qp.qv[t] / 2;
    if (r != c) m(c, r) += qp.qv[t] / 2;
  }
}

// Model rows with their slacks; false when the box cannot meet a row.
bool fill_rows(Lifted &L, const dnn_qp &qp, const dnn_box &box, double tol) {
  std::vector<double> rmin(qp.nrows, 0.0), rmax(qp.nrows, 0.0);
  for (int j = 0; j < qp.nvars; ++j)
    for (int p = qp.cbeg[j]; p < qp.cbeg[j] + qp.clen[j]; ++p) {
      const int r = qp.rind[p];
      const double a = qp.aval[p];
      A_at(L, r, j) += a;
      rmin[r] += a * (a > 0 ? box.lower[j] : box.upper[j]);
      rmax[r] += a * (a > 0 ? box.upper[j] : box.lower[j]);
    }
  int s = 0;
  for (int r = 0; r < qp.nrows; ++r) {
    const double b = qp.b[r], e = tol * (1 + std::fabs(b));
    L.b[r] = b;
    const char t = qp.rtype[r];
    if (t == 'L' || t == 'G') {
      const int col = L.nvars + s++;
      const bool open = t == 'L' ? b < rmax[r] : rmin[r] < b;
      if (open) {
        if (t == 'L' ? b < rmin[r] - e : b > rmax[r] + e) return false;
        A_at(L, r, col) = t == 'L' ? 1.0 : -1.0;
        L.hi[col] = std::max(0.0, t == 'L' ? b - rmin[r] : rmax[r] - b);
      } else {
        std::fill(L.A.begin() + static_cast<long>(r) * L.d, L.A.begin() + static_cast<long>(r + 1) * L.d, 0.0);
        L.b[r] = 0;
      }
    } else if (b < rmin[r] - e || b > rmax[r] + e) {
      return false;
    }
  }
  return true;
}

// Without model rows: bound rows x + s = u and x - s' = l.
void fill_bound_rows(Lifted &L, const dnn_box &box, const Tols &t) {
  int k = 0;
  for (int j = 0; j < L.nvars && k < L.nfin; ++j) {
    const double w = box.upper[j] - box.lower[j];
    if (w > t.bndlim) continue;
    if (w == t.bndlim) {
      ++k;  // reserved row stays empty
      continue;
    }
    A_at(L, k, j) = 1, A_at(L, k, L.nvars + L.nineq + k) = 1;
    L.b[k] = box.upper[j], L.hi[L.nvars + L.nineq + k] = w;
    ++k;
  }
  int k2 = 0;
  for (int j = 0; j < L.nvars; ++j) {
    if (box.lower[j] <= t.flt) continue;
    const int r = L.nfin + k2, col = L.nvars + L.nineq + L.nfin + k2;
    A_at(L, r, j) = 1, A_at(L, r, col) = -1;
    L.b[r] = box.lower[j], L.hi[col] = box.upper[j] - box.lower[j];
    ++k2;
  }
}

void fill_flags(Lifted &L, const dnn_qp &qp) {
  if (qp.nbin > 0) {
    L.bin.assign(L.d, 0);
    for (int t = 0; t < qp.nbin; ++t) L.bin[qp.bin[t]] = 1;
  }
  if (qp.npair > 0) {
    L.comp.assign(static_cast<size_t>(L.d) * L.d, 0);
    for (int t = 0; t < qp.npair; ++t)
      L.comp[static_cast<size_t>(qp.pp[t]) * L.d + qp.pq[t]] = L.comp[static_cast<size_t>(qp.pq[t]) * L.d + qp.pp[t]] = 1;
  }
}

// The box's multiplier matrix grown to order N (old entries kept top left).
void fit_dual(dnn_box &box, int N) {
  if (box.dual_dim == N && box.dual) return;
  double *S = new double[static_cast<size_t>(N) * N]();
  for (int c = 0; c < std::min(box.dual_dim, N); ++c)
    for (int r = 0; r < std::min(box.dual_dim, N); ++r)
      S[static_cast<size_t>(c) * N + r] = box.dual[static_cast<size_t>(c) * box.dual_dim + r];
  delete[] box.dual;
  box.dual = S, box.dual_dim = N;
}

// Branching column: the widest-open column whose lifted entries disagree
// most with the rank-one pattern of its border.
int branch_column(const std::vector<double> &Y, const std::vector<double> &Z, int N, const dnn_box &box,
                  double widtol) {
  const int n = box.nvars;
  std::vector<double> score(n + 1, 0.0);
  auto y = [&](int i, int j) { return Y[static_cast<size_t>(j) * N + i]; };
  for (int i = 1; i <= n; ++i) score[i] = std::fabs(y(0, i) - Z[static_cast<size_t>(i) * N]);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      const double delta = std::fabs(y(i, j) - y(0, i) * y(0, j));
      score[i] += delta, score[j] += delta;
    }
  int best = -1;
  double top = 0;
  for (int i = 1; i <= n; ++i)
    if (box.upper[i - 1] - box.lower[i - 1] > widtol && score[i] > top) top = score[i], best = i - 1;
  return best;
}

int count_rows(const dnn_qp &qp, const dnn_box &box, const Tols &t, Lifted &L) {
  L.nvars = box.nvars, L.nineq = box.nineq;
  for (int j = 0; j < box.nvars; ++j) {
    if (box.lower[j] < 0) return 2029;
    if (box.lower[j] > t.flt) ++L.nlpos;
    if (box.upper[j] - box.lower[j] <= t.bndlim) ++L.nfin;
  }
  if (qp.nrows > 0) {
    L.nlpos = L.nfin = 0, L.mrows = qp.nrows;
  } else {
    L.mrows = L.nlpos + L.nfin;
    if (L.mrows == 0) return 2029;
  }
  L.d = L.nvars + L.nineq + L.nlpos + L.nfin;
  return 0;
}

}  // namespace

int QP_lowerbnd(ZQmodel *model, const dnn_qp &qp, double incumbent, dnn_box *box, double *lb, double *x,
                int *branch, int *status) {
  *status = 0, *branch = -1, *lb = box->lb;
  const Tols t = tols_of(model);
  Lifted L;
  if (int rc = count_rows(qp, *box, t, L)) return rc;
  const int N = L.d + 1;
  try {
    const size_t NN = static_cast<size_t>(N) * N;
    L.M.assign(NN, 0.0), L.A.assign(static_cast<size_t>(L.mrows) * L.d, 0.0), L.b.assign(L.mrows, 0.0);
    L.lo.assign(L.d, 0.0), L.hi.assign(L.d, 0.0);
    std::vector<double> Y(NN, 0.0), Z(NN, 0.0);
    fill_M(L, qp);
    for (int j = 0; j < L.nvars; ++j) L.lo[j] = box->lower[j], L.hi[j] = box->upper[j];
    if (qp.nrows > 0) {
      if (!fill_rows(L, qp, *box, t.flt)) {
        *lb = 1e30;  // the box holds no feasible point
        return 0;
      }
    } else {
      fill_bound_rows(L, *box, t);
    }
    fill_flags(L, qp);
    fit_dual(*box, N);
    double sigma = std::max(box->sigma / 2, std::sqrt(box->sigma)), LB = box->lb;
    int iter = 0;
    ZQmodel *log = model && model->GOPPam_ && model->GOPPam_->gop_printlevel >= 3 ? model : nullptr;
    const int res = optdnn(L.d, L.M.data(), L.mrows, L.A.data(), L.b.data(), L.bin.empty() ? nullptr : L.bin.data(),
                           incumbent, L.lo.data(), L.hi.data(), L.comp.empty() ? nullptr : L.comp.data(), Y.data(),
                           box->dual, Z.data(), &sigma, &LB, &iter, log);
    if (model && model->gopsol) model->gopsol->sim_iter += iter, model->gopsol->lp_count += 1;
    if (res == -3) return 2001;
    if (res < 0) return 2015;
    *lb = LB;
    if (res == 0) return 0;
    box->dual_dim = N;
    if (box->lb < LB) box->lb = LB, box->sigma = sigma;
    else box->sigma = std::max(sigma * sigma, 2 * sigma);
    for (int j = 0; j < L.nvars; ++j) x[j] = Y[static_cast<size_t>(j + 1) * N];
    *branch = branch_column(Y, Z, N, *box, t.wid);
    *status = 1;
    return 0;
  } catch (const std::bad_alloc &) {
    return 2001;
  }
}
