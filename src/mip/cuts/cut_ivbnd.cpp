// Row rules of the implied variable-bound tables.
//
// For every non-binary column the cut families want the binary that switches
// it on and off: x <= u y, x <= u (1 - y), x >= l y, or a bound of x implied
// through a row r (code -(r+1)). The rules here derive such links from the
// two-term variable-bound rows (class 12), the general-integer rows (classes
// 17 and 33), the one-binary rows of classes 19, 20 and 27 and the mixed
// one-binary rows of class 8, at the current bounds and relaxation point; a
// later link replaces an earlier one only when its literal is strictly
// smaller at the point. The same rules serve the full set-up, the in-round
// refresh and the link-only set-up (cut_ivbnd_setup.cpp); the mode says
// which tables a rule may write and where the refresh's rules differ.
#include <cmath>
#include <utility>

#include "mip/data/ipdata.h"
#include "mip/data/lpdata.h"
#include "mip/cuts/cut_ivbnd_impl.h"
#include "mip/data/lpdata_classify.h"

namespace ivbnd {

namespace {

bool is_full(const setup &S) { return S.md == mode::full; }
bool is_loop(const setup &S) { return S.md == mode::loop; }
bool is_reduced(const setup &S) { return S.md == mode::reduced; }

// Normalised value of column j's upper link at the point (the link-only
// view has no coefficients: the literal's own value).
double normalised_upper(const setup &S, int j) {
  const int l = S.cg->ivub_link[j];
  if (!is_reduced(S) && S.cg->ivub_coef && (S.cg->col_flags[j] & 2))
    return S.cg->ivub_coef[j] * literal_value(S, l) / std::fmin(S.cg->col_ub[j], kBig);
  return literal_value(S, l);
}

// Upper link of column j on a literal (new, or replacing a worse one).
void set_upper_link(setup &S, int j, int code, int src27) {
  cutgenar *cg = S.cg;
  if (cg->ivub_link[j] > 0 && !(literal_value(S, code) < normalised_upper(S, j))) return;
  cg->ivub_link[j] = code;
  if (is_reduced(S)) return;
  cg->col_flags[j] &= static_cast<unsigned char>(~2);
  if (cg->ivub_coef) cg->ivub_coef[j] = 0;
  cg->ivub_src27[j] = src27;
}

void set_row_ref(int *link, int j, int i) {
  if (link[j] <= 0) link[j] = -(i + 1);
}

// Lower link x_j >= coef * literal (the link-only view keeps the literal).
void set_lower_link(setup &S, int j, int code, double coef) {
  S.cg->ivlb_link[j] = code;
  if (is_reduced(S)) return;
  S.cg->ivlb_coef[j] = coef;
  S.cg->col_flags[j] &= static_cast<unsigned char>(~4);
  S.made_lb = true;
}

void set_row_switch(setup &S, int i, int code) {
  if (is_full(S)) S.cg->row_switch[i] = code;
}

// Upper link of column j on the integer column z with its own coefficient
// (x_j <= coef z), unless j's link is as tight at the point already; with
// replace_only an existing positive link is needed.
void set_upper_link_coef(setup &S, int j, int z, double coef, bool replace_only) {
  cutgenar *cg = S.cg;
  if (!cg->ivub_coef) return;
  const double mine = S.x[z] * coef / std::fmin(cg->col_ub[j], kBig);
  if (replace_only && cg->ivub_link[j] <= 0) return;
  if (cg->ivub_link[j] > 0 && !(mine < normalised_upper(S, j))) return;
  cg->ivub_link[j] = z + 1;
  cg->ivub_coef[j] = coef;
  cg->col_flags[j] |= 2;
  cg->ivub_src27[j] = 0;
  S.made_ub = true;
}

// Third case of the two-term rows: x >= (-a_y / a_x) y.
void class12_lower(setup &S, const row_terms &r, int x, int y, double ay, double ax) {
  cutgenar *cg = S.cg;
  const double ly = cg->col_lb[y], coef = -ay / ax;
  if (is_reduced(S)) {
    cg->ivlb_link[x] = ly == 0 ? y + 1 : -(r.i + 1);
    return;
  }
  const bool better = !is_loop(S) || cg->ivlb_link[x] <= 0 || coef > cg->ivlb_coef[x];
  if (ly == 0 && cg->ivlb_coef && better) set_lower_link(S, x, y + 1, coef);
  else set_row_ref(cg->ivlb_link, x, r.i);
}

// Fourth case: a continuous x bounded through the row, or x >= (b/a_x)(1 - y).
void class12_continuous(setup &S, const row_terms &r, int x, int y, double ay, double ax) {
  cutgenar *cg = S.cg;
  const double s = r.s, b = r.b;
  if (s * ay < 0 && s * ax > 0) {
    set_row_ref(cg->ivub_link, x, r.i);
  } else if (s * ay > 0 && s * ax < 0) {
    set_row_ref(cg->ivlb_link, x, r.i);
  } else if (s * ay < 0 && s * ax < 0 && cg->col_lb[x] == 0 && cg->col_ub[x] == 1 &&
             std::fabs(b - ay) < S.sv->zero_tol) {
    if (is_reduced(S)) cg->ivlb_link[x] = S.n + y + 1;
    else if (cg->ivlb_coef && (!is_loop(S) || cg->ivlb_link[x] <= 0))
      set_lower_link(S, x, S.n + y + 1, b / ax);
  }
}

}  // namespace

bool binary(const setup &S, int j) {
  return S.sv->ip->intmap[j] >= 0 && S.cg->col_lb[j] == 0.0 && S.cg->col_ub[j] == 1.0;
}

void rule_class12(setup &S, const row_terms &r) {
  const search_view &sv = *S.sv;
  const lmat *ar = sv.lp->arow;
  int y = -1, x = -1;
  double ay = 0, ax = 0;
  for (int p = r.first; p < r.end; ++p) {
    const int j = ar->indices[p];
    if (!unfixed(S, j)) continue;
    if (y < 0 && binary(S, j)) y = j, ay = ar->values[p];
    else x = j, ax = ar->values[p];
  }
  if (y < 0 || x < 0) return;
  const double ft = sv.feas_tol, zt = sv.zero_tol, b = r.b, s = r.s;
  const double lx = S.cg->col_lb[x], ux = S.cg->col_ub[x], ly = S.cg->col_lb[y];
  const double ux_limit = is_loop(S) ? kBig : kInf28;
  const double l_tested = is_reduced(S) ? ly : lx;
  if (std::fabs(b) <= ft && s * ay < 0 && s * ax > 0 && ux < ux_limit && ux + (ay - b) / ax < zt) {
    set_row_switch(S, r.i, y + 1);
    set_upper_link(S, x, y + 1, 0);
  } else if (std::fabs(b - ay) <= ft && s * ay > 0 && s * ax > 0 && ux < kBig && ux - b / ax < zt) {
    set_row_switch(S, r.i, S.n + y + 1);
    set_upper_link(S, x, S.n + y + 1, 0);
  } else if (b == 0 && s * ay > 0 && s * ax < 0 && l_tested > -kInf28 && lx <= (b - ay * ly) / ax) {
    class12_lower(S, r, x, y, ay, ax);
  } else if (sv.ip->intmap[x] < 0) {
    class12_continuous(S, r, x, y, ay, ax);
  }
}

// Class 17: one general integer z and one continuous x. With rhs 0 and both
// starting at 0, s a_z z + s a_x x <= 0 reads x <= |a_z / a_x| z. The
// link-only set-up reads the integer as the row's binary (x <= u_x z when
// the row's bound at z = 1 is x's own bound).
void rule_class17(setup &S, const row_terms &r) {
  const lmat *ar = S.sv->lp->arow;
  int z = -1, x = -1;
  double az = 0, ax = 0;
  for (int p = r.first; p < r.end; ++p) {
    const int j = ar->indices[p];
    if (!unfixed(S, j)) continue;
    if (S.sv->ip->intmap[j] >= 0) z = j, az = ar->values[p];
    else x = j, ax = ar->values[p];
  }
  if (z < 0 || x < 0) return;
  cutgenar *cg = S.cg;
  const double ratio = std::fabs(az / ax), s = r.s, b = r.b, zt = S.sv->zero_tol;
  const double lz = cg->col_lb[z], lx = cg->col_lb[x], uz = cg->col_ub[z], ux = cg->col_ub[x];
  const bool down = s * az < 0 && s * ax > 0, up = s * az > 0 && s * ax < 0;
  if (is_reduced(S)) {
    if (down && uz < kBig && b / ax + ratio * uz <= ux) {
      if (b == 0 && std::fabs(ux - ratio * uz) <= zt) set_upper_link(S, x, z + 1, 0);
      else set_row_ref(cg->ivub_link, x, r.i);
    } else if (up && lz > -kInf28 && lx <= (b - az * lz) / ax) {
      set_row_ref(cg->ivlb_link, x, r.i);
    }
    return;
  }
  if (is_loop(S)) {
    const bool at_zero = b == 0 && lz == 0 && lx == 0 && ratio < kBig;
    if (at_zero && down && std::fabs(ax) * ux > std::fabs(az)) {
      set_upper_link_coef(S, x, z, ratio, true);
    } else if (at_zero && up && cg->ivlb_coef && cg->ivlb_link[x] <= 0) {
      set_lower_link(S, x, z + 1, ratio);
      cg->col_flags[x] |= 4;
    }
    return;
  }
  if (b == 0 && cg->ivub_coef && down && lz == 0 && lx == 0 && ratio < kBig) {
    cg->row_marks[r.i] |= 0x40;
    set_upper_link_coef(S, x, z, ratio, false);
  } else if (up && ratio < kBig && lx > -kInf28 && lx <= (b - az * lz) / ax) {
    set_row_ref(cg->ivlb_link, x, r.i);
  }
}

namespace {

// One side of a class-33 row (by the sign of the sense-normalised coefficient).
struct side33 {
  int count = 0, cont = 0, gen = 0;  // columns, continuous ones, integers of range above 1.5
  int last = -1;                     // last column of the side
  double last_abs = 0;               // its |a|
};

}  // namespace

// Class 33: one general integer z with continuous columns (or further
// general integers); every column starts at 0 or above.
void rule_class33(setup &S, const row_terms &r, bool eq) {
  const search_view &sv = *S.sv;
  const lmat *ar = sv.lp->arow;
  cutgenar *cg = S.cg;
  const double tiny = std::fmin(sv.int_tol, 1e-6);
  auto general = [&](int j) {
    return sv.ip->intmap[j] >= 0 && cg->col_ub[j] - cg->col_lb[j] > 1.5;
  };
  side33 neg, pos;
  int s = r.s;
  for (int p = r.first; p < r.end; ++p) {
    const int j = ar->indices[p];
    if (cg->col_lb[j] < -tiny) return;
    side33 &d = s * ar->values[p] < 0 ? neg : pos;
    ++d.count;
    d.cont += sv.ip->intmap[j] < 0;
    d.gen += general(j);
    d.last = j, d.last_abs = std::fabs(ar->values[p]);
  }
  if (eq && neg.count == 1 && neg.gen == 1 && pos.count == 1) std::swap(neg, pos), s = -s;
  if (std::fabs(r.b) >= sv.zero_tol) return;
  auto qualifies = [&](int j) {
    return cg->col_ub[j] - cg->col_lb[j] >= tiny && (sv.ip->intmap[j] < 0 || general(j));
  };
  for (int p = r.first; p < r.end; ++p) {
    const int j = ar->indices[p];
    const double sa = s * ar->values[p], a = std::fabs(ar->values[p]);
    if (!qualifies(j)) continue;
    if (sa > 0 && cg->ivub_coef && neg.count == 1 && neg.gen == 1 &&
        (pos.cont >= 1 || pos.gen >= 2) && j != neg.last) {
      cg->row_marks[r.i] |= 0x40;
      set_upper_link_coef(S, j, neg.last, std::fmin(cg->col_ub[j], neg.last_abs / a), false);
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
void two_term_propagation(setup &S) {
  const search_view &sv = *S.sv;
  const lpdata &lp = *sv.lp;
  const lmat *ac = lp.acol, *ar = lp.arow;
  cutgenar *cg = S.cg;
  if (!ac || !ar || !lp.has_acol) return;
  const bool flags = !is_reduced(S);
  for (int k = 0; k < S.n; ++k) {
    if (sv.ip->intmap[k] >= 0 || !(cg->col_ub[k] < kBig) || (flags && (cg->col_flags[k] & 2)) ||
        (lp.colflags[k] & COLF_NONLINEAR))
      continue;
    for (int q = ac->starts[k]; q < ac->starts[k + 1]; ++q) {
      const int i = ac->indices[q];
      const int cls = lp.rowclass[i];
      if ((lp.rowflags[i] & (ROWF_REMOVED | ROWF_NONLINEAR)) ||
          (cls != RCLS_CONT && cls != RCLS_CONT_EQ))
        continue;
      if (ar->starts[i + 1] - ar->starts[i] != 2) continue;
      const int p0 = ar->starts[i];
      const int o = ar->indices[p0] == k ? ar->indices[p0 + 1] : ar->indices[p0];
      const double ao = ar->indices[p0] == k ? ar->values[p0 + 1] : ar->values[p0];
      const double s = lp.rowtype[i] == LPD_ROW_GE ? -1 : 1;
      const int ul = cg->ivub_link[o];
      // o must start at 0 for "o is 0 when its literal is" to hold.
      if (o == k || !unfixed(S, o) || ul <= 0 || (flags && (cg->col_flags[o] & 2)) ||
          cg->col_lb[o] < 0)
        continue;
      if (!(s * ac->values[q] > 0 && s * ao < 0 && std::fabs(cg->row_rhs[i]) < sv.zero_tol))
        continue;
      if (cg->ivub_link[k] > 0 && !(literal_value(S, ul) < literal_value(S, cg->ivub_link[k])))
        continue;
      set_row_switch(S, i, ul);
      cg->ivub_link[k] = ul;
      if (flags) cg->ivub_src27[k] = 0;
    }
  }
}

// Classes 19, 20, 27: the row's first binary switches the other columns. A
// column is bounded by the switch only when it lies on the row's positive
// side (sense-normalised) and starts at 0.
void rule_one_binary(setup &S, const row_terms &r, int cls) {
  const search_view &sv = *S.sv;
  const lmat *ar = sv.lp->arow;
  int y = -1, pos = 0;
  double V = 0;
  for (int p = r.first; p < r.end; ++p)
    if (unfixed(S, ar->indices[p]) && binary(S, ar->indices[p])) {
      y = ar->indices[p], V = ar->values[p], pos = p - r.first;
      break;
    }
  if (y < 0) return;
  const double W = r.s * V, zt = sv.zero_tol;
  const bool plain = W <= 0 && std::fabs(r.b) < zt, compl_ = W > 0 && std::fabs(r.b - V) < zt;
  if (!plain && !compl_) return;
  cutgenar *cg = S.cg;
  set_row_switch(S, r.i, y + 1);
  if (is_full(S)) cg->row_bin_pos[r.i] = pos + 1;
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
  if (unit && is_full(S)) cg->row_bin_pos[r.i] = -cg->row_bin_pos[r.i];
}

// Class 8: one binary with continuous columns; at most one column on the
// row's negative side, which gets a lower link.
void rule_class8(setup &S, const row_terms &r) {
  const search_view &sv = *S.sv;
  const lmat *ar = sv.lp->arow;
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

}  // namespace ivbnd
