// Rounding marks of the root set-up, read by the rounding heuristics: an
// equality row with a column that stands free in it (alone in the model, or
// the row's implied slack) can always be met by moving that column, so the
// row gets ROWF_FREESTANDING; a column of class 5 or 7 all of whose rows are
// inequalities or such equalities gets COLF_ROUND_EQ2, and one of class 5-7
// with at most one row that binds it (not a semi-free inequality) gets
// COLF_ONE_BINDING. The heuristics round those columns without repairs.
// test_if_round_except_eq_gub marks the mixed rows that their continuous
// column can always satisfy as semi-free, and tells whether every binary can
// be rounded in one direction without breaking a row other than the
// equality GUBs (whose repair is to move one member).
#include <cmath>
#include <cstdlib>
#include <vector>

#include "mip/bnb/bnb_internal.h"
#include "mip/bnb/bnbdata.h"
#include "mip/data/lpdata.h"

namespace {

constexpr int ROWF_FREESTANDING = 0x40000;  // equality row with a free-standing column
constexpr int COLF_ROUND_EQ2 = 0x200000;     // class 5/7 column outside equalities without one
constexpr int COLF_ONE_BINDING = 0x800000;   // class 5-7 column with at most one binding row

bool removed(const lpdata &lp, int i) { return (lp.rowflags[i] & ROWF_REMOVED) != 0; }
int col_len(const lpdata &lp, int j) { return lp.acol->starts[j + 1] - lp.acol->starts[j]; }

}  // namespace

void find_round_eq2_vars(bnbdata *bnb) {
  lpdata &lp = bnb->lp;
  if (!lp.arow || !lp.acol || !lp.rowflags || !lp.colflags || !lp.colclass || !lp.rowtype) return;
  for (int i = 0; i < lp.m; ++i) {
    if (lp.rowtype[i] != LPD_ROW_EQ || (lp.rowflags[i] & (ROWF_NONLINEAR | ROWF_FREESTANDING)))
      continue;
    for (int p = lp.arow->starts[i]; p < lp.arow->starts[i + 1]; ++p) {
      const int j = lp.arow->indices[p];
      if (lp.colflags[j] & COLF_NONLINEAR) continue;
      if (col_len(lp, j) == 1 || (lp.colflags[j] & COLF_SLACKROW)) {
        lp.rowflags[i] |= ROWF_FREESTANDING;
        break;
      }
    }
  }
  for (int j = 0; j < lp.n; ++j) {
    const int cls = lp.colclass[j];
    if ((cls != 5 && cls != 7) || (lp.colflags[j] & (COLF_SLACKROW | COLF_NONLINEAR))) continue;
    bool ok = true;
    for (int t = lp.acol->starts[j]; t < lp.acol->starts[j + 1] && ok; ++t) {
      const int i = lp.acol->indices[t];
      ok = removed(lp, i) || lp.rowtype[i] != LPD_ROW_EQ || (lp.rowflags[i] & ROWF_FREESTANDING);
    }
    if (ok) lp.colflags[j] |= COLF_ROUND_EQ2;
  }
}

void find_round_semi_eq_vars(bnbdata *bnb) {
  lpdata &lp = bnb->lp;
  if (!lp.acol || !lp.rowflags || !lp.colflags || !lp.colclass || !lp.rowtype) return;
  for (int j = 0; j < lp.n; ++j) {
    const int cls = lp.colclass[j];
    if (cls < 5 || cls > 7 || (lp.colflags[j] & COLF_NONLINEAR)) continue;
    int binding = 0;
    for (int t = lp.acol->starts[j]; t < lp.acol->starts[j + 1] && binding <= 1; ++t) {
      const int i = lp.acol->indices[t];
      if (removed(lp, i)) continue;
      const bool semi_free = lp.rowtype[i] != LPD_ROW_EQ && (lp.rowflags[i] & ROWF_SEMIFREE);
      binding += !semi_free;
    }
    if (binding <= 1) lp.colflags[j] |= COLF_ONE_BINDING;
  }
}

