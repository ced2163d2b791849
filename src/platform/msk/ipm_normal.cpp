// Normal equations of the interior-point KKT system on the supernodal
// Cholesky factorisation.
#include "platform/msk/ipm_normal.h"

#include <algorithm>
#include <cmath>

#include <metis.h>

#include "linalg/approx_min_degree.h"
#include "linalg/xsf_supernodal.h"

namespace tarvo_ipm {

namespace {

// Rows of the normal matrix whose pattern is formed between two polls.
constexpr int kRowsPerPoll = 4096;

// Supernode amalgamation of the symbolic factorisation (see sfinit_).
constexpr int kRelaxSupernodes = 1;
// Operations per factorisation from which the nested-dissection ordering
// is tried beside the minimum-degree one, and the largest graph (entries
// off the diagonal) it is tried on.
constexpr double kNestedMinWork = 2e7;
constexpr int kNestedMaxEntries = 2000000;

// Operations per factorisation from which a nested-dissection ordering
// that beat minimum degree is drawn again (see kNestedDraws): the bisections
// are random draws, and one can miss a far better ordering (dfl001's
// reduced normal matrix: 7.4e8 operations by the library's defaults, 4.5e8
// with two separators tried per bisection, on a factorisation taken 28
// times for an ordering that costs about two of them).
constexpr double kNestedRedrawWork = 2e8;
// ... and per entry of the graph: a draw costs about a microsecond per
// entry (dfl001's 74,000 entries: 32 ms, 50 ms with two separators), a
// factorisation about 1e-10 s per operation, so the draws pay only where
// the factor's operations far outnumber the graph's entries (dfl001: 10,000
// per entry).
constexpr double kNestedRedrawPerEntry = 3000;
// The further draws: separators tried per bisection and the seed (-1: the
// library's own).
constexpr int kNestedDraws[][2] = {{2, -1}, {2, 2}};

// Nested-dissection ordering of the graph in 1-based adjacency form (no
// diagonal), into 1-based perm (new to old) and invp; nseps separators are
// tried per bisection and seed seeds the library's draws (nseps 0: the
// library's defaults). False when the library fails or is absent.
bool nested_dissection(int n, const std::vector<int> &xadj, const std::vector<int> &adj,
                       std::vector<int> &perm, std::vector<int> &invp, int nseps = 0,
                       int seed = 0) {
  std::vector<idx_t> xadj0(static_cast<size_t>(n) + 1), adj0(std::max<size_t>(1, xadj[n] - 1));
  for (int g = 0; g <= n; ++g) xadj0[g] = xadj[g] - 1;
  for (int k = 0; k < xadj[n] - 1; ++k) adj0[k] = adj[k] - 1;
  std::vector<idx_t> perm0(n), iperm0(n);
  idx_t options[METIS_NOPTIONS];
  // Fails when the library is absent (see metis_binding.h).
  if (METIS_SetDefaultOptions(options) != METIS_OK) return false;
  options[METIS_OPTION_NUMBERING] = 0;
  if (nseps > 0) {
    options[METIS_OPTION_NSEPS] = nseps;
    options[METIS_OPTION_SEED] = seed;
  }
  idx_t nv = n;
  if (METIS_NodeND(&nv, xadj0.data(), adj0.data(), nullptr, options, perm0.data(),
                   iperm0.data()) != METIS_OK)
    return false;
  for (int k = 0; k < n; ++k) {
    perm[k] = perm0[k] + 1;
    invp[k] = iperm0[k] + 1;
  }
  return true;
}

// Hash of a graph's adjacency arrays: a set-up knows its ordering was found
// for the same pattern.
unsigned long pattern_key(const std::vector<int> &xadj, const std::vector<int> &adj) {
  unsigned long h = 1469598103934665603UL;
  auto mix = [&h](int v) { h = (h ^ static_cast<unsigned>(v)) * 1099511628211UL; };
  for (int v : xadj) mix(v);
  for (int v : adj) mix(v);
  return h;
}

}  // namespace

bool NormalSystem::setup(const Csc &P, const Csc &A, const std::vector<Cone> &cones,
                         double max_work, long max_entries, const xsf_poll *poll) {
  poll_ = poll;
  stopped_ = false;
  nested_ = false;
  for (const Cone &c : cones)
    if (c.kind != ConeKind::Zero && c.kind != ConeKind::NonNeg && c.dim > 0) return false;
  n_ = A.ncols;
  m_ = A.nrows;
  pdiag_.assign(n_, 0.0);
  for (int j = 0; j < P.ncols; ++j)
    for (int k = P.p[j]; k < P.p[j + 1]; ++k) {
      int i = P.i[k];
      if (i > j) continue;  // only the upper triangle is read
      if (i < j) {
        if (P.x[k] != 0.0) return false;
        continue;
      }
      pdiag_[j] += P.x[k];
    }

  // Singleton rows fold into their column; the others make up G.
  std::vector<int> count(m_, 0);
  for (int k = 0; k < A.p[n_]; ++k) count[A.i[k]]++;
  single_col_.assign(m_, -1);
  single_val_.assign(m_, 0.0);
  gpos_.assign(m_, -1);
  grow_.clear();
  for (int i = 0; i < m_; ++i)
    if (count[i] != 1) {
      gpos_[i] = static_cast<int>(grow_.size());
      grow_.push_back(i);
    }
  mg_ = static_cast<int>(grow_.size());
  cp_.assign(n_ + 1, 0);
  sp_.assign(n_ + 1, 0);
  ci_.clear();
  cx_.clear();
  si_.clear();
  ci_.reserve(A.p[n_]);
  cx_.reserve(A.p[n_]);
  double work = 0;
  for (int j = 0; j < n_; ++j) {
    long cj = 0;
    for (int k = A.p[j]; k < A.p[j + 1]; ++k) {
      int i = A.i[k];
      if (gpos_[i] >= 0) {
        ci_.push_back(gpos_[i]);
        cx_.push_back(A.x[k]);
        ++cj;
      } else {
        single_col_[i] = j;
        single_val_[i] = A.x[k];
        si_.push_back(i);
      }
    }
    cp_[j + 1] = static_cast<int>(ci_.size());
    sp_[j + 1] = static_cast<int>(si_.size());
    work += static_cast<double>(cj) * static_cast<double>(cj);
  }
  // Forming M costs the sum of the squared column counts per iteration.
  if (work > max_work) return false;
  svh_.assign(si_.size(), 0.0);
  // The residual is summed in the solve when each column's rows ascend
  // strictly and its general rows come before those with one entry (as
  // the bounds come after the constraints): the column's sum then runs
  // over the general rows and the others as K holds them.
  residual_in_solve_ = true;
  for (int j = 0; j < n_ && residual_in_solve_; ++j) {
    for (int k = A.p[j] + 1; k < A.p[j + 1]; ++k)
      if (A.i[k] <= A.i[k - 1]) residual_in_solve_ = false;
    if (cp_[j + 1] > cp_[j] && sp_[j + 1] > sp_[j] &&
        grow_[ci_[cp_[j + 1] - 1]] > si_[sp_[j]])
      residual_in_solve_ = false;
  }
  rp_.assign(mg_ + 1, 0);
  for (int k = 0; k < cp_[n_]; ++k) rp_[ci_[k] + 1]++;
  for (int g = 0; g < mg_; ++g) rp_[g + 1] += rp_[g];
  rj_.assign(cp_[n_], 0);
  rx_.assign(cp_[n_], 0.0);
  {
    std::vector<int> next(rp_.begin(), rp_.end() - 1);
    for (int j = 0; j < n_; ++j)
      for (int k = cp_[j]; k < cp_[j + 1]; ++k) {
        int q = next[ci_[k]]++;
        rj_[q] = j;
        rx_[q] = cx_[k];
      }
  }

  dinv_.assign(n_, 0.0);
  hinv_.assign(m_, 0.0);
  r1_.assign(n_, 0.0);
  acc_.assign(std::max(1, mg_), 0.0);
  wg_.assign(std::max(1, mg_), 0.0);
  ag_.assign(std::max(1, mg_), 0.0);
  nnzl_ = 0;
  if (mg_ == 0) return true;

  // Pattern of M, both triangles, diagonal included.
  std::vector<int> mp(mg_ + 1, 0), mi, mark(mg_, -1);
  for (int g = 0; g < mg_; ++g) {
    if (g % kRowsPerPoll == 0 && poll_ && poll_->stop()) {
      stopped_ = true;
      return false;
    }
    size_t first = mi.size();
    mark[g] = g;
    mi.push_back(g);
    for (int q = rp_[g]; q < rp_[g + 1]; ++q) {
      int j = rj_[q];
      for (int k = cp_[j]; k < cp_[j + 1]; ++k)
        if (mark[ci_[k]] != g) {
          mark[ci_[k]] = g;
          mi.push_back(ci_[k]);
        }
    }
    std::sort(mi.begin() + static_cast<long>(first), mi.end());
    mp[g + 1] = static_cast<int>(mi.size());
    if (static_cast<double>(mi.size()) > max_work || static_cast<long>(mi.size()) > max_entries)
      return false;
  }
  // Whatever the ordering, the factor holds the lower triangle of M, so its
  // work (the sum of the squared column counts) is at least the square of
  // that triangle's size over the order: past the limit already, the
  // ordering and the symbolic factorisation need not run.
  const double lower = 0.5 * (static_cast<double>(mi.size()) + mg_);
  if (work + lower * lower / mg_ > max_work) return false;
  // Ordering and supernodal symbolic factorisation.
  const int n = mg_;
  std::vector<int> xadj(static_cast<size_t>(n) + 2, 0), adj;
  adj.reserve(mi.size());
  xadj[0] = 1;
  for (int g = 0; g < n; ++g) {
    for (int k = mp[g]; k < mp[g + 1]; ++k)
      if (mi[k] != g) adj.push_back(mi[k] + 1);
    xadj[g + 1] = static_cast<int>(adj.size()) + 1;
  }
  if (adj.empty()) adj.push_back(0);
  perm1_.assign(n, 0);
  invp1_.assign(n, 0);
  xsuper1_.assign(n + 1, 0);
  snode_.assign(n, 0);
  xlindx_.assign(n + 1, 0);
  xlnz_.assign(n + 2, 0);
  split_.assign(n, 0);
  {
    // A set-up refused for its work keeps its ordering for the next set-up
    // of the same pattern (the caller tries again with a larger limit once
    // it knows the cost of the full system).
    const unsigned long key = pattern_key(xadj, adj);
    const bool reuse = static_cast<int>(kept_perm_.size()) == n && kept_key_ == key;
    std::vector<int> iwork(7 * static_cast<size_t>(n) + 3);
    int nofsub = 0, iflag = 0, iwsiz = 0;
    if (reuse) {
      perm1_ = kept_perm_;
      invp1_ = kept_invp_;
      nested_ = kept_nested_;
    } else {
      // Approximate minimum degree on the pattern of M: on the larger
      // netlib normal matrices it takes a tenth of the time of the multiple
      // minimum degree ordering (0.25 s against 0.02 s on the densest) for
      // the same fill within a few percent either way.
      std::vector<int> order(n);
      if (approximate_min_degree(n, mp.data(), mi.data(), order.data(), poll_) == kXsfStopped ||
          (poll_ && poll_->stop())) {
        stopped_ = true;
        return false;
      }
      for (int k = 0; k < n; ++k) {
        perm1_[k] = order[k] + 1;
        invp1_[order[k]] = k + 1;
      }
    }
    kept_perm_.clear();
    kept_invp_.clear();
    std::vector<int> colcnt(n);
    int nnzl = 0, nsub = 0, nsuper = 0;
    iwsiz = 7 * n + 3;
    const int nnza = static_cast<int>(adj.size());
    sfinit_(&n, &nnza, xadj.data(), adj.data(), perm1_.data(), invp1_.data(), colcnt.data(), &nnzl,
            &nsub, &nsuper, snode_.data(), xsuper1_.data(), &iwsiz, iwork.data(), &iflag,
            &kRelaxSupernodes);
    if (iflag != 0) return false;
    if (poll_ && poll_->stop()) {
      stopped_ = true;
      return false;
    }
    double order_work = 0;
    for (int k = 0; k < n; ++k) order_work += static_cast<double>(colcnt[k]) * colcnt[k];
    // On a factor of real cost the nested-dissection ordering is tried as
    // well and taken when its factorisation takes fewer operations (it
    // often does on models whose normal matrix fills a large share of its
    // triangle). The library takes no poll, hence the size bound.
    if (!reuse && order_work >= kNestedMinWork && nnza <= kNestedMaxEntries) {
      std::vector<int> perm(n), invp(n), cnt(n), snode(n), xsuper(n + 1);
      // One draw of the nested-dissection ordering, taken when its factor
      // costs fewer operations than the best so far. False when the
      // symbolic factorisation fails.
      auto draw = [&](int nseps, int seed, bool &taken) {
        taken = false;
        if (!nested_dissection(n, xadj, adj, perm, invp, nseps, seed)) return true;
        int nnzl2 = 0, nsub2 = 0, nsuper2 = 0;
        sfinit_(&n, &nnza, xadj.data(), adj.data(), perm.data(), invp.data(), cnt.data(), &nnzl2,
                &nsub2, &nsuper2, snode.data(), xsuper.data(), &iwsiz, iwork.data(), &iflag,
                &kRelaxSupernodes);
        if (iflag != 0) return false;
        double work2 = 0;
        for (int k = 0; k < n; ++k) work2 += static_cast<double>(cnt[k]) * cnt[k];
        if (work2 < order_work) {
          taken = true;
          nested_ = true;
          perm1_.swap(perm);
          invp1_.swap(invp);
          colcnt.swap(cnt);
          snode_.swap(snode);
          std::copy(xsuper.begin(), xsuper.end(), xsuper1_.begin());
          nnzl = nnzl2;
          nsub = nsub2;
          nsuper = nsuper2;
          order_work = work2;
        }
        return true;
      };
      bool taken = false;
      if (!draw(0, 0, taken)) return false;
      // A graph on which nested dissection beat minimum degree is drawn
      // again while the factor stays costly.
      if (taken)
        for (const auto &d : kNestedDraws) {
          if (order_work < std::max(kNestedRedrawWork, kNestedRedrawPerEntry * nnza) ||
              (poll_ && poll_->stop()))
            break;
          if (!draw(d[0], d[1], taken)) return false;
        }
      if (poll_ && poll_->stop()) {
        stopped_ = true;
        return false;
      }
    }
    nnzl_ = nnzl;
    work += order_work;
    work_ = work;
    if (work > max_work || nnzl_ > max_entries) {
      kept_perm_ = perm1_;
      kept_invp_ = invp1_;
      kept_key_ = key;
      kept_nested_ = nested_;
      return false;
    }
    lindx_.assign(std::max(1, nsub), 0);
    iwork.assign(static_cast<size_t>(nsuper) + 2 * static_cast<size_t>(n) + 1, 0);
    iwsiz = static_cast<int>(iwork.size());
    symfct_(&n, &nnza, xadj.data(), adj.data(), perm1_.data(), invp1_.data(), colcnt.data(),
            &nsuper, xsuper1_.data(), snode_.data(), &nofsub, xlindx_.data(), lindx_.data(),
            xlnz_.data(), &iwsiz, iwork.data(), &iflag);
    if (iflag != 0) return false;
    int cache_kb = 512;
    bfinit_(&n, &nsuper, xsuper1_.data(), snode_.data(), xlindx_.data(), lindx_.data(), &cache_kb,
            &tmpsiz_, split_.data());
    nsuper_ = nsuper;
  }
  lnz_.assign(std::max<long>(1, nnzl_), 0.0);
  tmp_.assign(std::max(1, tmpsiz_), 0.0);
  iwork_.assign(2 * (static_cast<size_t>(n) + nsuper_), 0);
  build_fill_maps(mp, mi);
  int widest = 1;
  for (int s = 0; s < nsuper_; ++s) widest = std::max(widest, xlindx_[s + 1] - xlindx_[s]);
  sbuf_.assign(widest, 0.0);
  return true;
}

void NormalSystem::build_fill_maps(const std::vector<int> &mp, const std::vector<int> &mi) {
  const int n = mg_;
  // The solves' maps: the place in the factor's order of each entry's row,
  // and the row of A at each place.
  cperm_.resize(ci_.size());
  for (size_t k = 0; k < ci_.size(); ++k) cperm_[k] = invp1_[ci_[k]] - 1;
  gperm_.resize(n);
  for (int c = 0; c < n; ++c) gperm_[c] = grow_[perm1_[c] - 1];
  // Columns of A_G with their rows in the factor's order, and for each
  // entry (g, j) of the rows the place of g in column j: the rows from there
  // on are those at or below g.
  fi_.assign(ci_.size(), 0);
  fx_.assign(ci_.size(), 0.0);
  fpos_.assign(rj_.size(), 0);
  {
    std::vector<int> next(cp_.begin(), cp_.end() - 1);
    for (int c = 0; c < n; ++c) {
      const int g = perm1_[c] - 1;
      for (int q = rp_[g]; q < rp_[g + 1]; ++q) {
        const int at = next[rj_[q]]++;
        fi_[at] = g;
        fx_[at] = rx_[q];
        fpos_[q] = at;
      }
    }
  }
  // Place in the factor of every entry of M on or below the diagonal, by
  // column of M (the rows of a supernode are numbered from its last one,
  // which ends each column).
  std::vector<int> off(static_cast<size_t>(n) + 1, 0);
  lstart_.assign(static_cast<size_t>(n) + 1, 0);
  for (int g = 0; g < n; ++g) {
    const int c = invp1_[g];
    for (int k = mp[g]; k < mp[g + 1]; ++k)
      if (invp1_[mi[k]] >= c) ++lstart_[g + 1];
  }
  for (int g = 0; g < n; ++g) lstart_[g + 1] += lstart_[g];
  lrow_.assign(lstart_[n], 0);
  lpos_.assign(lstart_[n], 0);
  ldiag_.assign(n, 0);
  for (int s = 0; s < nsuper_; ++s) {
    int len = xlindx_[s + 1] - xlindx_[s];
    for (int t = xlindx_[s]; t < xlindx_[s + 1]; ++t) off[lindx_[t - 1]] = --len;
    for (int c = xsuper1_[s]; c < xsuper1_[s + 1]; ++c) {
      const int g = perm1_[c - 1] - 1;
      const int last = xlnz_[c] - 2;  // 0-based place of the column's last entry
      int at = lstart_[g];
      for (int k = mp[g]; k < mp[g + 1]; ++k) {
        const int row = invp1_[mi[k]];
        if (row < c) continue;
        lrow_[at] = mi[k];
        lpos_[at] = last - off[row];
        if (mi[k] == g) ldiag_[g] = lpos_[at];
        ++at;
      }
    }
  }
}

bool NormalSystem::factor(const std::vector<double> &h, double reg_x,
                          const std::vector<double> &reg_z) {
  stopped_ = false;
  if (residual_in_solve_) {
    // The row values and regularisations kept for the residual, copied in
    // the pass that inverts them.
    hval_.resize(m_);
    regz_.resize(m_);
    regx_ = reg_x;
    for (int i = 0; i < m_; ++i) {
      const double hi = h[i], ri = reg_z[i];
      hval_[i] = hi;
      regz_[i] = ri;
      hinv_[i] = 1.0 / (hi + ri);
    }
  } else {
    for (int i = 0; i < m_; ++i) hinv_[i] = 1.0 / (h[i] + reg_z[i]);
  }
  for (int j = 0; j < n_; ++j) {
    double d = pdiag_[j] + reg_x;
    for (int k = sp_[j]; k < sp_[j + 1]; ++k) {
      int i = si_[k];
      d += single_val_[i] * single_val_[i] * hinv_[i];
      svh_[k] = single_val_[i] * hinv_[i];
    }
    dinv_[j] = 1.0 / d;
    if (!std::isfinite(dinv_[j])) return false;
  }
  if (mg_ == 0) return true;
  // Column g of M below its diagonal (in the factor's order), summed over
  // the columns j of A in row g, goes straight to its place in the factor;
  // the entries above the diagonal are never formed.
  std::fill(lnz_.begin(), lnz_.end(), 0.0);
  for (int g = 0; g < mg_; ++g) {
    for (int q = rp_[g]; q < rp_[g + 1]; ++q) {
      const int j = rj_[q];
      const double f = rx_[q] * dinv_[j];
      for (int k = fpos_[q]; k < cp_[j + 1]; ++k) acc_[fi_[k]] += fx_[k] * f;
    }
    for (int k = lstart_[g]; k < lstart_[g + 1]; ++k) {
      const int r = lrow_[k];
      lnz_[lpos_[k]] = acc_[r];
      acc_[r] = 0.0;
    }
    double &diag = lnz_[ldiag_[g]];
    diag += h[grow_[g]] + reg_z[grow_[g]];
    if (!std::isfinite(diag)) return false;
  }
  const int n = mg_;
  const int iwsiz = static_cast<int>(iwork_.size());
  int iflag = 0;
  blkfct_(&n, &nsuper_, xsuper1_.data(), snode_.data(), split_.data(), xlindx_.data(),
          lindx_.data(), xlnz_.data(), lnz_.data(), &iwsiz, iwork_.data(), &tmpsiz_, tmp_.data(),
          &iflag, mmpyp_, smxpy4_, nullptr, poll_);
  if (iflag == kXsfStopped) stopped_ = true;
  return iflag == 0;
}

namespace {

// Dot product with four partial sums (the solves are bound by latency
// otherwise).
inline double dot4(const double *a, const double *b, int n) {
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    s0 += a[k] * b[k];
    s1 += a[k + 1] * b[k + 1];
    s2 += a[k + 2] * b[k + 2];
    s3 += a[k + 3] * b[k + 3];
  }
  for (; k < n; ++k) s0 += a[k] * b[k];
  return (s0 + s1) + (s2 + s3);
}

// dot4(a, b') where b'[k] = x[rows[k] - 1], summed in the same order.
inline double dot4_gather(const double *a, const double *x, const int *rows, int n) {
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    s0 += a[k] * x[rows[k] - 1];
    s1 += a[k + 1] * x[rows[k + 1] - 1];
    s2 += a[k + 2] * x[rows[k + 2] - 1];
    s3 += a[k + 3] * x[rows[k + 3] - 1];
  }
  for (; k < n; ++k) s0 += a[k] * x[rows[k] - 1];
  return (s0 + s1) + (s2 + s3);
}

