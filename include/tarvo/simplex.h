/* libtarvo64: simplex services, time-limit poll and path utilities. */
#ifndef TARVO_SIMPLEX_H
#define TARVO_SIMPLEX_H

#include "base.h"

ZQ_EXTERN_C_BEGIN

ZQ_EXTERN_C_END

#endif /* TARVO_SIMPLEX_H */