namespace {

bool unfixed_binary(const bnbdata *bnb, int k) {
  return bnb->ip.ilb[k] == 0 && bnb->ip.iub[k] == 1;
}

// Marks the class-9 inequality rows that their one continuous column (of
// class 3 or 4) can always satisfy, whatever the binaries do: the largest
// push of the binaries (one per GUB) still leaves room at the column's
// bound. Returns the number of equality GUB rows.
int mark_semi_free_mixed_rows(bnbdata *bnb) {
  lpdata &lp = bnb->lp;
  std::vector<double> gmax(static_cast<size_t>(lp.m), 0.0);
  std::vector<int> touched;
  int eq_gubs = 0;
  for (int i = 0; i < lp.m; ++i) {
    const int cls = static_cast<unsigned char>(lp.rowclass[i]);
    if (lp.rowtype[i] == LPD_ROW_EQ && (cls == 3 || cls == 15)) ++eq_gubs;
    if ((lp.rowflags[i] & ROWF_SEMIFREE) || cls != 9 || std::abs(lp.rowtype[i]) != 1 ||
        !bnb->colrow_work)
      continue;
    const double s = lp.rowtype[i] == LPD_ROW_GE ? -1.0 : 1.0;
    int x = -1;
    double ax = 0, T = 0;
    bool ok = true;
    touched.clear();
    for (int p = lp.arow->starts[i]; p < lp.arow->starts[i + 1] && ok; ++p) {
      const int j = lp.arow->indices[p], k = bnb->ip.intmap[j];
      const double sa = s * lp.arow->values[p];
      if (k < 0) {
        ok = x < 0 && (lp.colclass[j] == 3 || lp.colclass[j] == 4);
        x = j, ax = lp.arow->values[p];
      } else if (!unfixed_binary(bnb, k)) {
        ok = false;
      } else if (sa > 0) {
        const int g = bnb->colrow_work[j] - 1;
        if (g < 0) T += sa;
        else if (gmax[static_cast<size_t>(g)] == 0)
          gmax[static_cast<size_t>(g)] = sa, touched.push_back(g);
        else gmax[static_cast<size_t>(g)] = std::fmax(gmax[static_cast<size_t>(g)], sa);
      }
    }
    for (const int g : touched) T += gmax[static_cast<size_t>(g)], gmax[static_cast<size_t>(g)] = 0;
    if (!ok || x < 0) continue;
    // An infinite bound in the column's free direction leaves the row room
    // for any push of the binaries; one in the other direction leaves none.
    const double w = lp.colclass[x] == 4 ? bnb->ub[x] : bnb->lb[x];
    if (T <= s * bnb->rhs[i] - s * ax * w) lp.rowflags[i] |= ROWF_SEMIFREE;
  }
  return eq_gubs;
}

// Counts of one binary's rows; false when the binary cannot be rounded.
bool binary_rows_allow(const bnbdata *bnb, int j, int &K, int &M, int &Tp, int &O) {
  const lpdata &lp = bnb->lp;
  K = M = Tp = O = 0;
  for (int t = lp.acol->starts[j]; t < lp.acol->starts[j + 1]; ++t) {
    const int i = lp.acol->indices[t];
    if ((lp.rowflags[i] & ROWF_SEMIFREE) || lp.rowtype[i] == LPD_ROW_FREE) continue;
    const int cls = static_cast<unsigned char>(lp.rowclass[i]);
    double a = lp.acol->values[t];
    if (lp.rowtype[i] == LPD_ROW_EQ) {
      if (cls != 3 && cls != 15) return false;
      if (cls == 15) a = -a;
      (a > 0 ? K : M) += 1;
    } else {
      (a * (lp.rowtype[i] == LPD_ROW_GE ? -1.0 : 1.0) > 0 ? Tp : O) += 1;
    }
    if ((Tp && O) || (K && M)) return false;
  }
  return true;
}

}  // namespace

int test_if_round_except_eq_gub(bnbdata *bnb) {
  lpdata &lp = bnb->lp;
  if (!lp.arow || !lp.acol || !lp.rowflags || !lp.colclass || !lp.rowclass) return 0;
  if (mark_semi_free_mixed_rows(bnb) == 0) return 0;
  for (int k = 0; k < bnb->ip.nint; ++k) {
    const int j = bnb->ip.intlist[k];
    if (bnb->ip.ilb[k] == bnb->ip.iub[k]) continue;
    if (lp.colflags[j] & COLF_NONLINEAR) return 0;
    const int cls = lp.colclass[j];
    if (cls == 3 || cls == 4 || cls == 17 || cls == 18 || cls == 21 || cls == 22 ||
        !unfixed_binary(bnb, k))
      continue;
    int K, M, Tp, O;
    if (!binary_rows_allow(bnb, j, K, M, Tp, O)) return 0;
    if (K > 0 ? (O > 0 || M > 0) : (M == 0 || Tp > 0)) return 1;
  }
  return 1;
}
