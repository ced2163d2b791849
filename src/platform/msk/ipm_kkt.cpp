// Assembly, factorisation and solves of the interior-point KKT system.
#include "platform/msk/ipm_kkt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

extern "C" {
#include <amd.h>
#include <ldl.h>
}

namespace tarvo_ipm {

namespace {

struct Entry {
  int row, col, slot;  // slot < 0: constant value index -(slot+1)
};

bool dense_cone(ConeKind k) { return k != ConeKind::Zero && k != ConeKind::NonNeg; }

}  // namespace

void KktSystem::setup(const Csc &P, const Csc &A, const std::vector<Cone> &cones) {
  n_ = A.ncols;
  m_ = A.nrows;
  N_ = n_ + m_;
  std::vector<Entry> ents;
  std::vector<double> cvals;
  ents.reserve(static_cast<size_t>(N_) + 2 * P.i.size() + 2 * A.i.size());
  auto add_const = [&](int r, int c, double v) {
    ents.push_back({r, c, -static_cast<int>(cvals.size()) - 1});
    cvals.push_back(v);
  };
  for (int j = 0; j < N_; ++j) add_const(j, j, 0.0);
  for (int j = 0; j < n_; ++j) {
    for (int k = P.p[j]; k < P.p[j + 1]; ++k) {
      int i = P.i[k];
      if (i > j) continue;  // only the upper triangle is read
      add_const(i, j, P.x[k]);
      if (i != j) add_const(j, i, P.x[k]);
    }
    for (int k = A.p[j]; k < A.p[j + 1]; ++k) {
      add_const(n_ + A.i[k], j, A.x[k]);
      add_const(j, n_ + A.i[k], A.x[k]);
    }
  }
  // H slots.
  int hcount = 0, off = 0;
  for (const Cone &c : cones) {
    if (dense_cone(c.kind)) {
      for (int cc = 0; cc < c.dim; ++cc)
        for (int r = 0; r < c.dim; ++r) ents.push_back({n_ + off + r, n_ + off + cc, hcount++});
    } else {
      for (int r = 0; r < c.dim; ++r) ents.push_back({n_ + off + r, n_ + off + r, hcount++});
    }
    off += c.dim;
  }
  h_.assign(hcount, 0.0);
  hpos_.assign(hcount, 0);
  std::sort(ents.begin(), ents.end(), [](const Entry &a, const Entry &b) {
    return a.col != b.col ? a.col < b.col : a.row < b.row;
  });
  Kp_.assign(N_ + 1, 0);
  Ki_.clear();
  Kconst_.clear();
  diag_pos_.assign(N_, 0);
  for (size_t e = 0; e < ents.size(); ++e) {
    const Entry &en = ents[e];
    bool same = !Ki_.empty() && e > 0 && ents[e - 1].col == en.col && ents[e - 1].row == en.row;
    if (!same) {
      Ki_.push_back(en.row);
      Kconst_.push_back(0.0);
      Kp_[en.col + 1] = static_cast<int>(Ki_.size());
    }
    int pos = static_cast<int>(Ki_.size()) - 1;
    if (en.slot < 0)
      Kconst_[pos] += cvals[-en.slot - 1];
    else
      hpos_[en.slot] = pos;
    if (en.row == en.col) diag_pos_[en.row] = pos;
  }
  for (int j = 0; j < N_; ++j) Kp_[j + 1] = std::max(Kp_[j + 1], Kp_[j]);
  Kx_ = Kconst_;

  // Fill-reducing ordering, once.
  perm_.assign(N_, 0);
  pinv_.assign(N_, 0);
  double control[AMD_CONTROL], info[AMD_INFO];
  amd_defaults(control);
  if (N_ > 0) {
    int rc = amd_order(N_, Kp_.data(), Ki_.data(), perm_.data(), control, info);
    if (rc != AMD_OK && rc != AMD_OK_BUT_JUMBLED) {
      if (rc == AMD_OUT_OF_MEMORY) throw std::bad_alloc();
      for (int j = 0; j < N_; ++j) perm_[j] = j;
    }
  }
  Lp_.assign(N_ + 1, 0);
  parent_.assign(N_, 0);
  lnz_.assign(N_, 0);
  flag_.assign(N_, 0);
  pattern_.assign(N_, 0);
  D_.assign(N_, 0);
  Y_.assign(N_, 0);
  if (N_ > 0)
    ldl_symbolic(N_, Kp_.data(), Ki_.data(), Lp_.data(), parent_.data(), lnz_.data(), flag_.data(),
                 perm_.data(), pinv_.data());
  Li_.assign(std::max(1, Lp_[N_]), 0);
  Lx_.assign(std::max(1, Lp_[N_]), 0.0);
  work_.assign(N_, 0.0);
  res_.assign(N_, 0.0);
  corr_.assign(N_, 0.0);
}

bool KktSystem::factor(double reg) {
  for (int attempt = 0; attempt < 6; ++attempt) {
    reg_ = reg;
    std::copy(Kconst_.begin(), Kconst_.end(), Kx_.begin());
    for (size_t k = 0; k < h_.size(); ++k) Kx_[hpos_[k]] -= h_[k];
    for (int j = 0; j < n_; ++j) Kx_[diag_pos_[j]] += reg;
    for (int j = n_; j < N_; ++j) Kx_[diag_pos_[j]] -= reg;
    if (N_ == 0) return true;
    int d = ldl_numeric(N_, Kp_.data(), Ki_.data(), Kx_.data(), Lp_.data(), parent_.data(),
                        lnz_.data(), Li_.data(), Lx_.data(), D_.data(), Y_.data(), pattern_.data(),
                        flag_.data(), perm_.data(), pinv_.data());
    bool ok = d == N_;
    // A quasi-definite matrix has n positive and m negative pivots; rounding
    // can flip a tiny one, which iterative refinement absorbs. Only zero or
    // non-finite pivots call for more regularisation.
    for (int k = 0; k < N_ && ok; ++k)
      if (!std::isfinite(D_[k]) || D_[k] == 0.0) ok = false;
    if (ok) return true;
    reg *= 100.0;
  }
  return false;
}

void KktSystem::multiply(const std::vector<double> &v, std::vector<double> &out) const {
  std::fill(out.begin(), out.end(), 0.0);
  for (int j = 0; j < N_; ++j) {
    double vj = v[j];
    if (vj == 0.0) continue;
    for (int k = Kp_[j]; k < Kp_[j + 1]; ++k) out[Ki_[k]] += Kx_[k] * vj;
  }
  // Remove the static regularisation: refinement targets the true system.
  for (int j = 0; j < n_; ++j) out[j] -= reg_ * v[j];
  for (int j = n_; j < N_; ++j) out[j] += reg_ * v[j];
}

void KktSystem::solve(const std::vector<double> &rhs, std::vector<double> &sol) {
  sol.assign(N_, 0.0);
  if (N_ == 0) return;
  auto ldl_solve = [&](const std::vector<double> &b, std::vector<double> &x) {
    ldl_perm(N_, work_.data(), const_cast<double *>(b.data()), perm_.data());
    ldl_lsolve(N_, work_.data(), Lp_.data(), Li_.data(), Lx_.data());
    ldl_dsolve(N_, work_.data(), D_.data());
    ldl_ltsolve(N_, work_.data(), Lp_.data(), Li_.data(), Lx_.data());
    ldl_permt(N_, x.data(), work_.data(), perm_.data());
  };
  ldl_solve(rhs, sol);
  double bnorm = 0;
  for (double r : rhs) bnorm = std::max(bnorm, std::fabs(r));
  double prev = INFINITY;
  std::vector<double> trial(N_);
  for (int it = 0; it < refine_steps_; ++it) {
    multiply(sol, res_);
    double rn = 0;
    for (int k = 0; k < N_; ++k) {
      res_[k] = rhs[k] - res_[k];
      rn = std::max(rn, std::fabs(res_[k]));
    }
    if (!(rn > 1e-15 * (1.0 + bnorm))) break;
    if (!(rn < prev)) break;  // refinement no longer pays
    prev = rn;
    ldl_solve(res_, corr_);
    for (int k = 0; k < N_; ++k) trial[k] = sol[k] + corr_[k];
    // Keep the correction only when it reduces the residual.
    multiply(trial, res_);
    double tn = 0;
    for (int k = 0; k < N_; ++k) tn = std::max(tn, std::fabs(rhs[k] - res_[k]));
    if (!(tn < rn)) break;
    sol.swap(trial);
  }
}

}  // namespace tarvo_ipm
