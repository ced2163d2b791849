// Sparse basis factor of the optimizer layer: column store of [A slack*I],
// factorisation with singular-basis repair, solves and updates through the
// LU interface.
#include "platform/msk/crossover.h"

#include <algorithm>
#include <new>

// Slack columns take indices 0..m-1 and structural column j takes m+j. Failure leaves ready_ false
// rather than throwing, so callers must test ok() before use.
msk_basis_factor::msk_basis_factor(const msk_task_s *t, double slack) {
  const int m = t->numcon, n = t->numvar;
  m_ = m;
  try {
    // An upper bound on the entries: one per slack plus the stored lengths, including explicit
    // zeros that are skipped below.
    size_t nnz = static_cast<size_t>(m);
    for (int j = 0; j < n; ++j) nnz += t->acol[j].size();
    ind_.reserve(nnz);
    val_.reserve(nnz);
    std::vector<size_t> beg(static_cast<size_t>(m + n) + 1, 0);
    for (int i = 0; i < m; ++i) {
      beg[i] = ind_.size();
      ind_.push_back(i);
      val_.push_back(slack);
    }
    for (int j = 0; j < n; ++j) {
      beg[m + j] = ind_.size();
      for (const auto &e : t->acol[j]) {
        if (e.second == 0.0) continue;
        ind_.push_back(e.first);
        val_.push_back(e.second);
      }
    }
    beg[m + n] = ind_.size();
    cols_.assign(static_cast<size_t>(m + n), lu_spcol{});
    // Pointers are taken only after the last push_back, since a reallocation would leave them
    // dangling. A column's length is the gap between neighbouring offsets: offsets 2 and 5 give 3
    // entries, equal offsets an empty column.
    for (int v = 0; v < m + n; ++v) {
      cols_[v].len = static_cast<int>(beg[v + 1] - beg[v]);
      cols_[v].ind = ind_.data() + beg[v];
      cols_[v].val = val_.data() + beg[v];
    }
    rbas_.assign(m, 0);
  } catch (const std::bad_alloc &) {
    return;
  }
  in_ = lu_new_svec(m + 1);
  out_ = lu_new_svec(m + 1);
  spike_ = lu_new_svec(m + 1);
  if (!in_ || !out_ || !spike_) return;
  lu_.m = m;
  lu_.n = n;
  lu_.nnz = static_cast<int>(ind_.size());
  lu_.col = cols_.data();
  lu_.rbas = rbas_.data();
  lu_.svec_m1 = spike_;
  lu_.lucore = LU_CORE_SLU;
  if (m > 0) {
    if (ZQI_lu_create(&lu_) != 0) {
      // Released here because created_ is still false, so the destructor will not delete it a
      // second time.
      ZQI_lu_delete(&lu_);
      return;
    }
    created_ = true;
  }
  ready_ = true;
}

msk_basis_factor::~msk_basis_factor() {
  if (created_) ZQI_lu_delete(&lu_);
  lu_free_svec(in_);
  lu_free_svec(out_);
  lu_free_svec(spike_);
}

// Each attempt factorises a copy of head; repairs edit head itself, so the caller's basis changes
// even when a later attempt fails. Entries are appended to *dropped without clearing it.
int msk_basis_factor::factor(std::vector<int> &head, bool repair, std::vector<int> *dropped) {
  if (!ready_) return -1;
  if (m_ == 0) return 0;
  std::vector<char> basic;
  for (int attempt = 0; attempt < 6; ++attempt) {
    std::copy(head.begin(), head.end(), rbas_.begin());
    int rc = ZQI_lu_fact(&lu_);
    lu_.nupd = 0;
    if (rc == 0 && ZQI_lu_get_rank(&lu_) >= m_) return 0;
    int cnt = 0;
    ZQI_lu_sing_num(&lu_, &cnt);
    // No singular positions were listed, so the rank gives the deficiency: m_ = 5 with rank 3
    // returns 2, and at least 1 is reported.
    if (cnt <= 0) return rc != 0 ? -1 : std::max(1, m_ - ZQI_lu_get_rank(&lu_));
    if (!repair) return cnt;
    // The logicals of the uncovered rows take the deficient positions.
    if (basic.empty()) {
      // Membership flags by variable, built once and kept current by the swaps across attempts.
      basic.assign(static_cast<size_t>(m_) + cols_.size(), 0);
      for (int v : head) basic[v] = 1;
    }
    int swapped = 0;
    for (int k = 0; k < cnt; ++k) {
      int r = -1, p = -1;
      ZQI_lu_sing_idx(&lu_, &r, &p, k);
      // A logical that is already basic is skipped, as entering it again would duplicate a column.
      if (r < 0 || p < 0 || r >= m_ || p >= m_ || basic[r]) continue;
      if (dropped) dropped->push_back(head[p]);
      basic[head[p]] = 0;
      head[p] = r;
      basic[r] = 1;
      ++swapped;
    }
    // With head unchanged, another attempt would factorise the same basis.
    if (swapped == 0) return cnt;
  }
  return -1;
}

