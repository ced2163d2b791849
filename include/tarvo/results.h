/* libtarvo64: solutions, information items, callbacks and solution pools. */
#ifndef TARVO_RESULTS_H
#define TARVO_RESULTS_H

#include "base.h"

ZQ_EXTERN_C_BEGIN

ZQ_EXTERN_C_END

#endif /* TARVO_RESULTS_H */
