/* libtarvo64: numerical linear algebra services. */
#ifndef TARVO_LINALG_H
#define TARVO_LINALG_H

#include "base.h"

ZQ_EXTERN_C_BEGIN

ZQ_EXTERN_C_END

#endif /* TARVO_LINALG_H */
