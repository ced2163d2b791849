// Relaxation rows of functions of several variables: tangent planes at
// points of the box (valid on the convex side), the secant plane through
// n + 1 cumulative corners of the box (valid on the other side), and the two
// planes of a triangulated rectangle known by its corner values.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "global/envelope/envelope.h"
#include "instruct/code_builder.h"
#include "instruct/instruct.h"
#include "linalg/dense.h"

namespace {

// The next double above 1e29 as an inclusive limit, so a value of exactly 1e29 still passes the
// test in BuildMultiDimTangentCons, as does one rounding step above it.
const double kMaxValue = std::nextafter(1e29, std::numeric_limits<double>::infinity());
constexpr double kMaxGradient = 1e22;
constexpr double kMaxCornerValue = 1e15;
// Result of ZQgetMatrixSoln that BuildMultiDimSecantCons turns into success without a row; its
// other nonzero results are returned as errors.
constexpr int kSingularSystem = 2598;

int words(Equation &list, std::initializer_list<int> w) {
  for (int k : w)
    if (int rc = PushInstKode(list, k)) return rc;
  return 0;
}

// `point` is indexed by model variable through vars[i], while `lower` and `upper` are indexed by
// the position i in the argument list. The bounds are inclusive and have no tolerance, so the box
// corners that BuildMultiDimEnvelope passes count as inside.
bool inside(const double *point, int n, const int *vars, const double *lower, const double *upper) {
  for (int i = 0; i < n; ++i)
    if (point[vars[i]] < lower[i] || point[vars[i]] > upper[i]) return false;
  return true;
}

// Value and the listed gradient components (0 for fixed variables) at the point.
int tangent_data(ZQmodel *eval, int list, int start, int end, double *point, int n,
                 const int *vars, const double *lower, const double *upper, double *f,
                 std::vector<double> &g) {
  // The gradient comes back with one slot per model variable, so the buffer has the full variable
  // count; the loop below then picks the n arguments out into g, in the order of vars.
  std::vector<double> full(static_cast<size_t>(eval->instr->vars.count), 0.0);
  const int rc = exec_instruct(eval, -2, list, -1, 0, start, end, point, nullptr, nullptr, f,
                               full.data(), nullptr, nullptr, false);
  if (rc) return rc;
  const double flt = envelope_flttol(eval);
  g.assign(static_cast<size_t>(n), 0.0);
  // A variable whose bounds agree within FLTTOL keeps slope 0. With both bounds at 3 and a
  // derivative of 1e25, the stored 0 stops that derivative from failing the kMaxGradient test and
  // losing the whole row.
  for (int i = 0; i < n; ++i)
    if (std::fabs(lower[i] - upper[i]) > flt) g[static_cast<size_t>(i)] = full[static_cast<size_t>(vars[i])];
  return 0;
}

// z = a x + b y + c through three points (x_k, y_k, z_k).
void plane(const double p[3][3], double *a, double *b, double *c) {
  const double dx2 = p[1][0] - p[0][0], dy2 = p[1][1] - p[0][1], dz2 = p[1][2] - p[0][2];
  const double dx3 = p[2][0] - p[0][0], dy3 = p[2][1] - p[0][1], dz3 = p[2][2] - p[0][2];
  // Cramer's rule on the differences from the first point. D is zero when the three points lie on
  // one line in the x-y plane, so the caller must rule that out first. For (0,0,1), (2,0,5) and
  // (0,1,4), D = 2, which gives a = 2, b = 3 and c = 1.
  const double D = dx2 * dy3 - dx3 * dy2;
  *a = (dz2 * dy3 - dz3 * dy2) / D;
  *b = (dx2 * dz3 - dx3 * dz2) / D;
  *c = p[0][2] - *a * p[0][0] - *b * p[0][1];
}

// Writes the postfix form of z - a x - b y - c. Each product is subtracted as soon as it is
// complete, so the running difference stays beneath the next term's operands; AddConstraint then
// closes the words as one row against 0.
int plane_row(Equation &list, NumberTable &nums, int z, int x, int y, double a, double b, double c,
              char type) {
  int rc = words(list, {EP_PUSH_VAR, z});
  if (!rc) rc = PushNumber(list, nums, a);
  if (!rc) rc = words(list, {EP_PUSH_VAR, x, EP_MULTIPLY, EP_MINUS});
  if (!rc) rc = PushNumber(list, nums, b);
  if (!rc) rc = words(list, {EP_PUSH_VAR, y, EP_MULTIPLY, EP_MINUS});
  if (!rc) rc = PushNumber(list, nums, c);
  if (!rc) rc = PushInstKode(list, EP_MINUS);
  return rc ? rc : AddConstraint(list, type);
}

}  // namespace

