// Apply and undo of the row-changing node modifications: right-hand sides of
// model rows (kind 3, only where the change tightens the row against the
// search's reference right-hand side), row types and cut activation (kind 7),
// cut rows made L/G/E with a new right-hand side (kinds 10-12), and single
// matrix coefficients (kinds 15, 16) with the row's coefficient-changed mark.
//
// Rows at or beyond the model's row count m are cuts of the model's cut pool
// (cut number = row - m). Refused model calls are not reported back: the
// search treats these changes as best effort.
#include <algorithm>

#include "mip/bnb/bnbdata.h"
#include "mip/pool/cutpool.h"
#include "mip/tree/tree.h"
#include "model/model.h"

namespace {

int nrows(const bnbdata *bnb) { return bnb->lp.m; }

void set_rhs(bnbdata *bnb, int r, double v) { ZQmodifyRHS(bnb->model, 1, &r, &v); }

void set_type(bnbdata *bnb, int r, char t) { ZQmodifyConstraintType(bnb->model, 1, &r, &t); }

char type_letter(int code) {
  return code == 1 ? 'L' : code == -1 ? 'G' : code == -2 ? 'N' : 'E';
}

}  // namespace

int rhs_apply(modification *mod, bnbdata *bnb) {
  const int r = mod->index;
  if (r < 0 || r >= nrows(bnb)) return 0;
  const int t = bnb->lp.rowtype[r];
  const double v = static_cast<double>(mod->new_value), ref = bnb->rhs[r];
  if ((t < 0 && v > ref) || (t > 0 && v < ref)) set_rhs(bnb, r, v);
  return 0;
}

int rhs_undo(modification *mod, bnbdata *bnb) {
  const int r = mod->index;
  if (r < 0 || r >= nrows(bnb)) return 0;
  const int t = bnb->lp.rowtype[r];
  if (t == LPD_ROW_EQ) return 0;
  const double ref = bnb->rhs[r], old = static_cast<double>(mod->old_value);
  if (mod->extra == -1) {
    set_rhs(bnb, r, t < 0 ? std::max(old, ref) : std::min(old, ref));
  } else if (bnb->model->rhs[r] != ref) {
    set_rhs(bnb, r, ref);
  }
  return 0;
}

int contype_apply(modification *mod, bnbdata *bnb) {
  const int r = mod->index;
  if (r >= nrows(bnb)) {
    const int cut = r - nrows(bnb);
    ZQsetCutsActive(bnb->model, 1, &cut);
  } else if (r >= 0) {
    set_type(bnb, r, type_letter(mod_int(mod->new_value)));
  }
  return 0;
}

int contype_undo(modification *mod, bnbdata *bnb) {
  const int r = mod->index;
  if (r >= nrows(bnb)) {
    const int cut = r - nrows(bnb);
    ZQunsetCutsActive(bnb->model, 1, &cut);
  } else if (r >= 0) {
    const int t = bnb->lp.rowtype[r];
    const bool eq = t == LPD_ROW_EQ || (bnb->lp.rowflags[r] & ROWF_EQLIKE);
    set_type(bnb, r, eq ? 'E' : t < 0 ? 'G' : 'L');
  }
  return 0;
}

namespace {

void cut_apply(modification *mod, bnbdata *bnb, char sense) {
  int cut = mod->index - nrows(bnb);
  if (cut < 0) return;
  const double rhs = static_cast<double>(mod->new_value);
  ZQmodifyCutsRHS(bnb->model, 1, &cut, &rhs);
  ZQmodifyCutsType(bnb->model, 1, &cut, &sense);
  ZQsetCutsActive(bnb->model, 1, &cut);
}

}  // namespace

int contype_apply_le(modification *mod, bnbdata *bnb) {
  cut_apply(mod, bnb, 'L');
  return 0;
}
int contype_apply_ge(modification *mod, bnbdata *bnb) {
  cut_apply(mod, bnb, 'G');
  return 0;
}
int contype_apply_eq(modification *mod, bnbdata *bnb) {
  cut_apply(mod, bnb, 'E');
  return 0;
}
int contype_undo_gcons(modification *mod, bnbdata *bnb) {
  const int cut = mod->index - nrows(bnb);
  if (cut >= 0) ZQunsetCutsActive(bnb->model, 1, &cut);
  return 0;
}

