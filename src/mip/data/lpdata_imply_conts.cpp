// Binaries whose integrality is implied by their rows. A binary y that sits
// in one cover row y + x1 + ... + xk >= 1 and in the two-member set-packing
// rows y + xi <= 1 for every other member of that cover takes the value
// 1 - max(xi) at every point where the x are integral, so it may be
// treated as continuous. The test runs at the end of the column
// classification and marks such binaries with out[j] = 3 and flag 0x8.
#include <cmath>
#include <vector>

#include "mip/data/lpdata_classify.h"
#include "mip/data/lpdata_classify_internal.h"

using lpd::col_of;

namespace {

// Rows of binary j by role; counted non-equality rows only.
struct imply_rows {
  int gpos = 0, gneg = 0;   // two-member set-packing rows by type*a > 0 / <= 0
  int cneg = 0, cpos = 0;   // cover rows by type*a <= 0 / > 0
  int Rneg = -1, Rpos = -1; // the last cover row of each kind
};

bool two_member_pack(const lpdata *lp, int r, int cl) {
  return (cl == 15 || cl == 3) && lp->row_nnz && lp->row_nnz[r] == 3;
}

int cls_of(const char *rowclass, int r) { return static_cast<unsigned char>(rowclass[r]); }

imply_rows collect(const lpdata *lp, const char *rowclass, int j) {
  imply_rows s;
  const lmat *A = lp->acol;
  for (int p = A->starts[j]; p < A->starts[j + 1]; ++p) {
    const int r = A->indices[p], type = lp->rowtype[r], cl = cls_of(rowclass, r);
    const double ta = type * A->values[p];
    if (A->values[p] == 0.0 || type == LPD_ROW_FREE || type == LPD_ROW_EQ || cl == 10) continue;
    if (two_member_pack(lp, r, cl)) ta > 0 ? ++s.gpos : ++s.gneg;
    if (cl == 22 || cl == 4) {
      if (ta <= 0) ++s.cneg, s.Rneg = r;
      else ++s.cpos, s.Rpos = r;
    }
  }
  return s;
}

bool col_active(const int *active, int k) { return !active || active[k] >= 0; }

// Counts the cover row's other members whose set-packing partner row with
// j has the opposite orientation; true when every member has one.
bool cover_implies(const lpdata *lp, const char *rowclass, const int *active, int j, int R,
                   bool want_pos, std::vector<int> &mark) {
  int marked = 0, matches = 0;
  const int tR = lp->rowtype[R];
  bool clash = false;
  for (int p = lpd::row_beg(lp, R); p < lpd::row_end(lp, R); ++p) {
    const int k = col_of(lp->arow->indices[p]);
    const double a = lp->arow->values[p];
    if (k == j || a == 0.0 || !col_active(active, k)) continue;
    if (std::abs(mark[k]) > 1) {
      clash = true;
      break;
    }
    mark[k] = a * tR <= 0 ? -1 : 1, ++marked;
  }
  const lmat *A = lp->acol;
  for (int p = A->starts[j]; !clash && p < A->starts[j + 1]; ++p) {
    const int r = A->indices[p], type = lp->rowtype[r], cl = cls_of(rowclass, r);
    const double ta = type * A->values[p];
    if (A->values[p] == 0.0 || type == LPD_ROW_FREE || type == LPD_ROW_EQ || cl == 10 ||
        !two_member_pack(lp, r, cl) || (want_pos ? ta <= 0 : ta >= 0))
      continue;
    for (int q = lpd::row_beg(lp, r); q < lpd::row_end(lp, r); ++q) {
      const int k = col_of(lp->arow->indices[q]);
      const double ak = lp->arow->values[q];
      if (k == j || ak == 0.0 || !col_active(active, k) || std::abs(mark[k]) != 1) continue;
      if (type * mark[k] * ak < 0) ++matches, mark[k] *= 2;
      break;
    }
  }
  // Every mark of the cover row is cleared again, doubled ones included, so
  // the next binary starts from a clean array.
  for (int p = lpd::row_beg(lp, R); p < lpd::row_end(lp, R); ++p)
    mark[col_of(lp->arow->indices[p])] = 0;
  return !clash && matches == marked;
}

}  // namespace

int find_imply_conts(ZQmodel *, lpdata *lp, int16_t *, const char *rowclass, const int *intmap,
                     const int *active, const double *lb, const double *ub, const double *,
                     const double *, int *out, int, int) {
  const int n = lp->n;
  for (int j = 0; j < n; ++j) out[j] = 0;
  if (!rowclass || !intmap || !lp->acol || !lp->arow) return 0;
  std::vector<int> mark(n + 1, 0);
  int found = 0;
  for (int j = 0; j < n; ++j) {
    if (!lpd::is_binary(intmap, lb, ub, j)) continue;
    const imply_rows s = collect(lp, rowclass, j);
    int R = -1;
    bool want_pos = false;
    if (s.gpos >= 2 && s.cneg == 1) R = s.Rneg, want_pos = true;
    else if (s.gneg >= 2 && s.cpos == 1) R = s.Rpos, want_pos = false;
    if (R < 0 || !cover_implies(lp, rowclass, active, j, R, want_pos, mark)) continue;
    out[j] = 3;
    lp->colflags[j] |= COLF_IMPLINT;
    ++found;
  }
  return found;
}
