/* libtarvo64: special functions, distributions and samplers. */
#ifndef TARVO_FUNCS_H
#define TARVO_FUNCS_H

#include "base.h"

ZQ_EXTERN_C_BEGIN

ZQ_EXTERN_C_END

#endif /* TARVO_FUNCS_H */