// dot4(a, b, n) for n < 4: the same sum (the other partial sums are zero).
inline double dot_short(const double *a, const double *b, int n) {
  double s0 = 0;
  for (int k = 0; k < n; ++k) s0 += a[k] * b[k];
  return (s0 + 0.0) + (0.0 + 0.0);
}

// The sweeps of a supernode of NC < 4 columns over nb rows below (see
// cholesky_solve), with the column loops unrolled: on a banded matrix the
// supernodes are this narrow, and the loop overhead outweighs the work.
template <int NC>
inline void narrow_forward(double *x, double *xs, const double *lnz, const int *xl,
                           const int *rows, int nb) {
  for (int c = 0; c < NC; ++c) {
    const double *v = lnz + xl[c];
    const double t = xs[c] / v[0];
    xs[c] = t;
    if (t == 0.0) continue;
    for (int k = 1; k < NC - c; ++k) xs[c + k] -= t * v[k];
  }
  for (int k = 0; k < nb; ++k) {
    double acc = 0.0;
    for (int c = 0; c < NC; ++c) acc -= xs[c] * lnz[xl[c] + (NC - c) + k];
    x[rows[NC + k] - 1] += acc;
  }
}

template <int NC>
inline void narrow_backward(const double *x, double *xs, const double *lnz, const int *xl,
                            const int *rows, int nb) {
  for (int c = 0; c < NC; ++c) {
    const double *b = lnz + xl[c] + (NC - c);
    if (nb >= 4) {
      xs[c] -= dot4_gather(b, x, rows + NC, nb);
    } else {
      double s0 = 0;
      for (int k = 0; k < nb; ++k) s0 += b[k] * x[rows[NC + k] - 1];
      xs[c] -= (s0 + 0.0) + (0.0 + 0.0);
    }
  }
  for (int c = NC - 1; c >= 0; --c) {
    const double *v = lnz + xl[c];
    xs[c] = (xs[c] - dot_short(v + 1, xs + c + 1, NC - c - 1)) / v[0];
  }
}

}  // namespace

