// Implied variable-bound tables of one cut-generation call.
//
// For every non-binary column the cut families want the binary that switches
// it on and off: x <= u y, x <= u (1 - y), x >= l y, or a bound of x implied
// through a row r (code -(r+1)). setup_ivbnd2 derives these links from the
// two-term variable-bound rows (class 12), the one-binary rows of classes 19,
// 20 and 27 and the mixed one-binary rows of class 8, at the current bounds
// and relaxation point; a later link replaces an earlier one only when its
// literal is strictly smaller at the point. Binary columns and columns with
// a non-zero lower bound never keep a link.
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "mip/bnb/bnbdata.h"
#include "mip/cuts/cuts.h"

namespace {

constexpr double kInf28 = 1e28;
constexpr double kBig = 1e8;

struct ivb_setup {
  const bnbdata *bnb;
  cutgenar *cg;
  const double *x;
  int n;
  bool made_lb;  // an entry went into ivlb_coef
  bool made_ub;  // an entry went into ivub_coef
  signed char *kind;  // [m] row kinds for the row order
};

bool binary(const ivb_setup &S, int j) {
  return S.bnb->ip.intmap[j] >= 0 && S.cg->col_lb[j] == 0.0 && S.cg->col_ub[j] == 1.0;
}
bool unfixed(const ivb_setup &S, int j) { return S.cg->col_lb[j] != S.cg->col_ub[j]; }

// Value of a literal code at the point.
double literal_value(const ivb_setup &S, int code) {
  return code <= S.n ? S.x[code - 1] : 1.0 - S.x[code - S.n - 1];
}

double normalised_upper(const ivb_setup &S, int j) {
  const int l = S.cg->ivub_link[j];
  if (S.cg->col_flags[j] & 2)
    return S.cg->ivub_coef[j] * literal_value(S, l) / std::fmin(S.cg->col_ub[j], kBig);
  return literal_value(S, l);
}

// Upper link of column j on a literal (new, or replacing a worse one).
void set_upper_link(ivb_setup &S, int j, int code, int src27) {
  cutgenar *cg = S.cg;
  if (cg->ivub_link[j] > 0 && !(literal_value(S, code) < normalised_upper(S, j))) return;
  cg->col_flags[j] &= static_cast<unsigned char>(~2);
  if (cg->ivub_coef) cg->ivub_coef[j] = 0;
  cg->ivub_link[j] = code;
  cg->ivub_src27[j] = src27;
}

void set_row_ref(int *link, int j, int i) {
  if (link[j] <= 0) link[j] = -(i + 1);
}

void set_lower_link(ivb_setup &S, int j, int code, double coef) {
  S.cg->ivlb_link[j] = code;
  S.cg->ivlb_coef[j] = coef;
  S.cg->col_flags[j] &= static_cast<unsigned char>(~4);
  S.made_lb = true;
}

// One row in sense-normalised reading.
struct row_terms {
  int i, s, first, end;  // row, sense sign, arow range
  double b;              // rhs with fixed columns moved out
};

void rule_class12(ivb_setup &S, const row_terms &r) {
  const bnbdata *bnb = S.bnb;
  const lmat *ar = bnb->lp.arow;
  int y = -1, x = -1;
  double ay = 0, ax = 0;
  for (int p = r.first; p < r.end; ++p) {
    const int j = ar->indices[p];
    if (!unfixed(S, j)) continue;
    if (y < 0 && binary(S, j)) y = j, ay = ar->values[p];
    else x = j, ax = ar->values[p];
  }
  if (y < 0 || x < 0) return;
  const double ft = bnb->feas_tol, zt = bnb->zero_tol, b = r.b, s = r.s;
  const double lx = S.cg->col_lb[x], ux = S.cg->col_ub[x], ly = S.cg->col_lb[y];
  cutgenar *cg = S.cg;
  if (std::fabs(b) <= ft && s * ay < 0 && s * ax > 0 && ux < kInf28 && ux + (ay - b) / ax < zt) {
    cg->row_switch[r.i] = y + 1;
    set_upper_link(S, x, y + 1, 0);
  } else if (std::fabs(b - ay) <= ft && s * ay > 0 && s * ax > 0 && ux < kBig && ux - b / ax < zt) {
    cg->row_switch[r.i] = S.n + y + 1;
    set_upper_link(S, x, S.n + y + 1, 0);
  } else if (b == 0 && s * ay > 0 && s * ax < 0 && lx > -kInf28 && lx <= (b - ay * ly) / ax) {
    if (ly == 0 && cg->ivlb_coef) set_lower_link(S, x, y + 1, -ay / ax);
    else set_row_ref(cg->ivlb_link, x, r.i);
  } else if (bnb->ip.intmap[x] < 0) {
    if (s * ay < 0 && s * ax > 0) set_row_ref(cg->ivub_link, x, r.i);
    else if (s * ay > 0 && s * ax < 0) set_row_ref(cg->ivlb_link, x, r.i);
    else if (s * ay < 0 && s * ax < 0 && lx == 0 && ux == 1 && std::fabs(b - ay) < zt && cg->ivlb_coef)
      set_lower_link(S, x, S.n + y + 1, b / ax);
  }
}

// Upper link of column j on the integer column z with its own coefficient
// (x_j <= coef z), unless j's link is as tight at the point already.
void set_upper_link_coef(ivb_setup &S, int j, int z, double coef) {
  cutgenar *cg = S.cg;
  if (!cg->ivub_coef) return;
  const double mine = S.x[z] * coef / std::fmin(cg->col_ub[j], kBig);
  if (cg->ivub_link[j] > 0 && !(mine < normalised_upper(S, j))) return;
  cg->ivub_link[j] = z + 1;
  cg->ivub_coef[j] = coef;
  cg->col_flags[j] |= 2;
  cg->ivub_src27[j] = 0;
  S.made_ub = true;
}

// Class 17: one general integer z and one continuous x. With rhs 0 and both
// starting at 0, s a_z z + s a_x x <= 0 reads x <= |a_z / a_x| z.
void rule_class17(ivb_setup &S, const row_terms &r) {
  const lmat *ar = S.bnb->lp.arow;
  int z = -1, x = -1;
  double az = 0, ax = 0;
  for (int p = r.first; p < r.end; ++p) {
    const int j = ar->indices[p];
    if (!unfixed(S, j)) continue;
    if (S.bnb->ip.intmap[j] >= 0) z = j, az = ar->values[p];
    else x = j, ax = ar->values[p];
  }
  if (z < 0 || x < 0) return;
  cutgenar *cg = S.cg;
  const double ratio = std::fabs(az / ax), s = r.s, b = r.b;
  const double lz = cg->col_lb[z], lx = cg->col_lb[x];
  if (b == 0 && cg->ivub_coef && s * az < 0 && s * ax > 0 && lz == 0 && lx == 0 && ratio < kBig) {
    cg->row_marks[r.i] |= 0x40;
    set_upper_link_coef(S, x, z, ratio);
  } else if (s * az > 0 && s * ax < 0 && ratio < kBig && lx > -kInf28 && lx <= (b - az * lz) / ax) {
    set_row_ref(cg->ivlb_link, x, r.i);
  }
}

// One side of a class-33 row (by the sign of the sense-normalised coefficient).
struct side33 {
  int count = 0, cont = 0, gen = 0;  // columns, continuous ones, integers of range above 1.5
  int last = -1;                     // last column of the side
  double last_abs = 0;               // its |a|
};

// Class 33: one general integer z with continuous columns (or further
// general integers); every column starts at 0 or above.
void rule_class33(ivb_setup &S, const row_terms &r, bool eq) {
  const bnbdata *bnb = S.bnb;
  const lmat *ar = bnb->lp.arow;
  cutgenar *cg = S.cg;
  const double tiny = std::fmin(bnb->inttol, 1e-6);
  auto general = [&](int j) { return bnb->ip.intmap[j] >= 0 && cg->col_ub[j] - cg->col_lb[j] > 1.5; };
  side33 neg, pos;
  int s = r.s;
  for (int p = r.first; p < r.end; ++p) {
    const int j = ar->indices[p];
    if (cg->col_lb[j] < -tiny) return;
    side33 &d = s * ar->values[p] < 0 ? neg : pos;
    ++d.count;
    d.cont += bnb->ip.intmap[j] < 0;
    d.gen += general(j);
    d.last = j, d.last_abs = std::fabs(ar->values[p]);
  }
  if (eq && neg.count == 1 && neg.gen == 1 && pos.count == 1) std::swap(neg, pos), s = -s;
  if (std::fabs(r.b) >= bnb->zero_tol) return;
  auto qualifies = [&](int j) {
    return cg->col_ub[j] - cg->col_lb[j] >= tiny && (bnb->ip.intmap[j] < 0 || general(j));
  };
  for (int p = r.first; p < r.end; ++p) {
    const int j = ar->indices[p];
    const double sa = s * ar->values[p], a = std::fabs(ar->values[p]);
    if (!qualifies(j)) continue;
    if (sa > 0 && cg->ivub_coef && neg.count == 1 && neg.gen == 1 && (pos.cont >= 1 || pos.gen >= 2) &&
        j != neg.last) {
      cg->row_marks[r.i] |= 0x40;
      set_upper_link_coef(S, j, neg.last, std::fmin(cg->col_ub[j], neg.last_abs / a));
    } else if (sa < 0 && cg->ivlb_coef && pos.count == 1 && pos.gen == 1 && neg.count == 1 &&
               (neg.cont == 1 || neg.gen == 1) && j != pos.last && cg->ivlb_link[j] <= 0) {
      cg->row_marks[r.i] |= 0x40;
      set_lower_link(S, j, pos.last + 1, std::fmax(cg->col_lb[j], pos.last_abs / a));
      cg->col_flags[j] |= 4;
    }
  }
}

// Two-term rows of continuous columns, k - r o <= 0 read in their sense:
// a continuous column k bounded by a linked column o that starts at 0 is
// switched by o's literal too (x_k <= u_k y, since o is 0 when y is).
void two_term_propagation(ivb_setup &S) {
  const bnbdata *bnb = S.bnb;
  const lpdata &lp = bnb->lp;
  const lmat *ac = lp.acol, *ar = lp.arow;
  cutgenar *cg = S.cg;
  if (!ac || !ar || !lp.has_acol) return;
  for (int k = 0; k < S.n; ++k) {
    if (bnb->ip.intmap[k] >= 0 || !(cg->col_ub[k] < kBig) || (cg->col_flags[k] & 2) ||
        (lp.colflags[k] & COLF_NONLINEAR))
      continue;
    for (int q = ac->starts[k]; q < ac->starts[k + 1]; ++q) {
      const int i = ac->indices[q];
      const int cls = lp.rowclass[i];
      if ((lp.rowflags[i] & (ROWF_REMOVED | ROWF_NONLINEAR)) || (cls != 16 && cls != 24)) continue;
      if (ar->starts[i + 1] - ar->starts[i] != 2) continue;
      const int p0 = ar->starts[i];
      const int o = ar->indices[p0] == k ? ar->indices[p0 + 1] : ar->indices[p0];
      const double ao = ar->indices[p0] == k ? ar->values[p0 + 1] : ar->values[p0];
      const double s = lp.rowtype[i] == LPD_ROW_GE ? -1 : 1;
      const int ul = cg->ivub_link[o];
      // o must start at 0 for "o is 0 when its literal is" to hold.
      if (o == k || !unfixed(S, o) || ul <= 0 || (cg->col_flags[o] & 2) || cg->col_lb[o] < 0) continue;
      if (!(s * ac->values[q] > 0 && s * ao < 0 && std::fabs(cg->row_rhs[i]) < bnb->zero_tol)) continue;
      if (cg->ivub_link[k] > 0 && !(literal_value(S, ul) < literal_value(S, cg->ivub_link[k])))
        continue;
      cg->row_switch[i] = ul;
      cg->ivub_link[k] = ul;
      cg->ivub_src27[k] = 0;
    }
  }
}

// Classes 19, 20, 27: the row's first binary switches the other columns. A
// column is bounded by the switch only when it lies on the row's positive
// side (sense-normalised) and starts at 0.
void rule_one_binary(ivb_setup &S, const row_terms &r, int cls) {
  const bnbdata *bnb = S.bnb;
  const lmat *ar = bnb->lp.arow;
  int y = -1, pos = 0;
  double V = 0;
  for (int p = r.first; p < r.end; ++p)
    if (unfixed(S, ar->indices[p]) && binary(S, ar->indices[p])) {
      y = ar->indices[p], V = ar->values[p], pos = p - r.first;
      break;
    }
  if (y < 0) return;
  const double W = r.s * V, zt = bnb->zero_tol;
  const bool plain = W <= 0 && std::fabs(r.b) < zt, compl_ = W > 0 && std::fabs(r.b - V) < zt;
  if (!plain && !compl_) return;
  cutgenar *cg = S.cg;
  cg->row_switch[r.i] = y + 1;
  cg->row_bin_pos[r.i] = pos + 1;
  bool unit = true;
  const int code = compl_ ? S.n + y + 1 : y + 1;
  for (int p = r.first; p < r.end; ++p) {
    const int c = ar->indices[p];
    if (c == y || !unfixed(S, c)) continue;
    const double sa = r.s * ar->values[p];
    unit = unit && sa == 1.0;
    if (!(cg->col_ub[c] < kBig) || !(sa > 0) || cg->col_lb[c] != 0) continue;
    set_upper_link(S, c, code, cls == 27 ? r.i + 1 : 0);
  }
  if (unit) cg->row_bin_pos[r.i] = -cg->row_bin_pos[r.i];
}

// Class 8: one binary with continuous columns; at most one column on the
// row's negative side, which gets a lower link.
void rule_class8(ivb_setup &S, const row_terms &r) {
  const bnbdata *bnb = S.bnb;
  const lmat *ar = bnb->lp.arow;
  cutgenar *cg = S.cg;
  double b = r.b, ay = 0, ax = 0;
  int y = -1, x = -1, nneg = 0;
  for (int p = r.first; p < r.end; ++p) {
    const int j = ar->indices[p];
    if (!unfixed(S, j)) continue;
    const double l = cg->col_lb[j];
    if (l < -1e6) return;
    if (l != 0) b -= ar->values[p] * l;
    if (binary(S, j)) {
      if (y >= 0) return;
      y = j, ay = ar->values[p];
    } else if (r.s * ar->values[p] <= 0) {
      if (++nneg > 1 || l != 0) return;
      x = j, ax = ar->values[p];
    }
  }
  if (y < 0 || x < 0) return;
  const double W = r.s * ay, B = r.s * b, Sx = -r.s * ax, D = W - B;
  if (!((D > 0.01 && D > 0.01 * Sx && Sx > 0.01) || (W < 0 && -B > 0.01))) return;
  const int l = cg->ivlb_link[x];
  if (W > 0) {
    const double c = D / Sx;
    if (l <= 0 || l > S.n) set_lower_link(S, x, y + 1, c);
    else if (cg->ivlb_coef[x] * S.x[l - 1] < S.x[y] * c) set_lower_link(S, x, y + 1, c);
  } else if (B < -0.01 && l == 0) {
    set_lower_link(S, x, S.n + y + 1, -B / Sx);
  }
}

bool one_of(int cls, std::initializer_list<int> set) {
  for (int c : set)
    if (cls == c) return true;
  return false;
}

// Kind of a row for the row order: 1 rows with continuous columns, 2 rows
// the row families work on, 3 one-binary variable-bound rows, -1 two-term
// variable-bound rows, 0 empty, free and nonlinear rows.
int row_kind(int cls, int type, int M, int L) {
  if (M == 0) return 0;
  int kind;
  if (one_of(cls, {8, 9, 16, 21, 24, 33})) kind = 1;
  else if (one_of(cls, {7, 12, 17, 19, 20, 27})) kind = M >= 2 && L >= 1 && type != LPD_ROW_FREE ? 2 : 0;
  else if (cls == 10 || cls == 18) kind = 0;
  else kind = type != LPD_ROW_FREE ? 2 : 0;
  if (M >= 2 && (cls == 17 || (one_of(cls, {7, 8, 12, 19, 20, 27}) && L == 1)))
    kind = cls == 12 ? -1 : (cls == 17 ? 1 : 3);
  return kind;
}

void run_row_rules(ivb_setup &S, int i) {
  const bnbdata *bnb = S.bnb;
  const lpdata &lp = bnb->lp;
  const lmat *ar = lp.arow;
  int M = 0, L = 0;
  for (int p = ar->starts[i]; p < ar->starts[i + 1]; ++p)
    if (unfixed(S, ar->indices[p])) ++M, L += binary(S, ar->indices[p]);
  S.cg->row_switch[i] = 0, S.cg->row_work[i] = 0;
  const int cls = lp.rowclass[i], type = lp.rowtype[i];
  S.kind[i] = static_cast<signed char>(row_kind(cls, type, M, L));
  if (M < 2 || type == LPD_ROW_FREE || (lp.rowflags[i] & (ROWF_REMOVED | ROWF_NONLINEAR))) return;
  const row_terms r{i, type == LPD_ROW_GE ? -1 : 1, ar->starts[i], ar->starts[i + 1], S.cg->row_rhs[i]};
  if (cls == 17) rule_class17(S, r);
  if (cls == 33 && (S.cg->ivlb_coef || S.cg->ivub_coef)) rule_class33(S, r, type == LPD_ROW_EQ);
  if (L != 1) return;
  if (cls == 12) rule_class12(S, r);
  else if ((cls == 19 || cls == 20 || cls == 27) && type != LPD_ROW_EQ) rule_one_binary(S, r, cls);
  else if (cls == 8 && S.cg->ivlb_coef) rule_class8(S, r);
}

}  // namespace

