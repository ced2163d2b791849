/* libtarvo64: basis services, tableau solves, sensitivity ranges and extreme rays. */
#ifndef TARVO_BASIS_H
#define TARVO_BASIS_H

#include "base.h"

ZQ_EXTERN_C_BEGIN

ZQ_EXTERN_C_END

#endif /* TARVO_BASIS_H */