// L L' x = b over the supernodes: the rows below a supernode are gathered
// into (backward) or accumulated in (forward) a dense buffer, so the inner
// loops run over contiguous values.
// Compiled also for AVX2, chosen at run time where the processor has it:
// the sweeps are long vector loops. Not under ThreadSanitizer: the clones'
// resolver runs while the library loads, before the sanitizer's runtime is
// set up, and the instrumented resolver crashed every test program.
#if defined(__SANITIZE_THREAD__)
#define NORMAL_SOLVE_CLONES
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NORMAL_SOLVE_CLONES
#endif
#endif
#ifndef NORMAL_SOLVE_CLONES
#define NORMAL_SOLVE_CLONES __attribute__((target_clones("avx2", "default")))
#endif
// The forward sweep of supernode s on x (buf: scratch of the widest
// supernode's rows). Inlined into both builds of the solves.
__attribute__((always_inline)) inline void NormalSystem::forward_supernode(int s, double *x, double *buf) const {
  const double *lnz = lnz_.data() - 1;  // xlnz_ is 1-based
  const int f = xsuper1_[s] - 1, nc = xsuper1_[s + 1] - 1 - f;
  const int *rows = lindx_.data() + xlindx_[s] - 1;
  const int nb = xlindx_[s + 1] - xlindx_[s] - nc;
  const int *xl = xlnz_.data() + f;  // column c starts at lnz + xl[c]
  double *xs = x + f;
  switch (nc) {
    case 1: narrow_forward<1>(x, xs, lnz, xl, rows, nb); return;
    case 2: narrow_forward<2>(x, xs, lnz, xl, rows, nb); return;
    case 3: narrow_forward<3>(x, xs, lnz, xl, rows, nb); return;
    default: break;
  }
  for (int c = 0; c < nc; ++c) {
    const double *v = lnz + xl[c];
    const double t = xs[c] / v[0];
    xs[c] = t;
    if (t == 0.0) continue;
    for (int k = 1; k < nc - c; ++k) xs[c + k] -= t * v[k];
  }
  if (nb == 0) return;
  // The rows below, four columns per sweep over the buffer (column c's
  // part below the triangle starts nc - c entries into the column).
  std::fill(buf, buf + nb, 0.0);
  int c = 0;
  for (; c + 4 <= nc; c += 4) {
    const double t0 = xs[c], t1 = xs[c + 1], t2 = xs[c + 2], t3 = xs[c + 3];
    const double *b0 = lnz + xl[c] + (nc - c), *b1 = lnz + xl[c + 1] + (nc - c - 1),
                 *b2 = lnz + xl[c + 2] + (nc - c - 2), *b3 = lnz + xl[c + 3] + (nc - c - 3);
    for (int k = 0; k < nb; ++k) buf[k] -= t0 * b0[k] + t1 * b1[k] + t2 * b2[k] + t3 * b3[k];
  }
  for (; c < nc; ++c) {
    const double t = xs[c];
    const double *b0 = lnz + xl[c] + (nc - c);
    for (int k = 0; k < nb; ++k) buf[k] -= t * b0[k];
  }
  for (int k = 0; k < nb; ++k) x[rows[nc + k] - 1] += buf[k];
}

