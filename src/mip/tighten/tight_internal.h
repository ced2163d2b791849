// Small helpers shared by the files of the tightening family: row and column
// views of the working record, the integer-bound conventions, the objective
// sense and limits. Nothing outside src/mip/tighten/ includes this header.
#pragma once

#include <cmath>

#include "mip/data/lpdata.h"
#include "mip/data/lpdata_activity.h"
#include "mip/tighten/tighten.h"
#include "model/model.h"

namespace tight {

constexpr double INF = 1e30;
constexpr int ILO = -2147483646;  // integer lower bound: -inf at or below
constexpr int IUP = 2147483645;   // integer upper bound: +inf at or above
// Integer flag of a column fixed for good at the top of the tree: the same bit
// as "handled as not integer", which is what a column fixed for good is.
constexpr int IPF_FIXED_TOP = IPF_NOT_INT;

inline int row_class(const lpdata &lp, int i) { return static_cast<unsigned char>(lp.rowclass[i]); }
// Orientation of a set row: +1 for class 3, -1 for class 15, 0 for other rows.
inline int set_row_sign(const lpdata &lp, int i) {
  const int c = row_class(lp, i);
  return c == 3 ? 1 : c == 15 ? -1 : 0;
}
// Whether column j belongs to the block being searched (always true when the
// search is not split into blocks).
inline bool in_block(const bnbdata *b, int j) {
  return !(b->ntrees > 0 && b->cur_tree >= 0 && b->col_tree) || b->col_tree[j] == b->cur_tree + 1;
}
inline double sense(const bnbdata *b) { return b->lp.objsign < 0 ? -1.0 : 1.0; }
inline bool has_incumbent(const bnbdata *b) { return std::fabs(b->best_obj) < INF; }
// Objective coefficients of the working model.
inline const double *cost(const bnbdata *b) { return b->model->cost; }
// Integer position of column j, -1 for a continuous column.
inline int ipos(const bnbdata *b, int j) { return (j >= 0 && j < b->lp.n) ? b->ip.intmap[j] : -1; }
// Integer bounds as doubles (infinite ones as +-1e30).
inline double dlo(int v) { return v <= ILO ? -INF : static_cast<double>(v); }
inline double dup(int v) { return v >= IUP ? INF : static_cast<double>(v); }

// Column view of lpdata's column-wise matrix.
struct colview {
  int len;
  const int *rows;
  const double *vals;
};
inline colview column(const lpdata &lp, int j) {
  const int s = lp.acol->starts[j], e = lp.acol->starts[j + 1];
  return {e - s, lp.acol->indices + s, lp.acol->values + s};
}
inline colview row(const lpdata &lp, int i) {
  const int s = lp.arow->starts[i], e = lp.arow->starts[i + 1];
  return {e - s, lp.arow->indices + s, lp.arow->values + s};
}

// Recomputes row i's activity bounds over the given real bounds and the
// record's integer bounds.
inline void refresh_row(bnbdata *b, int i, const double *lo, const double *up, const double *rhs) {
  lpdata_setup_rowbounds_irow_prob(b->model, &b->lp, lo, up, rhs ? rhs : b->rhs, b->ip.intmap,
                                   b->ip.ilb, b->ip.iub, i);
}
inline void refresh_obj_if_unsafe(bnbdata *b, const double *lo, const double *up) {
  if (b->lp.obj_flags & OBJF_UNSAFE)
    lpdata_setup_rowbounds_obj(&b->lp, lo, up, b->ip.intmap, b->ip.ilb, b->ip.iub, nullptr);
}

// Sets one real bound of column j in the working model.
inline void model_lower(bnbdata *b, int j, double v) { bnb_ZQmodifyLowerBounds(b, 1, &j, &v); }
inline void model_upper(bnbdata *b, int j, double v) { bnb_ZQmodifyUpperBounds(b, 1, &j, &v); }

// Integer bound changes at the root: integer bounds, activity bounds and the
// working model together (the working real bounds are the caller's business).
void root_set_ilb(bnbdata *b, int k, int v);
void root_set_iub(bnbdata *b, int k, int v);
// Fixes binary j at v (0 or 1) for good: working bound, integer bound with
// the row activities, the working model, and the count of top fixings.
void tree_fix_binary_top(bnbdata *b, int j, int v);

}  // namespace tight

