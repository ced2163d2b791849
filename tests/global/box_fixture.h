// Small helpers for the box tests: an owned box record of a given capacity
// and a one-box work box filled from bounds.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "global/bnb/gop.h"

namespace tarvo_test {

struct BoxPtr {
  Box *b = nullptr;
  BoxPtr(int capacity, int nvars) {
    b = static_cast<Box *>(std::calloc(1, sizeof(Box)));
    EXPECT_EQ(AllocBox(b, capacity, nvars), 0);
  }
  ~BoxPtr() { FreeBox(b); }
  BoxPtr(const BoxPtr &) = delete;
  BoxPtr &operator=(const BoxPtr &) = delete;
  Box *operator->() const { return b; }
  operator Box *() const { return b; }
  // Slot k's bounds of variable j.
  double lb(int k, int j) const { return b->box_lb[k * b->nvars + j]; }
  double ub(int k, int j) const { return b->box_ub[k * b->nvars + j]; }
};

// Fills a work box with one box over [lb, ub], point pt, bound bnd.
inline void fill_box(Box *w, std::vector<double> lb, std::vector<double> ub,
                     std::vector<double> pt, double bnd = -1e30, double res = 1e30) {
  ASSERT_EQ(load_a_box(w, static_cast<int>(lb.size()), nullptr, &bnd, lb.data(), ub.data(),
                       pt.data(), nullptr, &res, nullptr),
            0);
}

}  // namespace tarvo_test
