// Coefficient edits of the search's working model with its matrix copies.
//
// The root passes that change coefficients (reduction, lifting, removal of
// fixed binaries, the objective-transfer and reduced-cost steps) write a
// change three ways: the row-wise copy of lpdata, its column-wise copy and
// the working model. The wrappers here do the last two in one call, the model
// first, so a refused model edit leaves the column copy as it was and the
// caller can take its row-copy change back. The small row bookkeeping every
// changed row needs (slack bound and duals cleared) lives here too.
#include <cmath>

#include "mip/mip_state.h"
#include "mip/tree/solution.h"
#include "mip/tighten/tight_internal.h"
#include "tarvo.h"

using namespace tight;

namespace {

// Position of row r in column col of the column copy, searching from *from
// (one past the previous match) and wrapping once; -1 when absent.
int find_in_column(const lmat *a, int col, int r, int *from) {
  const int s = a->starts[col], e = a->starts[col + 1];
  if (e <= s) return -1;
  int p = *from < s || *from >= e ? s : *from;
  for (int step = 0; step < e - s; ++step) {
    if (a->indices[p] == r) {
      *from = p + 1;
      return p;
    }
    if (++p >= e) p = s;
  }
  return -1;
}

int find_in_vector(const lmat *a, int vec, int idx) {
  for (int p = a->starts[vec]; p < a->starts[vec + 1]; ++p)
    if (a->indices[p] == idx) return p;
  return -1;
}

}  // namespace

namespace {
constexpr double INTEGRAL_TOL = 1e-9;  // a value this close to an integer counts as one
bool integral(double v) {
  return std::fabs(v - std::round(v)) <= INTEGRAL_TOL * (1 + std::fabs(v));
}
}  // namespace

bool tight_keeps_integral(const bnbdata *bnb, int row, double coef, double rhsmove) {
  const lpdata &lp = bnb->lp;
  const int n = lp.n;
  const bool int_slack = bnb->ip.map_cap > n + row && bnb->ip.intmap[n + row] >= 0;
  if (!int_slack && !(lp.rowflags[row] & ROWF_INTCOEF)) return true;
  if (!int_slack && lp.arow)  // integral coefficients matter only over integer columns
    for (int p = lp.arow->starts[row]; p < lp.arow->starts[row + 1]; ++p)
      if (lp.arow->values[p] != 0 && ipos(bnb, lp.arow->indices[p]) < 0) return true;
  return integral(coef) && integral(bnb->rhs[row] + rhsmove);
}

bool tight_coef_edits_allowed(const bnbdata *bnb) {
  // Pooled cuts may be in the model: their entries sit behind the model's in
  // each column, and an edit of model rows keeps them there written. A cut
  // holds for every point of the loaded model, and a reduced row keeps every
  // integer point inside the root bounds, so the cuts stay valid. The edits
  // need the loaded coefficients kept, to put them back at the end.
  return bnb->orig_model != nullptr || bnb->lp.acol0 != nullptr;
}

int bnb_ZQmodifyAj(bnbdata *bnb, int col, int count, const int *rows, const double *values,
                   int copyflag) {
  if (count <= 0) return 0;
  if (int rc = ZQmodifyAj(bnb->model, col, count, rows, values)) return rc;
  lmat *a = bnb->lp.acol;
  if (!a || !copyflag) return 0;
  int from = -1;
  for (int t = 0; t < count; ++t) {
    const int p = find_in_column(a, col, rows[t], &from);
    if (p >= 0) a->values[p] = values[t];
  }
  return 0;
}

int bnb_ZQmodifyAij(bnbdata *bnb, int row, int col, double value) {
  if (int rc = ZQmodifyAj(bnb->model, col, 1, &row, &value)) return rc;
  lpdata &lp = bnb->lp;
  if (lp.acol) {
    const int p = find_in_vector(lp.acol, col, row);
    if (p >= 0) lp.acol->values[p] = value;
  }
  if (lp.arow) {
    const int p = find_in_vector(lp.arow, row, col);
    if (p >= 0) lp.arow->values[p] = value;
  }
  return 0;
}

int bnb_ZQdeleteAj(bnbdata *bnb, int col, int count, const int *rows) {
  if (count <= 0) return 0;
  if (int rc = ZQdeleteAj(bnb->model, col, count, rows)) return rc;
  lmat *a = bnb->lp.acol;
  if (!a) return 0;
  int from = -1;
  for (int t = 0; t < count; ++t) {
    const int p = find_in_column(a, col, rows[t], &from);
    if (p >= 0) a->values[p] = 0.0;
  }
  return 0;
}

void tight_clear_row_duals(bnbdata *bnb, int row) {
  // The relaxation snapshot belongs to the rows before the change: its duals
  // give no dual constant b'y for the rows as they are now.
  if (tight_state *t = tight_get(bnb)) t->rows_changed_call = bnb->lp_call_count + 1;
  if (!bnb->root_row_dual) return;
  bnb->root_row_dual[row] = 0.0f;
  solution &s = bnb->relax;
  if (s.rowdual && row < s.nrows) s.rowdual[row] = 0.0;
  if (s.ipmdual && row < s.nrows) s.ipmdual[row] = 0.0;
}

void tight_row_changed(bnbdata *bnb, int row) {
  if (bnb->row_slack_ub) bnb->row_slack_ub[row] = INF;
  tight_clear_row_duals(bnb, row);
}

int tight_set_rhs(bnbdata *bnb, int row, double value) {
  if (int rc = ZQmodifyRHS(bnb->model, 1, &row, &value)) return rc;
  if (tight_state *t = tight_get(bnb)) t->rows_changed_call = bnb->lp_call_count + 1;
  bnb->rhs[row] = value;
  return 0;
}

void tight_recount_row(bnbdata *bnb, int row, const double *lo, const double *up) {
  lpdata &lp = bnb->lp;
  lpdata_setup_rowbounds_irow(&lp, bnb->rhs, lo ? lo : bnb->lb, up ? up : bnb->ub, bnb->ip.intmap,
                              bnb->ip.ilb, bnb->ip.iub, row, nullptr);
}
