// The corner planes of a rectangle (see corner_planes.h): the envelope
// builder's triangulation, whose diagonal follows the sign rule.
#include "global/relax/ops/corner_planes.h"

#include "global/envelope/envelope.h"

int corner_planes(Equation &con, NumberTable &nums, const CornerValues &c, int z, int x, int y,
                  char type) {
  return Build2DCornerEnvlp(con, nums, c.x_lo, c.x_hi, c.y_lo, c.y_hi, c.f_ll, c.f_lh, c.f_hl,
                            c.f_hh, z, x, y, type == 'G');
}
