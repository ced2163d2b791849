// Entries of the reformulation subsystems that the loader calls but that
// are not built yet: linearization does nothing. When that subsystem lands,
// its own entry replaces this one.
#include "instruct/instruct.h"

int ZQlinearizeModel(ZQmodel *model, int) {
  return model && model->instr ? 0 : ZQERR_INSTRUCT_NOT_LOADED;
}
