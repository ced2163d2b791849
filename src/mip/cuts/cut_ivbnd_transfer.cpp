// Transfer of variable-bound links through flow-balance rows.
//
// In a balance row with zero right-hand side (classes 9, 16, 24), when every
// inflow is switched off by one literal, every outflow is switched off by it
// too; and a single column on one side takes the lower link its other side
// implies or passes its own upper link to the columns of the other side.
// One pass over the rows; rows whose pivot has no upper link yet wait in a
// pending pass that ends when a whole scan changes nothing. The link-only
// view of the tree's disaggregation has no flags, source marks or row
// switches: the transfer then writes links alone.
#include <cmath>
#include <vector>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cuts.h"
#include "mip/data/lpdata_classify.h"

namespace {

constexpr double kBig = 1e8;

struct transfer {
  const search_view *sv;
  cutgenar *cg;
  const double *x;
  int n;
};

double literal_value(const transfer &T, int code) {
  return code <= T.n ? T.x[code - 1] : 1.0 - T.x[code - T.n - 1];
}

bool unfixed(const transfer &T, int j) { return T.cg->col_lb[j] != T.cg->col_ub[j]; }

// Whether column j's upper link carries its own coefficient (never in the
// link-only view).
bool own_coef(const transfer &T, int j) { return T.cg->col_flags && (T.cg->col_flags[j] & 2); }

void set_src27(transfer &T, int c) {
  if (T.cg->ivub_src27) T.cg->ivub_src27[c] = 0;
}

bool qualifies(const transfer &T, int j) {
  if (!unfixed(T, j) || !(T.cg->col_ub[j] < kBig)) return false;
  const int k = T.sv->ip->intmap[j];
  return k < 0 || T.sv->ip->iub[k] - static_cast<double>(T.sv->ip->ilb[k]) >= 2;
}

// Gives column c the upper link code; true when it was a new link.
bool give_upper(transfer &T, int c, int code, bool replace_allowed) {
  cutgenar *cg = T.cg;
  const int old = cg->ivub_link[c];
  if (old <= 0) {
    cg->ivub_link[c] = code;
    set_src27(T, c);
    return true;
  }
  if (!replace_allowed || own_coef(T, c)) return false;
  const double lo = literal_value(T, old), ln = literal_value(T, code);
  const bool from_27 = cg->ivub_src27 && cg->ivub_src27[c] != 0;
  if (lo > ln || (lo == ln && !from_27)) cg->ivub_link[c] = code, set_src27(T, c);
  return false;
}

// The sides of one row.
struct row_sides {
  int J = 0, K = 0;                  // unfixed columns, positive ones
  int lit[2] = {0, 0};               // shared upper literal of the positive/negative side, -1 none
  int last[2] = {-1, -1};            // last column of each side
  int nlower[2] = {0, 0};            // columns with a lower link per side
  bool ok = true;
};

row_sides scan(const transfer &T, int i) {
  row_sides s;
  const lmat *ar = T.sv->lp->arow;
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
    const int j = ar->indices[p];
    if (!unfixed(T, j)) continue;
    if (T.cg->col_lb[j] < 0) return s.ok = false, s;
    const int side = ar->values[p] > 0 ? 0 : 1;
    ++s.J, s.K += side == 0;
    s.last[side] = j;
    const int l = T.cg->ivub_link[j];
    const int code = l > 0 && !own_coef(T, j) ? l : -1;
    if (s.lit[side] == 0) s.lit[side] = code;
    else if (s.lit[side] != code) s.lit[side] = -1;
    if (T.cg->ivlb_coef && T.cg->ivlb_link[j] > 0) ++s.nlower[side];
  }
  return s;
}

double coef_of(const transfer &T, int i, int j) {
  const lmat *ar = T.sv->lp->arow;
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p)
    if (ar->indices[p] == j) return ar->values[p];
  return 0;
}

// Passes the literal to every other qualifying column (with v a_c < 0 when
// signed); returns the new links.
int spread(transfer &T, int i, int source, int code, double v, bool signed_side, bool replace) {
  const lmat *ar = T.sv->lp->arow;
  int made = 0;
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
    const int c = ar->indices[p];
    if (c == source || !qualifies(T, c) || (signed_side && !(v * ar->values[p] < 0))) continue;
    made += give_upper(T, c, code, replace);
  }
  return made;
}