// The backward sweep of supernode s on x.
__attribute__((always_inline)) inline void NormalSystem::backward_supernode(int s, double *x, double *buf) const {
  const double *lnz = lnz_.data() - 1;
  const int f = xsuper1_[s] - 1, nc = xsuper1_[s + 1] - 1 - f;
  const int *rows = lindx_.data() + xlindx_[s] - 1;
  const int nb = xlindx_[s + 1] - xlindx_[s] - nc;
  const int *xl = xlnz_.data() + f;
  double *xs = x + f;
  switch (nc) {
    case 1: narrow_backward<1>(x, xs, lnz, xl, rows, nb); return;
    case 2: narrow_backward<2>(x, xs, lnz, xl, rows, nb); return;
    case 3: narrow_backward<3>(x, xs, lnz, xl, rows, nb); return;
    default: break;
  }
  if (nb > 0) {
    for (int k = 0; k < nb; ++k) buf[k] = x[rows[nc + k] - 1];
    int c = xsf_backward_below_by_four(
        nc, nb, xl, lnz, [buf](int k) { return buf[k]; }, xs);
    for (; c < nc; ++c) xs[c] -= dot4(lnz + xl[c] + (nc - c), buf, nb);
  }
  for (int c = nc - 1; c >= 0; --c) {
    const double *v = lnz + xl[c];
    xs[c] = (xs[c] - dot4(v + 1, xs + c + 1, nc - c - 1)) / v[0];
  }
}

