/* libtarvo64: quadratic, conic, set and indicator data, start points, bases,
   objective pool and model copies. */
#ifndef TARVO_STRUCTURED_H
#define TARVO_STRUCTURED_H

#include "base.h"

ZQ_EXTERN_C_BEGIN

ZQ_EXTERN_C_END

#endif /* TARVO_STRUCTURED_H */