void test_ivbnd_for_nzero(cut_ctx *ctx, cutgenar *cg) {
  const bnbdata *bnb = ctx->bnb;
  for (int j = 0; j < bnb->lp.n; ++j)
    if (bnb->ip.intmap[j] >= 0 && cg->col_lb[j] == 0.0 && cg->col_ub[j] == 1.0 &&
        (cg->ivlb_link[j] || cg->ivub_link[j]))
      cg->ivlb_link[j] = cg->ivub_link[j] = 0;
}

void setup_ivbnd2(cut_ctx *ctx, cutgenar *cg, const double *x, int) {
  const bnbdata *bnb = ctx->bnb;
  const int n = bnb->lp.n, m = bnb->lp.m;
  double sq = 0;
  if (bnb->relax.rowdual)
    for (int i = 0; i < m; ++i) sq += bnb->relax.rowdual[i] * bnb->relax.rowdual[i];
  cg->dual_norm = std::fmax(1.0, std::sqrt(sq));
  for (int j = 0; j < n; ++j) {
    if (cg->ivlb_coef) cg->ivlb_coef[j] = 0;
    if (cg->ivub_coef) cg->ivub_coef[j] = 0;
    cg->ivlb_link[j] = cg->ivub_link[j] = cg->ivub_src27[j] = 0;
    cg->col_flags[j] = 0;
  }
  std::vector<signed char> kind(static_cast<size_t>(m) + 1, 0);
  ivb_setup S{bnb, cg, x, n, false, false, kind.data()};
  if (bnb->lp.arow)
    for (int i = 0; i < m; ++i) run_row_rules(S, i);
  two_term_propagation(S);
  if (!S.made_lb) std::free(cg->ivlb_coef), cg->ivlb_coef = nullptr;
  if (!S.made_ub) std::free(cg->ivub_coef), cg->ivub_coef = nullptr;
  test_ivbnd_for_nzero(ctx, cg);
  while (transfer_ivbnd(ctx, cg, x, cg->row_work) > 0) {
  }
  setup_frac_mea(ctx, cg, x);
  build_row_order(ctx, cg, x, kind.data());
  for (int j = 0; j < n; ++j) {
    if (cg->col_lb[j] == 0) continue;
    cg->ivlb_link[j] = cg->ivub_link[j] = 0;
    if (cg->ivlb_coef) cg->ivlb_coef[j] = 0;
    if (cg->ivub_coef) cg->ivub_coef[j] = 0;
  }
}
