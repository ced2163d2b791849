// Entries of the reformulation subsystems that the loader calls but that
// are not built yet: linearization, convex relaxation and substitution do
// nothing. When those subsystems land, their own entries replace these.
#include "instruct/instruct.h"

int ZQlinearizeModel(ZQmodel *model, int) {
  return model && model->instr ? 0 : ZQERR_INSTRUCT_NOT_LOADED;
}

int ZQsuboutModel(ZQmodel *model) { return model && model->instr ? 0 : ZQERR_INSTRUCT_NOT_LOADED; }
