/* libtarvo64: presolve and postsolve. */
#ifndef TARVO_PRESOLVE_H
#define TARVO_PRESOLVE_H

#include "base.h"

ZQ_EXTERN_C_BEGIN

ZQ_EXTERN_C_END

#endif /* TARVO_PRESOLVE_H */