int pivot_rule(transfer &T, int i, const row_sides &s, int *work) {
  const lpdata &lp = *T.sv->lp;
  const int type = lp.rowtype[i];
  int pivot = -1;
  bool pivot_pos = false;
  if (s.J - s.K == 1 && !(s.J == 2 && type == LPD_ROW_GE)) pivot = s.last[1];
  else if (s.J - s.K == 1) pivot = s.last[0], pivot_pos = true;
  else if (s.K == 1 && s.J > 2) pivot = s.last[0], pivot_pos = true;
  if (pivot < 0) return 0;
  const double ap = coef_of(T, i, pivot);
  const double v = type == LPD_ROW_GE ? -1 : type == LPD_ROW_LE ? 1 : (ap > 0 ? -1 : 1);
  if (!(std::fabs(T.cg->row_rhs[i]) <= T.sv->zero_tol) || !(v * ap < 0)) return 0;
  if (work) work[i] = pivot + 1;
  cutgenar *cg = T.cg;
  int made = 0;
  const bool bin = T.sv->ip->intmap[pivot] >= 0 && cg->col_lb[pivot] == 0 && cg->col_ub[pivot] == 1;
  if (cg->ivlb_link[pivot] == 0 && !bin && cg->ivlb_coef &&
      ((pivot_pos && v < 0 && s.nlower[1] > 0) || (!pivot_pos && v > 0 && s.nlower[0] > 0))) {
    const lmat *ar = T.sv->lp->arow;
    for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p) {
      const int c = ar->indices[p];
      if (!unfixed(T, c) || !(v * ar->values[p] > 0) || cg->ivlb_link[c] <= 0) continue;
      cg->ivlb_link[pivot] = cg->ivlb_link[c];
      cg->ivlb_coef[pivot] = -ar->values[p] * cg->ivlb_coef[c] / ap;
      if (cg->col_flags)
        cg->col_flags[pivot] =
            static_cast<unsigned char>((cg->col_flags[pivot] & ~4) | (cg->col_flags[c] & 4));
      ++made;
      break;
    }
  }
  const int ul = cg->ivub_link[pivot];
  if (ul <= 0 || own_coef(T, pivot)) return made;  // pending
  if (work) work[i] = -work[i];
  if (cg->row_switch) cg->row_switch[i] = ul;
  return made + spread(T, i, pivot, ul, v, false, true);
}

}  // namespace

int transfer_ivbnd(cut_ctx *ctx, cutgenar *cg, const double *x, int *work) {
  const search_view &sv = ctx->view;
  const lpdata &lp = *sv.lp;
  if (!lp.arow) return 0;
  transfer T{&sv, cg, x, lp.n};
  int made = 0;
  for (int i = 0; i < lp.m; ++i) {
    const int cls = lp.rowclass[i];
    if (cls != RCLS_MIXED && cls != RCLS_CONT && cls != RCLS_CONT_EQ) continue;
    if (work) work[i] = 0;
    const row_sides s = scan(T, i);
    if (!s.ok || s.J == 0) continue;
    const int type = lp.rowtype[i];
    if (std::fabs(cg->row_rhs[i]) <= sv.zero_tol) {
      int source = -1, v = 0;
      if (s.K > 0 && s.lit[0] > 0 && type != LPD_ROW_LE) source = s.last[0], v = 1;
      else if (s.J - s.K > 0 && s.lit[1] > 0 && type != LPD_ROW_GE) source = s.last[1], v = -1;
      if (source >= 0) {
        if (work) work[i] = -(source + 1);
        made += spread(T, i, source, cg->ivub_link[source], v, true, true);
        continue;
      }
    }
    made += pivot_rule(T, i, s, work);
  }
  // Pending rows: their pivot may have received an upper link meanwhile.
  for (bool changed = work != nullptr; changed;) {
    changed = false;
    for (int i = 0; i < lp.m; ++i) {
      if (!work || work[i] <= 0) continue;
      const int pivot = work[i] - 1, ul = cg->ivub_link[pivot];
      if (ul <= 0 || own_coef(T, pivot)) continue;
      work[i] = -work[i], changed = true;
      spread(T, i, pivot, ul, 0, false, false);
    }
  }
  return made;
}
