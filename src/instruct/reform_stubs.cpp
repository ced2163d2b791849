// Entries of the reformulation subsystems that the loader calls but that
// are not built yet: convex relaxation and substitution do nothing. When
// those subsystems land, their own entries replace these.
#include "instruct/instruct.h"

int ZQconvexrelaxModel(ZQmodel *model, int) { return model ? 0 : ZQERR_ILLEGAL_NULL_POINTER; }

int ZQsuboutModel(ZQmodel *model) { return model && model->instr ? 0 : ZQERR_INSTRUCT_NOT_LOADED; }
