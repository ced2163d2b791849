// The chance-constrained equivalent of an instruction-list core, built as
// one instruction list.
#include "stoch/chance/chance_cc.h"
#include "tarvo.h"

int sp_cc_build_ilist(SPData *, ZQmodel *, bool, std::vector<std::vector<SparList *>> &) {
  return ZQERR_NOT_SUPPORTED;
}