int BuildMultiDimTangentCons(Equation &list, NumberTable &nums, int y, int n, const int *vars,
                             const double *point, float, double f0, const double *grad,
                             char type) {
  // Both limit tests are written as a negated <= so that a NaN is refused as well. They run before
  // the first word is pushed, so a refused row leaves nothing behind in the list.
  if (!(std::fabs(f0) <= kMaxValue)) return 0;
  for (int i = 0; i < n; ++i)
    if (!(std::fabs(grad[i]) <= kMaxGradient)) return 0;
  int rc = words(list, {EP_PUSH_VAR, y});
  if (!rc) rc = PushNumber(list, nums, f0);
  // The EP_MINUS at the head of each pass closes what came before: y - f0 in the first pass, the
  // previous product in later ones. The one after the loop closes the last product, or y - f0
  // itself when n is 0.
  for (int i = 0; i < n && !rc; ++i) {
    rc = PushInstKode(list, EP_MINUS);
    if (!rc) rc = PushNumber(list, nums, grad[i]);
    if (!rc) rc = words(list, {EP_PUSH_VAR, vars[i]});
    if (!rc) rc = PushNumber(list, nums, point[vars[i]]);
    if (!rc) rc = words(list, {EP_MINUS, EP_MULTIPLY});
  }
  if (!rc) rc = PushInstKode(list, EP_MINUS);
  return rc ? rc : AddConstraint(list, type);
}

