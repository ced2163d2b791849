/* libtarvo64: random-number generators. */
#ifndef TARVO_RANDOM_H
#define TARVO_RANDOM_H

#include "base.h"

ZQ_EXTERN_C_BEGIN

ZQ_EXTERN_C_END

#endif /* TARVO_RANDOM_H */
