// A small presolve working record built from a dense matrix, owning every
// array it hands to the kernel.
#pragma once

#include <cmath>
#include <vector>

#include "mip/presolve/presolve_kernel.h"

// Turns a dense row-major matrix into the records that presolve kernel code works on: a
// column-wise matrix, its transpose, bounds, counters and row activities. The constructor fills
// the matrices first, then the integer column data, then points lp, ip and pd at the struct's own
// vectors, and runs setup_row last because it reads the finished arrays. Since those records hold
// addresses inside this object, it must stay where it was built and outlive their use.
struct KernelModel {
  // Declared first because members initialize in declaration order and the vectors below take
  // their sizes from m and n.
  int m, n;
  std::vector<int> rowtype, row_nmin, row_nmax, row_nnz, rowflags, rowwork, rowmark, colflags, colcnt,
      row_nupd;
  std::vector<char> rowclass, isbin;
  std::vector<short> colclass;
  std::vector<double> row_maxres, row_minres, row_amax, lb, ub, rhs, cost;
  std::vector<int> intmap, ilb, iub, colroom, rowroom, gubrow;
  lpdata lp{};
  ipdata ip{};
  predata pd{};
  presize ps{};

  // a is row-major m x n; zero means no entry. Integer columns get integer
  // bounds from lb/ub.
  KernelModel(int m_, int n_, const std::vector<double> &a, std::vector<double> lb_,
              std::vector<double> ub_, std::vector<double> rhs_, std::vector<int> rowsl_,
              std::vector<bool> is_int = {}, int spare = 0)
      : m(m_),
        n(n_),
        rowtype(rowsl_),
        row_nmin(m),
        row_nmax(m),
        row_nnz(m),
        rowflags(m),
        rowwork(m),
        rowmark(m),
        colflags(n),
        colcnt(n),
        row_nupd(m),
        rowclass(m, 1),
        isbin(n),
        colclass(n, 1),
        row_maxres(m),
        row_minres(m),
        row_amax(m),
        lb(lb_),
        ub(ub_),
        rhs(rhs_),
        cost(n),
        intmap(n, -1),
        colroom(n),
        rowroom(m) {
    int nnz = 0;
    for (double v : a) nnz += v != 0.0;
    lp.acol = lmat_make(n, n, nnz + spare);
    lp.arow = lmat_make(m, m, nnz + spare);
    // Reading the array by columns keeps each column contiguous with ascending rows. For m = n = 2
    // and a = {1, 0, 2, 3}, starts becomes {0, 2, 3}, indices {0, 1, 1} and values {1, 2, 3}.
    int p = 0;
    for (int j = 0; j < n; ++j) {
      lp.acol->starts[j] = p;
      for (int i = 0; i < m; ++i)
        if (a[i * n + j] != 0.0) {
          lp.acol->indices[p] = i;
          lp.acol->values[p++] = a[i * n + j];
        }
      colcnt[j] = p - lp.acol->starts[j];
    }
    lp.acol->starts[n] = p;
    lmat_transpose(lp.acol, lp.arow);
    for (int j = 0; j < n; ++j)
      if (!is_int.empty() && is_int[j]) {
        // The size before the push is this column's slot in ilb and iub; continuous columns keep
        // -1. With is_int = {false, true, true}, intmap is {-1, 0, 1}.
        intmap[j] = static_cast<int>(ilb.size());
        // Bounds no int holds take the infinity marks (converting them
        // would be undefined).
        auto int_bound = [](double v) {
          if (v <= static_cast<double>(PRESOLVE_IINF_LO)) return PRESOLVE_IINF_LO;
          if (v >= static_cast<double>(PRESOLVE_IINF_UP)) return PRESOLVE_IINF_UP;
          return static_cast<int>(v);
        };
        ilb.push_back(lb[j] < -1e28 ? PRESOLVE_IINF_LO : int_bound(lb[j]));
        iub.push_back(ub[j] > 1e28 ? PRESOLVE_IINF_UP : int_bound(ub[j]));
        // Set for integer columns only, so a continuous column in [0, 1] stays 0.
        isbin[j] = lb[j] == 0 && ub[j] == 1;
      }
    // The extra pair keeps the array nonempty when there are no integer columns.
    gubrow.assign(2 * (ilb.size() + 1), 0);
    lp.rowtype = rowtype.data();
    lp.rowclass = rowclass.data();
    lp.colclass = colclass.data();
    lp.n = n;
    lp.m = m;
    lp.tol = 1e-12;
    lp.objsense = 1;
    lp.objsign = 1.0;
    lp.row_nmin = row_nmin.data();
    lp.row_nmax = row_nmax.data();
    lp.row_nnz = row_nnz.data();
    lp.row_nupd = row_nupd.data();
    lp.rowflags = rowflags.data();
    lp.row_maxres = row_maxres.data();
    lp.row_minres = row_minres.data();
    lp.row_amax = row_amax.data();
    lp.rowwork = rowwork.data();
    lp.colflags = colflags.data();
    lp.rowmark = rowmark.data();
    ip.nint = static_cast<int>(ilb.size());
    ip.intmap = intmap.data();
    // Taken only after the loop above, since push_back can move the storage.
    ip.ilb = ilb.data();
    ip.iub = iub.data();
    pd.isbin = isbin.data();
    pd.lb = lb.data();
    pd.ub = ub.data();
    pd.rhs = rhs.data();
    pd.cost = cost.data();
    pd.colcnt = colcnt.data();
    pd.lp = &lp;
    pd.ip = &ip;
    pd.gubrow = gubrow.data();
    pd.colroom = colroom.data();
    pd.rowroom = rowroom.data();
    allocate_poststack(&pd.prestate.stack, 3 * (m + n));
    pd.prestate.stack.norig = pd.prestate.stack.nred = n;
    // The same array as lp.colflags, so a flag written through either is seen by both.
    pd.prestate.stack.colflag = colflags.data();
    ps.ncons = m;
    ps.nvars = n;
    ps.nint = ip.nint;
    for (char b : isbin) ps.nbin += b;
    ps.nnzA = nnz;
    for (int i = 0; i < m; ++i) setup_row(i);
  }
  ~KernelModel() {
    lmat_destroy(&lp.acol);
    lmat_destroy(&lp.arow);
    deallocate_poststack(&pd.prestate.stack);
  }
  poststack *stack() { return &pd.prestate.stack; }

