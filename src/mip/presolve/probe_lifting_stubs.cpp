// The reductions a probe may make on the rows of the probed column beyond
// bounds, fixings, coefficient reduction and singleton lifting: row lifting
// from implied slack bounds and two-branch lifting. They are not built yet;
// each step answers 0 (nothing changed) so that the probe's order of steps
// stays as it will be once they are (stand-in: probe_row_lifting,
// stand-in: probe_two_branch_lifting).
#include "mip/presolve/mip_probe.h"

int probe_row_lifting(predata * /*pd*/, int /*j*/) { return 0; }
int probe_two_branch_lifting(predata * /*pd*/, int /*j*/) { return 0; }
