/* libtarvo64: timers and calendar dates. */
#ifndef TARVO_FOUNDATION_H
#define TARVO_FOUNDATION_H

#include "base.h"

ZQ_EXTERN_C_BEGIN

/* Processor time of the process in seconds. */
ZQ_API double ZQgetTic(void);

ZQ_EXTERN_C_END

#endif /* TARVO_FOUNDATION_H */
