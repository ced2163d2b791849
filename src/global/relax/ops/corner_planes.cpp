// The corner planes of a rectangle (see corner_planes.h). With
// d = f_ll + f_hh - f_lh - f_hl, the plane through ll, lh and hh takes the
// value f_hl + d at hl, so the diagonal ll-hh gives upper planes when d >= 0
// and lower planes when d <= 0; otherwise the diagonal lh-hl is the one.
#include "global/relax/ops/corner_planes.h"

#include "instruct/code_builder.h"

namespace {

struct Pt {
  double x, y, f;
};

int plane_row(Equation &con, NumberTable &nums, const Pt &p, const Pt &q, const Pt &r, int z, int x,
              int y, char type) {
  const double dx2 = q.x - p.x, dy2 = q.y - p.y, dz2 = q.f - p.f;
  const double dx3 = r.x - p.x, dy3 = r.y - p.y, dz3 = r.f - p.f;
  const double D = dx2 * dy3 - dx3 * dy2;
  if (D == 0) return 0;
  const double a = (dz2 * dy3 - dz3 * dy2) / D, b = (dx2 * dz3 - dx3 * dz2) / D;
  const double c = p.f - a * p.x - b * p.y;
  int rc = PushInstruction(con, EP_PUSH_VAR, z);
  if (!rc) rc = PushNumber(con, nums, a);
  if (!rc) rc = PushInstruction(con, EP_PUSH_VAR, x);
  for (int w : {EP_MULTIPLY, EP_MINUS})
    if (!rc) rc = PushInstKode(con, w);
  if (!rc) rc = PushNumber(con, nums, b);
  if (!rc) rc = PushInstruction(con, EP_PUSH_VAR, y);
  for (int w : {EP_MULTIPLY, EP_MINUS})
    if (!rc) rc = PushInstKode(con, w);
  if (!rc) rc = PushNumber(con, nums, c);
  if (!rc) rc = PushInstKode(con, EP_MINUS);
  return rc ? rc : AddConstraint(con, type);
}

}  // namespace

int corner_planes(Equation &con, NumberTable &nums, const CornerValues &c, int z, int x, int y,
                  char type) {
  if (!(c.x_hi != c.x_lo) || !(c.y_hi != c.y_lo)) return 0;
  const Pt ll{c.x_lo, c.y_lo, c.f_ll}, lh{c.x_lo, c.y_hi, c.f_lh};
  const Pt hl{c.x_hi, c.y_lo, c.f_hl}, hh{c.x_hi, c.y_hi, c.f_hh};
  const double d = c.f_ll + c.f_hh - c.f_lh - c.f_hl;
  const bool main_diagonal = type == 'L' ? d >= 0 : d <= 0;
  if (main_diagonal) {
    if (int rc = plane_row(con, nums, ll, lh, hh, z, x, y, type)) return rc;
    return plane_row(con, nums, ll, hl, hh, z, x, y, type);
  }
  if (int rc = plane_row(con, nums, lh, hl, ll, z, x, y, type)) return rc;
  return plane_row(con, nums, lh, hl, hh, z, x, y, type);
}
