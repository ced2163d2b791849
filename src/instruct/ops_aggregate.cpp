// Aggregate and vector operators (counted lists).
#include "instruct/exec_ops.h"

bool exec_aggregate(ExecState &, int, const int *, int *, int, int *) { return false; }