NORMAL_SOLVE_CLONES void NormalSystem::cholesky_solve(double *x) {
  double *buf = sbuf_.data();
  for (int s = 0; s < nsuper_; ++s) forward_supernode(s, x, buf);
  for (int s = nsuper_ - 1; s >= 0; --s) backward_supernode(s, x, buf);
}

// Both right-hand sides supernode by supernode: each sweep is the one of
// cholesky_solve(), the factor read once for the two.
NORMAL_SOLVE_CLONES void NormalSystem::cholesky_solve_pair(double *x, double *y) {
  double *buf = sbuf_.data();
  for (int s = 0; s < nsuper_; ++s) {
    forward_supernode(s, x, buf);
    forward_supernode(s, y, buf);
  }
  for (int s = nsuper_ - 1; s >= 0; --s) {
    backward_supernode(s, x, buf);
    backward_supernode(s, y, buf);
  }
}

template <bool kResidual, int R, bool kProduct>
void NormalSystem::solve_core(const double *const *rhs, double *const *sol, double *const *res,
                              double *const *w, double *const *r1, double *const *ag, double *ss,
                              double *bs) {
  // Each right-hand side takes the operations of a solve of its own; with
  // two, every pass over the matrix and the factor serves both. The bodies
  // take one right-hand side's vectors as arguments and are called for
  // each in turn.
  static_assert(R == 1 || R == 2);
  constexpr int B = R - 1;  // the second right-hand side (the first when alone)
  // The right-hand side of M in the factor's order, each row's terms
  // added in ascending column order as a sweep by rows would add them.
  auto gather = [this](int c, const double *r2, double *wr)
                    __attribute__((always_inline)) { wr[c] = -r2[gperm_[c]]; };
  auto form = [this](int j, const double *rh, const double *r2, double *wr, double *r1r)
                  __attribute__((always_inline)) {
                    double v = rh[j];
                    for (int k = sp_[j]; k < sp_[j + 1]; ++k) v += svh_[k] * r2[si_[k]];
                    r1r[j] = v;
                    const double t = dinv_[j] * v;
                    for (int k = cp_[j]; k < cp_[j + 1]; ++k) wr[cperm_[k]] += cx_[k] * t;
                  };
  for (int c = 0; c < mg_; ++c) {
    gather(c, rhs[0] + n_, w[0]);
    if (R == 2) gather(c, rhs[B] + n_, w[B]);
  }
  for (int j = 0; j < n_; ++j) {
    form(j, rhs[0], rhs[0] + n_, w[0], r1[0]);
    if (R == 2) form(j, rhs[B], rhs[B] + n_, w[B], r1[B]);
  }
  if (mg_ > 0) {
    if (R == 1)
      cholesky_solve(w[0]);
    else
      cholesky_solve_pair(w[0], w[B]);
    double *z0 = sol[0] + n_, *zb = sol[B] + n_;
    for (int c = 0; c < mg_; ++c) {
      z0[gperm_[c]] = w[0][c];
      if (R == 2) zb[gperm_[c]] = w[B][c];
    }
  }
  // With the residual, every sum as the product by K takes it: a column's
  // entry over its diagonal, its general rows and then its rows of one
  // entry (their order in K, see setup), once the column's own values are
  // known; a row's product A x over the columns in ascending order (the
  // general rows' in ag, in the factor's order), its diagonal and
  // regularisation added at the end.
  auto column = [this](int j, const double *rh, double *x, const double *wr, const double *r1r,
                       double *agr, double *resr, double &ssr, double &bsr)
                    __attribute__((always_inline)) {
                      const double *r2 = rh + n_;
                      double *z = x + n_;
                      double v = r1r[j];
                      for (int k = cp_[j]; k < cp_[j + 1]; ++k) v -= cx_[k] * wr[cperm_[k]];
                      const double xj = dinv_[j] * v;
                      x[j] = xj;
                      if (!kResidual) {
                        for (int k = sp_[j]; k < sp_[j + 1]; ++k) {
                          const int i = si_[k];
                          z[i] = (single_val_[i] * xj - r2[i]) * hinv_[i];
                        }
                        return;
                      }
                      bsr += rh[j] * rh[j];
                      double s = 0.0;
                      s += (pdiag_[j] + regx_) * xj;
                      for (int k = cp_[j]; k < cp_[j + 1]; ++k) {
                        const int c = cperm_[k];
                        s += cx_[k] * wr[c];
                        agr[c] += cx_[k] * xj;
                      }
                      for (int k = sp_[j]; k < sp_[j + 1]; ++k) {
                        const int i = si_[k];
                        const double a = single_val_[i];
                        const double zi = (a * xj - r2[i]) * hinv_[i];
                        z[i] = zi;
                        s += a * zi;
                        resr[n_ + i] = 0.0 + a * xj;
                      }
                      if (kProduct) {
                        resr[j] = s - regx_ * xj;
                        return;
                      }
                      const double rj = rh[j] - (s - regx_ * xj);
                      resr[j] = rj;
                      ssr += rj * rj;
                    };
  double ss0 = 0, bs0 = 0, ssb = 0, bsb = 0;
  if (kResidual) {
    std::fill(ag[0], ag[0] + mg_, 0.0);
    if (R == 2) std::fill(ag[B], ag[B] + mg_, 0.0);
  }
  for (int j = 0; j < n_; ++j) {
    column(j, rhs[0], sol[0], w[0], r1[0], kResidual ? ag[0] : nullptr,
           kResidual ? res[0] : nullptr, ss0, bs0);
    if (R == 2)
      column(j, rhs[B], sol[B], w[B], r1[B], kResidual ? ag[B] : nullptr,
             kResidual ? res[B] : nullptr, ssb, bsb);
  }
  if (kResidual) {
    auto row = [this](int i, const double *r2, const double *z, double *resr, double &ssr,
                      double &bsr) __attribute__((always_inline)) {
      const double zi = z[i];
      const double s = resr[n_ + i] + ((0.0 - hval_[i]) - regz_[i]) * zi;
      if (kProduct) {
        resr[n_ + i] = s + regz_[i] * zi;
        return;
      }
      const double ri = r2[i] - (s + regz_[i] * zi);
      resr[n_ + i] = ri;
      ssr += ri * ri;
      bsr += r2[i] * r2[i];
    };
    for (int c = 0; c < mg_; ++c) {
      res[0][n_ + gperm_[c]] = ag[0][c];
      if (R == 2) res[B][n_ + gperm_[c]] = ag[B][c];
    }
    for (int i = 0; i < m_; ++i) {
      row(i, rhs[0] + n_, sol[0] + n_, res[0], ss0, bs0);
      if (R == 2) row(i, rhs[B] + n_, sol[B] + n_, res[B], ssb, bsb);
    }
  }
  ss[0] = ss0;
  bs[0] = bs0;
  if (R == 2) {
    ss[B] = ssb;
    bs[B] = bsb;
  }
}

