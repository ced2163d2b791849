// Suites that exercise the tree search itself (node rules, branching, the
// root steps, limits, logs) switch the fast enumeration solver off: it
// settles most of their small models exactly before the root relaxation,
// leaving nothing for the tree to do.
#pragma once

#include "tarvo.h"

namespace tarvo_test {

constexpr int kNoFastEnumeration = 0x40;  // general-mode bit of the MIP search

inline void keep_tree_search(ZQmodel *model) {
  int mode = 0;
  ZQgetModelIntParameter(model, ZQ_IPARAM_MIP_GENERAL_MODE, &mode);
  ZQsetModelIntParameter(model, ZQ_IPARAM_MIP_GENERAL_MODE, mode | kNoFastEnumeration);
}

// The same for every model created in env from now on.
inline void keep_tree_search(ZQenv *env) {
  int mode = 0;
  ZQgetEnvIntParameter(env, ZQ_IPARAM_MIP_GENERAL_MODE, &mode);
  ZQsetEnvIntParameter(env, ZQ_IPARAM_MIP_GENERAL_MODE, mode | kNoFastEnumeration);
}

}  // namespace tarvo_test
