// Paths of the stochastic file triple: each reader expands a leading $NAME
// macro and records the last directory and the file name of what it reads
// in the stochastic data, with bounded copies; a path that does not fit is
// refused with the reader's own open error rather than cut.
#include <cstdio>
#include <cstring>

#include "io/file_error.h"
#include "io/smps_io.h"
#include "simplex/glp.h"

int sp_take_path(SPData *data, const char *path, int slot, int too_long, char *expanded) {
  if (ZQparseMacroName(path, expanded, SP_PATH_ROOM)) {
    sp_log(data, 1, "\nError: a path of more than %d characters is refused.\n", SP_PATH_ROOM - 1);
    return too_long;
  }
  char dir[SP_PATH_ROOM];
  io_break_path_name(expanded, data->fileNames[slot], data->fileNames[slot + 1], dir);
  // Files derived from the core (scenario models) go beside it.
  if (slot == SP_FILE_CORE) std::snprintf(data->coreDir, sizeof data->coreDir, "%s", dir);
  return 0;
}