// A negative nnz marks a dense vector. In the sparse case x must come in zeroed, because only
// listed positions are written and the x[i] == 0.0 test keeps a position from entering nz twice.
void msk_basis_factor::read_result(const svec *v, std::vector<double> &x, std::vector<int> *nz) {
  if (v->nnz < 0) {
    for (int i = 0; i < m_; ++i) {
      x[i] = v->val[i];
      if (nz && x[i] != 0.0) nz->push_back(i);
    }
    return;
  }
  for (int k = 0; k < v->nnz; ++k) {
    int i = v->ind[k];
    double a = v->xval ? v->xval[i] : v->val[k];
    if (a == 0.0) continue;
    if (nz && x[i] == 0.0) nz->push_back(i);
    x[i] = a;
  }
}

void msk_basis_factor::ftran_var(int v, msk_pos_vec &alpha) {
  alpha.clear();
  if (m_ == 0) return;
  const lu_spcol &c = cols_[v];
  for (int k = 0; k < c.len; ++k) {
    in_->ind[k] = c.ind[k];
    in_->val[k] = c.val[k];
  }
  in_->nnz = c.len;
  ZQI_lu_ftran(&lu_, in_, out_, 1);
  read_result(out_, alpha.x, &alpha.nz);
}

void msk_basis_factor::ftran_dense(std::vector<double> &rhs, std::vector<double> &out) {
  if (m_ == 0) return;
  std::copy(rhs.begin(), rhs.end(), in_->val);
  in_->nnz = -1;
  ZQI_lu_ftran(&lu_, in_, out_, 0);
  // A sparse result writes only its nonzeros, so old values in out must go first.
  std::fill(out.begin(), out.end(), 0.0);
  read_result(out_, out, nullptr);
}

void msk_basis_factor::btran_dense(std::vector<double> &rhs, std::vector<double> &out) {
  if (m_ == 0) return;
  std::copy(rhs.begin(), rhs.end(), in_->val);
  in_->nnz = -1;
  ZQI_lu_btran(&lu_, in_, out_);
  std::fill(out.begin(), out.end(), 0.0);
  read_result(out_, out, nullptr);
}

// Gathering zeroes x as it goes, which leaves it clear for the result and makes a repeated index
// in idx count once.
void msk_basis_factor::solve_sparse(bool transp, std::vector<double> &x, std::vector<int> &idx) {
  int k = 0;
  for (int i : idx) {
    if (x[i] == 0.0) continue;
    in_->ind[k] = i;
    in_->val[k] = x[i];
    x[i] = 0.0;
    ++k;
  }
  idx.clear();
  if (k == 0 || m_ == 0) return;
  in_->nnz = k;
  if (transp)
    ZQI_lu_btran(&lu_, in_, out_);
  else
    ZQI_lu_ftran(&lu_, in_, out_, 0);
  read_result(out_, x, &idx);
  // x is zero off the result: a long list is rebuilt in order by a pass
  // over x, which costs less than sorting it.
  if (idx.size() > static_cast<size_t>(m_ / 16)) {
    idx.clear();
    for (int i = 0; i < m_; ++i)
      if (x[i] != 0.0) idx.push_back(i);
  } else {
    std::sort(idx.begin(), idx.end());
  }
}

bool msk_basis_factor::update(int r, double pivot) {
  if (m_ == 0) return true;
  lu_.pivi = r;
  lu_.pivcoe = pivot;
  lu_.pivdir = 0;
  int rc = ZQI_lu_update(&lu_);
  // Counted even when the update fails; factor() resets it to zero.
  lu_.nupd += 1;
  if (rc != 0) return false;
  return ZQI_lu_get_wfact(&lu_) == 0;
}
