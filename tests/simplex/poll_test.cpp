// The time-limit and callback poll: precedence of its results, callback
// gating, MIP proposals and the interrupt flag.
#include <csignal>

#include "simplex/poll.h"
#include "simplex_fixture.h"

namespace spx_test {
namespace {

// One object carries the script for the callbacks (answer, propose, obj_value, sol) and their
// record of what happened. The tests hand its address over as the user data, so it must outlive
// every poll that uses it.
struct Calls {
  int progress = 0;
  int hook = 0;
  int last_location = -1;
  int access_seen = 0;
  int answer = 0;
  // proposals
  int obj_calls = 0, sol_calls = 0;
  // Returned by both proposal callbacks; 1 offers the proposal to the poll.
  int propose = 1;
  double obj_value = 0;
  std::vector<double> sol;
  double best_seen = 0;
};

// Notes the access state during the call, which the test cannot see from outside because it is put
// back afterwards.
int progress(ZQmodel *model, int location, void *data) {
  auto *c = static_cast<Calls *>(data);
  ++c->progress;
  c->last_location = location;
  c->access_seen = model->cb_access;
  return c->answer;
}
int hook(ZQmodel *, int, void *data) {
  ++static_cast<Calls *>(data)->hook;
  return 99;  // ignored
}
int propose_obj(ZQmodel *, void *data, double *value, double *aux) {
  auto *c = static_cast<Calls *>(data);
  ++c->obj_calls;
  *value = c->obj_value;
  *aux = 42;
  return c->propose;
}
// The poll passes its incumbent objective in best and takes the proposal from x. An empty sol
// writes nothing.
int propose_sol(ZQmodel *, void *data, double *x, double best) {
  auto *c = static_cast<Calls *>(data);
  ++c->sol_calls;
  c->best_seen = best;
  for (size_t j = 0; j < c->sol.size(); ++j) x[j] = c->sol[j];
  return c->propose;
}

// Each test gets a fresh start time and the library's interrupt handler. The interrupt flag is not
// part of the model, so it has to be cleared separately.
class Poll : public SimplexTest {
 protected:
  void SetUp() override {
    SimplexTest::SetUp();
    ZQresetctrlc();
    start_ = lt_get_cputime();
  }
  void TearDown() override {
    // Takes any interrupt still pending, or the next test's first poll could report it.
    spx_take_ctrlc();
    ZQrestorectrlc();
    SimplexTest::TearDown();
  }
  // With 1e30 the progress callback runs only when forced, with 0 it runs on an ordinary poll, and
  // a negative value turns it off.
  void set_freq(double f) { model_->SplexPam_->callbackfreq = f; }
  void install(Calls *c) {
    model_->cb_progress = reinterpret_cast<void *>(&progress);
    model_->cb_progress_data = c;
  }
  // A limit of -1 means no time limit, while 0 has always passed.
  int poll(int location = 0, int force = 0, double limit = -1) {
    return timelapsed(model_, start_, location, force, limit);
  }
  lt_time start_{};
};

// The order is callback stop (-3), then time limit (1), then interrupt (-1). The callback's own
// number is not passed on: answers 3 and -3 both come back as -3.
TEST_F(Poll, ResultPrecedence) {
  Calls c;
  install(&c);
  set_freq(1e30);
  EXPECT_EQ(poll(0, 0, -1), 0);
  EXPECT_EQ(poll(0, 0, 0), 1);  // time limit 0 always passed
  c.answer = 3;
  EXPECT_EQ(poll(0, 1, 0), -3);  // a stop request wins over the time limit
  c.answer = -3;
  EXPECT_EQ(poll(0, 1, -1), -3);
  c.answer = 0;
  ZQcheckuserbreak(SIGINT);
  EXPECT_EQ(poll(0, 0, 0), 1);  // the limit wins over the interrupt, which stays pending
  EXPECT_EQ(ZQcheckctrlc(), 1);
  // Reporting the interrupt uses it up, so the next poll returns 0.
  EXPECT_EQ(poll(0, 0, -1), -1);
  EXPECT_EQ(ZQcheckctrlc(), 0);
  EXPECT_EQ(poll(0, 0, -1), 0);
}

TEST_F(Poll, CallbackFrequencyAndForce) {
  Calls c;
  install(&c);
  model_->cb_access_mode = -1;
  set_freq(1e30);
  poll(7, 0);
  EXPECT_EQ(c.progress, 0);
  poll(7, 1);
  poll(8, 1);
  EXPECT_EQ(c.progress, 2);
  EXPECT_EQ(c.last_location, 8);
  EXPECT_EQ(c.access_seen, -1);  // data locked while the callback runs
  EXPECT_EQ(model_->cb_access, 0);
  set_freq(0);
  poll(2, 0);
  EXPECT_EQ(c.progress, 3);
  // A negative frequency turns callbacks off but keeps limit and interrupt.
  set_freq(-1);
  EXPECT_EQ(poll(0, 0, 0), 1);
  ZQcheckuserbreak(SIGINT);
  EXPECT_EQ(poll(0, 0, -1), -1);
  EXPECT_EQ(c.progress, 3);
}

// Once a parent is set, its hook runs with its own data in place of the child's, while the
// progress callback is still the child's. Three forced polls therefore give own.progress 3 but
// only one hook call on each side.
TEST_F(Poll, HookOfParentServesChild) {
  Calls own, parent_calls;
  int rc = 0;
  ZQmodel *parent = ZQcreateModel(env_, &rc);
  ASSERT_NE(parent, nullptr);
  parent->cb_progress_aux = reinterpret_cast<void *>(&hook);
  parent->cb_progress_data = &parent_calls;
  model_->cb_progress_aux = reinterpret_cast<void *>(&hook);
  install(&own);
  set_freq(1e30);
  poll(0, 1);
  EXPECT_EQ(own.hook, 1);
  model_->parent = parent;
  poll(0, 1);
  EXPECT_EQ(own.hook, 1);
  EXPECT_EQ(parent_calls.hook, 1);
  // The restricted poll never runs the hook.
  EXPECT_EQ(timelapsed0(model_, start_, 0, 1, -1), 0);
  EXPECT_EQ(parent_calls.hook, 1);
  EXPECT_EQ(own.progress, 3);
  // The link is cut before the parent is deleted, so the child's teardown cannot follow a dangling
  // pointer.
  model_->parent = nullptr;
  ZQdeleteModel(&parent);
}

TEST_F(Poll, InterruptIgnoredWhileBreakDisallowed) {
  ZQcheckuserbreak(SIGINT);
  ZQcheckuserbreak(SIGINT);  // two signals, one interrupt
  // A disallowed break is kept, not dropped: the flag stays pending and is reported once breaks
  // are allowed again.
  model_->SplexPam_->allow_cntrlbreak = 0;
  EXPECT_EQ(poll(), 0);
  EXPECT_EQ(ZQcheckctrlc(), 1);
  model_->SplexPam_->allow_cntrlbreak = 1;
  EXPECT_EQ(poll(), -1);
  EXPECT_EQ(poll(), 0);
}

TEST_F(Poll, RealSignalReachesThePoll) {
  ASSERT_EQ(std::raise(SIGINT), 0);  // our handler is installed by ZQresetctrlc
  EXPECT_EQ(poll(), -1);
}

TEST_F(Poll, HostHandlerIsGivenBack) {
  // SetUp has already installed the library's handler, so it is removed first. The host's handler
  // can then be in place when ZQresetctrlc saves the current one.
  ZQrestorectrlc();
  // Static because a lambda must capture nothing to convert to a plain handler pointer, and
  // volatile sig_atomic_t because the handler writes it.
  static volatile sig_atomic_t host_hits;
  host_hits = 0;
  auto host = [](int) { host_hits = host_hits + 1; };
  struct sigaction act {
  }, old{};
  act.sa_handler = host;
  sigemptyset(&act.sa_mask);
  ASSERT_EQ(sigaction(SIGINT, &act, &old), 0);
  ZQresetctrlc();
  std::raise(SIGINT);
  EXPECT_EQ(host_hits, 0);
  EXPECT_EQ(ZQcheckctrlc(), 1);
  spx_take_ctrlc();
  ZQrestorectrlc();
  std::raise(SIGINT);
  EXPECT_EQ(host_hits, 1);
  sigaction(SIGINT, &old, nullptr);
}

// MIP proposals against a model  x0 + x1 <= 1.5,  x0 binary, x1 integer in [-5, 5].
class Proposals : public Poll {
 protected:
  // The poll asks for proposals only while inMIP is set, and it stores what it accepts in mipsol,
  // so that must be allocated before the first poll.
  void SetUp() override {
    Poll::SetUp();
    Lp lp;
    lp.c = {1, 1};
    lp.b = {1.5};
    lp.types = std::string(1, 'L');
    lp.beg = {0, 1, 2};
    lp.rows = {0, 0};
    lp.vals = {1, 1};
    lp.lb = {0, -5};
    lp.ub = {1, 5};
    ASSERT_EQ(load(lp), 0);
    ASSERT_EQ(ZQloadVarType(model_, "BI"), 0);
    ASSERT_EQ(ZQmipallocateSolution(model_), 0);
    model_->SplexPam_->inMIP = 1;
    model_->cb_ins_mipobj = reinterpret_cast<void *>(&propose_obj);
    model_->cb_ins_mipobj_data = &c_;
    model_->cb_ins_mipsol = reinterpret_cast<void *>(&propose_sol);
    model_->cb_ins_mipsol_data = &c_;
    set_freq(1e30);  // proposals run on every poll regardless
  }
  void TearDown() override {
    model_->SplexPam_->inMIP = 0;
    Poll::TearDown();
  }
  Calls c_;
};

TEST_F(Proposals, SolutionsAreCheckedBeforeTheyBecomeIncumbents) {
  struct Case {
    std::vector<double> x;
    bool taken;
  } cases[] = {
      {{0.9999995, -3}, true},  // within the integrality tolerance
      {{0.5, -3}, false},       // fractional binary
      {{1, 2}, false},          // integral, but row 0 is violated (3 > 1.5)
      {{1, -6}, false},         // integral, row holds, but below the bound of x1
  };
  for (const auto &cs : cases) {
    // Without the reset, the status 5 left by an accepted case would make the next refused one
    // look taken.
    model_->mipsol->MIPstatus = 0;
    c_.sol = cs.x;
    EXPECT_EQ(poll(), 0);
    EXPECT_EQ(model_->mipsol->MIPstatus == 5, cs.taken) << cs.x[0] << "," << cs.x[1];
    if (cs.taken) {
      // The objective comes from the values as proposed, without rounding: 0.9999995 - 3 =
      // -2.0000005.
      EXPECT_DOUBLE_EQ(model_->mipsol->mip_obj, cs.x[0] + cs.x[1]);
      EXPECT_EQ(model_->mipsol->mip_x[1], -3);
    }
  }
}

// The model minimises x0 + x1, so the incumbent goes from -3 to -4. The tie at -3 leaves x0 at 0,
// and each callback is told the incumbent from before its own proposal, 1e30 when there is none.
TEST_F(Proposals, OnlyStrictlyBetterProposalsAreTaken) {
  model_->cb_ins_mipobj = nullptr;
  c_.sol = {0, -3};
  poll();
  ASSERT_EQ(model_->mipsol->MIPstatus, 5);
  EXPECT_EQ(c_.best_seen, 1e30);
  c_.sol = {1, -4};  // same objective -3: not taken
  poll();
  EXPECT_EQ(model_->mipsol->mip_x[0], 0);
  EXPECT_EQ(c_.best_seen, -3);
  c_.sol = {1, -5};
  poll();
  EXPECT_EQ(model_->mipsol->mip_obj, -4);
  // Objective proposals: recorded only when better than the incumbent.
  model_->cb_ins_mipobj = reinterpret_cast<void *>(&propose_obj);
  // Worse than the incumbent -4, so it is not recorded; -10 is.
  c_.obj_value = -2;
  poll();
  EXPECT_NE(model_->mipsol->ins_obj_status, 5);
  c_.obj_value = -10;
  poll();
  EXPECT_EQ(model_->mipsol->ins_obj_status, 5);
  EXPECT_EQ(model_->mipsol->ins_obj_value, -10);
  EXPECT_EQ(model_->mipsol->ins_obj_aux, 42);
}

TEST_F(Proposals, ExitLocationSkipsProgressButNotProposals) {
  Calls prog;
  install(&prog);
  c_.sol = {0, 1};
  // Location 11 suppresses the progress callback even when the poll is forced.
  poll(11, 1);
  EXPECT_EQ(prog.progress, 0);
  EXPECT_EQ(c_.sol_calls, 1);
  // No proposals outside a MIP search.
  model_->SplexPam_->inMIP = 0;
  poll(0, 1);
  EXPECT_EQ(prog.progress, 1);
  EXPECT_EQ(c_.sol_calls, 1);
}

}  // namespace
}  // namespace spx_test