template <bool kResidual>
double NormalSystem::solve_impl(const double *rhs, double *sol, double *res,
                                double *rhs_squares) {
  double *w = wg_.data(), *r1 = r1_.data(), *ag = ag_.data();
  double ss = 0, bs = 0;
  solve_core<kResidual, 1>(&rhs, &sol, &res, &w, &r1, &ag, &ss, &bs);
  if (kResidual && rhs_squares) *rhs_squares = bs;
  return ss;
}

template double NormalSystem::solve_impl<false>(const double *, double *, double *, double *);
template double NormalSystem::solve_impl<true>(const double *, double *, double *, double *);

void NormalSystem::solve_with_product(const double *rhs, double *sol, double *prod) {
  double *w = wg_.data(), *r1 = r1_.data(), *ag = ag_.data();
  double ss = 0, bs = 0;
  solve_core<true, 1, true>(&rhs, &sol, &prod, &w, &r1, &ag, &ss, &bs);
}

void NormalSystem::solve_pair_with_residual(const double *rhs_a, double *sol_a, double *res_a,
                                            const double *rhs_b, double *sol_b, double *res_b,
                                            double ss[2], double rhs_squares[2]) {
  wg2_.resize(wg_.size());
  r12_.resize(r1_.size());
  ag2_.resize(ag_.size());
  const double *rhs[2] = {rhs_a, rhs_b};
  double *sol[2] = {sol_a, sol_b}, *res[2] = {res_a, res_b};
  double *w[2] = {wg_.data(), wg2_.data()}, *r1[2] = {r1_.data(), r12_.data()},
         *ag[2] = {ag_.data(), ag2_.data()};
  solve_core<true, 2>(rhs, sol, res, w, r1, ag, ss, rhs_squares);
}

}  // namespace tarvo_ipm
