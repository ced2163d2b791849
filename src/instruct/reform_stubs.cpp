// Entries of the reformulation subsystems that the loader calls but that
// are not built yet: linearization and convex relaxation do nothing. When
// those subsystems land, their own entries replace these.
#include "instruct/instruct.h"

int ZQlinearizeModel(ZQmodel *model, int) {
  return model && model->instr ? 0 : ZQERR_INSTRUCT_NOT_LOADED;
}

int ZQconvexrelaxModel(ZQmodel *model, int) { return model ? 0 : ZQERR_ILLEGAL_NULL_POINTER; }
