/* libtarvo64: the optimize entry and its routes. */
#ifndef TARVO_OPTIMIZE_H
#define TARVO_OPTIMIZE_H

#include "base.h"

ZQ_EXTERN_C_BEGIN

ZQ_EXTERN_C_END

#endif /* TARVO_OPTIMIZE_H */
