// Assembly, factorisation and solves of the interior-point KKT system.
#include "platform/msk/ipm_kkt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "linalg/approx_min_degree.h"

extern "C" {
#include <amd.h>
#include <ldl.h>
}

namespace tarvo_ipm {

namespace {

bool dense_cone(ConeKind k) { return k != ConeKind::Zero && k != ConeKind::NonNeg; }

// An entry of K in its column: its row, and either its H slot or (slot -1)
// a constant value.
struct Entry {
  int row, slot;
  double value;
};

// Stable sort of a column's entries by row: columns are short, and most
// hold one entry out of place (the diagonal, visited first), which an
// insertion sort moves in one sweep; long ones take the library's sort.
void sort_by_row(Entry *first, Entry *last) {
  if (last - first > 32) {
    std::stable_sort(first, last, [](const Entry &a, const Entry &b) { return a.row < b.row; });
    return;
  }
  for (Entry *p = first + 1; p < last; ++p) {
    const Entry e = *p;
    Entry *q = p;
    for (; q > first && q[-1].row > e.row; --q) *q = q[-1];
    *q = e;
  }
}

// a . b over n entries, summed in order.
double dot_seq(const double *a, const double *b, int n) {
  double s = 0;
  for (int k = 0; k < n; ++k) s += a[k] * b[k];
  return s;
}

// w -= h v, and in the same sweep the product of the new w with `next`
// (with w itself when next is null), summed in order: the same operations
// as the update followed by its own product, with w read once.
template <bool kSquares>
double sub_and_dot_impl(double *__restrict w, const double *__restrict v, double h,
                        const double *__restrict next, int n) {
  double s = 0;
  for (int k = 0; k < n; ++k) {
    const double wk = w[k] - h * v[k];
    w[k] = wk;
    s += wk * (kSquares ? wk : next[k]);
  }
  return s;
}

double sub_and_dot(double *w, const double *v, double h, const double *next, int n) {
  return next ? sub_and_dot_impl<false>(w, v, h, next, n)
              : sub_and_dot_impl<true>(w, v, h, nullptr, n);
}

// Restarts of the refinement, at most.
constexpr int kRefineCycles = 3;
// Longest refinement basis whose factor solves are kept for the correction.
constexpr int kKeptSolves = 10;
// Refinement has stalled once the residual estimate left after a step
// exceeds this factor times what the step kStallSpan - 1 earlier removed
// (the rotated entry g[j + 1 - kStallSpan], which is the root of the drop of
// the squared estimate at that step): the steps since have bought less than
// that one step did, a sign of eigenvalues of the preconditioned operator the
// factor does not capture. A stalled cycle earns no restart, and a restarted
// cycle ends where it stalls. Against the unrotated estimates this rule
// needs fewer solves and iterations on the hard netlib models.
constexpr double kStallRatio = 0.7;
constexpr int kStallSpan = 3;

// Largest operation count of the normal equations accepted, relative to
// the LDL' factorisation of K.
constexpr double kNormalWorkFactor = 3;
// Largest pattern or factor of the normal equations, relative to the
// entries of the LDL' factor of K.
constexpr long kNormalSizeFactor = 4;
// Work and size the normal equations may take whatever K's factorisation
// costs (added to the multiples above).
constexpr double kNormalWorkFloor = 1e6;
constexpr long kNormalSizeFloor = 1000000;
// Work the normal equations may take without K being ordered at all when no
// column of A is dense: the normal equations then stay within a small
// multiple of K's LDL' (over netlib at most 2.6 times its work), and ordering
// K only to confirm it took up to a sixth of a medium model's solve (over a
// quarter on one with rows of many entries).
constexpr double kNormalTrustedWork = 5e7;
// A column is dense when it has more than this share of the rows that are
// not bounds (and more than kDenseColumnMin entries): each such column
// fills a dense block of A Theta A'.
constexpr double kDenseColumnShare = 0.1;
constexpr int kDenseColumnMin = 10;

// True when no column of A is dense over its rows with more than one
// entry (rows with one entry fold into the column diagonal).
bool no_dense_column(const Csc &A) {
  std::vector<int> count(A.nrows, 0);
  for (int k = 0; k < A.p[A.ncols]; ++k) ++count[A.i[k]];
  int general = 0;
  for (int c : count) general += c != 1;
  const double limit = std::max<double>(kDenseColumnMin, kDenseColumnShare * general);
  for (int j = 0; j < A.ncols; ++j) {
    int cj = 0;
    for (int k = A.p[j]; k < A.p[j + 1]; ++k) cj += count[A.i[k]] != 1;
    if (cj > limit) return false;
  }
  return true;
}

// Regularisation of the normal equations relative to the one of K. On the
// columns and the inequality rows it is smaller: it caps Theta of the
// columns without bounds, and the smaller it is, the less refinement has to
// undo (near the end H of the active rows falls far below it). On the
// equality rows it is larger: it keeps the Cholesky pivots of dependent
// rows away from zero, where they would spoil the factor as a
// preconditioner.
constexpr double kNormalRegScaleX = 1e-2;

constexpr double kNormalRegScaleZ = 1e2;

}  // namespace

bool KktSystem::deadline_passed() {
  if (deadline_ && deadline_->passed()) timed_out_ = true;
  return timed_out_;
}

bool KktSystem::setup(const Csc &P, const Csc &A, const std::vector<Cone> &cones,
                      const Deadline *deadline) {
  deadline_ = deadline;
  timed_out_ = false;
  const xsf_poll *poll = deadline ? deadline->poll() : nullptr;
  n_ = A.ncols;
  m_ = A.nrows;
  N_ = n_ + m_;
  // The entries of K are visited twice in the same order: once to count
  // them by column, once to place them, so each column holds its entries in
  // the order they are visited; then each column is sorted by row, stably
  // (the entries of one position keep that order and their constants are
  // summed in it).
  std::vector<int> start(static_cast<size_t>(N_) + 1, 0);
  std::vector<Entry> ents;
  int hcount = 0;
  auto visit = [&](auto &&add) {
    for (int j = 0; j < N_; ++j) add(j, j, -1, 0.0);
    for (int j = 0; j < n_; ++j) {
      for (int k = P.p[j]; k < P.p[j + 1]; ++k) {
        int i = P.i[k];
        if (i > j) continue;  // only the upper triangle is read
        add(i, j, -1, P.x[k]);
        if (i != j) add(j, i, -1, P.x[k]);
      }
      for (int k = A.p[j]; k < A.p[j + 1]; ++k) {
        add(n_ + A.i[k], j, -1, A.x[k]);
        add(j, n_ + A.i[k], -1, A.x[k]);
      }
    }
    // H slots.
    int slot = 0, off = 0;
    for (const Cone &c : cones) {
      if (dense_cone(c.kind)) {
        for (int cc = 0; cc < c.dim; ++cc)
          for (int r = 0; r < c.dim; ++r) add(n_ + off + r, n_ + off + cc, slot++, 0.0);
      } else {
        for (int r = 0; r < c.dim; ++r) add(n_ + off + r, n_ + off + r, slot++, 0.0);
      }
      off += c.dim;
    }
    hcount = slot;
  };
  visit([&start](int, int c, int, double) { ++start[c + 1]; });
  for (int c = 0; c < N_; ++c) start[c + 1] += start[c];
  ents.resize(start[N_]);
  {
    std::vector<int> next(start.begin(), start.end() - 1);
    visit([&](int r, int c, int slot, double v) { ents[next[c]++] = {r, slot, v}; });
  }
  for (int c = 0; c < N_; ++c) sort_by_row(ents.data() + start[c], ents.data() + start[c + 1]);
  h_.assign(hcount, 0.0);
  // Every value of K is written to both of its mirror positions alike but
  // those of the dense cone blocks (their two triangles are computed apart).
  mirrored_ = true;
  for (const Cone &c : cones)
    if (dense_cone(c.kind) && c.dim > 1) mirrored_ = false;
  zero_row_.assign(m_, 0);
  reg_z_.assign(m_, 0.0);
  int off = 0;
  for (const Cone &c : cones) {
    if (c.kind == ConeKind::Zero)
      std::fill(zero_row_.begin() + off, zero_row_.begin() + off + c.dim, 1);
    off += c.dim;
  }
  hpos_.assign(hcount, 0);
  Kp_.assign(N_ + 1, 0);
  Ki_.clear();
  Kconst_.clear();
  Ki_.reserve(ents.size());
  Kconst_.reserve(ents.size());
  diag_pos_.assign(N_, 0);
  for (int c = 0; c < N_; ++c) {
    for (int e = start[c]; e < start[c + 1]; ++e) {
      const Entry &en = ents[e];
      if (!(e > start[c] && ents[e - 1].row == en.row)) {
        Ki_.push_back(en.row);
        Kconst_.push_back(0.0);
      }
      int pos = static_cast<int>(Ki_.size()) - 1;
      if (en.slot < 0)
        Kconst_[pos] += en.value;
      else
        hpos_[en.slot] = pos;
      if (en.row == c) diag_pos_[c] = pos;
    }
    Kp_[c + 1] = static_cast<int>(Ki_.size());
  }
  std::vector<Entry>().swap(ents);
  Kx_ = Kconst_;
  h_on_diagonal_ = hcount == m_;
  for (int k = 0; k < hcount && h_on_diagonal_; ++k)
    if (hpos_[k] != diag_pos_[n_ + k]) h_on_diagonal_ = false;
  // Where the rows of A begin in each of the first n columns (their rows
  // are sorted).
  xz_start_.assign(n_, 0);
  for (int j = 0; j < n_; ++j) {
    int k = Kp_[j];
    while (k < Kp_[j + 1] && Ki_[k] < n_) ++k;
    xz_start_[j] = k;
  }

  // The normal equations are tried first within the limits that hold
  // whatever the LDL' of K would cost (larger without dense columns): within
  // them they are taken, and K is ordered only if the iteration turns to the
  // full system later (ordering K costs as much as a few iterations of a
  // small model). Beyond them K is ordered and the normal equations are
  // measured against its LDL'.
  if (deadline_passed()) return false;
  bool normal = false;
  try {
    // The LDL' factor of K holds at least the entries of K below its
    // diagonal whatever the ordering, and its work (the sum of its squared
    // column counts) at least their square over the order: the limits of
    // the second try taken at these bounds hold already, so a large model
    // is not ordered twice to accept normal equations it would accept
    // anyway (a 10^6-row chain: the ordering of K took a few seconds).
    const double below = 0.5 * (static_cast<double>(Kp_[N_]) - N_);
    const double ldl_work_low = N_ > 0 ? (below + N_) * (below + N_) / N_ : 0.0;
    double first = kNormalWorkFactor * ldl_work_low + kNormalWorkFloor;
    if (no_dense_column(A)) first = std::max(first, kNormalTrustedWork);
    const long size_first = kNormalSizeFactor * static_cast<long>(below) + kNormalSizeFloor;
    normal = N_ > 0 && normal_.setup(P, A, cones, first, size_first, poll);
  } catch (const std::bad_alloc &) {
    normal = false;
  }
  if (normal_.stopped() || deadline_passed()) {
    timed_out_ = true;
    return false;
  }
  full_symbolic_ = false;
  if (normal) {
    use_normal_ = true;
  } else {
    // normal_ keeps the ordering of its refused set-up for the second try.
    if (!full_system_symbolic()) return false;
    // The normal equations replace the LDL' of K when they are possible and
    // cost at most a small multiple of its operation count (dense columns
    // make A Theta A' fill up); the supernodal factorisation runs several
    // times faster per operation.
    const long ldl_entries = N_ > 0 ? Lp_[N_] : 0;
    try {
      use_normal_ =
          N_ > 0 && normal_.setup(P, A, cones, kNormalWorkFactor * ldl_work_ + kNormalWorkFloor,
                                  kNormalSizeFactor * ldl_entries + kNormalSizeFloor, poll);
    } catch (const std::bad_alloc &) {
      use_normal_ = false;  // the LDL' of K needs less
    }
    if (normal_.stopped() || deadline_passed()) {
      timed_out_ = true;
      return false;
    }
    if (!use_normal_) normal_ = NormalSystem();
  }
  const int lsize = use_normal_ ? 1 : std::max(1, Lp_[N_]);
  Li_.assign(lsize, 0);
  Lx_.assign(lsize, 0.0);
  work_.assign(N_, 0.0);
  res_.assign(N_, 0.0);
  trial_.assign(N_, 0.0);
  gm_v_.clear();
  gm_h_.clear();
  return true;
}

bool KktSystem::full_system_symbolic() {
  if (full_symbolic_) return true;
  if (deadline_passed()) return false;
  // Fill-reducing ordering, once.
  perm_.assign(N_, 0);
  pinv_.assign(N_, 0);
  // The minimum-degree library takes no poll and can run for many seconds
  // on a large K: there the ordering of our own, which asks the deadline
  // between its eliminations, takes its place.
  double lnz_count = 0;
  if (N_ > 0 && Kp_[N_] > polled_from_) {
    if (!polled_ordering(lnz_count)) {
      timed_out_ = true;
      return false;
    }
  } else if (N_ > 0) {
    double control[AMD_CONTROL], info[AMD_INFO];
    amd_defaults(control);
    int rc = amd_order(N_, Kp_.data(), Ki_.data(), perm_.data(), control, info);
    if (rc != AMD_OK && rc != AMD_OK_BUT_JUMBLED) {
      if (rc == AMD_OUT_OF_MEMORY) throw std::bad_alloc();
      for (int j = 0; j < N_; ++j) perm_[j] = j;
    }
    lnz_count = info[AMD_LNZ];
  }
  // A factor past the int range cannot be indexed by the LDL' arrays: the
  // ordering's own count says so before the symbolic factorisation spends
  // time on it (and before its counts overflow).
  if (N_ > 0 && lnz_count + N_ > static_cast<double>(INT32_MAX)) throw std::bad_alloc();
  if (deadline_passed()) return false;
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
  double ldl_work = 0;
  for (int j = 0; j < N_; ++j) ldl_work += static_cast<double>(lnz_[j] + 1) * (lnz_[j] + 1);
  ldl_work_ = ldl_work;
  full_symbolic_ = true;
  return !deadline_passed();
}

bool KktSystem::polled_ordering(double &lnz_count) {
  // The ordering counts the entries of L from its pivots' degrees: a
  // symbolic pass would walk every entry of L, which on a model whose K
  // fills up (10^10 entries) takes far longer than the ordering and could
  // not be stopped.
  const xsf_poll *poll = deadline_ ? deadline_->poll() : nullptr;
  if (approximate_min_degree(N_, Kp_.data(), Ki_.data(), perm_.data(), poll, &lnz_count) ==
      kXsfStopped)
    return false;
  return !deadline_passed();
}

bool KktSystem::use_full_system() {
  if (!use_normal_) return true;
  use_normal_ = false;
  normal_ = NormalSystem();
  if (!full_system_symbolic()) return false;
  Li_.assign(std::max(1, Lp_[N_]), 0);
  Lx_.assign(std::max(1, Lp_[N_]), 0.0);
  return true;
}

bool KktSystem::factor(double reg) {
  for (int attempt = 0; attempt < 6; ++attempt) {
    // Each attempt is a whole factorisation: the limit is asked before it
    // (the supernodal one also asks between its supernodes).
    if (deadline_passed()) return false;
    // Regularisations of the normal equations: see kNormalRegScaleX.
    reg_x_ = use_normal_ ? reg * kNormalRegScaleX : reg;
    const double reg_zero = use_normal_ ? reg * kNormalRegScaleZ : reg;
    // Only the diagonal and the H slots change between factorisations;
    // every other entry of Kx_ keeps its constant value.
    for (int j = 0; j < n_; ++j) {
      const int d = diag_pos_[j];
      Kx_[d] = Kconst_[d] + reg_x_;
    }
    if (h_on_diagonal_) {
      // Every H value sits on the diagonal of its own row: one pass, the
      // same operations in the same order as the general one below.
      for (int i = 0; i < m_; ++i) {
        const double rz = use_normal_ ? (zero_row_[i] ? reg_zero : reg_x_) : reg;
        reg_z_[i] = rz;
        const int d = diag_pos_[n_ + i];
        Kx_[d] = (Kconst_[d] - h_[i]) - rz;
      }
    } else {
      for (int i = 0; i < m_; ++i) {
        reg_z_[i] = use_normal_ ? (zero_row_[i] ? reg_zero : reg_x_) : reg;
        Kx_[diag_pos_[n_ + i]] = Kconst_[diag_pos_[n_ + i]];
      }
      for (size_t k = 0; k < h_.size(); ++k) Kx_[hpos_[k]] = Kconst_[hpos_[k]];
      for (size_t k = 0; k < h_.size(); ++k) Kx_[hpos_[k]] -= h_[k];
      for (int i = 0; i < m_; ++i) Kx_[diag_pos_[n_ + i]] -= reg_z_[i];
    }
    if (N_ == 0) return true;
    if (use_normal_) {
      if (normal_.factor(h_, reg_x_, reg_z_)) return true;
      if (normal_.stopped()) {
        timed_out_ = true;
        return false;
      }
      reg *= 100.0;
      continue;
    }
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

double KktSystem::factor_work() const { return use_normal_ ? normal_.work() : ldl_work_; }

template <class Finish>
void KktSystem::mirrored_product(const std::vector<double> &v, std::vector<double> &acc,
                                 Finish &&finish) const {
  for (int i = n_; i < N_; ++i) acc[i] = 0.0;
  for (int i = 0; i < n_; ++i) {
    double s = 0;
    const int za = xz_start_[i];
    for (int k = Kp_[i]; k < za; ++k) s += Kx_[k] * v[Ki_[k]];
    const double vi = v[i];
    for (int k = za; k < Kp_[i + 1]; ++k) {
      const int r = Ki_[k];
      s += Kx_[k] * v[r];
      acc[r] += Kx_[k] * vi;
    }
    finish(i, s - reg_x_ * v[i]);
  }
  for (int i = n_; i < N_; ++i) {
    const double s = acc[i] + Kx_[diag_pos_[i]] * v[i];
    finish(i, s + reg_z_[i - n_] * v[i]);
  }
}

void KktSystem::multiply(const std::vector<double> &v, std::vector<double> &out) const {
  if (mirrored_) {
    // Column i holds row i: each entry of out is summed over its own list,
    // in the order the column-wise pass below adds its terms (ascending
    // column; a zero v_j only adds a zero), so both give the same bits.
    // The static regularisation comes off each entry as it is finished.
    // The last m columns hold only their diagonal (the cones' blocks are
    // diagonal): the rows of A are summed from the first n columns, whose
    // entries below row n are those rows' entries in ascending column
    // order, so K is read once over its first n columns and then along
    // its diagonal.
    mirrored_product(v, out, [&out](int i, double value) { out[i] = value; });
    return;
  }
  std::fill(out.begin(), out.end(), 0.0);
  for (int j = 0; j < N_; ++j) {
    double vj = v[j];
    if (vj == 0.0) continue;
    for (int k = Kp_[j]; k < Kp_[j + 1]; ++k) out[Ki_[k]] += Kx_[k] * vj;
  }
  // Remove the static regularisation: refinement targets the true system.
  for (int j = 0; j < n_; ++j) out[j] -= reg_x_ * v[j];
  for (int i = 0; i < m_; ++i) out[n_ + i] += reg_z_[i] * v[n_ + i];
}

double KktSystem::residual(const std::vector<double> &rhs, const std::vector<double> &v,
                           std::vector<double> &res) const {
  double ss = 0;
  if (!mirrored_) {
    multiply(v, res);
    for (int i = 0; i < N_; ++i) {
      const double r = rhs[i] - res[i];
      res[i] = r;
      ss += r * r;
    }
    return ss;
  }
  // The product of multiply() with each entry finished and subtracted from
  // rhs as it is reached; the squares are summed in index order.
  mirrored_product(v, res, [&](int i, double value) {
    const double r = rhs[i] - value;
    res[i] = r;
    ss += r * r;
  });
  return ss;
}

void KktSystem::base_solve(const std::vector<double> &b, std::vector<double> &x) {
  ++base_solves_;
  if (use_normal_) {
    normal_.solve(b.data(), x.data());
    return;
  }
  ldl_perm(N_, work_.data(), const_cast<double *>(b.data()), perm_.data());
  ldl_lsolve(N_, work_.data(), Lp_.data(), Li_.data(), Lx_.data());
  ldl_dsolve(N_, work_.data(), D_.data());
  ldl_ltsolve(N_, work_.data(), Lp_.data(), Li_.data(), Lx_.data());
  ldl_permt(N_, x.data(), work_.data(), perm_.data());
}

double KktSystem::solve_work() const {
  // A solve with the factor reads it twice; a product reads K once.
  const double lsize =
      use_normal_ ? static_cast<double>(normal_.factor_size()) : static_cast<double>(Lp_[N_]);
  return base_solves_ * (2 * lsize + N_) + products_ * static_cast<double>(Kp_[N_]);
}

void KktSystem::solve(const std::vector<double> &rhs, std::vector<double> &sol) {
  base_solves_ = products_ = 0;
  refined_solve(rhs, sol);
  last_solve_work_ = solve_work();
}

bool KktSystem::residual_in_normal_solve() const {
  return use_normal_ && mirrored_ && refine_steps_ > 0 && normal_.residual_in_solve();
}

void KktSystem::solve_pair(const std::vector<double> &rhs_a, std::vector<double> &sol_a,
                           const std::vector<double> &rhs_b, std::vector<double> &sol_b) {
  if (N_ == 0 || !residual_in_normal_solve()) {
    solve(rhs_a, sol_a);
    const double work_a = last_solve_work_;
    solve(rhs_b, sol_b);
    last_solve_work_ = work_a;
    return;
  }
  // The first solves of both in one, then each refined as solve() refines
  // it (the second's residual waits in res_b_).
  sol_a.resize(N_);
  sol_b.resize(N_);
  res_b_.resize(N_);
  double ss[2], bsq[2];
  normal_.solve_pair_with_residual(rhs_a.data(), sol_a.data(), res_.data(), rhs_b.data(),
                                   sol_b.data(), res_b_.data(), ss, bsq);
  base_solves_ = 1;
  products_ = 0;
  refine(rhs_a, sol_a, ss[0], bsq[0]);
  const double work_a = solve_work();
  res_.swap(res_b_);
  base_solves_ = 1;
  products_ = 0;
  refine(rhs_b, sol_b, ss[1], bsq[1]);
  last_solve_work_ = work_a;
}

void KktSystem::refined_solve(const std::vector<double> &rhs, std::vector<double> &sol) {
  // The factor solve writes every entry of sol.
  sol.resize(N_);
  if (N_ == 0) return;
  // The normal equations give the residual of their solve in their own
  // passes, the bits of residual() (it still counts as a product for the
  // work of the solve).
  // They sum the squares of the right-hand side in the same passes.
  double ss = -1, bsq = -1;
  if (residual_in_normal_solve()) {
    ++base_solves_;
    ss = normal_.solve_with_residual(rhs.data(), sol.data(), res_.data(), &bsq);
  } else {
    base_solve(rhs, sol);
  }
  refine(rhs, sol, ss, bsq);
}

void KktSystem::refine(const std::vector<double> &rhs, std::vector<double> &sol, double ss,
                       double bsq) {
  auto nrm2 = [](const std::vector<double> &v) {
    double s = 0;
    for (double x : v) s += x * x;
    return std::sqrt(s);
  };
  double bnorm = bsq >= 0 ? std::sqrt(bsq) : nrm2(rhs);
  if (refine_steps_ <= 0 || bnorm == 0.0) return;
  // Refinement against the unregularised matrix by GMRES, preconditioned
  // on the right with the regularised factorisation: it converges also where
  // plain iterative refinement stalls (pivots the regularisation dominates).
  // A cycle that still more than halves the residual earns a restart.
  const int k = refine_steps_;
  double beta = std::sqrt(ss >= 0 ? ss : residual(rhs, sol, res_));
  ++products_;
  const double tol = refine_tol_ * (1.0 + bnorm);
  if (!(beta > tol)) return;
  if (static_cast<int>(gm_v_.size()) != k + 1) {
    // The basis vectors are sized when a cycle first reaches them: most
    // solves stop after a step or two, and on a large model the whole
    // basis (two vectors of the system's size per step) is hundreds of
    // megabytes written once and never read.
    gm_v_.assign(k + 1, std::vector<double>());
    gm_z_.assign(k <= kKeptSolves ? k : 1, std::vector<double>());
    gm_h_.assign(k + 1, std::vector<double>(k, 0.0));
    gm_cs_.assign(k, 0.0);
    gm_sn_.assign(k, 0.0);
    gm_g_.assign(k + 1, 0.0);
    gm_y_.assign(k, 0.0);
  }
  auto &V = gm_v_;
  auto &Z = gm_z_;
  // The factor solves of the basis are kept for the correction unless the
  // basis is long (the extended refinement), where they would double its
  // memory: the correction then takes one solve of its own.
  const bool keep = k <= kKeptSolves;
  auto &H = gm_h_;
  std::vector<double> &w = res_;
  const bool product_in_solve = residual_in_normal_solve();
  std::vector<double> &cs = gm_cs_, &sn = gm_sn_, &g = gm_g_, &y = gm_y_;
  for (int cycle = 0; cycle < kRefineCycles; ++cycle) {
    V[0].resize(N_);
    for (int i = 0; i < N_; ++i) V[0][i] = res_[i] / beta;
    std::fill(g.begin(), g.end(), 0.0);
    g[0] = beta;
    int used = 0;
    bool stalled = false;
    for (int j = 0; j < k; ++j) {
      std::vector<double> &zj = keep ? Z[j] : Z[0];
      zj.resize(N_);
      if (product_in_solve) {
        // The product by K taken in the normal solve's passes (the bits of
        // multiply()).
        ++base_solves_;
        normal_.solve_with_product(V[j].data(), zj.data(), w.data());
      } else {
        base_solve(V[j], zj);
        multiply(zj, w);
      }
      ++products_;
      // Modified Gram-Schmidt against V[0..j], each sweep over w also
      // taking the product with the next basis vector (with w itself after
      // the last), so w is read once per basis vector.
      double h = dot_seq(w.data(), V[0].data(), N_);
      double hn = 0;
      for (int i = 0; i <= j; ++i) {
        H[i][j] = h;
        const double *next = i < j ? V[i + 1].data() : nullptr;
        h = sub_and_dot(w.data(), V[i].data(), h, next, N_);
        if (!next) hn = std::sqrt(h);
      }
      H[j + 1][j] = hn;
      for (int i = 0; i < j; ++i) {
        double a = H[i][j], b = H[i + 1][j];
        H[i][j] = cs[i] * a + sn[i] * b;
        H[i + 1][j] = -sn[i] * a + cs[i] * b;
      }
      double a = H[j][j], b = H[j + 1][j];
      double r = std::hypot(a, b);
      if (r == 0.0) break;
      cs[j] = a / r;
      sn[j] = b / r;
      H[j][j] = r;
      H[j + 1][j] = 0.0;
      g[j + 1] = -sn[j] * g[j];
      g[j] = cs[j] * g[j];
      used = j + 1;
      if (std::fabs(g[j + 1]) <= tol || hn == 0.0) break;
      // g[j + 1 - kStallSpan] holds the rotated entry (see kStallRatio).
      stalled = j + 1 >= kStallSpan &&
                std::fabs(g[j + 1]) > kStallRatio * std::fabs(g[j + 1 - kStallSpan]);
      if (stalled && cycle > 0) break;
      V[j + 1].resize(N_);
      for (int t = 0; t < N_; ++t) V[j + 1][t] = w[t] / hn;
    }
    if (used == 0) return;
    for (int i = used - 1; i >= 0; --i) {
      double s = g[i];
      for (int t = i + 1; t < used; ++t) s -= H[i][t] * y[t];
      y[i] = s / H[i][i];
    }
    // The correction is the factor solve of V y, that is Z y when the
    // solves of the cycle were kept.
    std::vector<double> &trial = trial_;
    trial = sol;
    if (keep) {
      for (int i = 0; i < used; ++i) {
        const double yi = y[i];
        const double *zi = Z[i].data();
        for (int t = 0; t < N_; ++t) trial[t] += yi * zi[t];
      }
    } else {
      std::fill(w.begin(), w.end(), 0.0);
      for (int i = 0; i < used; ++i)
        for (int t = 0; t < N_; ++t) w[t] += y[i] * V[i][t];
      base_solve(w, Z[0]);
      for (int t = 0; t < N_; ++t) trial[t] += Z[0][t];
    }
    // Keep the correction only when it lowers the true residual; w (= res_)
    // then holds the residual of the new solution.
    const double rn = std::sqrt(residual(rhs, trial, w));
    ++products_;
    if (!(rn < beta)) return;
    sol.swap(trial);
    const bool again = rn > tol && rn < 0.5 * beta && used == k && !stalled;
    beta = rn;
    if (!again) return;
  }
}

}  // namespace tarvo_ipm
