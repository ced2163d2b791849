// The subsystem hook table: after an environment exists, every slot whose
// owner the library ships is filled, and no slot is filled that is still
// listed as waiting for its owner (a landed owner must be marked needed).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "env/subsystem_hooks.h"
#include "tarvo.h"

namespace {

TEST(SubsystemHooks, EnvironmentCreationFillsExactlyTheNeededSlots) {
  int rc = 0;
  ZQenv *env = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(env, nullptr);
  std::set<std::string> names;
  int needed = 0;
  for (const subsystem_hook_slot &s : subsystem_hook_slots()) {
    SCOPED_TRACE(s.name);
    EXPECT_TRUE(names.insert(s.name).second) << "slot listed twice";
    EXPECT_EQ(s.filled, s.needed);
    needed += s.needed;
  }
  EXPECT_GE(needed, 1);  // the platform layer's simplex runner at least
  // A second environment installs nothing new.
  ZQenv *again = ZQcreateEnv(&rc, nullptr);
  ASSERT_NE(again, nullptr);
  for (const subsystem_hook_slot &s : subsystem_hook_slots()) EXPECT_EQ(s.filled, s.needed);
  ZQdeleteEnv(&again);
  ZQdeleteEnv(&env);
}

}  // namespace
