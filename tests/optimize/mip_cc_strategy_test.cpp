// Registration of concurrent-run strategies: slot sizing from the thread
// counts, index checks, growth that keeps earlier registrations, paths that
// do not fit their slot, and a registered strategy reaching its thread's
// copy in a concurrent LP run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/env_model_fixture.h"
#include "model/model.h"
#include "tarvo.h"

namespace {

// Captures the model's log in a string, so that a test can tell by message whether a registration
// allocated the slots, grew them or only reserved one. The tests pair that text with direct reads
// of the model's slot array, and clear the string between calls where a message has to come from
// the latest one.
class MipCcStrategy : public tarvo_test::EnvModelTest {
 protected:
  void SetUp() override {
    EnvModelTest::SetUp();
    // A lambda without captures converts to the plain function pointer the C interface takes, so
    // the string travels through the data pointer.
    ASSERT_EQ(ZQsetModelLogfunc(
                  model_,
                  [](ZQmodel *, const char *line, void *text) {
                    *static_cast<std::string *>(text) += line;
                    return 0;
                  },
                  &log_),
              0);
  }
  std::string log_;
};

// Only its address matters: the tests compare it with the pointer stored in a slot.
int noop_strategy(ZQmodel *, int, void *) { return 0; }

TEST_F(MipCcStrategy, IndicesAreCheckedAgainstTheLargerThreadCount) {
  EXPECT_EQ(ZQsetMIPCCStrategy(nullptr, noop_strategy, 0, nullptr, nullptr),
            ZQERR_ILLEGAL_NULL_POINTER);
  // With 2 and 4 threads the larger count gives four slots, so 0 to 3 are valid and both 4 and -1
  // are refused.
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, 2), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, 4), 0);
  EXPECT_EQ(ZQsetMIPCCStrategy(model_, noop_strategy, 4, nullptr, nullptr),
            ZQERR_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(ZQsetMIPCCStrategy(model_, noop_strategy, -1, nullptr, nullptr),
            ZQERR_INDEX_OUT_OF_RANGE);
  // Position 0 means the allocation message opens the log: the slots were sized although both
  // indices were refused.
  EXPECT_EQ(log_.find("\nAllocating resources for concurrent run, nthreads:4"), 0u) << log_;
  log_.clear();
  int data = 0;
  EXPECT_EQ(ZQsetMIPCCStrategy(model_, noop_strategy, 3, "thread3.par", &data), 0);
  EXPECT_NE(log_.find("\nReserving resources for thread 3 (of 4)"), std::string::npos) << log_;
  // The four slots already exist, so a valid registration must not allocate again.
  EXPECT_EQ(log_.find("Allocating"), std::string::npos);
  ASSERT_EQ(model_->cc_nslots, 4);
  EXPECT_EQ(model_->cc_slots[3].cc_strategy, noop_strategy);
  EXPECT_STREQ(model_->cc_slots[3].cc_param_file, "thread3.par");
  // The data pointer sits on the model, not in the slot.
  EXPECT_EQ(model_->cc_strategy_data, &data);
}

TEST_F(MipCcStrategy, RaisingTheThreadCountGrowsTheSlotsAndKeepsEarlierOnes) {
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, 2), 0);
  ASSERT_EQ(ZQsetMIPCCStrategy(model_, noop_strategy, 1, "one.par", nullptr), 0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_MIP_NUM_THREADS, 6), 0);
  // Drops the first allocation's message, so that position 0 below can only match the growth.
  log_.clear();
  ASSERT_EQ(ZQsetMIPCCStrategy(model_, noop_strategy, 5, nullptr, nullptr), 0);
  EXPECT_EQ(log_.find("\nReAllocating resources for concurrent run, nthreads:6"), 0u) << log_;
  ASSERT_EQ(model_->cc_nslots, 6);
  EXPECT_EQ(model_->cc_slots[1].cc_strategy, noop_strategy);
  EXPECT_STREQ(model_->cc_slots[1].cc_param_file, "one.par");
  // Growth from 2 to 6 slots adds 2 to 5; slot 5 was just registered, so the other new ones must
  // be empty.
  for (int i : {2, 3, 4}) {
    EXPECT_EQ(model_->cc_slots[i].cc_strategy, nullptr) << i;
    EXPECT_EQ(model_->cc_slots[i].cc_param_file[0], '\0') << i;
  }
  // A null callback clears the slot; a null path keeps the registered one.
  ASSERT_EQ(ZQsetMIPCCStrategy(model_, nullptr, 1, nullptr, nullptr), 0);
  EXPECT_EQ(model_->cc_slots[1].cc_strategy, nullptr);
  EXPECT_STREQ(model_->cc_slots[1].cc_param_file, "one.par");
}

TEST_F(MipCcStrategy, APathThatDoesNotFitItsSlotIsRefused) {
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, 2), 0);
  // The longest path that fits and the shortest that does not: 1023 characters plus the
  // terminating null take 1024 bytes.
  const std::string fits(1023, 'a'), too_long(1024, 'b');
  ASSERT_EQ(ZQsetMIPCCStrategy(model_, noop_strategy, 0, fits.c_str(), nullptr), 0);
  EXPECT_EQ(ZQsetMIPCCStrategy(model_, noop_strategy, 1, too_long.c_str(), nullptr),
            ZQERR_ERROR_IN_INPUT);
  // The refused call must leave the neighbouring slot intact and store neither path nor callback
  // in its own.
  EXPECT_EQ(std::string(model_->cc_slots[0].cc_param_file), fits);
  EXPECT_EQ(model_->cc_slots[1].cc_param_file[0], '\0');
  EXPECT_EQ(model_->cc_slots[1].cc_strategy, nullptr);
}

// A registered strategy configures its own thread's copy in the LP run.
TEST_F(MipCcStrategy, RegisteredStrategyReachesItsThreadInTheLpRace) {
  // Minimise x0 + 2 x1 with x0 + x1 >= 1, which has its optimum 1 at x0 = 1.
  const double c[] = {1, 2}, b[] = {1}, lb[] = {0, 0}, ub[] = {1e30, 1e30}, a[] = {1, 1};
  const int beg[] = {0, 1, 2}, rows[] = {0, 0};
  ASSERT_EQ(ZQloadLPData(model_, 1, 2, ZQ_MIN, 0.0, c, b, "G", 2, beg, nullptr, a, rows, lb, ub),
            0);
  ASSERT_EQ(ZQsetModelIntParameter(model_, ZQ_IPARAM_NUM_THREADS, 2), 0);
  std::vector<int> seen;
  auto strategy = [](ZQmodel *m, int i, void *p) {
    static_cast<std::vector<int> *>(p)->push_back(i);
    return ZQsetModelIntParameter(m, ZQ_IPARAM_SPLEX_REFACFRQ, 77);
  };
  // Slot 0 stays unregistered, so exactly one call, with index 1, is expected.
  ASSERT_EQ(ZQsetMIPCCStrategy(model_, strategy, 1, nullptr, &seen), 0);
  int status = -1;
  ASSERT_EQ(ZQoptimize(model_, ZQ_METHOD_FREE, &status), 0);
  EXPECT_EQ(status, ZQ_STATUS_BASIC_OPTIMAL);
  EXPECT_EQ(seen, std::vector<int>{1});
  EXPECT_EQ(log_.find("Concurrent strategy-callbacks are not set"), std::string::npos);
  int refac = 0;
  ASSERT_EQ(ZQgetModelIntParameter(model_, ZQ_IPARAM_SPLEX_REFACFRQ, &refac), 0);
  EXPECT_NE(refac, 77);  // the copy was configured, not the caller
}

}  // namespace