// The sweep's rounding of one integer position (tight_ip.cpp): -1 crossing,
// else 0 with the sides to apply in *dolo / *doup. dead_rows (or null) as
// in find_imply_bounds_int; it is read only for a column whose bounds are
// both finite and within the range the row screen allows for.
int tight_round_column(bnbdata *bnb, int k, bool objrow, double objlimit, const double *rhs,
                       const double *collo, const double *colup, int *newlb, int *newub,
                       double *xlo, double *xup, int *dolo, int *doup,
                       const unsigned char *dead_rows = nullptr);

// ---------------------------------------------------------------------------
// Services of the branch-and-bound driver used by the root loops. They are
// the driver's own functions (src/mip/bnb/); the driver keeps their header
// to itself, so the few used here are declared once, as it declares them.
void bnb_optimizeLP(bnbdata *bnb, int *status, int kind, double node_bound, int use_cutoff);
int check_lpstatus(bnbdata *bnb, int status, int first, int *err, char *msgbuf);
int bnb_update_global_bound(bnbdata *bnb, const double *x, int add_objcut, int event, int where,
                            double bound, double timlim);
int bnb_update_ipsol(bnbdata *bnb, const double *x, int node, int print, int fix, double obj,
                     double timlim, int *status, int source);
void bnb_set_bestbound(bnbdata *bnb, double bound);
double bnb_get_globalbound_opt(bnbdata *bnb);

namespace tight {
// Root fixing quantities shared by the reduced-cost passes.
struct rc_setting {
  bool open;      // the gate lets fixing run
  bool has_g;     // a cutoff is known
  double g;       // the cutoff, model sense
  double gap;     // |incumbent cutoff * s - root objective|
  double R;       // scale of the margin
  double Q;       // margin gap + max(1, gap) R
  double f;       // fixing factor
};
rc_setting root_rc_setting(bnbdata *b);
// Objective probing over the driver's cost list against the limits U and L
// (model sign); 1 when a binary was fixed (integer and activity bounds, lo/up).
int objective_probing(bnbdata *b, double *lo, double *up, double U, double L);
// Caps semi-continuous columns through the root duals of their lower links
// and raises their levels through their upper links (coefs, when given,
// counts the lower-link coefficients raised); the number of bounds changed.
int sc_cap_pass(bnbdata *b, const rc_setting &r, int *coefs = nullptr);
// Range cut [*nl, *nu] of integer column j (lower bound lb) against its
// semi-continuous level: values between 0 and the level are not taken.
void sc_adjust_range(const bnbdata *b, int j, int lb, int *nl, int *nu);
// The same range against the record's semi-continuous levels (sc_level) of
// the two-column link rows: a range at the upper side (at_up) whose lower
// bound is positive rises to the level; one at the lower side whose upper
// bound stays below the level drops to 0 (in the tree, to the lower bound
// wlb when that is larger). True when a level applied.
bool level_adjust_range(const bnbdata *b, int j, bool at_up, int wlb, bool tree, int *nl, int *nu);
// Mip print level of the working model.
int mip_printlevel(const bnbdata *b);
// Dual fixing of a semi-continuous column x's switch: w its signed reduced
// cost, f the cost factor, M the margin, eps the least |w| that counts, xup
// x's upper bound in the box the dual bound was taken over (whose lower
// bound of x the caller has checked to be 0). A column the duals send to
// its upper bound pays |w| f times that bound when its switch is off, one
// they keep at 0 pays |w| f times its level when the switch is on. 1 the
// switch is fixed on, -1 off, 0 neither.
inline int sc_switch_fixing(const SClink &e, double w, double f, double M, double eps, double xup) {
  const double cost = std::fabs(w) * f;
  if (w < -eps && xup < INF && M < cost * xup) return 1;
  if (w > eps && M < cost * e.ratio) return -1;
  return 0;
}
}  // namespace tight

// Reduced-cost tightening of continuous columns on bound copies (root).
int bnb_rec_cost_fixing_ini_cont(bnbdata *bnb, double *lower, double *upper);

namespace tight {
// Tree recording (tight_tree_record.cpp).
bool tree_at_root(const bnbdata *b, int node);
int tree_record_int(bnbdata *b, int node, bool upper, int j, int value, const int *lomark,
                    const int *upmark);
int tree_record_cont(bnbdata *b, int node, bool upper, int j, double value);
}  // namespace tight
