// Distribution, queueing and finance operators.
#include "instruct/exec_ops.h"

bool exec_distribution(ExecState &, int, const int *, int *, int, int *) { return false; }
