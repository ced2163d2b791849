// Implied-integer detection and the class-partitioned row list.
//
// Once the integer columns take integral values, rows with integral data
// force some continuous columns (and row slacks) to integral values at the
// basic solutions of the relaxation. bnb_find_ints finds them first by
// propagation over rows with a single open continuous variable, then by the
// unit-coefficient test zq_int_test (continuous columns with coefficients
// +-1 in rows with integral data). It also lists the rows by class in one
// partitioned array whose segment counts the cut families read.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "env/alloc.h"
#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cuts.h"
#include "mip/data/lpdata_classify.h"
#include "model/model.h"

namespace {

constexpr double kIntLo = -2147483646;  // integer bounds at or beyond count as infinite
constexpr double kIntUp = 2147483645;

double frac(double v) { return v - std::floor(v); }

bool nonlinear(const lpdata &lp, int i) { return lp.rowflags[i] & ROWF_NONLINEAR; }

// A model without integer columns may have no integer map.
bool integer_col(const ipdata &ip, int j) { return ip.intmap && ip.intmap[j] >= 0; }

// The state of the propagation stage.
struct propagation {
  const search_view *sv;
  lpdata *lp;
  int *marks;
  int *count;      // continuous open variables per row
  int *revisit;    // revisit list of rows
  int nrevisit;
  const double *rhs;
  double tol;
  int found;       // columns marked
  int marked;      // marks made in this pass (columns and slacks)
};

// Row i's open variable: the first significant unmarked column, or -1 (slack).
int open_column(const propagation &P, int i, double *t) {
  const lmat *ar = P.lp->arow;
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p)
    if (std::fabs(ar->values[p]) > P.tol && P.marks[ar->indices[p]] == 0) {
      *t = ar->values[p];
      return ar->indices[p];
    }
  *t = 1.0;
  return -1;
}

bool objective_drives(const propagation &P, int i, int c) {
  const lmat *ac = P.lp->acol, *ar = P.lp->arow;
  if (ac->starts[c + 1] - ac->starts[c] != 1) return false;
  double a = 0;
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p)
    if (ar->indices[p] == c) a = ar->values[p];
  const int type = P.lp->rowtype[i] == LPD_ROW_LE ? 1 : -1;
  const double cost = P.sv->model->cost ? P.sv->model->cost[c] : 0.0;
  return type * P.lp->objsense * a * cost < -P.sv->zero_tol;
}

bool eligible(const propagation &P, int i) {
  if (nonlinear(*P.lp, i)) return false;
  if (P.count[i] == 1) return true;
  const int type = P.lp->rowtype[i];
  if (P.count[i] != 2 || (type != LPD_ROW_LE && type != LPD_ROW_GE)) return false;
  double t;
  const int c = open_column(P, i, &t);
  return c >= 0 && objective_drives(P, i, c);
}

bool row_passes(const propagation &P, int i, int c, double t) {
  const lmat *ar = P.lp->arow;
  if (!(frac(std::fabs(P.rhs[i] / t)) < P.tol)) return false;
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p)
    if (std::fabs(ar->values[p]) > P.tol && P.marks[ar->indices[p]] == 1 &&
        !(frac(std::fabs(ar->values[p] / t)) < P.tol))
      return false;
  const int type = P.lp->rowtype[i];
  if (c >= 0 && (type == LPD_ROW_LE || type == LPD_ROW_GE)) {
    const double lb = P.sv->lb[c], ub = P.sv->ub[c];
    if (lb > kIntLo && lb != std::trunc(lb)) return false;
    if (ub < kIntUp && ub != std::trunc(ub)) return false;
  }
  return true;
}

// Processes row i; rows whose count falls from 2 to 1 are listed again
// (only earlier ones in the main pass).
void process_row(propagation &P, int i, bool any_row) {
  double t;
  const int c = open_column(P, i, &t);
  if (row_passes(P, i, c, t)) {
    const int cls = P.lp->rowclass[i];
    if (cls == RCLS_MIXED || cls == RCLS_CONT || cls == RCLS_INT_2CONT)
      P.lp->rowclass[i] = RCLS_INT_GEN;
    ++P.marked;
    if (c < 0) {
      P.marks[P.lp->n + i] = 1;
    } else {
      P.marks[c] = 1;
      ++P.found;
      const lmat *ac = P.lp->acol;
      for (int p = ac->starts[c]; p < ac->starts[c + 1]; ++p) {
        const int r = ac->indices[p];
        if (std::fabs(ac->values[p]) <= P.tol || r == i) continue;
        const bool was2 = P.count[r] == 2;
        --P.count[r];
        if (was2 && !nonlinear(*P.lp, r) && (any_row || r < i)) P.revisit[P.nrevisit++] = r;
      }
    }
  }
  P.count[i] = 0;
}

