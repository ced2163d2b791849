// The two-branch lifting of a probe is not built yet: its step answers 0
// (nothing changed) so that the probe's order of steps stays as it will be
// once it is (stand-in: probe_two_branch_lifting).
#include "mip/presolve/mip_probe.h"

int probe_two_branch_lifting(predata * /*pd*/, int /*j*/) { return 0; }
