// Small nonconvex models with known global optima, shared by the global
// solver's tests: each builds its instruction lists into a Lists fixture.
#pragma once

#include "instruct/lists_fixture.h"

namespace tarvo_test::global_models {

// sin x + 0.1 x on [0, 10]
inline void sin_line(Lists &l) {
  l.nvars = 1, l.lb = {0}, l.ub = {10}, l.start = {0};
  l.objective().x(0).op(EP_SIN).c(0.1).x(0).op(EP_MULTIPLY).op(EP_PLUS);
}

inline void x_sin_x(Lists &l) {
  l.nvars = 1, l.lb = {0}, l.ub = {8}, l.start = {1};
  l.objective().x(0).x(0).op(EP_SIN).op(EP_MULTIPLY);
}

// 4x^2 - 2.1x^4 + x^6/3 + xy - 4y^2 + 4y^4
inline void camel(Lists &l) {
  l.nvars = 2, l.lb = {-3, -2}, l.ub = {3, 2}, l.start = {0, 0};
  l.objective().c(4).x(0).c(2).op(EP_POWER).op(EP_MULTIPLY);
  l.c(2.1).x(0).c(4).op(EP_POWER).op(EP_MULTIPLY).op(EP_MINUS);
  l.x(0).c(6).op(EP_POWER).c(3).op(EP_DIVIDE).op(EP_PLUS);
  l.x(0).x(1).op(EP_MULTIPLY).op(EP_PLUS);
  l.c(4).x(1).c(2).op(EP_POWER).op(EP_MULTIPLY).op(EP_MINUS);
  l.c(4).x(1).c(4).op(EP_POWER).op(EP_MULTIPLY).op(EP_PLUS);
}

// -(x - 1)^2 - (y - 2)^2 on [0, 3]^2
inline void concave(Lists &l) {
  l.nvars = 2, l.lb = {0, 0}, l.ub = {3, 3}, l.start = {1, 2};
  l.objective().x(0).c(1).op(EP_MINUS).c(2).op(EP_POWER).op(EP_NEGATE);
  l.x(1).c(2).op(EP_MINUS).c(2).op(EP_POWER).op(EP_MINUS);
}

// Haverly's first pooling problem: A, B to the pool, px, py from it, cx, cy
// bypass, p the pool's sulfur quality.
inline void haverly(Lists &l) {
  l.nvars = 7;
  l.lb = {0, 0, 0, 0, 0, 0, 1}, l.ub = {300, 300, 100, 200, 100, 200, 3};
  l.start = {0, 0, 0, 0, 0, 0, 2};
  l.objective().c(6).x(0).op(EP_MULTIPLY).c(16).x(1).op(EP_MULTIPLY).op(EP_PLUS).x(4).op(EP_PLUS);
  l.c(5).x(5).op(EP_MULTIPLY).op(EP_MINUS).c(9).x(2).op(EP_MULTIPLY).op(EP_MINUS);
  l.c(15).x(3).op(EP_MULTIPLY).op(EP_MINUS);
  l.constraint('E').x(0).x(1).op(EP_PLUS).x(2).op(EP_MINUS).x(3).op(EP_MINUS);
  l.constraint('E').x(6).x(2).x(3).op(EP_PLUS).op(EP_MULTIPLY).c(3).x(0).op(EP_MULTIPLY).op(EP_MINUS);
  l.x(1).op(EP_MINUS);
  l.constraint('L').x(6).x(2).op(EP_MULTIPLY).c(2.5).x(2).op(EP_MULTIPLY).op(EP_MINUS);
  l.c(0.5).x(4).op(EP_MULTIPLY).op(EP_MINUS);
  l.constraint('L').x(6).x(3).op(EP_MULTIPLY).c(1.5).x(3).op(EP_MULTIPLY).op(EP_MINUS);
  l.c(0.5).x(5).op(EP_MULTIPLY).op(EP_PLUS);
  l.constraint('L').x(2).x(4).op(EP_PLUS).c(100).op(EP_MINUS);
  l.constraint('L').x(3).x(5).op(EP_PLUS).c(200).op(EP_MINUS);
}

// cos(n + 0.5) y + y^2 / 4, n in {0..6} integer, y in [-3, 3]
inline void cos_minlp(Lists &l) {
  l.nvars = 2, l.vartypes = "IC", l.lb = {0, -3}, l.ub = {6, 3}, l.start = {0, 0};
  l.objective().x(0).c(0.5).op(EP_PLUS).op(EP_COS).x(1).op(EP_MULTIPLY);
  l.x(1).c(2).op(EP_POWER).c(4).op(EP_DIVIDE).op(EP_PLUS);
}

// x y - 3x - 2y, x in {0..4} integer, y in [0, 4], x + y <= 4.5
inline void bilinear_minlp(Lists &l) {
  l.nvars = 2, l.vartypes = "IC", l.lb = {0, 0}, l.ub = {4, 4}, l.start = {0, 0};
  l.objective().x(0).x(1).op(EP_MULTIPLY).c(3).x(0).op(EP_MULTIPLY).op(EP_MINUS);
  l.c(2).x(1).op(EP_MULTIPLY).op(EP_MINUS);
  l.constraint('L').x(0).x(1).op(EP_PLUS).c(4.5).op(EP_MINUS);
}

}  // namespace tarvo_test::global_models
