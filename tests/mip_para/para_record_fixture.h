// A search record loaded on the branch-and-bound fixture's model with its
// tree opened, for the tests of the parallel search's parts.
#pragma once

#include <gtest/gtest.h>

#include "mip/bnb/bnb_internal.h"
#include "mip_bnb/bnb_fixture.h"
#include "model/model.h"

namespace tarvo_test {

class ParaRecord : public BnbTest {
 protected:
  void open(const DenseMip &d) {
    load(d);
    plain();
    lt_time now = lt_get_realtime();
    ASSERT_EQ(bnb_load(&b_, model_, nullptr, model_->BandBPam_, model_->BandBPam_, now, 0, 0, now,
                       nullptr, msg_),
              0);
    loaded_ = true;
    ASSERT_EQ(bnb_init_loop(&b_, 0), 0);
  }
  void TearDown() override {
    if (loaded_) bnb_unload(&b_);
    BnbTest::TearDown();
  }
  bnbdata b_{};
  char msg_[1024] = {};
  bool loaded_ = false;
};

}  // namespace tarvo_test
