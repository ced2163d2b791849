// The crossover's row-wise copy of the nonbasic columns: after every change
// of the basis, rho' [A -I] over the nonbasic items must equal a dense
// reference summed in ascending row order (to the bit), list exactly the
// items some term reaches, each with the first row that reached it, and
// never list a basic item.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/msk/nonbasic_rows.h"

namespace {

struct Shape {
  const char *name;
  int m, n;
  double density;
  unsigned seed;
};

// A sparse m x n matrix as lu_spcol columns over owned storage, with some
// empty columns and one nearly dense row so rows of every length occur.
struct Matrix {
  int m = 0, n = 0;
  std::vector<std::vector<int>> ind;
  std::vector<std::vector<double>> val;
  std::vector<lu_spcol> cols;  // item numbering: m + j for column j

  Matrix(const Shape &s, std::mt19937 &rng) : m(s.m), n(s.n), ind(s.n), val(s.n) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::uniform_int_distribution<int> small(-3, 3);
    for (int j = 0; j < n; ++j) {
      if (j % 7 == 3) continue;  // empty column
      for (int i = 0; i < m; ++i) {
        const bool dense_row = i == m / 2;
        if (!dense_row && u(rng) >= s.density) continue;
        // Small integers make equal magnitudes and exact cancellations.
        double a = small(rng);
        if (a == 0.0) a = 0.5;
        ind[j].push_back(i);
        val[j].push_back(a);
      }
    }
    cols.resize(static_cast<size_t>(m) + n);
    for (int j = 0; j < n; ++j) {
      lu_spcol &c = cols[m + j];
      c.len = static_cast<int>(ind[j].size());
      c.ind = ind[j].data();
      c.val = val[j].data();
    }
  }
  double at(int i, int j) const {
    for (size_t k = 0; k < ind[j].size(); ++k)
      if (ind[j][k] == i) return val[j][k];
    return 0.0;
  }
};

TEST(NonbasicRows, RowProductMatchesADenseReferenceThroughBasisChanges) {
  const Shape shapes[] = {
      {"square", 12, 12, 0.3, 1u},
      {"wide", 9, 40, 0.25, 2u},
      {"tall", 30, 8, 0.2, 3u},
      {"dense", 10, 15, 0.9, 4u},
      {"one row", 1, 6, 1.0, 5u},
  };
  for (const Shape &s : shapes) {
    SCOPED_TRACE(s.name);
    std::mt19937 rng(s.seed);
    Matrix A(s, rng);
    const int m = s.m, n = s.n, items = m + n;
    // A random basis of m items (not factorised: only the partition matters).
    std::vector<int> all(items), pos(items, -1);
    for (int v = 0; v < items; ++v) all[v] = v;
    std::shuffle(all.begin(), all.end(), rng);
    std::vector<int> head(all.begin(), all.begin() + m);
    for (int p = 0; p < m; ++p) pos[head[p]] = p;

    tarvo_msk::NonbasicRows rows;
    rows.build(m, n, [&](int v) -> const lu_spcol & { return A.cols[v]; }, pos);

    std::vector<double> rho(m, 0.0), rowv(items, 0.0);
    std::vector<int> touched, first(items, -7);
    std::uniform_int_distribution<int> pick_pos(0, m - 1), pick_item(0, items - 1);
    std::uniform_int_distribution<int> small(-4, 4);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int round = 0; round < 60; ++round) {
      if (round > 0) {
        // Swap a random basic item with a random nonbasic one.
        const int p = pick_pos(rng);
        int enter;
        do enter = pick_item(rng);
        while (pos[enter] >= 0);
        const int leave = head[p];
        pos[leave] = -1;
        pos[enter] = p;
        head[p] = enter;
        rows.make_basic(enter);
        rows.make_nonbasic(leave);
      }
      // A sparse rho over ascending rows (some listed entries zero).
      std::vector<int> rhoidx;
      for (int i = 0; i < m; ++i) {
        if (u(rng) > 0.5 && i != 0) continue;
        rhoidx.push_back(i);
        rho[i] = u(rng) < 0.15 ? 0.0 : small(rng) * 0.25 + (u(rng) < 0.5 ? 0.0 : 1.0 / 3.0);
      }
      for (int v : touched) rowv[v] = 0.0;
      touched.clear();
      rows.row_product(rho, rhoidx, pos, rowv, touched, first);

      // Dense reference in ascending row order.
      std::vector<double> ref(items, 0.0);
      std::vector<int> ref_first(items, -1);
      for (int i : rhoidx) {
        if (rho[i] == 0.0) continue;
        for (int v = 0; v < items; ++v) {
          if (pos[v] >= 0) continue;
          const double a = v < m ? (v == i ? -1.0 : 0.0) : A.at(i, v - m);
          if (a == 0.0) continue;
          if (ref_first[v] < 0) ref_first[v] = i;
          ref[v] += (v < m ? -rho[i] : a * rho[i]);
          if (ref[v] == 0.0) ref[v] = 1e-300;
        }
      }
      std::vector<char> listed(items, 0);
      for (int v : touched) {
        ASSERT_EQ(listed[v], 0) << "item " << v << " listed twice";
        listed[v] = 1;
        EXPECT_LT(pos[v], 0) << "basic item " << v << " in the row";
      }
      for (int v = 0; v < items; ++v) {
        if (ref_first[v] < 0) {
          EXPECT_EQ(listed[v], 0) << "round " << round << " item " << v;
          EXPECT_EQ(rowv[v], 0.0) << "round " << round << " item " << v;
          continue;
        }
        ASSERT_EQ(listed[v], 1) << "round " << round << " item " << v << " not listed";
        EXPECT_EQ(rowv[v], ref[v]) << "round " << round << " item " << v;
        EXPECT_EQ(first[v], ref_first[v]) << "round " << round << " item " << v;
      }
      for (int i : rhoidx) rho[i] = 0.0;
    }
  }
}

}  // namespace