// ---------------------------------------------------------------------------
// Coefficients.
namespace {

// Coefficient of column c in row r of the working model (0 when absent);
// *found tells whether the column has an entry there.
double model_coef(const ZQmodel *m, int c, int r, bool *found) {
  *found = false;
  if (!m->acol_beg) return 0.0;
  const int b = m->acol_beg[c], e = b + m->acol_len[c];
  for (int t = b; t < e; ++t)
    if (m->arow[t] == r) {
      *found = true;
      return m->acoef[t];
    }
  return 0.0;
}

// Coefficient of (c, r) in the search's own column copy (0 when absent).
double stored_coef(const bnbdata *bnb, int c, int r) {
  const lmat *a = bnb->lp.acol;
  if (!a || c >= a->nvec) return 0.0;
  for (int t = a->starts[c]; t < a->starts[c + 1]; ++t)
    if (a->indices[t] == r) return a->values[t];
  return 0.0;
}

void set_coef(bnbdata *bnb, int c, int r, double v) { ZQmodifyAj(bnb->model, c, 1, &r, &v); }

// One rule for both directions: `raise` is true for kind 15 (never lowers).
void coe_apply(modification *mod, bnbdata *bnb, int record, bool raise) {
  const bool owner = mod->extra < 0;
  const int r = owner ? ~mod->extra : mod->extra, c = mod->index;
  if (r < 0 || r >= nrows(bnb) || c < 0 || c >= bnb->lp.n) return;
  int &flags = bnb->lp.rowflags[r];
  if (owner) flags |= ROWF_COEFCHG;
  bool found;
  const double a = model_coef(bnb->model, c, r, &found);
  if (record) mod->old_value = mod_setd(a);
  const double v = mod_getd(mod->new_value);
  if (found && (raise ? v < a : v > a)) {
    if (record) mod->new_value = mod_setd(a);
    return;
  }
  if (v == a) return;
  if (!owner && !(flags & ROWF_COEFCHG)) mod->extra = ~r;
  flags |= ROWF_COEFCHG;
  set_coef(bnb, c, r, v);
}

void coe_undo(modification *mod, bnbdata *bnb, int record, bool raise) {
  const bool owner = mod->extra < 0;
  const int r = owner ? ~mod->extra : mod->extra, c = mod->index;
  if (r < 0 || r >= nrows(bnb) || c < 0 || c >= bnb->lp.n) return;
  int &flags = bnb->lp.rowflags[r];
  if (owner) flags &= ~ROWF_COEFCHG;
  const double s = stored_coef(bnb, c, r), old = mod_getd(mod->old_value);
  if (owner || (raise ? s >= old : s <= old)) {
    set_coef(bnb, c, r, s);
    flags &= ~ROWF_COEFCHG;
    if (record) {
      mod->old_value = mod_setd(s);
      if (raise ? s >= mod_getd(mod->new_value) : s <= mod_getd(mod->new_value)) {
        mod->new_value = mod_setd(s);
        mod->extra = r;
      }
    }
  } else {
    set_coef(bnb, c, r, old);
  }
}

}  // namespace

int coe_apply_ge(modification *mod, bnbdata *bnb, int record) {
  coe_apply(mod, bnb, record, true);
  return 0;
}
int coe_apply_le(modification *mod, bnbdata *bnb, int record) {
  coe_apply(mod, bnb, record, false);
  return 0;
}
int coe_undo_ge(modification *mod, bnbdata *bnb, int record) {
  coe_undo(mod, bnb, record, true);
  return 0;
}
int coe_undo_le(modification *mod, bnbdata *bnb, int record) {
  coe_undo(mod, bnb, record, false);
  return 0;
}