  // Row activity data from scratch, the slack of an inequality counting as
  // one term with bounds [0, inf).
  void setup_row(int i) {
    // Each residual is the right-hand side minus the finite contributions to that extreme, and
    // nmin or nmax counts them; a count below row_nnz means an infinite term remains. For 2x - 3y
    // <= 6 with positive rowtype, x in [0, 4] and y in [1, inf), minres is 6 and maxres is 6 - 8 +
    // 3 = 1; with the slack, nnz is 3 and both counts are 2.
    row_nnz[i] = row_nmin[i] = row_nmax[i] = 0;
    row_minres[i] = row_maxres[i] = rhs[i];
    for (int q = lp.arow->starts[i]; q < lp.arow->starts[i + 1]; ++q) {
      const int j = lp.arow->indices[q];
      const double a = lp.arow->values[q];
      // A negative colcnt takes the column out of the activity, even where its entries are still
      // stored.
      if (a == 0.0 || colcnt[j] < 0) continue;
      ++row_nnz[i];
      const double lo = a > 0 ? lb[j] : ub[j], hi = a > 0 ? ub[j] : lb[j];
      if (std::fabs(lo) < 1e28) ++row_nmin[i], row_minres[i] -= a * lo;
      if (std::fabs(hi) < 1e28) ++row_nmax[i], row_maxres[i] -= a * hi;
    }
    if (rowtype[i] != 0 && rowtype[i] != -2) {
      ++row_nnz[i];
      // a x + s = b (<= row) or a x - s = b (>= row) with s >= 0: the
      // slack's finite contribution is on the minimum or the maximum side.
      ++(rowtype[i] > 0 ? row_nmin[i] : row_nmax[i]);
    }
  }

  // Column j's live entries (row, value) from the column-wise matrix.
  std::vector<std::pair<int, double>> column(int j) const {
    std::vector<std::pair<int, double>> out;
    for (int p = lp.acol->starts[j]; p < lp.acol->starts[j + 1]; ++p)
      if (lp.acol->values[p] != 0.0) out.push_back({lp.acol->indices[p], lp.acol->values[p]});
    return out;
  }
  // Reads the separate row-wise copy, so tests can compare it with column(). Only zero values are
  // dropped; colcnt is not consulted, unlike in setup_row.
  std::vector<std::pair<int, double>> row(int i) const {
    std::vector<std::pair<int, double>> out;
    for (int p = lp.arow->starts[i]; p < lp.arow->starts[i + 1]; ++p)
      if (lp.arow->values[p] != 0.0) out.push_back({lp.arow->indices[p], lp.arow->values[p]});
    return out;
  }
};
