// Row-wise copy of the nonbasic structural columns of [A -I], for rows of
// B^-1 [A -I] computed from a sparse B^-T e_p: each row of the copy lists
// its nonbasic entries first, so the product walks only those. Entering and
// leaving columns are moved across the split of every row they touch.
#pragma once

#include <vector>

#include "lu/lu.h"

namespace tarvo_msk {

class NonbasicRows {
 public:
  // Columns col(m + j), j < n, of the m-row matrix; pos[v] >= 0 marks item v
  // basic (v < m are the logicals, v >= m the structural columns).
  template <class ColumnOf>
  void build(int m, int n, ColumnOf col, const std::vector<int> &pos) {
    m_ = m;
    n_ = n;
    cstart_.assign(static_cast<size_t>(n) + 1, 0);
    for (int j = 0; j < n; ++j) cstart_[j + 1] = cstart_[j] + col(m + j).len;
    const int nnz = cstart_[n];
    rstart_.assign(static_cast<size_t>(m) + 1, 0);
    for (int j = 0; j < n; ++j) {
      const lu_spcol &c = col(m + j);
      for (int k = 0; k < c.len; ++k) rstart_[c.ind[k] + 1]++;
    }
    for (int i = 0; i < m; ++i) rstart_[i + 1] += rstart_[i];
    item_.assign(nnz, 0);
    val_.assign(nnz, 0.0);
    ent_.assign(nnz, 0);
    at_.assign(nnz, 0);
    row_.assign(nnz, 0);
    // Nonbasic columns first, then the basic ones, each in column order.
    std::vector<int> next(rstart_.begin(), rstart_.end() - 1);
    for (int pass = 0; pass < 2; ++pass) {
      for (int j = 0; j < n; ++j) {
        if ((pos[m + j] >= 0) != (pass == 1)) continue;
        const lu_spcol &c = col(m + j);
        for (int k = 0; k < c.len; ++k) {
          const int i = c.ind[k], q = next[i]++, e = cstart_[j] + k;
          item_[q] = m + j;
          val_[q] = c.val[k];
          ent_[q] = e;
          at_[e] = q;
          row_[e] = i;
        }
      }
      if (pass == 0) nbend_ = next;
    }
  }

  // Structural item v became basic / nonbasic (logicals are ignored).
  void make_basic(int v) {
    if (v < m_) return;
    const int j = v - m_;
    for (int e = cstart_[j]; e < cstart_[j + 1]; ++e) swap_to(e, --nbend_[row_[e]]);
  }
  void make_nonbasic(int v) {
    if (v < m_) return;
    const int j = v - m_;
    for (int e = cstart_[j]; e < cstart_[j + 1]; ++e) swap_to(e, nbend_[row_[e]]++);
  }

  // rowv[v] += rho_i a_iv over the rows i listed in rhoidx (ascending) and
  // the nonbasic items v of those rows, logical i (column -e_i) taken when
  // pos[i] < 0. Items reached for the first time are appended to touched
  // with first[v] = i, the row that reached them. rowv must be zero outside
  // touched; an entry that cancels to zero is kept as 1e-300 so that it
  // stays listed. Each rowv[v] receives its terms in ascending row order.
  void row_product(const std::vector<double> &rho, const std::vector<int> &rhoidx,
                   const std::vector<int> &pos, std::vector<double> &rowv,
                   std::vector<int> &touched, std::vector<int> &first) const {
    for (int i : rhoidx) {
      const double r = rho[i];
      if (r == 0.0) continue;
      if (pos[i] < 0) touch(i, i, -r, rowv, touched, first);
      for (int q = rstart_[i]; q < nbend_[i]; ++q) touch(item_[q], i, val_[q] * r, rowv, touched, first);
    }
  }

 private:
  int m_ = 0, n_ = 0;
  std::vector<int> cstart_;  // column j's entries: cstart_[j] ..
  std::vector<int> rstart_, nbend_;  // row i: [rstart_, nbend_) nonbasic, then basic
  std::vector<int> item_, ent_;      // by place in the row copy
  std::vector<double> val_;
  std::vector<int> at_, row_;  // by column entry: its place in the row copy, its row

  static void touch(int v, int i, double a, std::vector<double> &rowv, std::vector<int> &touched,
                    std::vector<int> &first) {
    if (rowv[v] == 0.0) {
      touched.push_back(v);
      first[v] = i;
    }
    rowv[v] += a;
    if (rowv[v] == 0.0) rowv[v] = 1e-300;
  }

  // Moves column entry e to place q of its row (swapping with the entry
  // there).
  void swap_to(int e, int q) {
    const int p = at_[e];
    if (p == q) return;
    const int f = ent_[q];
    std::swap(item_[p], item_[q]);
    std::swap(val_[p], val_[q]);
    ent_[p] = f;
    ent_[q] = e;
    at_[f] = p;
    at_[e] = q;
  }
};

}  // namespace tarvo_msk