int BuildMultiDimTangentCuts(ZQmodel *model, int list, int start, int end, double *point, int y,
                             int n, const int *vars, const double *lower, const double *upper,
                             int sense) {
  // `sense` describes the curvature over the box only, so a tangent taken at a point outside it is
  // not written.
  if (!inside(point, n, vars, lower, upper)) return 0;
  double f = 0;
  std::vector<double> g;
  try {
    if (int rc = tangent_data(model, list, start, end, point, n, vars, lower, upper, &f, g))
      return envelope_missing(rc) ? 0 : rc;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  Instruction &st = *model->instr;
  return BuildMultiDimTangentCons(st.con, st.nums, y, n, vars, point, 0.0f, f, g.data(),
                                  sense == 1 ? 'G' : 'L');
}

// Evaluates on `eval` but writes to `target`, where the cut is stored twice: as postfix words in
// the instruction list and as a linear row of the model. `point` must therefore be indexed alike
// for both models.
int AddMultiDimTangCuts(ZQmodel *target, ZQmodel *eval, int list, int start, int end,
                        double *point, int y, int n, const int *vars, const double *lower,
                        const double *upper, int sense) {
  if (!inside(point, n, vars, lower, upper)) return 0;
  double f = 0;
  std::vector<double> g, coef;
  std::vector<int> cols;
  try {
    if (int rc = tangent_data(eval, list, start, end, point, n, vars, lower, upper, &f, g))
      return envelope_missing(rc) ? 0 : rc;
    Instruction &st = *target->instr;
    const char type = sense == 1 ? 'G' : 'L';
    // BuildMultiDimTangentCons also returns 0 when it refuses a row, so only the row count tells
    // whether one was written. Without the check below, the linear row could be added with no
    // instruction row to match it.
    const int rows = st.con.nrows;
    if (int rc = BuildMultiDimTangentCons(st.con, st.nums, y, n, vars, point, 0.0f, f, g.data(),
                                          type))
      return rc;
    if (st.con.nrows != rows + 1) return 0;
    // Moves the constants of y - f - sum g_i (x_i - p_i) to the right side. For f = x1^2 + x2^2 at
    // (1, 2), f is 5 and g is (2, 4), so rhs = 5 - 2 - 8 = -5 and the row reads y - 2 x1 - 4 x2 >=
    // -5.
    double rhs = f;
    for (int i = 0; i < n; ++i) {
      coef.push_back(-g[static_cast<size_t>(i)]), cols.push_back(vars[i]);
      rhs -= g[static_cast<size_t>(i)] * point[vars[i]];
    }
    coef.push_back(1), cols.push_back(y);
    const int beg[2] = {0, n + 1};
    if (int rc = ZQaddConstraints(target, 1, &type, nullptr, beg, coef.data(), cols.data(), &rhs))
      return rc;
    // Taking the maximum with the current size means the array can grow here but not shrink, which
    // keeps the constants of other rows.
    st.con.constant.resize(std::max<size_t>(st.con.constant.size(), static_cast<size_t>(st.con.nrows) + 1));
    st.con.constant[static_cast<size_t>(st.con.nrows) - 1] = rhs;
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  return 0;
}

int BuildMultiDimSecantCons(ZQmodel *model, int list, int start, int end, int y, int n,
                            const int *vars, const double *lower, const double *upper, int sense) {
  // The unknowns are the n slopes followed by the constant, so n + 1 corners give a square system.
  const int m = n + 1;
  std::vector<double> point, A, rhs, sol;
  try {
    point.assign(static_cast<size_t>(model->instr->vars.count), 0.0);
    A.assign(static_cast<size_t>(m) * m, 0.0), rhs.assign(static_cast<size_t>(m), 0.0);
    sol.assign(static_cast<size_t>(m), 0.0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  // With n = 2 the corners are (lower, lower), (upper, lower) and (upper, upper).
  for (int k = 0; k <= n; ++k) {  // corner k: x_1..x_k at their upper bounds
    for (int i = 0; i < n; ++i) {
      const double c = i < k ? upper[i] : lower[i];
      point[static_cast<size_t>(vars[i])] = c;
      A[static_cast<size_t>(k) * m + i] = c;
    }
    A[static_cast<size_t>(k) * m + n] = 1;
    double f = 0;
    const int rc = exec_instruct(model, 1, list, -1, 0, start, end, point.data(), nullptr, nullptr,
                                 &f, nullptr, nullptr, nullptr, false);
    if (rc) return envelope_missing(rc) ? 0 : rc;
    // One corner with a missing, NaN or too large value gives up the whole plane. No word has been
    // pushed yet at this stage.
    if (!(std::fabs(f) <= kMaxCornerValue)) return 0;
    rhs[static_cast<size_t>(k)] = f;
  }
  // A variable with equal bounds makes two corners equal: no plane.
  if (int rc = ZQgetMatrixSoln(m, A.data(), rhs.data(), sol.data()))
    return rc == kSingularSystem ? 0 : rc;
  Instruction &st = *model->instr;
  Equation &eq = st.con;
  int rc = words(eq, {EP_PUSH_VAR, y});
  for (int i = 0; i < n && !rc; ++i) {
    rc = PushNumber(eq, st.nums, sol[static_cast<size_t>(i)]);
    if (!rc) rc = words(eq, {EP_PUSH_VAR, vars[i], EP_MULTIPLY, EP_MINUS});
  }
  if (!rc) rc = PushNumber(eq, st.nums, sol[static_cast<size_t>(n)]);
  if (!rc) rc = PushInstKode(eq, EP_MINUS);
  // The type is the opposite of the one the tangents get for the same sense.
  return rc ? rc : AddConstraint(eq, sense == 1 ? 'L' : 'G');
}

int BuildMultiDimEnvelope(ZQmodel *model, int list, int start, int end, const double *point, int y,
                          int n, const int *vars, const double *lower, const double *upper,
                          int sense) {
  std::vector<double> p;
  try {
    p.assign(static_cast<size_t>(model->instr->vars.count), 0.0);
  } catch (const std::bad_alloc &) {
    return ZQERR_OUT_OF_MEMORY;
  }
  // A tangent that is skipped returns 0, so the remaining points and the secant are still tried.
  // For bounds [0, 4] and [2, 6] the fixed points are (0, 2), (4, 6) and (2, 4). The caller's
  // point comes last and adds no row when it is outside the box.
  for (int which = 0; which < 4; ++which) {
    if (which == 3 && !point) break;
    for (int i = 0; i < n; ++i) {
      const size_t j = static_cast<size_t>(vars[i]);
      p[j] = which == 0 ? lower[i] : which == 1 ? upper[i] : which == 2 ? (lower[i] + upper[i]) / 2 : point[j];
    }
    if (int rc = BuildMultiDimTangentCuts(model, list, start, end, p.data(), y, n, vars, lower,
                                          upper, sense))
      return rc;
  }
  return BuildMultiDimSecantCons(model, list, start, end, y, n, vars, lower, upper, sense);
}

int Build2DCornerEnvlp(Equation &list, NumberTable &nums, double x_lo, double x_hi, double y_lo,
                       double y_hi, double f_ll, double f_lh, double f_hl, double f_hh, int z,
                       int x, int y, int lower) {
  // A rectangle without area has no triangulation: no planes.
  if (!(x_hi != x_lo) || !(y_hi != y_lo)) return 0;
  const double ll[3] = {x_lo, y_lo, f_ll}, lh[3] = {x_lo, y_hi, f_lh};
  const double hl[3] = {x_hi, y_lo, f_hl}, hh[3] = {x_hi, y_hi, f_hh};
  // The plane through ll, lh and hh takes f_hl + d at hl: the diagonal ll-hh
  // keeps the fourth corner on the bounding side for upper planes when
  // d >= 0 and for lower planes when d <= 0; otherwise the diagonal lh-hl.
  const double d = f_ll + f_hh - f_lh - f_hl;
  // For x y on [0, 1] by [0, 2] the corner values are 0, 0, 0 and 2, so d = 2. The lower planes
  // then use the diagonal lh-hl and give z >= 2x + y - 2 and z >= 0; the upper planes use ll-hh
  // and give z <= 2x and z <= y. When d is 0 the four corners share one plane and either diagonal
  // serves.
  const bool main_diagonal = lower ? d <= 0 : d >= 0;
  // Each triple holds both ends of the chosen diagonal and one of the two other corners. Three
  // corners of a rectangle with area are not on one line, so the divisor in plane() is not zero in
  // exact arithmetic.
  const double *on_main[2][3] = {{ll, lh, hh}, {ll, hl, hh}};
  const double *on_other[2][3] = {{lh, hl, hh}, {ll, lh, hl}};
  for (int t = 0; t < 2; ++t) {
    double p[3][3];
    for (int k = 0; k < 3; ++k) {
      const double *corner = (main_diagonal ? on_main : on_other)[t][k];
      std::copy(corner, corner + 3, p[k]);
    }
    double a = 0, b = 0, c = 0;
    plane(p, &a, &b, &c);
    if (int rc = plane_row(list, nums, z, x, y, a, b, c, lower ? 'G' : 'L')) return rc;
  }
  return 0;
}

// Has the signature qsort expects. Explicit comparisons are used because a difference converted to
// int would make 0.2 and 0.7 look equal.
int compare_pt_sort(const void *a, const void *b) {
  const double u = *static_cast<const double *>(a), v = *static_cast<const double *>(b);
  return u < v ? -1 : u > v ? 1 : 0;
}