void set_up(propagation &P, double *rhs_work) {
  lpdata &lp = *P.lp;
  const search_view &sv = *P.sv;
  for (int i = 0; i < lp.m; ++i) rhs_work[i] = sv.rhs[i];
  for (int j = 0; j < lp.n; ++j) P.marks[j] = integer_col(*sv.ip, j) ? 1 : 0;
  for (int i = 0; i < lp.m; ++i) {
    P.count[i] = (lp.rowtype[i] == LPD_ROW_LE || lp.rowtype[i] == LPD_ROW_GE) ? 1 : 0;
    P.marks[lp.n + i] = lp.rowtype[i] == LPD_ROW_EQ ? -1 : 0;
  }
  const lmat *ac = lp.acol;
  for (int j = 0; j < lp.n; ++j) {
    const bool fixed = sv.lb[j] == sv.ub[j];
    if (fixed) P.marks[j] = -1;
    for (int p = ac->starts[j]; p < ac->starts[j + 1]; ++p) {
      if (fixed) rhs_work[ac->indices[p]] -= sv.lb[j] * ac->values[p];
      else if (P.marks[j] == 0 && std::fabs(ac->values[p]) > P.tol) ++P.count[ac->indices[p]];
    }
  }
}

void build_row_list(lpdata &lp, const ipdata &ip, class_rows *cr) {
  const int m = lp.m;
  std::vector<int> seg(m, 0);
  for (int i = 0; i < m; ++i) {
    if (nonlinear(lp, i)) continue;
    const int cls = lp.rowclass[i], type = lp.rowtype[i];
    const int len = lp.arow->starts[i + 1] - lp.arow->starts[i];
    bool all_int = true;
    for (int p = lp.arow->starts[i]; p < lp.arow->starts[i + 1]; ++p)
      all_int = all_int && integer_col(ip, lp.arow->indices[p]);
    if (len == ip.nint && (cls == RCLS_BIN_UNIT || cls == RCLS_KNAPSACK || cls == RCLS_INT_UNIT ||
                           ((cls == RCLS_INT_GEN || cls == RCLS_CARD) && all_int)))
      seg[i] = 1;
    else if (cls == RCLS_SETPACK || cls == RCLS_SETPACK_R) seg[i] = type == LPD_ROW_EQ ? 2 : 3;
    else if (cls == RCLS_COVER || cls == RCLS_COVER_R) seg[i] = 4;
    else if (cls == RCLS_SWITCHK || cls == RCLS_SWITCHK_R) seg[i] = 5;
    else if (cls == RCLS_BIN_UNIT) seg[i] = 6;
    else if (cls == RCLS_KNAPSACK || cls == RCLS_BIN_1NU) seg[i] = 7;
  }
  int *counts[8] = {nullptr, &cr->full_int_row_count, &cr->gub_eq_row_count, &cr->gub_row_count,
                    &cr->class4_row_count, &cr->plant_row_count, &cr->card_row_count,
                    &cr->class2_row_count};
  int pos = 0;
  for (int s = 1; s <= 7; ++s) {
    *counts[s] = 0;
    for (int i = 0; i < m; ++i)
      if (seg[i] == s) cr->rows[pos++] = i, ++*counts[s];
  }
}

}  // namespace

int bnb_find_ints(bnbdata *bnb, class_rows *cr, int *marks, int *row_work, double *rhs_work,
                  double tol) {
  const search_view sv = search_view_of(bnb);
  lpdata &lp = *sv.lp;
  // Without integer columns the search keeps no bound copies: nothing to find.
  if (!lp.arow || !lp.acol || !sv.lb || !sv.ub || !sv.rhs || !sv.ip->intmap) return 0;
  if (!cr->rows) {
    if (IntCalloc(&cr->rows, std::max(1, 2 * lp.m), "mip/cuts/cut_implied_ints", __LINE__))
      return 0;
    cr->round_rows = cr->rows + lp.m;
  }
  propagation P{&sv, &lp, marks, row_work, row_work + lp.m, 0, rhs_work, tol, 0, 0};
  set_up(P, rhs_work);
  do {
    P.marked = 0;
    P.nrevisit = 0;
    for (int i = 0; i < lp.m; ++i)
      if (P.count[i] && eligible(P, i)) process_row(P, i, false);
    for (int k = 0; k < P.nrevisit; ++k) {
      const int r = P.revisit[k];
      if (P.count[r] == 1 && !nonlinear(lp, r)) process_row(P, r, true);
    }
  } while (P.marked > 0);
  int *test_work = reinterpret_cast<int *>(rhs_work + lp.m);
  const int unit = zq_int_test(&lp, sv.model, nullptr, marks, row_work, test_work, tol, rhs_work,
                               sv.lb, sv.ub);
  build_row_list(lp, *sv.ip, cr);
  return P.found + unit;
}

void class_rows_free(class_rows *cr) {
  std::free(cr->rows);
  *cr = class_rows{};
}
